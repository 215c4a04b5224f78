// import-catalogue <catalogue folder> <Access file> <edition code> <option string>: opens the
// catalogue headless (made from the program's empty catalogue when the folder does not exist), as the program opens it, and imports the Access file with the importer of
// the edition (0, 1, 3 or 4: the single-company editions) and the option string. The backup needs
// the main window, so the option string's sixth digit must be 0. The settings store is a
// temporary one. Prints the time of the import and its messages.
#include "CatalogueGenerator.h"
#include "PrintedMessaggi.h"

#include "import/ImportOptions.h"
#include "import/Importer.h"
#include "platform/db/Database.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/CopiaCartella.h"
#include "store/EmptyCatalogue.h"
#include "store/CatalogueLock.h"
#include "store/OpenCatalog.h"
#include "store/Ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const orv::importing::Edition* edition =
        args.size() == 4 ? orv::importing::editionByCode(args[2].toInt()) : nullptr;
    if (!edition || edition->multiCompany || orv::importing::optionDigit(args[3], 6) != 0) {
        std::fprintf(stderr, "usage: import-catalogue <catalogue folder> <Access file> "
                             "<edition 0|1|3|4> <option string, sixth digit 0>\n");
        return 2;
    }
    QTemporaryDir scratch;
    QString error;
    if (orv::bench::prepareBenchFolders(scratch.path(), QStringLiteral(ORV_SOURCE_DATA_DIR), &error)
            .isEmpty()) {
        std::fprintf(stderr, "import-catalogue: %s\n", qPrintable(error));
        return 1;
    }
    const QString folder = QDir(args[0]).absolutePath();
    if (!QFileInfo::exists(folder)) {
        const QString home = orv::sys::programFolder();
        if (!orv::store::ensureEmptyCatalogue(home, QStringLiteral(ORV_SOURCE_DATA_DIR "/new"))
            || !QDir().mkpath(folder)) {
            std::fprintf(stderr, "import-catalogue: cannot make %s\n", qPrintable(folder));
            return 1;
        }
        orv::store::CopiaCartella(QDir(home).filePath(QStringLiteral("new")), folder);
    }
    const QString key = QString::fromLatin1(edition->key);
    orv::sys::saveSetting(key, QStringLiteral("pathRete"), QStringLiteral("pathRete"),
                          QFileInfo(args[1]).absoluteFilePath());

    orv::bench::PrintedMessaggi messaggi;
    orv::store::setMessaggi(&messaggi);
    auto& state = orv::store::catalogState();
    state.CartellaCatalogo = folder;
    orv::store::setCatalogueHolder(QStringLiteral("l'importazione senza finestra (import-catalogue)"));
    if (orv::store::ApriCatalogo() != 1) {
        std::fprintf(stderr, "import-catalogue: the catalogue did not open\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    orv::importing::importEdition(edition->code, args[3]);
    const qint64 ms = timer.elapsed();
    const qint64 articles = state.dbCatalogo->scalar(QStringLiteral("SELECT COUNT(*) FROM articoli")).toLongLong();
    std::printf("import: %lld ms, %lld articles\n", ms, articles);
    state.releaseCursors();
    state.dbCatalogo.reset();
    orv::store::setMessaggi(nullptr);
    // The closing message may go on to name the articles left out.
    return messaggi.texts.size() == 1
                   && messaggi.texts.first().startsWith(QStringLiteral("Importazione completata"))
               ? 0
               : 1;
}
