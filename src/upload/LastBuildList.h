#pragma once
// The last build's upload list (bvftp.dat of the catalogue folder) as the upload reads it: the
// entries between two "#", compared upper-cased, and the build's stamp (see BuildStamp).
#include "generator/BuildStamp.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace orv::upload {

class LastBuildList {
public:
    // Reads the list of the catalogue folder; a missing file is an empty list.
    explicit LastBuildList(const QString& catalogueFolder);

    bool exists() const { return exists_; }
    // Whether "#" + the path + "#" stands in the list, letter case ignored.
    bool names(const QString& fullPath) const;
    // Whether the site may be uploaded as this list tells it: the list is closed by a stamp that
    // says its build ended and by the final "#", and every entry after the first (the scratch
    // database) names a file that lies in the site or the scripts folder, whose files are given.
    // A build cut short anyhow, a list of an earlier version that tells no build, or a list of
    // another catalogue or other output folders, fails.
    bool fits(const QString& siteFolder, const QStringList& siteFiles, const QString& scriptsFolder,
              const QStringList& scriptsFiles) const;

    // The stamp that closes the list, when it has one.
    const std::optional<orv::generator::BuildStamp>& stamp() const { return stamp_; }

private:
    QString text_; // upper-cased
    std::optional<orv::generator::BuildStamp> stamp_;
    QSet<QString> entries_;
    bool exists_ = false;
};

// The same test on the folders as they are now.
bool uploadListFits(const QString& catalogueFolder, const QString& siteFolder,
                    const QString& scriptsFolder);

// Whether the catalogue open in the program (the one of catalogueFolder) has changed since the
// build of the list: its data version is not the one the build read. False when either is not
// known (no list of an ended build, a catalogue that keeps no version, another one open).
bool changedSinceBuild(const LastBuildList& list, const QString& catalogueFolder);

// "Il catalogo è stato modificato dopo l'ultima costruzione: ..." and what it means for the site.
QString changedSinceBuildText();

} // namespace orv::upload
