#include "platform/sys/ProgramFolder.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"
#include "store/Ports.h"
#include "ui/ItalianTranslations.h"
#include "ui/MessaggiQt.h"
#include "ui/ImportWindows.h"
#include "ui/MainEditingPort.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Number text must never follow the system locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Brenvalo"));
    installItalianTranslations(app);

    // The program folder gets whatever shipped file it lacks before anything reads it.
    // The empty catalogue `new` is made from the shipped schema, not copied.
    QString error;
    const QString shipped = orv::sys::shippedDataFolder(QStringLiteral(ORV_SOURCE_DATA_DIR));
    if (!orv::sys::prepareProgramFolder(shipped, &error,
                                        {QStringLiteral("new"), QStringLiteral("demo")})
        || !orv::store::ensureEmptyCatalogue(orv::sys::programFolder(),
                                             shipped + QStringLiteral("/new"), &error)) {
        MessaggiQt().warning(QStringLiteral("Impossibile preparare la cartella del programma:\n")
                             + error);
        return 1;
    }
    // Without a catalogue of its own the program folder becomes the demo shop; without it the
    // start asks for another catalogue, so a failure here only warns.
    if (!orv::store::ensureDemoCatalogue(orv::sys::programFolder(),
                                         shipped + QStringLiteral("/demo"), &error))
        MessaggiQt().warning(error);

    MessaggiQt messaggi;
    frmMain window(messaggi);
    MainEditingPort editing(window, messaggi);  // the window's commands go to the editing
    ImportWindows imports(&window);
    orv::importing::setImportPort(&imports);
    orv::store::setMessaggi(&messaggi);
    orv::store::setMainWindow(&window);
    messaggi.setParent(&window);
    window.show();  // opens the recorded catalogue; ends the program when none is opened
    const int code = app.exec();
    orv::importing::setImportPort(nullptr);
    orv::store::setMainWindow(nullptr);
    orv::store::setMessaggi(nullptr);
    return code;
}
