/*
 * Exercises ApriCatalogo, which opens the catalogue named by catalogState().CartellaCatalogo,
 * against sound, damaged, locked, read-only and vanishing catalogues. init builds a fresh fixture
 * with a catalogue "shop" whose generale row names template T1, and points the shared state at it.
 * Each test alters the database or the files, scripts the answers to the questions through f->ui,
 * calls ApriCatalogo and checks its result (1 opened, 0 not), the messages in order, the state's
 * cursors and derived values, and what the window recorded. Refusals must release the database and
 * leave the folder and serverpath.net as they were.
 */
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/OpenCatalog.h"

#include "support/StoreFixture.h"

#include <QFile>
#include <QtTest>

#include "support/FuseDisk.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <memory>
#include <optional>

using namespace orv::store;

namespace {

// Appended to most refusals; it starts with a newline, so when shown as its own message its first
// line is empty.
const QString kMoreCatalogue = QStringLiteral("\nSi desidera aprire un altro catalogo?");
const QString kDamaged = QStringLiteral(
    "Il database è corrotto, oppure sono stati cancellati alcuni file del programma.");
const QString kUnreadable = QStringLiteral(
    "Impossibile leggere il catalogo: la cartella del catalogo o il file \"catalog.mdb\" non "
    "sono leggibili.\nControllare i permessi di lettura della cartella e dei suoi file.");
// The question asked when catalog.mdb cannot be written; a yes makes the catalogue's files
// owner-writable, as readOnlyRepair checks.
const QString kReadOnlyQuestion = QStringLiteral(
    "Il file \"catalog.mdb\" potrebbe essere in sola lettura.\n\n"
    "Se la cartella del catalogo è stata copiata da un CD o altro supporto\n"
    "di sola lettura, per aprire il catalogo sarà necessario rimuovere l'attributo\n"
    "\"sola lettura\" da tutti i file della cartella e delle sottocartelle.\n\n"
    "Si desidera farlo ora?");

using testfiles::writeFile;

// The refusal of a folder's catalog.mdb, naming it and what is wrong with it.
QString refusedFile(const QString& folder, const QString& problem)
{
    // With an empty problem it yields just the common prefix ending in ") ", which
    // refusalLeavesEverythingAsItWas puts in place of "<refused>".
    return "Il catalogo non può essere aperto: il file \"catalog.mdb\" (" + folder
           + "/catalog.mdb) " + problem;
}

bool ownerWritable(const QString& path)
{
    // True when the owner-write bit is set; tells whether a repair made a file writable.
    return QFile::permissions(path) & QFile::WriteOwner;
}

}  // namespace

class OpenCatalogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    // The catalogue folder made by init, shared by the helpers and the tests.
    QString folder;

    // A template of the program folder with the given page models.
    void makeTemplate(const QString& name, const QStringList& models)
    {
        const QString dir = QDir(f->home()).filePath("template/" + name);
        QDir().mkpath(dir);
        for (const QString& m : models)
            writeFile(QDir(dir).filePath(m), "<html></html>");
    }

    // Stores the template name in the catalogue's generale row, which the opening reads.
    void setTemplate(const QString& name)
    {
        catalogue_folder::sql(StoreFixture::mdb(folder),
                              QStringLiteral("UPDATE generale SET template='%1'").arg(name));
    }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        folder = f->makeCatalogue("shop");
        makeTemplate("T1", {"modello1.htm", "modello2.htm"});
        setTemplate("T1");
        // ApriCatalogo takes its folder from this shared state, not from an argument.
        catalogState().CartellaCatalogo = folder;
    }
    void cleanup() { f.reset(); }

    void emptyFolderOpensNothing()
    {
        catalogState().CartellaCatalogo.clear();
        QCOMPARE(ApriCatalogo(), 0);
        QVERIFY(f->ui.shown().isEmpty());
        QVERIFY(f->window.caption.isEmpty());
        QVERIFY(!catalogState().dbCatalogo);
    }

    void opensAndBindsTheCursors()
    {
        // cat001 and cat003 are top-level ("###" as parent); cat002 is cat001's child and has no
        // title.
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) VALUES "
            "('cat001', '###', 1, 100, 'Vini'), ('cat002', 'cat001', 2, 105, NULL), "
            "('cat003', '###', 1, 110, 'Oli');"
            "INSERT INTO articoli (catID, ordinamento, titolo) VALUES ('cat001', 100, 'a'), "
            "('cat002', 105, 'b');"));

        QCOMPARE(ApriCatalogo(), 1);
        CatalogState& s = catalogState();
        QCOMPARE(f->window.caption, "Brenvalo - " + folder);
        QVERIFY(s.dbCatalogo && s.dbCatalogo->isOpen());
        QCOMPARE(s.dbCatalogo->mode(), orv::db::OpenMode::Exclusive);
        QCOMPARE(s.NumArticoli, 2);
        QCOMPARE(s.ArticoliReparto, -1);
        QCOMPARE(f->window.articleCounter, QStringLiteral(" Articoli:  2"));
        QCOMPARE(f->window.cursorBindings, 1);
        QVERIFY(s.dataArticoli && s.dataFratelli && s.dataGenerale && s.dataOpzioni);
        QVERIFY(s.dataGenerale->hasRecord());
        QVERIFY(s.dataOpzioni->hasRecord());
        QVERIFY(s.dataCategorie->hasRecord());
        QCOMPARE(s.dataCategorie->value("ID").toString(), QStringLiteral("cat001"));
        QCOMPARE(s.dataCategorie->recordCount(), 3);

        const DepartmentTree& tree = f->window.tree;
        // Sorted by livello then ordinamento: cat001 (1,100) gets index 0, cat003 (1,110) index 1
        // and cat002 (2,105) index 2, so the top level is {0, 1} and cat001's only child is 2.
        QCOMPARE(tree.nodes().size(), 3);
        // Nodes come in the order livello, ordinamento: parents before their children.
        QCOMPARE(tree.topLevel(), (QList<int>{0, 1}));
        QCOMPARE(tree.nodes()[1].id, QStringLiteral("cat003"));
        QCOMPARE(tree.nodes()[0].children, QList<int>{2});
        // A NULL title is shown as "(senza nome)".
        QCOMPARE(tree.nodes()[2].title, QStringLiteral("(senza nome)"));
        QVERIFY(tree.warnings().isEmpty());

        // With no site folders stored, the state uses the catalogue's own online and scripts
        // sub-folders.
        QCOMPARE(s.CartellaSito, folder + "/online");
        QCOMPARE(s.CartellaScript, folder + "/scripts");
        QVERIFY(s.CartelleVerificate);
        QCOMPARE(s.CartellaTemplate, QStringLiteral("template\\T1"));
        // Page models are the template's .htm files, named without the extension.
        QCOMPARE(f->window.pageModels, (QStringList{"modello1", "modello2"}));
        QVERIFY(f->ui.shown().isEmpty());
    }

    void missingParentShowsUnderTheRootWithOneWarning()
    {
        // Orfano's parent "ghost" is no category of the table.
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) VALUES "
            "('cat001', '###', 1, 100, 'Vini'), ('cat002', 'ghost', 2, 105, 'Orfano'), "
            "('cat003', 'cat001', 2, 110, 'Rossi');"));

        QCOMPARE(ApriCatalogo(), 1);
        const DepartmentTree& tree = f->window.tree;
        // Ordering gives cat001 index 0, cat002 index 1, cat003 index 2; cat002 joins the top
        // level for lack of its parent, while cat003 stays under cat001.
        QCOMPARE(tree.topLevel(), (QList<int>{0, 1}));
        QCOMPARE(tree.nodes()[1].id, QStringLiteral("cat002"));
        QCOMPARE(tree.nodes()[0].children, QList<int>{2});
        // One warning for the whole tree, naming both the missing parent and the orphan.
        QCOMPARE(f->ui.shown().size(), 1);
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        QVERIFY(f->ui.last().text.contains("ghost"));
        QVERIFY(f->ui.last().text.contains("Orfano"));
    }

    void damagedFileChangesNothing()
    {
        // The first bytes of an old Jet file.
        QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
        jet.append(QByteArray(4076, '\x11'));
        writeFile(StoreFixture::mdb(folder), jet);
        // A listing taken before the opening, to prove the refusal created or removed no file.
        const QString listing = ElencaFile(folder, QString());

        // Declines to open another catalogue.
        f->ui.no();
        QCOMPARE(ApriCatalogo(), 0);
        QCOMPARE(f->ui.texts(),
                 QStringList{refusedFile(folder, "non è un catalogo: non è un database di Brenvalo.")
                             + kMoreCatalogue});
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        // The refused folder is forgotten by the shared state.
        QVERIFY(catalogState().CartellaCatalogo.isEmpty());
        QVERIFY(!catalogState().dbCatalogo);
        QCOMPARE(testfiles::readFile(StoreFixture::mdb(folder)), jet);
        QCOMPARE(ElencaFile(folder, QString()), listing);
    }

    void failureAfterTheOpenReleasesTheCatalogue_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problem");  // empty: the plain "damaged"
        QTest::newRow("no variant sets, refused before the upgrade")
            << QStringLiteral("DROP TABLE opzioni")
            << "non è un catalogo di Brenvalo: manca la tabella \"opzioni\".";
        QTest::newRow("language table without its columns, named before the upgrade")
            << QStringLiteral("DROP TABLE lingue; CREATE TABLE lingue (lingua1 TEXT)")
            << "non può essere letto: alla tabella \"lingue\" manca la colonna \"lingua2\", che Brenvalo legge "
               "all'apertura.\nIl catalogo è danneggiato, oppure è stato creato da una versione di Brenvalo che "
               "questa non conosce o modificato con un altro programma. Il catalogo non è stato modificato: "
               "aprirne una copia integra.";
    }
    void failureAfterTheOpenReleasesTheCatalogue()
    {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        // Each row damages the schema with a plain SQL script.
        catalogue_folder::sql(StoreFixture::mdb(folder), damage);
        f->ui.no();
        QCOMPARE(ApriCatalogo(), 0);
        QCOMPARE(f->ui.texts(),
                 QStringList{(problem.isEmpty() ? kDamaged : refusedFile(folder, problem)) + kMoreCatalogue});
        QVERIFY(!catalogState().dbCatalogo);
        // A new exclusive open succeeds only if the refusal left no handle on the file.
        orv::db::Database again;
        again.open(StoreFixture::mdb(folder), orv::db::OpenMode::Exclusive);
        QVERIFY(again.isOpen());
    }

    // Every refusal of the opening leaves the catalogue folder and the record of the catalogue
    // in use exactly as they were: the checks come before the upgrade writes anything.
    void refusalLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("staging");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("database of another program")
            << "other" << QStringList{"<refused>non è un catalogo di Brenvalo: manca la tabella \"articoli\"."
                                      + kMoreCatalogue};
        QTest::newRow("index page overwritten")
            << "index" << QStringList{"<refused>è danneggiato: alcune sue parti non possono essere lette."
                                      + kMoreCatalogue};
        QTest::newRow("folder without read permission, no repair offered")
            << "unreadable" << QStringList{kUnreadable + kMoreCatalogue};
        QTest::newRow("in use elsewhere")
            << "in use"
            << QStringList{"Il database è utilizzato da un altro utente." + kMoreCatalogue};
        QTest::newRow("read-only, not repaired")
            << "read-only" << QStringList{kReadOnlyQuestion, kMoreCatalogue};
    }
    void refusalLeavesEverythingAsItWas()
    {
        QFETCH(QString, staging);
        QFETCH(QStringList, messages);
        // Each "<refused>" becomes the common prefix naming this folder's catalog.mdb.
        messages.replaceInStrings("<refused>", refusedFile(folder, QString()));
        const QString mdb = StoreFixture::mdb(folder);
        const QString serverPath = QDir(f->home()).filePath("serverpath.net");
        const QByteArray record = (folder + "\r\n").toUtf8();
        writeFile(serverPath, record);

        std::optional<orv::db::Database> holder;
        if (staging == "other") {
            // The "other" row swaps catalog.mdb for a database with an unrelated schema.
            QVERIFY(QFile::remove(mdb));
            orv::db::Database::createFromScript(
                mdb, "CREATE TABLE rubrica (nome TEXT); INSERT INTO rubrica VALUES ('Anna')");
        } else if (staging == "index") {
            catalogue_folder::damageIndexPage(mdb, "articoli_codice");
        } else if (staging == "read-only") {
            // Read for owner and group only, so the file cannot be written.
            QVERIFY(QFile::setPermissions(mdb, QFile::ReadOwner | QFile::ReadGroup));
        }
        // The tree and the folder's permissions are taken before the folder loses read permission,
        // since it could not be listed afterwards, and before the holder opens the file.
        const auto before = testfiles::tree(folder);
        const QFile::Permissions folderPermissions = QFile::permissions(folder);
        if (staging == "in use") {
            holder.emplace();
            holder->open(mdb, orv::db::OpenMode::Exclusive);
        } else if (staging == "unreadable") {
            // Write-only for the owner: the folder can no longer be read.
            QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner));
        }
        // One no per expected message: the read-only row answers both its repair question and the
        // question about another catalogue.
        for (int i = 0; i < messages.size(); ++i)
            f->ui.no();

        QCOMPARE(ApriCatalogo(), 0);
        QCOMPARE(f->ui.texts(), messages);
        QVERIFY(!catalogState().dbCatalogo);
        if (staging == "unreadable") {
            // The mode bits as they were set: nothing was made readable or writable.
            const QFile::Permissions modeBits(0x7077);  // owner, group, others
            // The mask leaves out Qt's ReadUser, WriteUser and ExeUser bits, which depend on the
            // running user rather than on the mode.
            QCOMPARE(QFile::permissions(folder) & modeBits, QFile::Permissions(QFile::WriteOwner));
            // Restores the permissions so the tree can be listed and the fixture removed.
            QVERIFY(QFile::setPermissions(folder, folderPermissions));
        }
        // The holding handle is closed before the folder is compared.
        holder.reset();
        QCOMPARE(testfiles::tree(folder), before);
        QCOMPARE(testfiles::readFile(serverPath), record);
    }

    void inUseIsTold_data()
    {
        QTest::addColumn<bool>("another");
        QTest::newRow("no other catalogue") << false;
        QTest::newRow("another, browser cancelled") << true;
    }
    void inUseIsTold()
    {
        QFETCH(bool, another);
        orv::db::Database holder;
        // A second exclusive handle keeps the file in use while ApriCatalogo tries to open it.
        holder.open(StoreFixture::mdb(folder), orv::db::OpenMode::Exclusive);
        if (another)
            f->ui.yes().folder(QString());
        else
            f->ui.no();

        QCOMPARE(ApriCatalogo(), 0);
        QCOMPARE(f->ui.shown().first().text,
                 "Il database è utilizzato da un altro utente." + kMoreCatalogue);
        QCOMPARE(f->ui.shown().size(), another ? 2 : 1);
        if (another)
            QCOMPARE(f->ui.last().kind, ScriptedMessaggi::Kind::Folder);
        QVERIFY(catalogState().CartellaCatalogo.isEmpty());
    }

    void readOnlyRepair_data()
    {
        QTest::addColumn<bool>("repair");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void readOnlyRepair()
    {
        QFETCH(bool, repair);
        const QString picture = QDir(folder).filePath("work/sub/foto.jpg");
        writeFile(picture, "jpeg");
        // Three files, one deep in work/sub, so the repair is seen to reach sub-folders.
        const QStringList readOnly{StoreFixture::mdb(folder), picture,
                                   QDir(folder).filePath("bvftp.mdb")};
        for (const QString& p : readOnly)
            QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // yes accepts the repair; no takes two answers: no repair, then no other catalogue.
        if (repair)
            f->ui.yes();
        else
            f->ui.no().no();

        // Even after a repair the result is 0: the closing message asks for a restart instead of
        // opening.
        QCOMPARE(ApriCatalogo(), 0);
        QVERIFY(f->ui.shown().first().text.startsWith(
            "Il file \"catalog.mdb\" potrebbe essere in sola lettura.\n\n"));
        QVERIFY(f->ui.shown().first().text.endsWith("\n\nSi desidera farlo ora?"));
        // All three files become owner-writable exactly when the repair was accepted.
        for (const QString& p : readOnly)
            QCOMPARE(ownerWritable(p), repair);
        if (repair) {
            QCOMPARE(f->ui.shown().size(), 2);
            QCOMPARE(f->ui.last().text,
                     QStringLiteral("Operazione completata. Sarà necessario riavviare Brenvalo"));
            QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Information);
        } else {
            // The question to open another catalogue follows with an empty first line.
            QCOMPARE(f->ui.last().text, kMoreCatalogue);
        }
    }

    // On a medium mounted read-only the files already look writable: clearing their attributes
    // changes nothing, and the answer says so instead of a completion.
    void readOnlyMediumIsTold()
    {
        // The fixture is dropped and rebuilt by init once the small disk is mounted; the check
        // below confirms the catalogue then lies on that disk.
        f.reset();
        SmallDisk disk(16 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        init();
        const QByteArray mountPoint = QFile::encodeName(disk.path());
        QVERIFY(QFileInfo(folder).canonicalFilePath().startsWith(QFileInfo(disk.path()).canonicalFilePath()));
        // Remounts the disk read-only with the Linux mount call, so writes fail while the files'
        // permission bits still allow them.
        QCOMPARE(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));
        f->ui.yes();

        QCOMPARE(ApriCatalogo(), 0);
        QVERIFY(f->ui.shown().first().text.startsWith(
            "Il file \"catalog.mdb\" potrebbe essere in sola lettura."));
        QCOMPARE(f->ui.shown().size(), 2);
        QCOMPARE(f->ui.last().text.section(u'\n', 0, 0),
                 QStringLiteral("Non è stato possibile rendere scrivibile il catalogo: il supporto "
                                "è in sola lettura."));
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        // The refused repair left the catalogue's bytes unchanged.
        QCOMPARE(testfiles::readFile(StoreFixture::mdb(folder)), before);

        // Remounts read-write before the fixture is dropped, so its files can be removed.
        QCOMPARE(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT, nullptr), 0);
        f.reset();
    }

    // The catalogue's medium gone while it opens (a stick pulled out): the folder is named, with
    // what the system said and that it is to be reconnected; the catalogue is never called
    // corrupted, whose owner might then put an old copy in its place.
    void mediumGoneIsTold_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");  // <folder> for the catalogue folder
        QTest::newRow("folder gone before the opening")
            << "moved before" << "la cartella '<folder>' non esiste più";
        QTest::newRow("folder gone past the checks and the upgrade")
            << "moved midway" << "la cartella '<folder>' non esiste più";
        QTest::newRow("exFAT stick pulled out past the checks and the upgrade")
            << "pulled midway"
            << "la cartella '<folder>' non è più raggiungibile: il supporto è stato rimosso o scollegato";
    }
    void mediumGoneIsTold()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        std::optional<FuseDisk> disk;
        // The pulled row needs the catalogue on a removable disk, so the fixture is rebuilt after
        // the disk is mounted, or the row is skipped.
        if (how.startsWith("pulled")) {
            f.reset();
            disk.emplace(FuseDisk::Kind::ExFat);
            if (!disk->mounted())
                QSKIP(qPrintable(disk->skipReason()));
            init();
            QVERIFY(QFileInfo(folder).canonicalFilePath().startsWith(QFileInfo(disk->path()).canonicalFilePath()));
        }
        bool gone = false;
        // goes records whether the medium really went away: the disk disconnected, or the folder
        // renamed to ".tolto".
        const auto goes = [&] {
            gone = disk ? disk->disconnect() : QDir().rename(folder, folder + ".tolto");
        };
        // "moved before" removes the folder before ApriCatalogo; the other rows run goes when the
        // opening sets the caption, so the medium vanishes while the opening is under way.
        if (how == "moved before")
            goes();
        else
            f->window.onCaption = goes;
        f->ui.no();

        QCOMPARE(ApriCatalogo(), 0);
        // The hook is cleared so a later caption change cannot run goes again.
        f->window.onCaption = {};
        QVERIFY(gone);
        told.replace("<folder>", folder);
        QCOMPARE(f->ui.texts(),
                 QStringList{"Il catalogo non può essere aperto: " + told
                             + ".\nRicollegare il supporto che contiene la cartella e controllare che "
                               "funzioni, poi aprire di nuovo il catalogo."
                             + kMoreCatalogue});
        QVERIFY(!catalogState().dbCatalogo);
        // The disconnected disk cannot be brought back, so the fixture is dropped before the disk.
        if (disk) {
            f.reset();
            disk.reset();
        } else {
            // The folder is put back and reopened, showing the failed opening damaged nothing.
            QVERIFY(QDir().rename(folder + ".tolto", folder));
            catalogState().CartellaCatalogo = folder;
            f->ui.clear();
            QCOMPARE(ApriCatalogo(), 1);  // whole: it opens once it is back
            QCOMPARE(f->ui.texts(), QStringList{});
        }
    }

    void missingOutputFolderAskedOncePerChoice_data()
    {
        QTest::addColumn<bool>("setInRow");
        QTest::addColumn<bool>("reset");
        QTest::newRow("setting, kept") << true << false;
        QTest::newRow("setting, reset") << true << true;
        QTest::newRow("missing default, reset") << false << true;
    }
    void missingOutputFolderAskedOncePerChoice()
    {
        QFETCH(bool, setInRow);
        QFETCH(bool, reset);
        const QString nowhere = QDir(f->env.root()).filePath("nowhere");
        const QString online = folder + "/online";
        // The missing folder is either a path stored in siteonline or the default online
        // sub-folder removed from disk.
        if (setInRow)
            catalogue_folder::sql(StoreFixture::mdb(folder),
                                  "UPDATE generale SET siteonline='" + nowhere + "'");
        else
            QVERIFY(QDir(online).removeRecursively());
        const QString missing = setInRow ? nowhere : online;
        // yes resets to the default folder, no keeps the missing one.
        if (reset)
            f->ui.yes();
        else
            f->ui.no();

        QCOMPARE(ApriCatalogo(), 1);
        QCOMPARE(f->ui.texts(),
                 QStringList{"La cartella di lavoro \"" + missing
                             + "\" non esiste:\nSi desidera resettarla e utilizzare quella "
                               "predefinita?"});
        CatalogState& s = catalogState();
        // E.g. "setting, reset": siteonline is cleared and CartellaSito becomes folder/online;
        // "setting, kept" keeps nowhere in both.
        QCOMPARE(s.CartellaSito, reset ? online : missing);
        QCOMPARE(s.dataGenerale->value("siteonline").toString(), reset ? QString() : missing);

        // A reload of the same choice does not ask again.
        s.clearForReload();
        s.CartellaCatalogo = folder;
        f->ui.clear();
        QCOMPARE(ApriCatalogo(), 1);
        QVERIFY(f->ui.shown().isEmpty());
        QCOMPARE(s.CartellaSito, reset ? online : missing);
    }

    void templateSettled_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("answer");  // "-" when the chooser is not expected
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("storedAfter");

        const QString info = "Per costruire il catalogo sarà necessario scegliere un template";
        QTest::newRow("models there") << "T1" << "-" << QStringList{"modello1", "modello2"}
                                      << QStringList{} << "T1";
        QTest::newRow("none, cancelled") << "" << "" << QStringList{"modello1"} << QStringList{}
                                         << "";
        QTest::newRow("none, chosen") << "" << "T1" << QStringList{"modello1", "modello2"}
                                      << QStringList{} << "T1";
        QTest::newRow("no models, cancelled") << "Empty" << "" << QStringList{"modello1"}
                                              << QStringList{info} << "Empty";
        QTest::newRow("missing, cancelled") << "Gone" << "" << QStringList{"modello1"}
                                            << QStringList{info} << "Gone";
        QTest::newRow("not a plain name")
            << "../T1" << "" << QStringList{"modello1"}
            << QStringList{"Il nome del template \"../T1\" registrato nel catalogo non è valido: "
                           "deve essere il nome di una sola cartella della cartella template."}
            << "../T1";
    }
    void templateSettled()
    {
        QFETCH(QString, stored);
        QFETCH(QString, answer);
        QFETCH(QStringList, models);
        QFETCH(QStringList, messages);
        QFETCH(QString, storedAfter);
        // An extra template "Empty" holding only index.htm, without page models.
        makeTemplate("Empty", {"index.htm"});
        setTemplate(stored);
        // "-" rows script no chooser answer; an empty answer cancels the chooser.
        if (answer != "-")
            f->window.answerTemplate(answer);

        QCOMPARE(ApriCatalogo(), 1);
        // Even with the chooser cancelled the window gets a model list, here {"modello1"}.
        QCOMPARE(f->window.pageModels, models);
        QCOMPARE(f->ui.texts(), messages);
        // The chooser is opened with the stored name as its current choice.
        QCOMPARE(f->window.chooserCurrents, answer == "-" ? QStringList{} : QStringList{stored});
        // A chosen template is stored; a cancelled chooser leaves the stored name as it was, even
        // an invalid one.
        QCOMPARE(catalogState().dataGenerale->value("template").toString(), storedAfter);
        // Every scripted chooser answer was used.
        QCOMPARE(f->window.pendingTemplateAnswers(), 0);
    }

    // The price presentation of the pages: symbols, rate, formats, decimal and thousands
    // separators, in that order.
    static QStringList prices()
    {
        const CatalogState& s = catalogState();
        // The rate goes through QString::number, so 0.92 reads "0.92" and an unset rate "0".
        return {s.SimboloValuta1, s.SimboloValuta2, QString::number(s.TassoCambio),
                s.FormatoPrezzo1, s.FormatoPrezzo2, s.SeparatoreDecimali, s.SeparatoreMigliaia};
    }

    void openingDerivesThePrices_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty catalogue") << "" << QStringList{"EUR ", " ", "0", "0.00", "0", ",", "."};
        // ' GBP ' becomes "GBP " and 'USD' "USD ": each symbol is trimmed and given one trailing
        // blank; decimali1 = 0 gives "0", decimali2 = 1 gives "0.00"; notazione = 1 gives "." for
        // decimals and "," for thousands.
        QTest::newRow("English notation")
            << "valuta1 = ' GBP ', valuta2 = 'USD', cambio = 1.25, decimali1 = 0, decimali2 = 1, "
               "notazione = 1"
            << QStringList{"GBP ", "USD ", "1.25", "0", "0.00", ".", ","};
        QTest::newRow("nothing stored")
            << "valuta1 = NULL, valuta2 = NULL, cambio = NULL, decimali1 = NULL, decimali2 = NULL, "
               "notazione = NULL"
            << QStringList{" ", " ", "0", "0", "0", ",", "."};
        QTest::newRow("numbers stored as text")
            << "cambio = '0,92', notazione = '1', decimali2 = -1"
            << QStringList{"EUR ", " ", "0.92", "0.00", "0.00", ".", ","};
    }
    void openingDerivesThePrices()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, expected);
        if (!settings.isEmpty())
            catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET " + settings);
        QCOMPARE(ApriCatalogo(), 1);
        QCOMPARE(prices(), expected);
    }

    // What the currency, rate, decimals and notation fields do when they change: the state
    // follows the row as the fields show it, before and after it is saved, and again after a
    // reload.
    void settingsChangesDeriveThePrices()
    {
        QCOMPARE(ApriCatalogo(), 1);
        CatalogState& s = catalogState();
        orv::db::RecordCursor& row = *s.dataGenerale;
        // The row is edited but not saved: derivePriceState reads the values pending in the
        // cursor.
        row.edit();
        row.setValue("valuta1", "CHF");
        row.setValue("valuta2", " EUR");
        row.setValue("cambio", 1.08);
        // false and true act as decimal flags, giving "0" and "0.00".
        row.setValue("decimali1", false);
        row.setValue("decimali2", true);
        row.setValue("notazione", 1);
        derivePriceState(s);
        const QStringList changed{"CHF ", "EUR ", "1.08", "0", "0.00", ".", ","};
        QCOMPARE(prices(), changed);

        // An emptied rate or an unknown notation changes nothing of theirs.
        row.setValue("cambio", QVariant());
        row.setValue("notazione", 7);
        derivePriceState(s);
        QCOMPARE(prices(), changed);
        // The values are restored before update, so the saved row matches changed.
        row.setValue("cambio", 1.08);
        row.setValue("notazione", 1);
        row.update();

        // clearForReload empties every price field, the rate reading as 0.
        s.clearForReload();
        QCOMPARE(prices(), (QStringList{"", "", "0", "", "", "", ""}));
        s.CartellaCatalogo = folder;
        // Reopening derives the same prices from the saved row.
        QCOMPARE(ApriCatalogo(), 1);
        QCOMPARE(prices(), changed);
    }
};

// Runs the tests without a GUI application; the .moc include provides the Q_OBJECT code for a
// class defined in a .cpp file.
QTEST_GUILESS_MAIN(OpenCatalogTest)
#include "opencatalog_test.moc"
