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

// Answers like a message box: the question waits in an event loop of its own, long enough for
// the splash's timer to tick again meanwhile.
class SlowMessaggi : public ScriptedMessaggi {
public:
    bool askYesNo(const QString& text, Button defaultButton, Icon icon) override
    {
        QTest::qWait(2500);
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

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    // A desktop that never activates the catalogue window (focus-stealing prevention) leaves the
    // splash up; closing the catalogue window still ends the program. First, while no window of
    // an earlier case has had the focus (the offscreen platform then activates new windows).
    void closingAWindowNeverActivatedEndsTheProgram()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        QTimer probe;
        probe.setInterval(100);
        int waited = 0;
        bool closed = false;
        bool splashUp = false;
        connect(&probe, &QTimer::timeout, [&] {
            if (++waited > 150) {  // never hang the suite
                for (QWidget* w : shownWindows())
                    w->close();
                return;
            }
            if (closed)
                return;
            for (frmMain* main : windowsOf<frmMain>())
                if (main->isVisible() && main->isLoaded()) {
                    splashUp = !windowsOf<frmAbout>().isEmpty();
                    closed = true;
                    main->close();
                    return;
                }
        });
        probe.start();
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        probe.stop();
        QVERIFY(closed);
        QVERIFY(splashUp);
        QVERIFY2(waited <= 150, "the program went on after its window was closed");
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

        // While the question waits: one catalogue window at most, and the splash ignores clicks
        // and keys.
        int mainWindows = 0;
        bool splashStayed = false;
        QTimer probe;
        probe.setInterval(200);
        connect(&probe, &QTimer::timeout, [&] {
            mainWindows = std::max(mainWindows, int(windowsOf<frmMain>().size()));
            const auto splashes = windowsOf<frmAbout>();
            if (splashes.size() == 1 && messaggi.shown().isEmpty() && mainWindows == 1) {
                QTest::keyClick(splashes.first(), Qt::Key_Escape);
                QTest::mouseClick(splashes.first(), Qt::LeftButton);
                splashStayed = splashes.first()->isVisible();
            }
        });
        probe.start();
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        probe.stop();

        QCOMPARE(code, ExitNoCatalogue);
        QCOMPARE(mainWindows, 1);
        QVERIFY(splashStayed);
        QCOMPARE(messaggi.shown().size(), 1);
        QVERIFY(messaggi.last().text.endsWith("Si desidera aprire un altro catalogo?"));
        QVERIFY(shownWindows().isEmpty());
        QVERIFY(windowsOf<frmAbout>().isEmpty() && windowsOf<frmMain>().isEmpty());
        QVERIFY(!catalogState().dbCatalogo);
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

    void theSplashOpensTheCatalogueWindowAndGoes()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        bool splashGone = false;
        QTimer probe;
        probe.setInterval(100);
        int waited = 0;
        connect(&probe, &QTimer::timeout, [&] {
            const auto mains = windowsOf<frmMain>();
            if (++waited > 150) {  // never hang the suite
                for (QWidget* w : shownWindows())
                    w->close();
                return;
            }
            if (mains.isEmpty() || !mains.first()->isVisible())
                return;
            if (!mains.first()->isActiveWindow()) {
                mains.first()->activateWindow();
                return;
            }
            if (!catalogState().AvvioCompletato)
                return;
            QCoreApplication::processEvents();
            splashGone = windowsOf<frmAbout>().isEmpty();
            mains.first()->close();
        });
        probe.start();
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        probe.stop();
        QCOMPARE(code, ExitNormal);
        QVERIFY(splashGone);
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
            QTRY_VERIFY(!about.isVisible());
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
