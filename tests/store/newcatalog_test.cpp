/*
 * Tests the new-catalogue and export commands and the template reset, all driven through the
 * StoreFixture's scripted folder browser and message box. init prepares the program folder with
 * catalogue_folder::ensureEmpty and a template T1 holding one page model; each test then scripts
 * the folder the browser returns, calls NuovoCatalogo, EsportaCatalogo or AzzeraTemplate, and
 * checks the files written, the messages shown after the browser prompt, the remembered catalogue
 * (readServerPath) and the shared catalogState(). The refusal tests require that the target folder
 * stays as it was and that the window is never shown.
 */
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/ChooseCatalog.h"
#include "store/NewCatalog.h"
#include "store/OpenCatalog.h"

#include "support/StoreFixture.h"

#include <QFile>
#include <QtTest>

#include "support/TestFiles.h"

#include <memory>

using namespace orv::store;

namespace {

using testfiles::writeFile;

}  // namespace

class NewCatalogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

    void makeTemplate()
    {
        writeFile(QDir(f->home()).filePath("template/T1/modello1.htm"), "<html></html>");
    }

    // Chosen folders sit under the fixture root, outside the program folder.
    QString target(const QString& name) const { return QDir(f->env.root()).filePath(name); }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        // A QVERIFY failing here fails the test that follows, since the program folder could not
        // be prepared.
        QVERIFY(catalogue_folder::ensureEmpty(f->home()));
        makeTemplate();
    }
    void cleanup() { f.reset(); }

    // ---- new catalogue ----

    void newCatalogueRefusals_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancelled") << "" << QStringList{};
        QTest::newRow("root")
            << "/" << QStringList{"La cartella '/' è la root di un disco, e non è consentito "
                                  "crearvi un nuovo catalogo"};
        QTest::newRow("catalogue there")
            << "existing" << QStringList{"Nel percorso specificato è già presente un catalogo"};
    }
    void newCatalogueRefusals()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, messages);
        const QString existing = target("existing");
        // A catalogue that must be left alone: its content "mine" is checked afterwards.
        writeFile(existing + "/catalog.mdb", "mine");
        // Only the "existing" row needs a real path; the others hand their text to the browser as
        // is, "" standing for a cancelled browser.
        const QString chosen = folder == "existing" ? existing : folder;
        f->ui.folder(chosen);

        NuovoCatalogo();
        // In these tests the first shown entry is the browser prompt; texts().mid(1) keeps only
        // what follows it.
        QCOMPARE(f->ui.shown().first().text,
                 QStringLiteral("Selezionare la cartella del nuovo catalogo (la cartella deve "
                                "essere preferibilmente vuota):"));
        QCOMPARE(f->ui.texts().mid(1), messages);
        QCOMPARE(testfiles::readFile(existing + "/catalog.mdb"), QByteArray("mine"));
        // No file of a new catalogue was written beside the old one.
        QVERIFY(!QFile::exists(existing + "/bvftp.mdb"));
        // The window was never shown, so nothing was opened.
        QCOMPARE(f->window.shows, 0);
    }

    void newCatalogueMadeAndOpened()
    {
        const QString folder = target("nuovo");
        // A file foreign to a catalogue must survive, while a stale bvftp.mdb must be replaced by
        // the new catalogue's own.
        writeFile(folder + "/appunti.txt", "keep");
        writeFile(folder + "/bvftp.mdb", "replaced");
        f->ui.folder(folder);
        // Scripts the template chooser's answer for the creation.
        f->window.answerTemplate("T1");

        NuovoCatalogo();
        QCOMPARE(f->ui.shown().size(), 1);  // only the browser
        QCOMPARE(testfiles::readFile(folder + "/appunti.txt"), QByteArray("keep"));
        QVERIFY(testfiles::readFile(folder + "/bvftp.mdb") != QByteArray("replaced"));
        for (const char* sub : {"work", "online", "scripts"})
            QVERIFY(QFileInfo(folder + '/' + sub).isDir());
        QCOMPARE(readServerPath(), std::optional<QString>(folder));
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QCOMPARE(catalogState().CartellaCatalogo, folder);
        // The template folder is stored with a backslash separator.
        QCOMPARE(catalogState().CartellaTemplate, QStringLiteral("template\\T1"));
    }

    void newCatalogueWithoutTheEmptyCatalogue()
    {
        // Removing the program folder's "new" folder makes the creation fail, and then nothing is
        // remembered.
        QVERIFY(QDir(f->home() + "/new").removeRecursively());
        const QString folder = target("nuovo");
        QDir().mkpath(folder);
        f->ui.folder(folder);
        NuovoCatalogo();
        QCOMPARE(f->ui.texts().mid(1),
                 QStringList{"Impossibile creare un catalogo nel percorso specificato"});
        QVERIFY(!readServerPath());
    }

    // ---- export ----

    void exportRefusals_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancelled") << "" << QStringList{};
        QTest::newRow("root") << "/" << QStringList{"La cartella '/' è la root di un disco, e non "
                                                    "è consentito esportarvi un catalogo"};
        QTest::newRow("not empty") << "full" << QStringList{"La cartella selezionata non è vuota"};
    }
    void exportRefusals()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, messages);
        const QString full = target("full");
        // The "full" row's folder holds one ordinary file, which makes it non-empty.
        writeFile(full + "/note.txt", "x");
        f->ui.folder(folder == "full" ? full : folder);

        EsportaCatalogo();
        QCOMPARE(f->ui.shown().first().text, QStringLiteral("Selezionare una cartella vuota:"));
        QCOMPARE(f->ui.texts().mid(1), messages);
        QVERIFY(!QFile::exists(full + "/catalog.mdb"));
        QCOMPARE(f->window.shows, 0);
    }

    void exportLeavesTheOpenCatalogueAsItWas_data()
    {
        QTest::addColumn<bool>("uploadFiles");
        QTest::newRow("with firewall.net and bvftp.ini") << true;
        QTest::newRow("without them") << false;
    }
    void exportLeavesTheOpenCatalogueAsItWas()
    {
        QFETCH(bool, uploadFiles);
        const QString shop = f->makeCatalogue("shop");
        const QString site = target("sito");
        const QString scripts = target("cgi");
        QDir().mkpath(site);
        QDir().mkpath(scripts);
        // Gives the catalogue values the export must blank in the copy (template, password, both
        // site folders) and one category it must carry over.
        catalogue_folder::sql(StoreFixture::mdb(shop),
                              "UPDATE generale SET template='T1', password='segreta', "
                              "siteonline='" + site + "', sitescript='" + scripts + "';"
                              "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) "
                              "VALUES ('cat001', '###', 1, 100, 'Vini');");
        // One file sits in a sub-folder, to check that the work folder is copied recursively.
        writeFile(shop + "/work/logo.gif", "GIF89a");
        writeFile(shop + "/work/sub/foto.jpg", "jpeg");
        // firewall.net and bvftp.ini are created only in one row; the last checks show the export
        // copies them only when present.
        if (uploadFiles) {
            writeFile(shop + "/firewall.net", "TIPO: 0\r\n");
            writeFile(shop + "/bvftp.ini", "MODO: 1\r\n");
        }
        QVERIFY(writeServerPath(shop));
        CatalogState& s = catalogState();
        s.CartellaCatalogo = shop;
        QCOMPARE(ApriCatalogo(), 1);
        // An edit not yet saved by the main window travels with the copy.
        s.dataGenerale->edit();
        s.dataGenerale->setValue("titolo", "Enoteca");

        // Only sub-folders and dot-files: counts as empty.
        const QString out = target("export");
        QDir().mkpath(out + "/vecchio");
        writeFile(out + "/.nascosto", "x");
        f->ui.folder(out);
        EsportaCatalogo();

        QCOMPARE(f->ui.texts().mid(1),
                 QStringList{"Nella cartella \"" + out + "\" è stato esportato il catalogo,\n\n"
                             "Per creare il negozio sarà necessario scegliere un template."});
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Information);

        // The open catalogue: reloaded, open, with its own settings.
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        // After the export the original catalogue is open again with its own folders and values,
        // not the blanked ones of the copy.
        QVERIFY(s.dbCatalogo && s.dbCatalogo->isOpen());
        QCOMPARE(s.CartellaCatalogo, shop);
        QVERIFY(s.AvvioCompletato);
        QCOMPARE(s.CartellaSito, site);
        QCOMPARE(s.CartellaScript, scripts);
        const auto live = s.dbCatalogo->query(
            "SELECT template, siteonline, sitescript, password, titolo FROM generale");
        QCOMPARE(live.rows.size(), 1);
        // The live row keeps all its values and also holds the unsaved title, so exporting does
        // not discard a pending edit.
        QCOMPARE(live.rows[0], (QVariantList{"T1", site, scripts, "segreta", "Enoteca"}));

        // The copy.
        const QString copy = out + "/catalog.mdb";
        // "|||" means all four are empty strings: in SQL a NULL operand would make the whole
        // concatenation NULL instead of an empty piece.
        QCOMPARE(catalogue_folder::value(copy, "SELECT template || '|' || siteonline || '|' || "
                                               "sitescript || '|' || password FROM generale"),
                 QStringLiteral("|||"));
        QCOMPARE(catalogue_folder::value(copy, "SELECT titolo FROM generale"),
                 QStringLiteral("Enoteca"));
        QCOMPARE(catalogue_folder::value(copy, "SELECT titolo FROM categorie WHERE ID='cat001'"),
                 QStringLiteral("Vini"));
        QCOMPARE(testfiles::readFile(out + "/work/logo.gif"), QByteArray("GIF89a"));
        QCOMPARE(testfiles::readFile(out + "/work/sub/foto.jpg"), QByteArray("jpeg"));
        // These three files are written into the export in both rows.
        for (const char* name : {"bvftp.mdb", "source.new", "asp.new"})
            QVERIFY(QFileInfo(out + '/' + name).isFile());
        QCOMPARE(QFile::exists(out + "/firewall.net"), uploadFiles);
        QCOMPARE(QFile::exists(out + "/bvftp.ini"), uploadFiles);
        // No partly written catalog.mdb.part is left behind.
        QVERIFY(!QFile::exists(out + "/catalog.mdb.part"));
        // The export does not change the remembered catalogue.
        QCOMPARE(readServerPath(), std::optional<QString>(shop));
    }

    void templateCleared()
    {
        const QString shop = f->makeCatalogue("shop");
        catalogue_folder::sql(StoreFixture::mdb(shop),
                              "UPDATE generale SET template='T1', titolo='x'");
        // Only the template column is blanked; other generale values such as titolo keep theirs.
        AzzeraTemplate(StoreFixture::mdb(shop));
        QCOMPARE(catalogue_folder::value(StoreFixture::mdb(shop), "SELECT template FROM generale"),
                 QString());
        QCOMPARE(catalogue_folder::value(StoreFixture::mdb(shop), "SELECT titolo FROM generale"),
                 QStringLiteral("x"));
        AzzeraTemplate(target("nowhere/catalog.mdb"));  // nothing to do, nothing told
        QVERIFY(f->ui.shown().isEmpty());
    }
};

// Runs the tests without a GUI application; the .moc include provides the Q_OBJECT code for a
// class defined in a .cpp file.
QTEST_GUILESS_MAIN(NewCatalogTest)
#include "newcatalog_test.moc"
