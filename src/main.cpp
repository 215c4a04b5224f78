#include "platform/sys/ProgramFolder.h"
#include "ui/MessaggiQt.h"
#include "ui/StartWindow.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Number text must never follow the system locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Brenvalo"));

    // The program folder gets whatever shipped file it lacks before anything reads it.
    QString error;
    if (!orv::sys::prepareProgramFolder(orv::sys::shippedDataFolder(QStringLiteral(ORV_SOURCE_DATA_DIR)),
                                        &error)) {
        MessaggiQt().warning(QStringLiteral("Impossibile preparare la cartella del programma:\n")
                             + error);
        return 1;
    }

    StartWindow w;
    w.show();
    return app.exec();
}
