#include "ui/StartUp.h"

#include "import/ImportPort.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SessionEnd.h"
#include "store/CatalogueRecovery.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"
#include "store/Ports.h"
#include "ui/MessaggiQt.h"
#include "ui/TypingJournal.h"
#include "ui/UnsavedValues.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <memory>

namespace {

CatalogueWindowHook& catalogueWindowHook()
{
    static CatalogueWindowHook hook;
    return hook;
}

} // namespace

void setCatalogueWindowHook(CatalogueWindowHook hook)
{
    catalogueWindowHook() = std::move(hook);
}

ProgramWindows::ProgramWindows(orv::sys::Messaggi& messaggi)
    : window(messaggi), editing(window, messaggi), imports(&window)
{
    orv::importing::setImportPort(&imports);
    orv::store::setMessaggi(&messaggi);
    orv::store::setMainWindow(&window);
    if (auto* boxes = dynamic_cast<MessaggiQt*>(&messaggi))
        boxes->setParent(&window);
}

ProgramWindows::~ProgramWindows()
{
    orv::importing::setImportPort(nullptr);
    orv::store::setMainWindow(nullptr);
    orv::store::setLanguageView(nullptr);
}

bool preparaCartellaProgramma(orv::sys::Messaggi& messaggi, const QString& shippedData)
{
    // The empty catalogue `new` is made from the shipped schema, not copied.
    QString error;
    if (!orv::sys::prepareProgramFolder(shippedData, &error, {QStringLiteral("new"), QStringLiteral("demo")})
        || !orv::store::ensureEmptyCatalogue(orv::sys::programFolder(),
                                             shippedData + QStringLiteral("/new"), &error)) {
        messaggi.warning(QStringLiteral("Impossibile preparare la cartella del programma:\n") + error);
        return false;
    }
    // Files it lacks and cannot receive (a folder it may not write): the program works without
    // them, but the person learns which are missing.
    const QStringList notCopied = orv::sys::shippedUpgrade().notCopied;
    if (!notCopied.isEmpty())
        messaggi.warning(QStringLiteral("Questi file forniti con il programma mancano nella cartella del "
                                        "programma (%1) e non vi si sono potuti copiare:\n\n")
                             .arg(QDir::toNativeSeparators(orv::sys::programFolder()))
                         + notCopied.join(u'\n')
                         + QStringLiteral("\n\nIl programma si avvia senza di essi. Cosa fare: dare il "
                                          "permesso di scrivere nelle cartelle indicate e riavviare il "
                                          "programma, che vi copia i file mancanti."));
    // The log is the person's record of what the start changed: what it could not take is said.
    const orv::sys::ShippedUpgrade& upgrade = orv::sys::shippedUpgrade();
    if (!upgrade.logError.isEmpty()) {
        QStringList lines;
        for (const QString& line : upgrade.notLogged)
            lines << line.trimmed();
        messaggi.warning(QStringLiteral("Il registro degli aggiornamenti %1 non si è potuto scrivere (%2): "
                                        "questo avvio non vi ha annotato ciò che ha fatto.\n\n")
                             .arg(QDir::toNativeSeparators(upgrade.programFolder + u'/'
                                                           + QLatin1String(orv::sys::kUpgradeLog)),
                                  upgrade.logError)
                         + lines.join(u'\n')
                         + QStringLiteral("\n\nIl programma si avvia comunque. Cosa fare: rendere scrivibile "
                                          "il registro (o togliere ciò che ne occupa il posto), perché i "
                                          "prossimi avvii vi annotino i file che sostituiscono."));
    }
    // A catalogue a compaction left under another name is put back before anything else: it is
    // the person's own, not a first start.
    orv::store::recoverCatalogue(orv::sys::programFolder(), messaggi);
    // Without a catalogue of its own the program folder becomes the demo shop; without it the
    // start asks for another catalogue, so a failure here only warns.
    if (!orv::store::ensureDemoCatalogue(orv::sys::programFolder(),
                                         shippedData + QStringLiteral("/demo"), &error))
        messaggi.warning(error);
    return true;
}

int avviaProgramma(orv::sys::Messaggi& messaggi, const QString& shippedData)
{
    if (!preparaCartellaProgramma(messaggi, shippedData))
        return ExitNoProgramFolder;
    orv::store::setMessaggi(&messaggi);
    // What the last end of the session could not save, or an abrupt end left typed, is named
    // before anything else is done.
    collectTypingJournals();
    tellUnsavedValues(messaggi);

    std::unique_ptr<ProgramWindows> main;
    TypingJournal journal([&main] { return main ? main->window.typedValues() : QStringList(); });
    // A logout, a closed terminal or an interrupt closes the window as its own close does.
    orv::sys::SessionEnd sessionEnd(
        [&main](const QString& cause) {
            if (main)
                main->window.endSession(cause);
            else
                QCoreApplication::exit(ExitNoCatalogue);
        },
        [&main] {
            // The desktop saving its session: what is typed is saved, and the program goes on.
            if (main)
                main->window.checkpoint();
        });
    QPointer<frmAbout> splash = new frmAbout;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    // The splash never keeps the program running: where the desktop does not activate the
    // catalogue window (focus-stealing prevention, no window manager) it stays up, and closing
    // the catalogue window must still end the program.
    splash->setAttribute(Qt::WA_QuitOnClose, false);
    bool opened = false;
    splash->setStartUp([&] {
        main = std::make_unique<ProgramWindows>(messaggi);
        // The first activation of the catalogue window ends the start-up and the splash.
        QObject::connect(&main->window, &frmMain::startUpFinished, splash.data(), &QWidget::close);
        if (catalogueWindowHook())
            catalogueWindowHook()(main->window);
        main->window.showWindow();  // opens the recorded catalogue
        opened = main->window.isLoaded();
        return opened;
    });
    splash->show();
    // A window that was never shown does not end the event loop when it goes: the failed start
    // ends it here.
    QObject::connect(splash.data(), &QObject::destroyed, qApp, [&] {
        if (!opened)
            QCoreApplication::exit(ExitNoCatalogue);
    });
    const int code = QApplication::exec();
    delete splash.data();
    main.reset();
    orv::store::setMessaggi(nullptr);
    return opened ? code : ExitNoCatalogue;
}
