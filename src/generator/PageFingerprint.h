#pragma once
// What every department page was last made from, kept beside the catalogue (pagefp.dat), so that
// a rebuild merges and writes only the pages whose inputs changed.
//
// A page's fingerprint is a digest of exactly what its two merges are handed: the page model's
// text and name, the page row and the article rows of the scratch tables at each merge, the
// department's menu and drop-down, the language and personal tag texts, the merge settings, the
// page's path and the build of the program. The template processor reads nothing else, so no
// input can be missed; anything computed before (prices, menus, shared page values, settings,
// picture sizes) reaches the page only through those values.
//
// A page is current when its fingerprint equals the stored one and its file still has the size
// and modification time it had at the end of the build that stored it. The store is written
// only when a build finished; a cancelled or failed one leaves the previous store, whose entries
// a page rewritten meanwhile no longer matches (its file's time changed).
#include "generator/ScratchPages.h"
#include "platform/text/Text.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orv::generator {

struct BuildContext;

struct Fingerprint {
    quint64 a = 0, b = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// A digest of texts and numbers that is the same in every process (Qt's own hashes are seeded
// per process); two independent 64-bit lanes.
class Digest {
public:
    Digest& add(QStringView text);
    Digest& add(std::uint64_t n);
    Digest& add(const Fingerprint& f) { return add(f.a).add(f.b); }
    Digest& add(QByteArrayView bytes);
    // A catalogue value with its kind: Null, a number and its text never digest alike.
    Digest& addValue(const QVariant& value);
    Digest& addValues(const QVariantList& values);
    // Every cell of the table, row by row.
    Digest& add(const PageTable& table);
    Fingerprint result() const;

private:
    void bytes(const void* data, std::size_t size);
    std::uint64_t a_ = 0x243f6a8885a308d3ull, b_ = 0x13198a2e03707344ull;
};

// The articles of a department that are on the site: their digest (every column, in the order
// its pages list them) and their number.
struct DepartmentArticles {
    Fingerprint digest;
    int count = 0;
};

// The store of one catalogue folder.
class PageFingerprints {
public:
    static QString fileName() { return QStringLiteral("pagefp.dat"); }

    // Reads the catalogue folder's store; a missing or unreadable store, or one written by another
    // build of the program, holds nothing.
    explicit PageFingerprints(const QString& catalogueFolder);

    // What the last build stored for path, when the file is still as that build left it and no
    // page of this run has been made at path yet (two departments with the same page name).
    struct Stored {
        Fingerprint first;  // the inputs of the first merge
        Fingerprint whole;  // everything the page is made from
        // The file's size and time as the last build left it, or as this run found it current;
        // size -1 for a page made in this run, looked at when the store is saved.
        qint64 size = -1;
        qint64 modified = 0;
    };
    std::optional<Stored> current(const QString& path);
    // The fingerprints of a page made or found current in this run.
    void record(const QString& path, const Stored& page);

    // What a department's article rows gave in one language: the digests of everything they and
    // the department's page rows are made from (its articles apart, and its articles), the
    // department's records in the search data file (a range of its bytes) and its entries of the
    // home list and the shop window. Keyed by the path of the department's first page.
    struct Department {
        Fingerprint pageInputs, articles;
        qint32 pages = 0;
        qint64 searchFrom = 0, searchSize = 0;
        qint64 pricesFrom = 0, pricesSize = 0;  // its lines of the order script's price list
        QString homeList;
        QStringList shopWindowItems;
    };
    // What the last build stored for the department whose first page is path, unless a page of
    // this run has been made at path already.
    std::optional<Department> department(const QString& path) const;
    // What the last build stored for it, whatever this run made; safe on any thread.
    const Department* previousDepartment(const QString& path) const;
    void record(const QString& path, const Department& department);
    // The search data file or the price list of a language: current when it is still as the last
    // build left it (the ranges of its departments hold); recorded to be checked by the next
    // build.
    bool fileCurrent(const QString& path) const;
    void recordFile(const QString& path);

    // The articles as the last finished build read them, with the data's identity then (see
    // store::dataIdentity): each department's articles by its ID, and how many are on the site.
    // What a build checked and digested at one identity holds at that identity.
    struct Articles {
        qint64 dataNumber = 0, dataDrawn = 0;
        qint32 onSite = 0;
        QHash<QString, DepartmentArticles> departments;
        // Per later language (from language 2), the texts that stood in for empty ones.
        QList<qint64> standIns;
    };
    const std::optional<Articles>& previousArticles() const { return previousArticles_; }
    void recordArticles(Articles articles);

    // Writes the store (atomically) for the pages of this run, each with its file's size and time
    // as this run found it, or as it is now for a page made anew; false when it cannot be written
    // (the old store is then removed).
    bool save();

private:
    QString path_;
    // What this run records comes from the languages' threads; what the last build stored is
    // only read.
    mutable std::mutex mutex_;
    QHash<QString, Stored> previous_;
    QHash<QString, Stored> made_;
    QHash<QString, Department> previousDepartments_, madeDepartments_;
    QHash<QString, std::pair<qint64, qint64>> previousFiles_;
    QSet<QString> madeFiles_;
    std::optional<Articles> previousArticles_, madeArticles_;
};

struct RunSettings;
struct PriceSettings;
// Every setting of the run / every price setting.
void addSettings(Digest& d, const RunSettings& s);
void addSettings(Digest& d, const PriceSettings& s);

// The digest every department page of the language being built starts from: the program's
// build, the merge settings, the scratch tables' columns and the language and personal texts.
Fingerprint languageFingerprint(const BuildContext& ctx);

// The language's digest and a page model: its path in the pool, text and encoding.
Fingerprint modelFingerprint(const Fingerprint& language, const QString& modelName, const QString& modelText,
                             text::Encoding encoding);

// The pages of one department. Every sub-page's first merge may be put off (its scratch tables
// kept) while the page can still turn out current; it is done over the kept tables when the
// whole fingerprint shows a change after all.
class DepartmentFingerprints {
public:
    // store null: every page is merged. model: modelFingerprint of the department's page model;
    // menus: the digest of its menu and drop-down.
    DepartmentFingerprints(PageFingerprints* store, const Fingerprint& model, const Fingerprint& menus);
    // What every page of such a department starts from.
    static Fingerprint common(const Fingerprint& model, const Fingerprint& menus);
    // The first-merge inputs of the next sub-page (path) are in scratch: true when its first
    // merge may wait, its tables being kept.
    bool putOff(const QString& path, const ScratchPages& scratch);
    // The article list is in the page row (scratch as the second merges see it): true when
    // sub-page k (from 0) is current and is neither merged nor written.
    bool current(int k, const ScratchPages& scratch);
    bool wasPutOff(int k) const { return pages_.at(std::size_t(k)).kept.has_value(); }
    // Runs the first merge of a put-off sub-page over its kept tables, then puts scratch back.
    template <typename Merge>
    auto mergeFirst(int k, ScratchPages& scratch, Merge merge)
    {
        ScratchPages& kept = *pages_.at(std::size_t(k)).kept;
        std::swap(scratch, kept);
        struct Back {
            ScratchPages& a;
            ScratchPages& b;
            ~Back() { std::swap(a, b); }
        } back{scratch, kept};
        return merge();
    }

private:
    using Stored = PageFingerprints::Stored;
    struct Page {
        QString path;
        Fingerprint first;
        std::optional<Stored> stored;
        std::optional<ScratchPages> kept;
    };
    PageFingerprints* store_;
    Fingerprint common_;  // language, model, menu and drop-down
    std::optional<Fingerprint> second_;
    std::vector<Page> pages_;
};

}  // namespace orv::generator
