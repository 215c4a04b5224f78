#include <QtTest>

#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "support/CatalogueFolder.h"
#include "support/FirstStart.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "ui/StartUp.h"
#include "ui/frmAbout.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

using orv::store::catalogState;

namespace {

// Answers like a message box, which waits in an event loop of its own; whileAsking runs there
// before the answer.
class SlowMessaggi : public ScriptedMessaggi {
public:
    std::function<void()> whileAsking;
    bool askYesNo(const QString& text, Button defaultButton, Icon icon) override
    {
        if (whileAsking)
            whileAsking();
        return ScriptedMessaggi::askYesNo(text, defaultButton, icon);
    }
};

QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

template <typename T>
QList<T*> windowsOf()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            found << t;
    return found;
}

// Stands in for the desktop while the program runs: gets the catalogue window the splash made
// before it shows. A program still running long after anything could be left to do is a fault:
// its windows are closed so the case fails instead of hanging the suite.
class Desktop {
public:
    explicit Desktop(CatalogueWindowHook onWindow)
    {
        setCatalogueWindowHook(std::move(onWindow));
        safety_.setSingleShot(true);
        safety_.setInterval(120000);
        QObject::connect(&safety_, &QTimer::timeout, [this] {
            hung = true;
            for (QWidget* w : shownWindows())
                w->close();
        });
        safety_.start();
    }
    ~Desktop() { setCatalogueWindowHook({}); }
    bool hung = false;

private:
    QTimer safety_;
};

// Runs act once the window has loaded its catalogue, from the event loop: the splash's step that
// shows the window has returned by then.
void whenLoaded(frmMain& window, const std::function<void()>& act)
{
    QMetaObject::invokeMethod(&window, [&window, act] {
        if (window.isVisible() && window.isLoaded())
            act();
        else
            whenLoaded(window, act);
    }, Qt::QueuedConnection);
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    // Each case starts as the program does in a fresh process: no start-up finished yet.
    void init() { catalogState().AvvioCompletato = false; }

    // Nothing of a case stays for the next: its windows are gone, and so are their timers.
    void cleanup()
    {
        setCatalogueWindowHook({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget*> left = QApplication::topLevelWidgets();
        for (QWidget* w : left)
            delete w;
        QVERIFY(left.isEmpty());
        QVERIFY(!catalogState().dbCatalogo);
    }

    // A desktop that never activates the catalogue window (focus-stealing prevention) leaves the
    // splash up; closing the catalogue window still ends the program.
    void closingAWindowNeverActivatedEndsTheProgram()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        bool closed = false;
        bool splashUp = false;
        bool neverActive = false;
        Desktop desktop([&](frmMain& main) {
            // The window system never gets the window, so nothing ever activates it.
            main.setAttribute(Qt::WA_DontShowOnScreen);
            whenLoaded(main, [&] {
                const auto splashes = windowsOf<frmAbout>();
                splashUp = splashes.size() == 1 && splashes.first()->isVisible();
                neverActive = !main.isActiveWindow() && !catalogState().AvvioCompletato;
                closed = true;
                main.close();
            });
        });
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        QVERIFY(closed);
        QVERIFY(neverActive);
        QVERIFY(splashUp);
        QVERIFY2(!desktop.hung, "the program went on after its window was closed");
        QCOMPARE(code, ExitNormal);
        QVERIFY(shownWindows().isEmpty());
    }

    void aCatalogueThatCannotOpenEndsTheProgram()
    {
        TestEnv env;
        SlowMessaggi messaggi;
        const QString bad = env.root() + "/rotto";
        QVERIFY(QDir().mkpath(bad) && QDir().mkpath(env.home()));
        QFile mdb(bad + "/catalog.mdb");
        QVERIFY(mdb.open(QIODevice::WriteOnly) && mdb.write("questo non è un database") > 0);
        mdb.close();
        QFile recorded(env.home() + "/serverpath.net");
        QVERIFY(recorded.open(QIODevice::WriteOnly) && recorded.write((bad + "\r\n").toUtf8()) > 0);
        recorded.close();
        messaggi.no();

        // While the question waits: one catalogue window at most, also when the splash's timer
        // ticks again (Qt does not run a timer again while its own tick is still running, so the
        // tick is given here), and the splash ignores clicks and keys.
        int mainWindows = 0;
        bool ticked = false;
        bool splashStayed = false;
        bool asked = false;
        messaggi.whileAsking = [&] {
            const auto splashes = windowsOf<frmAbout>();
            if (std::exchange(asked, true) || splashes.size() != 1)
                return;
            frmAbout* splash = splashes.first();
            mainWindows = int(windowsOf<frmMain>().size());
            ticked = splash->Timer2->isActive() && QMetaObject::invokeMethod(splash->Timer2, "timeout");
            mainWindows = std::max(mainWindows, int(windowsOf<frmMain>().size()));
            QTest::keyClick(splash, Qt::Key_Escape);
            QTest::mouseClick(splash, Qt::LeftButton);
            splashStayed = splash->isVisible();
        };
        Desktop desktop({});
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));

        QCOMPARE(code, ExitNoCatalogue);
        QVERIFY(ticked);
        QCOMPARE(mainWindows, 1);
        QVERIFY(splashStayed);
        QVERIFY(!desktop.hung);
        QCOMPARE(messaggi.shown().size(), 1);
        QVERIFY(messaggi.last().text.endsWith("Si desidera aprire un altro catalogo?"));
        QVERIFY(shownWindows().isEmpty());
        QVERIFY(windowsOf<frmAbout>().isEmpty() && windowsOf<frmMain>().isEmpty());
        QVERIFY(!catalogState().dbCatalogo);
    }

    // The remembered catalogue lies on a stick not plugged in: the start tells to reconnect it and
    // ends, keeping it remembered; the start with the stick back opens it.
    void aCatalogueOnAStickNotPluggedInOpensOnceItIsBack()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        const QString home = env.home();
        const QString stick = env.root() + "/chiavetta";
        const QString away = env.root() + "/altrove";
        const QString folder = stick + "/negozio";
        QVERIFY(QDir().mkpath(home));
        QVERIFY(catalogue_folder::make(home, folder));
        testfiles::writeFile(home + "/template/T1/modello1.htm", "<html></html>");
        catalogue_folder::sql(folder + "/catalog.mdb", "UPDATE generale SET template='T1'");
        testfiles::writeFile(home + "/serverpath.net", (folder + "\r\n").toUtf8());
        QVERIFY(QDir().rename(stick, away));
        messaggi.no();
        {
            Desktop desktop({});
            QCOMPARE(avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR)), ExitNoCatalogue);
            QVERIFY(!desktop.hung);
        }
        QCOMPARE(messaggi.texts(),
                 QStringList{"Il catalogo non può essere aperto: la cartella '" + folder
                             + "' non esiste più.\nRicollegare il supporto che contiene la cartella e "
                               "controllare che funzioni, poi aprire di nuovo il catalogo.\n"
                               "Si desidera aprire un altro catalogo?"});
        QCOMPARE(testfiles::readFile(home + "/serverpath.net"), (folder + "\r\n").toUtf8());
        QVERIFY(shownWindows().isEmpty());

        QVERIFY(QDir().rename(away, stick));
        messaggi.clear();
        catalogState().AvvioCompletato = false;
        QString opened;
        Desktop desktop([&](frmMain& main) {
            main.setAttribute(Qt::WA_DontShowOnScreen);
            whenLoaded(main, [&] {
                opened = catalogState().dbCatalogo ? catalogState().CartellaCatalogo : QString();
                main.close();
            });
        });
        QCOMPARE(avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR)), ExitNormal);
        QVERIFY(!desktop.hung);
        QCOMPARE(opened, folder);
        QCOMPARE(messaggi.texts(), QStringList{});
    }

    // The program folder's catalogue left by a compaction as catalog.tmp only: the first start
    // puts it back instead of making the demo shop there, and never plants the demo over a copy.
    void aCatalogueLeftByACompactionIsNotCoveredByTheDemo_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole copy") << true;
        QTest::newRow("torn copy") << false;
    }
    void aCatalogueLeftByACompactionIsNotCoveredByTheDemo()
    {
        QFETCH(bool, whole);
        TestEnv env;
        ScriptedMessaggi messaggi;
        const QString home = env.home();
        const QString own = env.root() + "/own";
        QVERIFY(QDir().mkpath(home));
        QVERIFY(catalogue_folder::make(home, own));
        catalogue_folder::sql(own + "/catalog.mdb",
                              "INSERT INTO articoli (catID, codice, titolo) "
                              "VALUES ('###', 'MIO1', 'Il mio articolo')");
        QVERIFY(QFile::copy(own + "/catalog.mdb", home + "/catalog.tmp"));
        if (!whole) {
            QFile half(home + "/catalog.tmp");
            QVERIFY(half.resize(half.size() / 2));
        }
        const QByteArray kept = testfiles::readFile(home + "/catalog.tmp");

        QVERIFY(preparaCartellaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR)));
        QCOMPARE(testfiles::readFile(home + "/catalog.tmp"), kept);
        if (!whole) {
            QCOMPARE(messaggi.texts(), QStringList{});
            QVERIFY(!QFile::exists(home + "/catalog.mdb"));
            return;
        }
        QCOMPARE(messaggi.texts(),
                 QStringList{"Il catalogo non era presente: è stato ripristinato dalla copia "
                             "lasciata dall'ultima compattazione (catalog.tmp)."});
        QCOMPARE(catalogue_folder::value(home + "/catalog.mdb",
                                         "SELECT group_concat(codice) FROM articoli"),
                 QStringLiteral("MIO1"));
    }

    // The desktop activates the catalogue window: the start-up ends and the splash goes.
    void theSplashOpensTheCatalogueWindowAndGoes()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        bool splashGone = false;
        bool finished = false;
        Desktop desktop([&](frmMain& main) {
            frmAbout* splash = windowsOf<frmAbout>().value(0);
            QVERIFY(splash);
            // Looked at once the splash is deleted, from the event loop; then the person closes.
            connect(splash, &QObject::destroyed, &main, [&] {
                QMetaObject::invokeMethod(&main, [&] {
                    finished = catalogState().AvvioCompletato && main.isActiveWindow();
                    splashGone = windowsOf<frmAbout>().isEmpty();
                    main.close();
                }, Qt::QueuedConnection);
            });
            whenLoaded(main, [&main] { main.activateWindow(); });
        });
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        QCOMPARE(code, ExitNormal);
        QVERIFY(finished);
        QVERIFY(splashGone);
        QVERIFY(!desktop.hung);
        QVERIFY(messaggi.shown().isEmpty());
        QVERIFY(shownWindows().isEmpty());
    }

    void theAboutBoxClosesOnAKeyAClickOrItsTimer()
    {
        FirstStart app;
        QVERIFY(catalogState().AvvioCompletato);
        QVERIFY(frmAbout::versionText().contains(QRegularExpression("^Versione \\d+\\.\\d+\\.\\d+$")));
        {
            frmAbout about(app.window);
            QCOMPARE(about.lblVersione->text(), frmAbout::versionText());
            QCOMPARE(about.Timer1->interval(), 10000);
            about.show();
            about.grab().save(QDir::temp().filePath("frmAbout.png"));
            QTest::keyClick(&about, Qt::Key_F1);
            QVERIFY(!about.isVisible());
        }
        {
            frmAbout about(app.window);
            about.show();
            QTest::mouseClick(about.lblVersione, Qt::LeftButton);
            QVERIFY(!about.isVisible());
        }
        {
            frmAbout about(app.window);
            about.Timer1->start(20);
            about.show();
            QSignalSpy tick(about.Timer1, &QTimer::timeout);
            QVERIFY(tick.wait(120000));  // the tick, however late; the limit only ends a fault
            QVERIFY(!about.isVisible());
        }
        // From the "?" menu, modal; a key closes it.
        QString opened;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            opened = modal ? modal->objectName() : QString();
            if (modal)
                QTest::keyClick(modal, Qt::Key_A);
        });
        app.window->menuItem("mnuHelpAbout")->trigger();
        QCOMPARE(opened, "frmAbout");
        QCOMPARE(app.window->menuItem("mnuHelpAbout")->text(), "&Informazioni su...");
    }
};

QTEST_MAIN(StartUpTest)
#include "startup_test.moc"
