#pragma once
// The entry of the upload list that tells which build the list belongs to, the version of the
// catalogue's data that build read, and whether the build ended. A list is written whole, by a
// rename: first, when a build starts, as the scratch database and a stamp "started" with no final
// "#"; then, at the end, with every file made and a stamp "ended" before the final "#". The
// upload takes only a list closed by an "ended" stamp.
#include <QString>

#include <optional>

namespace orv::generator {

struct BuildStamp {
    QString build;          // the build's own name: when it started and a random part
    qint64 dataVersion = -1; // the catalogue's data version it read; -1 when the catalogue keeps none
    bool ended = false;

    // A new build's stamp, not ended.
    static BuildStamp started(qint64 dataVersion);
    // The list entry (between two "#"); it never begins with "/", as the files' entries do.
    QString entry() const;
    // The stamp an entry holds, or nothing when it holds none.
    static std::optional<BuildStamp> parse(const QString& entry);
    // Whether an entry is a stamp rather than a file.
    static bool isStamp(const QString& entry) { return entry.startsWith(QLatin1Char('=')); }
};

} // namespace orv::generator
