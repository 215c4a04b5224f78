// build-catalogue [--change-price] [--accept-output-folders] [--repeat N] <catalogue folder> [<program folder>]:
// opens the catalogue headless, as the program opens it, and builds its site with the program's
// build run. An output folder outside the catalogue folder is written only with
// --accept-output-folders (the window asks the owner; here nobody can answer): without it the
// build is refused, printing the question. With
// --change-price one article's price (the middle one by ID) goes up by 1 through the store's
// article cursor, as an edit in the window makes it, before the build. Without a program folder a
// temporary one is made from the shipped data; the settings store is always a temporary one, so
// the user's own are never touched. Prints the time of the build and how it ended, then the
// process's peak resident memory ("peak: 98304 KB"). With --repeat N the build (and the price
// change before it) is run N times in the one process, as builds in one session of the window,
// each printing the memory resident after it ("after build 3: 61234 KB").
#include "CatalogueGenerator.h"
#include "PrintedMessaggi.h"

#include "generator/BuildMemory.h"
#include "generator/MakePages.h"
#include "generator/PageWriter.h"
#include "generator/SiteSteps.h"
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "store/CatalogueLock.h"
#include "store/OpenCatalog.h"
#include "store/Ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

class QuietPort : public orv::generator::BuildPort {
public:
    bool cancelRequested() override { return false; }
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void AggiornaProg(int, qint32, qint32, float, qint32, qint32) override {}
    void hide() override {}
};

const char* exitName(orv::generator::BuildExit exit)
{
    using orv::generator::BuildExit;
    switch (exit) {
    case BuildExit::Finished: return "finished";
    case BuildExit::Refused: return "refused";
    case BuildExit::MissingModules: return "missing language modules";
    case BuildExit::MissingFolder: return "missing output folder";
    case BuildExit::MergeFailed: return "merge failed";
    case BuildExit::RuntimeError: return "run-time error";
    case BuildExit::Cancelled: return "cancelled";
    }
    return "?";
}

// The middle article by ID, found in its department's articles and edited through the cursor.
bool changeOnePrice(orv::store::CatalogState& state)
{
    const auto rows = state.dbCatalogo->query(QStringLiteral(
        "SELECT ID, catID, prezzo FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0 ORDER BY ID "
        "LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0)"));
    if (rows.rows.isEmpty())
        return false;
    const QVariantList& row = rows.rows.first();
    auto& articles = *state.dataArticoli;
    articles.setCondition(QStringLiteral("catID=?"), {row.at(1)});
    if (!articles.refresh() || !articles.findFirst(QStringLiteral("ID"), row.at(0)))
        return false;
    articles.edit();
    articles.setValue(QStringLiteral("prezzo"), row.at(2).toDouble() + 1);
    articles.update();
    return true;
}

// The memory resident now (VmRSS), in KB; 0 when the system does not tell.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program does, before any thread.
    orv::generator::prepareAllocatorForBuild();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool changePrice = args.removeAll(QStringLiteral("--change-price")) > 0;
    const bool acceptFolders = args.removeAll(QStringLiteral("--accept-output-folders")) > 0;
    int repeat = 1;
    if (const int at = int(args.indexOf(QStringLiteral("--repeat"))); at >= 0 && at + 1 < args.size()) {
        repeat = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: build-catalogue [--change-price] [--accept-output-folders] "
                             "<catalogue folder> [<program folder>]\n");
        return 2;
    }
    QTemporaryDir scratch;
    QString error;
    const QString program = orv::bench::prepareBenchFolders(
        scratch.path(), QStringLiteral(ORV_SOURCE_DATA_DIR), &error,
        args.size() == 2 ? QDir(args[1]).absolutePath() : QString());
    if (program.isEmpty()) {
        std::fprintf(stderr, "build-catalogue: %s\n", qPrintable(error));
        return 1;
    }

    // Only the question that ends a finished build is not printed.
    orv::bench::PrintedMessaggi messaggi({QStringLiteral("Creazione del catalogo terminata.")});
    orv::store::setMessaggi(&messaggi);
    auto& state = orv::store::catalogState();
    state.CartellaCatalogo = QDir(args[0]).absolutePath();
    orv::store::setCatalogueHolder(QStringLiteral("la costruzione del sito senza finestra (build-catalogue)"));
    if (orv::store::ApriCatalogo() != 1) {
        std::fprintf(stderr, "build-catalogue: the catalogue did not open\n");
        return 1;
    }
    state.SoloFileModificati = true;
    if (acceptFolders) {
        orv::generator::acceptOutputFolder(state.CartellaCatalogo, state.CartellaSito);
        orv::generator::acceptOutputFolder(state.CartellaCatalogo, state.CartellaScript);
    }
    auto exit = orv::generator::BuildExit::Finished;
    for (int round = 1; round <= repeat && exit == orv::generator::BuildExit::Finished; ++round) {
        if (changePrice && !changeOnePrice(state)) {
            std::fprintf(stderr, "build-catalogue: no article's price could be changed\n");
            return 1;
        }
        QuietPort port;
        orv::generator::SiteSteps steps;
        orv::generator::BuildOptions options;
        options.programFolder = program;
        QElapsedTimer timer;
        timer.start();
        exit = orv::generator::MakePages(state, messaggi, port, steps, options);
        // A finished build that had something to say (a kept file of the person's that cannot work)
        // is not a plain "finished": the notice itself went to the error stream.
        const bool told = exit == orv::generator::BuildExit::Finished && !messaggi.texts.isEmpty();
        std::printf("build: %lld ms, %s%s, %d threads\n", timer.elapsed(), exitName(exit),
                    told ? " with warnings" : "", orv::generator::buildThreads());
        if (repeat > 1)
            std::printf("after build %d: %ld KB\n", round, residentKb());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak: %ld KB\n", usage.ru_maxrss);
    orv::store::closeCatalogue();
    orv::store::releaseCatalogueLock();
    orv::store::setMessaggi(nullptr);
    return exit == orv::generator::BuildExit::Finished ? 0 : 1;
}
