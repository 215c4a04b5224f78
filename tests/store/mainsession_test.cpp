/*
 * Drives the main window's start-up and shutdown through a StoreFixture, which supplies a program
 * folder, a scripted message box (ui) and a window that records what happens to it. Each test lays
 * out catalogue folders and the serverpath.net record, scripts the answers the questions will get,
 * calls showWindow or unload, then checks the window's record (loadAnswers, openings, unloads,
 * caption), the shared catalogState() and the settings store. init builds a fresh fixture before
 * every test and cleanup drops it, so answers, messages and files never carry from one test to the
 * next.
 */
#include "platform/db/Database.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/ChooseCatalog.h"
#include "store/MainSession.h"

#include "support/FuseDisk.h"
#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QtTest>

#include <memory>
#include <optional>

using namespace orv::store;

namespace {

using testfiles::writeFile;

// Reads the quit counter from the settings; the "<missing>" default lets a test tell an absent key
// apart from any stored value, even an empty one.
QString times()
{
    return orv::sys::SettingsStore().value("AppIni", "Times", "<missing>");
}

}  // namespace

class MainSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

    // Gives the catalogue a template T1 with one page model and records it in its generale row, so
    // the opening has a usable template on record.
    void withTemplate(const QString& folder)
    {
        writeFile(QDir(f->home()).filePath("template/T1/modello1.htm"), "<html></html>");
        catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET template='T1'");
    }

private slots:
    void init() { f = std::make_unique<StoreFixture>(); }
    void cleanup() { f.reset(); }

    // The catalogue is made in the fixture's home itself, and the checks below expect the window
    // to open programFolder() and to store it as the Path setting.
    void firstStartOpensTheProgramFolder()
    {
        QVERIFY(catalogue_folder::make(f->home(), f->home()));
        withTemplate(f->home());
        CatalogState& s = catalogState();

        f->window.showWindow();
        // loadAnswers gathers each load's result in order; a single 1 means exactly one load, and
        // it opened the catalogue.
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QCOMPARE(s.CartellaCatalogo, orv::sys::programFolder());
        QVERIFY(s.SoloFileModificati);
        // From the empty catalogue's settings: decimals for the main currency only.
        QCOMPARE(s.FormatoPrezzo1, QStringLiteral("0.00"));
        QCOMPARE(s.FormatoPrezzo2, QStringLiteral("0"));
        QCOMPARE(s.SimboloValuta1, QStringLiteral("EUR "));
        QCOMPARE(s.SeparatoreDecimali, QStringLiteral(","));
        QCOMPARE(orv::sys::SettingsStore().value("AppIni", "Path"), orv::sys::programFolder());
        QCOMPARE(f->window.openings, 1);
        QCOMPARE(f->window.unloads, 0);
        // A first start in a sound folder asks nothing and tells nothing.
        QVERIFY(f->ui.shown().isEmpty());
    }

    // Each row writes the recorded folder after two leading blanks and ends it with its own
    // terminator, so the reading must trim both ends.
    void recordedFolderOpened_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("blanks and LF") << QByteArray("  \n");
    }
    void recordedFolderOpened()
    {
        QFETCH(QByteArray, line);
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        // For the CR LF row the file holds "  <folder>\r\n"; the opened folder must still equal
        // <folder> exactly, which also shows in the caption.
        writeFile(f->home() + "/serverpath.net", "  " + folder.toUtf8() + line);

        f->window.showWindow();
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QCOMPARE(catalogState().CartellaCatalogo, folder);
        QCOMPARE(f->window.caption, "Brenvalo - " + folder);
    }

    void recordedFolderWithoutCatalogue_data()
    {
        QTest::addColumn<bool>("another");
        QTest::newRow("No") << false;
        QTest::newRow("Yes, nothing chosen") << true;
    }
    // The recorded folder exists but holds no catalogue; the critical question offers another one,
    // and the Yes row accepts and then cancels the browser with an empty choice.
    void recordedFolderWithoutCatalogue()
    {
        QFETCH(bool, another);
        const QString empty = QDir(f->env.root()).filePath("empty");
        QVERIFY(QDir().mkpath(empty));
        writeFile(f->home() + "/serverpath.net", empty.toUtf8() + "\r\n");
        catalogState().CompattaAllUscita = false;
        // Answers are queued before showWindow, in the order the questions will be asked.
        if (another)
            f->ui.yes().folder(QString());
        else
            f->ui.no();

        f->window.showWindow();
        const auto& q = f->ui.shown().first();
        QCOMPARE(q.text, "La cartella '" + empty + "' non contiene un catalogo valido.\n"
                         "Si desidera aprire un altro catalogo?");
        QCOMPARE(q.icon, orv::sys::Messaggi::Icon::Critical);
        // Two shown entries for Yes: the question, then the folder browser; one for No.
        QCOMPARE(f->ui.shown().size(), another ? 2 : 1);
        // Nothing opened: the window unloads itself, without counting a quit.
        QCOMPARE(f->window.loadAnswers, QList<int>{0});
        QCOMPARE(f->window.unloads, 1);
        // Times stays unset: an unload after a failed start does not count as a quit.
        QCOMPARE(times(), QStringLiteral("<missing>"));
    }

    // The remembered catalogue lies on a stick that is not plugged in: the person is told to
    // reconnect it, never that the folder holds no catalogue, and it stays remembered, so the
    // next start with the stick back opens it.
    void rememberedCatalogueOnAStickNotPluggedIn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("another");
        QTest::addColumn<QString>("told");  // <folder> for the catalogue folder
        const QString notThere = "la cartella '<folder>' non esiste più";
        QTest::newRow("mount point gone, No") << "mount point gone" << false << notThere;
        QTest::newRow("mount point left empty, Yes, nothing chosen")
            << "mount point empty" << true << notThere;
        QTest::newRow("exFAT stick pulled out, its mount point cut off")
            << "pulled" << false
            << "la cartella '<folder>' non è più raggiungibile: il supporto è stato rimosso o "
               "scollegato";
    }
    void rememberedCatalogueOnAStickNotPluggedIn()
    {
        QFETCH(QString, how);
        QFETCH(bool, another);
        QFETCH(QString, told);
        // Only the "pulled" row needs a real removable disk; when none can be mounted here, that
        // row is skipped rather than failed.
        std::optional<FuseDisk> disk;
        if (how == "pulled") {
            disk.emplace(FuseDisk::Kind::ExFat);
            if (!disk->mounted())
                QSKIP(qPrintable(disk->skipReason()));
        }
        // The other rows stand the stick in with a plain folder under the fixture root.
        const QString stick = disk ? disk->path() : QDir(f->env.root()).filePath("stick");
        const QString folder = QDir(stick).filePath("shop");
        QVERIFY(catalogue_folder::make(f->home(), folder));
        withTemplate(folder);
        QVERIFY(writeServerPath(folder));
        // The record is kept byte for byte, to prove below that the failed start never rewrites
        // it.
        const QByteArray remembered = testfiles::readFile(f->home() + "/serverpath.net");

        const QString away = QDir(f->env.root()).filePath("away");
        // "mount point gone" moves the whole stick folder away, so the catalogue's parent is
        // missing; "mount point empty" moves only the catalogue, leaving the stick folder empty;
        // "pulled" disconnects the mounted disk.
        if (how == "mount point gone")
            QVERIFY(QDir().rename(stick, away));
        else if (how == "mount point empty")
            QVERIFY(QDir().rename(folder, away));
        else
            QVERIFY(disk->disconnect());
        if (another)
            f->ui.yes().folder(QString());
        else
            f->ui.no();

        f->window.showWindow();
        told.replace("<folder>", folder);
        const auto& q = f->ui.shown().first();
        QCOMPARE(q.text, "Il catalogo non può essere aperto: " + told
                             + ".\nRicollegare il supporto che contiene la cartella e controllare "
                               "che funzioni, poi aprire di nuovo il catalogo.\n"
                               "Si desidera aprire un altro catalogo?");
        QCOMPARE(q.icon, orv::sys::Messaggi::Icon::Critical);
        QCOMPARE(f->ui.shown().size(), another ? 2 : 1);
        QCOMPARE(f->window.loadAnswers, QList<int>{0});
        QCOMPARE(f->window.unloads, 1);
        QCOMPARE(testfiles::readFile(f->home() + "/serverpath.net"), remembered);
        // A disconnected disk cannot be put back within the test, so the second start is checked
        // only for the rows that moved a folder.
        if (disk)
            return;

        // The stick is back: the next start opens the catalogue without a question.
        QVERIFY(QDir().rename(away, how == "mount point gone" ? stick : folder));
        // Clears the recorded messages so texts() sees only the second start; loadAnswers keeps
        // growing across starts, hence {0, 1}.
        f->ui.clear();
        f->window.showWindow();
        QCOMPARE(f->window.loadAnswers, (QList<int>{0, 1}));
        QCOMPARE(catalogState().CartellaCatalogo, folder);
        QVERIFY(catalogState().dbCatalogo);
        QCOMPARE(f->ui.texts(), QStringList{});
    }

    void anotherCatalogueChosenAtStart()
    {
        const QString shop = f->makeCatalogue("shop");
        withTemplate(shop);
        // The record names a folder that does not exist, so the start asks; the script answers yes
        // and picks shop in the browser.
        writeFile(f->home() + "/serverpath.net", "/gone\r\n");
        f->ui.yes().folder(shop);

        f->window.showWindow();
        // The outer load ended; the reload opened the chosen catalogue.
        QCOMPARE(f->window.loadAnswers, (QList<int>{1, MainSession::kOtherCatalogue}));
        QCOMPARE(catalogState().CartellaCatalogo, shop);
        // The chosen catalogue replaces the record, so the next start opens it.
        QCOMPARE(readServerPath(), std::optional<QString>(shop));
    }

    void quitCountsOnlyUserQuits_data()
    {
        QTest::addColumn<bool>("userQuit");
        QTest::newRow("user quit") << true;
        QTest::newRow("unload by code") << false;
    }
    void quitCountsOnlyUserQuits()
    {
        QFETCH(bool, userQuit);
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        QVERIFY(writeServerPath(folder));
        f->window.showWindow();
        QVERIFY(catalogState().dbCatalogo);

        // Only with CompattaAllUscita true does the unload raise Times, here from absent to " 1".
        catalogState().CompattaAllUscita = userQuit;
        f->window.unload();
        // Unloading drops the state's database handle.
        QVERIFY(!catalogState().dbCatalogo);
        QCOMPARE(times(), userQuit ? QStringLiteral(" 1") : QStringLiteral("<missing>"));
        // The catalogue is free again.
        orv::db::Database again;
        again.open(StoreFixture::mdb(folder), orv::db::OpenMode::Exclusive);
        QVERIFY(again.isOpen());
    }
};

// Runs the tests without a GUI application; the .moc include provides the Q_OBJECT code for a
// class defined in a .cpp file.
QTEST_GUILESS_MAIN(MainSessionTest)
#include "mainsession_test.moc"
