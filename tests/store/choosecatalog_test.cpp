/*
 * Tests for choosing a catalogue folder with CambiaCatalogo, for the serverpath.net record read
 * and written by readServerPath and writeServerPath, and for RicaricaCatalogo. Each test gets a
 * fresh StoreFixture in init: its scripted ui hands out queued answers (yes, no, a folder for the
 * browser) in order and records every message shown, while its window counts unloads, shows and
 * the results of each load. A chosen folder passes through the checks these tests exercise: drive
 * root, required files, subfolders, database readability and version. Only a folder that passes is
 * written to serverPath and the window reloaded on it, so refusals are checked by serverPath's
 * absence or unchanged bytes and by zero window shows.
 */
#include "platform/db/Database.h"
#include "platform/sys/ProgramFolder.h"
#include "store/ChooseCatalog.h"
#include "store/OpenCatalog.h"

#include "support/StoreFixture.h"

#include <QFile>
#include <QtTest>

#include "support/TestFiles.h"

#include <memory>

using namespace orv::store;
using Kind = ScriptedMessaggi::Kind;

namespace {

// Refusal for a folder lacking a required file (bvftp.mdb or source.new), and also for a converted
// old catalogue whose files are incomplete.
const QString kNotACatalogue = QStringLiteral(
    "La cartella selezionata non contiene un catalogo\n(oppure il catalogo contenuto è corrotto)");
// Unlike kNotACatalogue this one ends with a question: No refuses the folder, Yes opens the folder
// browser again.
const QString kNotAShop = QStringLiteral(
    "La cartella selezionata non contiene un negozio\n(oppure il negozio contenuto è corrotto)\n\n"
    "Selezionare un'altra cartella?");
// Expected refusal for a catalogue of version 300 or above, as versionRules shows.
const QString kLater = QStringLiteral(
    "Il catalogo è stato realizzato con una versione successiva di Brenvalo e non può essere "
    "aperto.");

using testfiles::writeFile;

}  // namespace

class ChooseCatalogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    // Path of the record of the chosen catalogue; tests prove that nothing was recorded by its
    // absence, or by its bytes staying the same.
    QString serverPath;

    // The recorded catalogue opens without template questions.
    void withTemplate(const QString& folder)
    {
        // The templates live under the program's home, not the catalogue; the file plus
        // template='T1' lets the opening find its template without asking.
        const QString dir = QDir(f->home()).filePath("template/T1");
        QDir().mkpath(dir);
        writeFile(dir + "/modello1.htm", "<html></html>");
        catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET template='T1'");
    }

    // The value goes into the SQL unquoted, so "NULL" stores a SQL NULL and "199" stores a number.
    void setVersion(const QString& folder, const QString& value)
    {
        catalogue_folder::sql(StoreFixture::mdb(folder),
                              "UPDATE generale SET versione=" + value);
    }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        // Built after the fixture because the home folder is new for each test.
        serverPath = QDir(f->home()).filePath("serverpath.net");
    }
    void cleanup() { f.reset(); }

    // "*" makes CambiaCatalogo open the folder browser; an empty folder answer is a cancel,
    // refused with only the browser's prompt shown and CartelleVerificate cleared.
    void cancelledBrowserRefusesSilently()
    {
        catalogState().CartelleVerificate = true;
        f->ui.folder(QString());
        QVERIFY(!CambiaCatalogo("*"));
        QCOMPARE(f->ui.shown().size(), 1);
        QCOMPARE(f->ui.last().text,
                 QStringLiteral("Selezionare la cartella che contiene il catalogo da aprire:"));
        QVERIFY(!catalogState().CartelleVerificate);
        QCOMPARE(f->window.shows, 0);
    }

    void driveRootRefused_data()
    {
        QTest::addColumn<QString>("folder");
        // Both the POSIX root and a Windows drive root are refused, and the message quotes the
        // folder text exactly as it was given.
        QTest::newRow("file system root") << "/";
        QTest::newRow("windows drive") << "C:\\";
    }
    void driveRootRefused()
    {
        QFETCH(QString, folder);
        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.texts(),
                 QStringList{"La cartella '" + folder + "' è la root di un disco: non è consentito "
                             "aprire un catalogo in questa posizione"});
        QVERIFY(!QFile::exists(serverPath));
    }

    void missingFileRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("bvftp.mdb") << "bvftp.mdb";
        QTest::newRow("source.new") << "source.new";
    }
    void missingFileRefused()
    {
        QFETCH(QString, file);
        const QString folder = f->makeCatalogue("shop");
        // Either required file missing is enough; CartelleVerificate stays set here, unlike after
        // a cancelled browser.
        QVERIFY(QFile::remove(QDir(folder).filePath(file)));
        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.texts(), QStringList{kNotACatalogue});
        QVERIFY(catalogState().CartelleVerificate);
        QVERIFY(!QFile::exists(serverPath));
        QCOMPARE(f->window.shows, 0);
    }

    // A chosen folder that a compaction left without catalog.mdb: its kept copy is put back and
    // the folder accepted; a torn copy is told and the folder refused, the copy left as it was.
    void copyLeftByACompaction_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole") << true;
        QTest::newRow("torn") << false;
    }
    void copyLeftByACompaction()
    {
        QFETCH(bool, whole);
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        const QString mdb = StoreFixture::mdb(folder);
        const QString tmp = QDir(folder).filePath("catalog.tmp");
        // Leaves the folder as a compaction cut short would: no catalog.mdb, the catalogue's file
        // kept as catalog.tmp.
        QVERIFY(QFile::rename(mdb, tmp));
        if (!whole) {
            QFile half(tmp);
            // Truncating to half its size makes the kept copy torn, so it must not be put back.
            QVERIFY(half.resize(half.size() / 2));
        }
        const QByteArray kept = testfiles::readFile(tmp);

        QCOMPARE(CambiaCatalogo(folder), whole);
        // In both rows catalog.tmp stays in place with its bytes: restoring does not consume the
        // kept copy.
        QCOMPARE(testfiles::readFile(tmp), kept);
        if (whole) {
            QCOMPARE(f->ui.texts(),
                     QStringList{"Il catalogo non era presente: è stato ripristinato dalla copia "
                                 "lasciata dall'ultima compattazione (catalog.tmp)."});
            // One load with result 1: the restored catalogue was opened by the reload.
            QCOMPARE(f->window.loadAnswers, QList<int>{1});
            QCOMPARE(catalogState().CartellaCatalogo, folder);
        } else {
            QCOMPARE(f->ui.texts(),
                     QStringList{"Il catalogo non è presente e la copia lasciata dall'ultima "
                                 "compattazione (catalog.tmp) è danneggiata: non è stato "
                                 "possibile ripristinarlo."});
            // The torn copy is not put in place as catalog.mdb.
            QVERIFY(!QFile::exists(mdb));
            QVERIFY(!QFile::exists(serverPath));
            QCOMPARE(f->window.shows, 0);
        }
    }

    void missingFolderAsksForAnother_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::newRow("work") << "work";
        QTest::newRow("online") << "online";
        QTest::newRow("scripts") << "scripts";
    }
    void missingFolderAsksForAnother()
    {
        QFETCH(QString, sub);
        const QString folder = f->makeCatalogue("shop");
        // Garbage in the database file proves the subfolder question comes first; otherwise the
        // unreadable-database message would be shown instead of kNotAShop.
        QVERIFY(QDir(QDir(folder).filePath(sub)).removeRecursively());
        // The database is not looked at before the question.
        writeFile(StoreFixture::mdb(folder), "not a database");

        f->ui.no();
        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.texts(), QStringList{kNotAShop});
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        QVERIFY(catalogState().CartelleVerificate);

        // Yes with the browser shows it again.
        f->ui.clear();
        // Answers are used in order: the browser returns the folder, Yes to kNotAShop, then the
        // browser again returns empty, which cancels; hence three messages, browser, question,
        // browser.
        f->ui.folder(folder).yes().folder(QString());
        QVERIFY(!CambiaCatalogo("*"));
        QCOMPARE(f->ui.shown().size(), 3);
        QCOMPARE(f->ui.shown()[1].text, kNotAShop);
        QCOMPARE(f->ui.last().kind, Kind::Folder);
    }

    void unreadableDatabaseTold()
    {
        const QString folder = f->makeCatalogue("shop");
        // The folder's files and subfolders are all there, so only the database open fails, and
        // its detail follows the fixed first line.
        writeFile(StoreFixture::mdb(folder), "not a database");
        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.shown().size(), 1);
        QCOMPARE(f->ui.last().text,
                 QStringLiteral("Impossibile aprire il database:\n"
                                "Il file non è un database valido oppure è danneggiato."));
        QVERIFY(catalogState().CartelleVerificate);
        QVERIFY(!QFile::exists(serverPath));
    }

    // A catalogue that the opening would refuse is refused here already, so that it is never
    // recorded as the catalogue in use; the record and the folder stay as they were.
    void refusedCatalogueNotRecorded_data()
    {
        QTest::addColumn<QString>("staging");
        QTest::addColumn<QString>("detail");
        const QString damaged = "Il file non è un database valido oppure è danneggiato.";
        QTest::newRow("database of another program") << "other" << damaged;
        QTest::newRow("settings table only") << "settings" << damaged;
        QTest::newRow("index page overwritten") << "index" << damaged;
    }
    // Three databases the opening would reject: one with another program's table only, one with
    // only generale at version 206, and a real catalogue whose index page is damaged; all give the
    // same detail.
    void refusedCatalogueNotRecorded()
    {
        QFETCH(QString, staging);
        QFETCH(QString, detail);
        const QString folder = f->makeCatalogue("shop");
        const QString mdb = StoreFixture::mdb(folder);
        if (staging == "index") {
            catalogue_folder::damageIndexPage(mdb, "articoli_codice");
        } else {
            QVERIFY(QFile::remove(mdb));
            orv::db::Database::createFromScript(
                mdb, staging == "other"
                         ? "CREATE TABLE rubrica (nome TEXT)"
                         : "CREATE TABLE generale (versione SMALLINT); "
                           "INSERT INTO generale VALUES (206)");
        }
        // A record naming another folder, which a refusal must leave byte for byte as it was.
        const QByteArray record("/negozi/altro\r\n");
        writeFile(serverPath, record);
        // Snapshot of the folder tree, so that a refusal is shown to write nothing into the
        // folder.
        const auto before = testfiles::tree(folder);

        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.texts(), QStringList{"Impossibile aprire il database:\n" + detail});
        QCOMPARE(testfiles::readFile(serverPath), record);
        QCOMPARE(testfiles::tree(folder), before);
        QCOMPARE(f->window.shows, 0);
    }

    void versionRules_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("answer");  // -1 no question, 0 No, 1 Yes
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("refusal");
        // Versions below 200, and NULL, ask to convert with No as default; 200 through 299 open
        // with no question; 300 is refused with kLater.
        QTest::newRow("NULL, No") << "NULL" << 0 << false << "";
        QTest::newRow("199, No") << "199" << 0 << false << "";
        QTest::newRow("199, Yes") << "199" << 1 << true << "";
        QTest::newRow("200") << "200" << -1 << true << "";
        QTest::newRow("299") << "299" << -1 << true << "";
        QTest::newRow("300") << "300" << -1 << false << kLater;
    }
    void versionRules()
    {
        QFETCH(QString, version);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, refusal);
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        setVersion(folder, version);
        if (answer == 1)
            f->ui.yes();
        else if (answer == 0)
            f->ui.no();

        QCOMPARE(CambiaCatalogo(folder), accepted);
        if (answer >= 0) {
            const auto& q = f->ui.shown().first();
            QCOMPARE(q.kind, Kind::YesNo);
            QCOMPARE(q.defaultButton, orv::sys::Messaggi::Button::No);
            QVERIFY(q.text.startsWith("Il catalogo è stato realizzato con una versione "
                                      "precedente di Brenvalo:\n"));
            QVERIFY(q.text.endsWith("\n\nSi desidera convertire il catalogo al formato 2.x ed "
                                    "aprirlo?"));
        }
        // One message for an answered question plus one for a refusal: "300" gives 0 + 1 = 1,
        // "199, Yes" gives 1 + 0 = 1, "200" gives 0.
        QCOMPARE(f->ui.shown().size(), (answer >= 0 ? 1 : 0) + (refusal.isEmpty() ? 0 : 1));
        if (!refusal.isEmpty())
            QCOMPARE(f->ui.last().text, refusal);
        if (accepted) {
            // The record is the folder as UTF-8 followed by CR LF.
            QCOMPARE(testfiles::readFile(serverPath), (folder + "\r\n").toUtf8());
            // The reload reopened the window on the chosen catalogue.
            QCOMPARE(f->window.unloads, 1);
            QCOMPARE(f->window.shows, 1);
            QCOMPARE(f->window.loadAnswers, QList<int>{1});
            QCOMPARE(catalogState().CartellaCatalogo, folder);
            QVERIFY(catalogState().dbCatalogo && catalogState().dbCatalogo->isOpen());
            QVERIFY(f->window.enabled);
        } else {
            QVERIFY(!QFile::exists(serverPath));
            QCOMPARE(f->window.shows, 0);
            // A refusal keeps CartelleVerificate set.
            QVERIFY(catalogState().CartelleVerificate);
        }
    }

    // Version 150 with Yes accepts the conversion, yet the missing source.new then refuses the
    // folder: two messages, the question and kNotACatalogue.
    void convertedFolderMissingFilesIsTold()
    {
        const QString folder = f->makeCatalogue("shop");
        setVersion(folder, "150");
        QVERIFY(QFile::remove(QDir(folder).filePath("source.new")));
        f->ui.yes();
        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.shown().size(), 2);
        QCOMPARE(f->ui.last().text, kNotACatalogue);
    }

    // Choosing the program folder, given with a trailing slash, removes the record instead of
    // writing it, and the catalogue folder equals programFolder().
    void programFolderForgetsTheRecord()
    {
        // The program folder is itself a catalogue and carries template and languages folders.
        QVERIFY(catalogue_folder::make(f->home(), f->home()));
        withTemplate(f->home());
        QDir().mkpath(f->home() + "/languages");
        writeFile(serverPath, "/somewhere/else\r\n");

        QVERIFY(CambiaCatalogo(f->home() + "/"));
        QVERIFY(!QFile::exists(serverPath));
        QVERIFY(f->ui.shown().isEmpty());  // no offer to copy its own folders
        QCOMPARE(catalogState().CartellaCatalogo, orv::sys::programFolder());
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
    }

    void offersTemplatesAndLanguages_data()
    {
        QTest::addColumn<bool>("take");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    // The catalogue carries a template and a language file of its own; two questions, both
    // defaulting to No, decide whether each is copied into the program's home.
    void offersTemplatesAndLanguages()
    {
        QFETCH(bool, take);
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        writeFile(folder + "/template/Nuovo/modello1.htm", "nuovo");
        writeFile(folder + "/languages/Inglese.lng", "<<4-1>>");
        if (take)
            f->ui.yes().yes();
        else
            f->ui.no().no();

        QVERIFY(CambiaCatalogo(folder));
        QCOMPARE(f->ui.shown().size(), 2);
        QVERIFY(f->ui.shown()[0].text.startsWith(
            "Il catalogo selezionato contiene uno o più template. \n\n"));
        QVERIFY(f->ui.shown()[1].text.endsWith("\n\nImportare i moduli linguistici?"));
        for (const auto& q : f->ui.shown())
            QCOMPARE(q.defaultButton, orv::sys::Messaggi::Button::No);
        QCOMPARE(QFile::exists(f->home() + "/template/Nuovo/modello1.htm"), take);
        QCOMPARE(QFile::exists(f->home() + "/languages/Inglese.lng"), take);
    }

    // The catalogue already open in this process is accepted again without any message, and its
    // database stays open after the reload.
    void theOpenCatalogueCanBeChosenAgain()
    {
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(ApriCatalogo(), 1);

        QVERIFY(CambiaCatalogo(folder));
        QVERIFY(f->ui.shown().isEmpty());
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QVERIFY(catalogState().dbCatalogo && catalogState().dbCatalogo->isOpen());
    }

    void unwritableRecordIsTold()
    {
        const QString folder = f->makeCatalogue("shop");
        // A folder at the record's path makes writing the record fail; the message starts with a
        // fixed line followed by the error.
        QDir().mkpath(serverPath);  // a folder where the file should be
        QVERIFY(!CambiaCatalogo(folder));
        QCOMPARE(f->ui.shown().size(), 1);
        QVERIFY(f->ui.last().text.startsWith(
            "Impossibile registrare il catalogo scelto nel file serverpath.net:\n"));
        QCOMPARE(f->window.shows, 0);
    }

    void serverPathRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("folder");
        // Only the first line counts, blanks trimmed, with CR LF, LF, CR or no line end; an empty
        // file reads as an empty string, and bytes that are not UTF-8 fall back to the code page
        // named in the row.
        QTest::newRow("CR LF") << QByteArray("/a/b\r\n") << "/a/b";
        QTest::newRow("LF, blanks") << QByteArray("  /a/b  \nsecond\n") << "/a/b";
        QTest::newRow("CR") << QByteArray("/a/b\rsecond") << "/a/b";
        QTest::newRow("no line end") << QByteArray("/a/b") << "/a/b";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("UTF-8") << QByteArray("/negozi/caff\xc3\xa8\r\n") << "/negozi/caffè";
        QTest::newRow("Windows code page") << QByteArray("C:\\caff\xe8\r\n") << "C:\\caffè";
    }
    void serverPathRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, folder);
        // With no file the result is empty, which tells a missing record apart from an empty one.
        QVERIFY(!readServerPath().has_value());
        writeFile(serverPath, bytes);
        QCOMPARE(readServerPath(), std::optional<QString>(folder));
    }

    void serverPathWrittenAsOneLine()
    {
        // Written as UTF-8 with CR LF, the form the first read row accepts.
        QVERIFY(writeServerPath("/negozi/caffè"));
        QCOMPARE(testfiles::readFile(serverPath), QByteArray("/negozi/caff\xc3\xa8\r\n"));
    }

    // The reload unloads and shows the window once, clears AvvioCompletato, keeps
    // CartelleVerificate and the folder, and leaves the database open again.
    void reloadReopensTheRecordedCatalogue()
    {
        const QString folder = f->makeCatalogue("shop");
        withTemplate(folder);
        QVERIFY(writeServerPath(folder));
        CatalogState& s = catalogState();
        s.CartellaCatalogo = folder;
        QCOMPARE(ApriCatalogo(), 1);
        s.AvvioCompletato = true;
        s.CartelleVerificate = true;

        RicaricaCatalogo();
        QCOMPARE(f->window.unloads, 1);
        QCOMPARE(f->window.shows, 1);
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QVERIFY(!s.AvvioCompletato);
        QVERIFY(s.CartelleVerificate);
        QCOMPARE(s.CartellaCatalogo, folder);
        QVERIFY(s.dbCatalogo && s.dbCatalogo->isOpen());
    }
};

QTEST_GUILESS_MAIN(ChooseCatalogTest)
#include "choosecatalog_test.moc"
