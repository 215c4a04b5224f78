/*
 * Runs the import commands. ImportaQX asks for an edition and an option string, then runs that
 * edition's importer with the busy state set. ImportaVastigo runs the external program while the
 * catalogue is closed.
 */
#include "import/ImportCommands.h"

#include "import/Backup.h"
#include "import/ImportOptions.h"
#include "import/ImportPort.h"
#include "import/Importer.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace orv::importing {

void ImportaQX()
{
    const std::optional<int> code = importPort().chooseEdition();
    // An empty answer from the chooser or an unknown code ends the command without a message.
    const Edition* edition = code ? editionByCode(*code) : nullptr;
    if (!edition)
        return;
    // An empty option string, as the option dialog answers it, also ends the command before busy
    // is set.
    const QString options = importPort().chooseOptions(edition->edition3);
    if (options.isEmpty())
        return;
    importPort().setBusy(true);
    importEdition(edition->code, options);
    importPort().setBusy(false);
}

bool invoicingProgramNamed()
{
    bool named = false;
    for (const Edition& e : editions())  // all six are read, in their order
        if (!orv::sys::getSetting(QString::fromLatin1(e.key), QStringLiteral("AppPath"),
                                  QStringLiteral("AppPath"))
                 .isEmpty())
            named = true;
    return named;
}

QString externalImporter()
{
    const QFileInfo file(QDir(orv::sys::programFolder()).filePath(QStringLiteral("vastigoimp.exe")));
    return file.isFile() ? file.absoluteFilePath() : QString();
}

void ImportaVastigo()
{
    const QString folder = QDir::toNativeSeparators(orv::sys::programFolder());
    // folder is captured by reference, which holds because withCatalogueClosed calls the work
    // before it returns.
    withCatalogueClosed([&folder] {
        QCoreApplication::processEvents();
        const QString program = externalImporter();
        // This return only leaves the lambda, so the catalogue is still reopened when the importer
        // is absent.
        if (program.isEmpty())
            return;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {folder});
        // -1 waits with no time limit; if the program never starts, nothing is waited for and the
        // catalogue reopens at once.
        if (process.waitForStarted(-1))
            process.waitForFinished(-1);
    });
}

}  // namespace orv::importing
