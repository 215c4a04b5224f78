// run-benchmarks: times the opening, the compaction and the site build of a 50,000-article
// catalogue, the demo shop's build and builds of catalogues of other sizes, and prints one line
// per figure ("open_50k: 640 ms"), each the median of ORV_BENCH_REPEAT runs (5).
// The catalogue is generated once, in the older format, beside this program and reused; every
// run works on a fresh copy of it.
#include "BuildBenchmarks.h"
#include "BenchSupport.h"

#include "editing/ArticleSearch.h"

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/CatalogueCheck.h"
#include "store/Compaction.h"
#include "store/CopiaCartella.h"
#include "store/OpenCatalog.h"
#include "store/Upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using orv::bench::report;
using orv::store::catalogState;

[[noreturn]] void die(const QString& why)
{
    orv::bench::die("run-benchmarks", why);
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// A fresh copy of the generated catalogue to work on.
void copyCatalogue(const QString& source, const QString& work)
{
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work))
        die(work + ": cannot be made");
    orv::store::CopiaCartella(source, work);
}

void closeCatalogue()
{
    auto& state = catalogState();
    state.releaseCursors();
    state.dbCatalogo.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    // A program folder, settings and data folder of our own: the user's are never touched.
    const auto [home, source] = orv::bench::benchCatalogue("run-benchmarks", dir, true);

    const int repeats = orv::bench::repeatCount();
    const QString work = dir + QStringLiteral("/work");
    auto& state = catalogState();
    auto open = [&] {
        state.CartellaCatalogo = work;
        if (orv::store::ApriCatalogo() != 1)
            die(QStringLiteral("the catalogue did not open"));
    };

    report("catalogue_50k_size", double(folderBytes(source)) / 1e6, "MB");

    // Both upgrade stages on the older format, exclusive open, count, cursors, tree, languages.
    report("open_50k",
           orv::bench::timedMedian(repeats, [&] { copyCatalogue(source, work); }, open, closeCatalogue), "ms");
    // The worst case, once in a catalogue's life: no article or department in number.
    report("open_50k_unnumbered",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   copyCatalogue(source, work);
                   orv::db::Database db;
                   db.open(work + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
                   db.exec(QStringLiteral("UPDATE articoli SET ordinamento = rowid * 7919 % 10007"));
                   db.exec(QStringLiteral("UPDATE categorie SET ordinamento = rowid * 31 % 997"));
               },
               open, closeCatalogue),
           "ms");
    // The same catalogue once more, as at every later start.
    report("open_50k_upgraded",
           orv::bench::timedMedian(repeats, [&] {}, open, closeCatalogue), "ms");
    // A received catalogue of 100,000 departments (and the same 50,000 articles), as open_50k:
    // the tree is read in one pass, so it opens within a few times open_50k.
    {
        const QString wide = dir + QStringLiteral("/catalogue-100k-departments");
        orv::bench::CatalogueSize size;
        size.departments = 100000;
        QString error;
        if (!orv::bench::ensureCatalogue(wide, home, QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), true,
                                         &error, size))
            die(error);
        report("open_100k_departments",
               orv::bench::timedMedian(repeats, [&] { copyCatalogue(wide, work); }, open, closeCatalogue),
               "ms");
    }
    // The check that every opening and every choice of a catalogue make before anything else:
    // the catalogue's tables and a read of every page (PRAGMA quick_check).
    report("quick_check_50k",
           orv::bench::timedMedian(repeats, [] {}, [&] { orv::store::checkCatalogueFolder(source); }), "ms");
    report("upgrade_50k",
           orv::bench::timedMedian(repeats, [&] { copyCatalogue(source, work); },
                  [&] { orv::store::AggiornaDatabase(work); }),
           "ms");
    // The compaction at the tenth quit, of the catalogue as it is after an opening.
    report("compact_50k",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   copyCatalogue(source, work);
                   orv::store::AggiornaDatabase(work);
                   orv::sys::saveSetting(QString::fromLatin1(orv::sys::kApplication),
                                         QStringLiteral("AppIni"), QStringLiteral("Times"),
                                         QStringLiteral(" 9"));
               },
               [&] {
                   if (!orv::store::CompattaDB(work))
                       die(QStringLiteral("the catalogue was not compacted"));
               }),
           "ms");
    // The article search over all 50,000 articles of the open catalogue: a plain search in the
    // titles, a whole word in the long descriptions, and blanks only (every article a hit).
    copyCatalogue(source, work);
    open();
    const auto search = [&](const char* name, orv::editing::SearchField field, const char* text,
                            bool whole) {
        qsizetype hits = 0;
        report(name, orv::bench::timedMedian(repeats, [] {}, [&] {
                   hits = orv::editing::searchArticles(state, field, QString::fromUtf8(text),
                                                       whole).size();
               }),
               "ms");
        if (hits == 0)
            die(QStringLiteral("the search found nothing"));
    };
    search("search_50k_title", orv::editing::SearchField::Titolo, "lamp", false);
    search("search_50k_word_description", orv::editing::SearchField::Descrizione, "rosso", true);
    search("search_50k_all", orv::editing::SearchField::Titolo, " ", false);
    closeCatalogue();
    // The site build: a full build, a second one with nothing changed, files written, memory.
    const QString tool = QStringLiteral(ORV_BUILD_CATALOGUE);
    orv::bench::runBuildBenchmarks(source, work, home, tool, repeats);
    // The demo shop with a long setting and with one tag many times in its template.
    orv::bench::runDemoBenchmarks(dir, home, QStringLiteral(ORV_SOURCE_DATA_DIR), tool, repeats);
    // How time, output and memory grow with the number of articles.
    orv::bench::runSizeBenchmarks(dir, home, QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), tool);
    QDir(work).removeRecursively();
    return 0;
}
