#include "generator/BuildMemory.h"
#include "platform/sys/ProgramFolder.h"
#include "ui/ItalianTranslations.h"
#include "ui/MessaggiQt.h"
#include "ui/StartUp.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    // Before any thread: the allocator's arenas are counted from the first one on.
    orv::generator::prepareAllocatorForBuild();
    QApplication app(argc, argv);
    // Number text must never follow the system locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Brenvalo"));
    installItalianTranslations(app);
    MessaggiQt messaggi;
    return avviaProgramma(messaggi, orv::sys::shippedDataFolder(QStringLiteral(ORV_SOURCE_DATA_DIR)));
}
