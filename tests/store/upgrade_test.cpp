/*
 * Tests the catalogue upgrade AggiornaDatabase, and its second stage AggiornaDBLingue on its own,
 * on copies of two catalogues made once per run. One is a fresh empty catalogue; the other is
 * turned into an old format by makeOldFormat. Before each test, init copies both into a TestEnv of
 * the test's own; the test changes something through SQL, runs the upgrade, and reads back values,
 * column sets or whole dumps through the helpers in the anonymous namespace. The tests cover the
 * added columns and their first values, renumbering of ordinamento, repeated runs, repairs that
 * ignore the stored version, databases that are not catalogues or are in use, and filling the code
 * folder.
 */
#include "store/Upgrade.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "store/CopiaCartella.h"
#include "store/EmptyCatalogue.h"

#include "support/CatalogueFixture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QtTest>

using namespace orv::store;
using orv::db::Database;
using orv::db::OpenMode;

namespace {

// This is the expected default confirmation text. When firma_email is set, it is followed by the
// signature, so the old format's 'Mario' gives kConfirmation + "Mario".
const QString kConfirmation = QStringLiteral(
    "Grazie per la vostra richiesta di informazioni!\r\n"
    "Sarete ricontattati al pi\u00f9 presto dal nostro staff.\r\n\r\n");

// The columns later formats added, by table; the per-language copies come on top.
const QList<QPair<QString, QStringList>> kAddedColumns = {
    {"articoli", {"popup", "fuoricatalogo", "inelenco"}},
    {"cliparticoli", {"popup", "fuoricatalogo", "inelenco"}},
    {"categorie", {"sconto"}},
    {"clipcategorie", {"sconto"}},
    {"generale",
     {"sconto", "vis_offerta", "vis_sconto", "vis_percrep", "usa_cambio", "colonnevetrina",
      "searchusesCGI", "nodiff", "vetalign", "vetsize", "vetopzioni", "ricartperpag",
      "testo_email", "contrassegno", "testo_risposta", "anticipato", "affiancati",
      "personaltags", "vetalignstyle"}},
    {"pagamento", {"ivaspese", "alfabetico"}},
};

// These columns are dropped from categoria in both scratch databases. The upgrade has to put them
// back to match the fresh copies.
const QStringList kScratchColumns = {
    "vetrina",     "search_maxart",    "java_iva_spese",   "java_aliquotaspese",
    "IDlingua",    "lingua1",          "lingua2",          "lingua3",
    "lingua4",     "testo_email",      "perl_testo_email", "metodo_pagamento",
    "testo_contrassegno", "testo_anticipato"};
// These are dropped from articoli in the scratch databases only.
const QStringList kScratchArticleColumns = {
    "cart_dati_articolo", "cart_dati_opzione1", "cart_dati_opzione2", "cart_dati_opzione3"};

// NULL is shown as "<NULL>" so a comparison can tell it from an empty string. For example,
// vetalignstyle is "" while testo_email_l2 is "<NULL>".
QString text(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("<NULL>") : v.toString();
}

// All statements run in one transaction and are committed together. A failing statement therefore
// leaves none of the setup behind.
void exec(const QString& path, const QStringList& statements)
{
    Database db;
    db.open(path, OpenMode::Shared);
    orv::db::Transaction tx(db);
    for (const QString& s : statements)
        db.exec(s);
    tx.commit();
}

// Returns the first column of the first row. "<no row>" keeps a missing row apart from a NULL
// value.
QString value(const QString& path, const QString& sql)
{
    Database db;
    db.open(path, OpenMode::ReadOnly);
    const auto r = db.query(sql);
    return r.rows.isEmpty() ? QStringLiteral("<no row>") : text(r.rows[0].value(0));
}

// Names are lower-cased, so two schemas compare equal even when their declared names differ in
// case.
QSet<QString> columnNames(const QString& path, const QString& table)
{
    Database db;
    db.open(path, OpenMode::ReadOnly);
    QSet<QString> names;
    for (const auto& c : db.columns(table))
        names << c.name.toLower();
    return names;
}

// Turns a copy of the empty catalogue into one of an older format: without the columns of later
// formats, the per-language copies and `lingue`, format 150, no user_version.
void makeOldFormat(const QString& folder)
{
    const QString cat = folder + "/catalog.mdb";
    QStringList sql;
    for (const auto& [table, columns] : kAddedColumns)
        for (const QString& c : columns)
            sql << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, c);
    // Drops the "_l2" to "_l4" copies of every language column. The plain column stays.
    for (const QString& table : orv::db::languageTables())
        for (const QString& c : orv::db::languageColumns(table))
            for (int n = 2; n <= 4; ++n)
                sql << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2_l%3").arg(table, c).arg(n);
    // These values feed later checks. '//shop' and '/cgi' must lose their leading slashes, 'Mario'
    // must end the confirmation text, and serverNT 0 with 'cerca.pl' must give searchusesCGI 1
    // with the script kept.
    sql << "DROP TABLE lingue"
        << "UPDATE generale SET versione = 150, folderFTP = '//shop', folderCGI = '/cgi', "
           "firma_email = 'Mario', serverNT = 0, CGIsearch = 'cerca.pl'"
        << "PRAGMA user_version = 0";
    exec(cat, sql);
    // The scratch databases also get user_version 0, so the upgrade cannot treat them as current.
    for (const char* scratch : {"source.new", "asp.new"}) {
        QStringList s;
        for (const QString& c : kScratchColumns)
            s << QStringLiteral("ALTER TABLE categoria DROP COLUMN %1").arg(c);
        for (const QString& c : kScratchArticleColumns)
            s << QStringLiteral("ALTER TABLE articoli DROP COLUMN %1").arg(c);
        s << "PRAGMA user_version = 0";
        exec(folder + "/" + scratch, s);
    }
}

// A few departments and articles with an order that needs renumbering.
void addContent(const QString& folder)
{
    // The stored orders are 40, 3, 7 for departments and 9, 1, 2 for articles.
    // failedRenumberingKeepsOldOrder expects these to survive a failed renumbering, and 105, 110,
    // 100 after a successful one.
    exec(folder + "/catalog.mdb",
         {"INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) VALUES "
          "('cat001', '###', 1, 40, 'Uno'), ('cat002', 'cat001', 2, 3, 'Due'), "
          "('cat003', '###', 1, 7, 'Tre')",
          "INSERT INTO articoli (catID, ordinamento, codice, titolo) VALUES "
          "('cat001', 9, 'a', 'A'), ('cat002', 1, 'b', 'B'), ('cat001', 2, 'c', 'C')"});
}

// The three dumps are joined, so one string comparison detects a change in any of the three
// databases.
QString dumpFolder(const QString& folder)
{
    return fixture::dump(folder + "/catalog.mdb") + "\n" + fixture::dump(folder + "/source.new")
           + "\n" + fixture::dump(folder + "/asp.new");
}

// Values are read in rowid order, so the result lines up with creation order, not with the new
// order.
QStringList order(const QString& folder, const QString& table)
{
    Database db;
    db.open(folder + "/catalog.mdb", OpenMode::ReadOnly);
    QStringList out;
    for (const auto& row : db.query("SELECT ordinamento FROM " + table + " ORDER BY rowid").rows)
        out << text(row.value(0));
    return out;
}

// Lists the relative paths of every file below the folder, hidden ones included, recursing into
// subfolders and sorting the result. Folders themselves are not listed.
QStringList entriesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Creates the parent folders as needed, so nested paths such as "lib/helper.pl" can be written
// directly.
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

class UpgradeTest : public QObject {
    Q_OBJECT

private slots:
    // Building a catalogue is done once per run. makeOldFormat changes only the "old" template.
    void initTestCase()
    {
        // Made once; every test works on copies of its own.
        base_ = std::make_unique<TestEnv>();
        freshTemplate_ = fixture::makeCatalogue(base_->home(), base_->root(), "fresh");
        oldTemplate_ = fixture::makeCatalogue(base_->home(), base_->root(), "old");
        QVERIFY(!freshTemplate_.isEmpty() && !oldTemplate_.isEmpty());
        makeOldFormat(oldTemplate_);
    }
    void cleanupTestCase() { base_.reset(); }

    void init()
    {
        env_ = std::make_unique<TestEnv>();
        fresh_ = env_->root() + "/fresh";
        old_ = env_->root() + "/old";
        // Each template is copied into this test's environment, so whatever a test changes is gone
        // when cleanup drops env_.
        for (const auto& [from, to] : {std::pair{freshTemplate_, fresh_}, {oldTemplate_, old_}}) {
            QVERIFY(QDir().mkpath(to));
            CopiaCartella(from, to);
        }
    }
    void cleanup() { env_.reset(); }

    // After the upgrade, the old catalogue must have the same column names as the fresh one in
    // every table. Its scratch databases must match too and carry kSchemaVersion. The new settings
    // columns get their first values. In the long concatenation below, "0.0" is sconto, then 1, 1,
    // 0 and 1 are the four flags, then colonnevetrina 3, then nodiff 1, "center" and vetsize 2,
    // then vetopzioni 9.
    void oldFormatComesOutComplete()
    {
        QVERIFY(!columnNames(old_ + "/catalog.mdb", "articoli").contains("titolo_l2"));
        AggiornaDatabase(old_);

        const QString cat = old_ + "/catalog.mdb";
        Database freshDb;
        freshDb.open(fresh_ + "/catalog.mdb", OpenMode::ReadOnly);
        for (const QString& table : freshDb.tables())
            QCOMPARE(columnNames(cat, table), columnNames(fresh_ + "/catalog.mdb", table));
        for (const char* scratch : {"source.new", "asp.new"}) {
            QCOMPARE(columnNames(old_ + "/" + scratch, "categoria"),
                     columnNames(fresh_ + "/" + scratch, "categoria"));
            QCOMPARE(columnNames(old_ + "/" + scratch, "articoli"),
                     columnNames(fresh_ + "/" + scratch, "articoli"));
            QCOMPARE(value(old_ + "/" + scratch, "PRAGMA user_version"),
                     QString::number(kSchemaVersion));
        }

        // Copies are declared like their plain columns.
        Database db;
        db.open(cat, OpenMode::ReadOnly);
        for (const QString& table : orv::db::languageTables()) {
            QHash<QString, QString> types;
            for (const auto& c : db.columns(table))
                types.insert(c.name.toLower(), c.declaredType);
            for (const QString& c : orv::db::languageColumns(table))
                for (int n = 2; n <= 4; ++n)
                    QCOMPARE(types.value(QStringLiteral("%1_l%2").arg(c.toLower()).arg(n)),
                             types.value(c.toLower()));
        }

        QCOMPARE(value(cat, "PRAGMA user_version"), QString::number(kSchemaVersion));
        // The old format 150 is raised to 206.
        QCOMPARE(value(cat, "SELECT versione FROM generale"), "206");
        QCOMPARE(value(cat, "SELECT lingua1 || '|' || lingua2 || '|' || lingua3 || '|' || lingua4 "
                            "FROM lingue"),
                 "Italiano|||");
        QCOMPARE(value(cat, "SELECT count(*) FROM lingue"), "1");
        // The format was below 206, so the leading slashes are stripped: '//shop' becomes 'shop'
        // and '/cgi' becomes 'cgi'.
        QCOMPARE(value(cat, "SELECT folderFTP || '|' || folderCGI FROM generale"), "shop|cgi");
        QCOMPARE(value(cat, "SELECT testo_email FROM generale"), kConfirmation + "Mario");
        // Only the plain column gets the default text; its language copy stays NULL.
        QCOMPARE(value(cat, "SELECT testo_email_l2 FROM generale"), "<NULL>");
        QCOMPARE(value(cat, "SELECT affiancati FROM generale"), "1");
        QCOMPARE(value(cat, "SELECT ricartperpag FROM generale"), "20");
        QCOMPARE(value(cat, "SELECT vetalignstyle FROM generale"), "");
        QCOMPARE(value(cat,
                       "SELECT sconto || vis_offerta || vis_sconto || vis_percrep || usa_cambio || "
                       "'|' || colonnevetrina || '|' || nodiff || vetalign || vetsize || '|' || "
                       "vetopzioni FROM generale"),
                 "0.01101|3|1center2|9");
        // serverNT 0 gives searchusesCGI 1, and the existing search script is kept.
        QCOMPARE(value(cat, "SELECT searchusesCGI || CGIsearch FROM generale"), "1cerca.pl");
        QCOMPARE(value(cat, "SELECT ivaspese FROM pagamento"), "0");
        // Variant set 1 is named "(nessuna)" in the plain column and in each of its three copies.
        QCOMPARE(value(cat, "SELECT nome || nome_l2 || nome_l3 || nome_l4 FROM opzioni WHERE ID=1"),
                 "(nessuna)(nessuna)(nessuna)(nessuna)");
    }

    // The three flags are added without filling existing rows, so each of the three articles holds
    // NULL in all of them.
    void existingArticlesGainFlagsAsNull()
    {
        addContent(old_);
        AggiornaDatabase(old_);
        QCOMPARE(value(old_ + "/catalog.mdb",
                       "SELECT count(*) FROM articoli WHERE popup IS NULL AND "
                       "fuoricatalogo IS NULL AND inelenco IS NULL"),
                 "3");
    }

    void secondRunChangesNothing()
    {
        addContent(old_);
        AggiornaDatabase(old_);
        // This first dump is the reference that every later run, including the run after the
        // version reset, must reproduce exactly.
        const QString once = dumpFolder(old_);
        AggiornaDatabase(old_);
        QCOMPARE(dumpFolder(old_), once);

        // Without our version every step runs again, still changing nothing.
        for (const char* f : {"catalog.mdb", "source.new", "asp.new"})
            exec(old_ + "/" + f, {"PRAGMA user_version = 0"});
        AggiornaDatabase(old_);
        QCOMPARE(dumpFolder(old_), once);

        // The empty catalogue is complete already: the first open adds only the data version
        // (its number and the triggers that move it on), and the next changes nothing.
        const auto withoutDataVersion = [](const QString& dump) {
            QStringList lines = dump.split(QLatin1Char('\n'));
            lines.removeIf([](const QString& l) { return l.contains(QLatin1String("versione_dati")); });
            return lines.join(QLatin1Char('\n'));
        };
        const QString empty = dumpFolder(fresh_);
        QVERIFY(!empty.contains("versione_dati"));
        AggiornaDatabase(fresh_);
        const QString opened = dumpFolder(fresh_);
        QVERIFY(opened.contains("versione_dati"));
        QCOMPARE(withoutDataVersion(opened), empty);
        AggiornaDatabase(fresh_);
        QCOMPARE(dumpFolder(fresh_), opened);
    }

    // The expected values are listed in creation order. Articles are numbered across the whole
    // table from 100, in steps of 5, sorted by department code ignoring case, then by old order
    // with NULL first, ties going by creation. For example, catX:7, catX:3, catY:1 sort to catX:3
    // = 100, catX:7 = 105, catY:1 = 110, which reads 105, 100, 110 in creation order. Departments
    // are sorted by level, then by order.
    void renumbering_data()
    {
        QTest::addColumn<QStringList>("articles");     // catID:ordinamento, in creation order
        QTest::addColumn<QStringList>("departments");  // livello:ordinamento, in creation order
        QTest::addColumn<QStringList>("articleOrder");
        QTest::addColumn<QStringList>("departmentOrder");

        QTest::newRow("articles over the whole table")
            << QStringList{"catX:7", "catX:3", "catY:1"} << QStringList{}
            << QStringList{"105", "100", "110"} << QStringList{};
        QTest::newRow("department codes without regard to case")
            << QStringList{"catb:1", "CATA:2", "cata:1"} << QStringList{}
            << QStringList{"110", "105", "100"} << QStringList{};
        QTest::newRow("ties by creation, empty order first")
            << QStringList{"c:5", "c:5", "c:NULL", "c:5"} << QStringList{}
            << QStringList{"105", "110", "100", "115"} << QStringList{};
        // Level 1 comes first: 1:10 = 100 and 1:50 = 105. Then the two 2:1 rows get 110 and 115 by
        // creation, and 3:0 gets 120.
        QTest::newRow("levels before order, from 100 without articles")
            << QStringList{} << QStringList{"2:1", "1:50", "1:10", "3:0", "2:1"}
            << QStringList{} << QStringList{"110", "105", "100", "120", "115"};
        QTest::newRow("departments restart at 100")
            << QStringList{"a:1", "a:2", "b:1"} << QStringList{"1:9", "1:8"}
            << QStringList{"100", "105", "110"} << QStringList{"105", "100"};
    }
    void renumbering()
    {
        QFETCH(QStringList, articles);
        QFETCH(QStringList, departments);
        QFETCH(QStringList, articleOrder);
        QFETCH(QStringList, departmentOrder);
        {
            Database db;
            db.open(fresh_ + "/catalog.mdb", OpenMode::Shared);
            // "NULL" becomes a null QVariant, so the column holds NULL rather than the text
            // "NULL".
            auto number = [](const QString& s) {
                return s == "NULL" ? QVariant() : QVariant(s.toInt());
            };
            for (const QString& a : articles)
                db.exec("INSERT INTO articoli (catID, ordinamento) VALUES (?, ?)",
                        {a.section(':', 0, 0), number(a.section(':', 1))});
            // Department IDs are d1, d2 and so on in creation order. Every department has the root
            // parent '###'.
            int i = 0;
            for (const QString& d : departments)
                db.exec("INSERT INTO categorie (ID, genitore, livello, ordinamento) "
                        "VALUES (?, '###', ?, ?)",
                        {QString("d%1").arg(++i), d.section(':', 0, 0).toInt(),
                         number(d.section(':', 1))});
        }
        AggiornaDatabase(fresh_);
        QCOMPARE(order(fresh_, "articoli"), articleOrder);
        QCOMPARE(order(fresh_, "categorie"), departmentOrder);
    }

    // A trigger aborts the update of one row's order. In the first case that is article 'c', the
    // third of three. In the second it is department cat002, after every article has been
    // renumbered.
    void failedRenumberingKeepsOldOrder_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("midway through the articles")
            << "CREATE TRIGGER stop BEFORE UPDATE OF ordinamento ON articoli "
               "WHEN OLD.codice = 'c' BEGIN SELECT RAISE(ABORT, 'stop'); END";
        QTest::newRow("in the departments, after the articles")
            << "CREATE TRIGGER stop BEFORE UPDATE OF ordinamento ON categorie "
               "WHEN OLD.ID = 'cat002' BEGIN SELECT RAISE(ABORT, 'stop'); END";
    }
    void failedRenumberingKeepsOldOrder()
    {
        QFETCH(QString, trigger);
        addContent(old_);
        exec(old_ + "/catalog.mdb", {trigger});
        AggiornaDatabase(old_);
        // Neither table keeps any new number, even when the abort came only in the departments.
        // The two tables are renumbered as one unit.
        QCOMPARE(order(old_, "articoli"), (QStringList{"9", "1", "2"}));
        QCOMPARE(order(old_, "categorie"), (QStringList{"40", "3", "7"}));
        // The other steps still ran.
        QCOMPARE(value(old_ + "/catalog.mdb", "SELECT versione FROM generale"), "206");
        QVERIFY(columnNames(old_ + "/catalog.mdb", "articoli").contains("titolo_l2"));

        exec(old_ + "/catalog.mdb", {"DROP TRIGGER stop"});
        // With the trigger gone, the articles sort as c (cat001, 2) = 100, a (cat001, 9) = 105, b
        // (cat002) = 110. The departments sort as cat003 = 100, cat001 = 105, then cat002 at level
        // 2 = 110.
        AggiornaDatabase(old_);
        QCOMPARE(order(old_, "articoli"), (QStringList{"105", "110", "100"}));
        QCOMPARE(order(old_, "categorie"), (QStringList{"105", "110", "100"}));
    }

    // Leading slashes are stripped from both folders only when the stored format is below 206,
    // with NULL counting as 0. Inner slashes stay. A NULL folder stays NULL, and "/" becomes
    // empty.
    void remoteFolders_data()
    {
        QTest::addColumn<QString>("versione");
        QTest::addColumn<QString>("ftp");
        QTest::addColumn<QString>("cgi");
        QTest::addColumn<QString>("expected");
        QTest::newRow("205: every leading slash") << "205" << "//shop/a" << "cgi" << "shop/a|cgi";
        QTest::newRow("206 keeps them") << "206" << "/shop" << "/cgi" << "/shop|/cgi";
        QTest::newRow("250 keeps them") << "250" << "/shop" << "/cgi" << "/shop|/cgi";
        QTest::newRow("no format counts as 0") << "NULL" << "/x" << "" << "x|";
        QTest::newRow("empty values") << "100" << "NULL" << "/" << "<NULL>|";
    }
    void remoteFolders()
    {
        QFETCH(QString, versione);
        QFETCH(QString, ftp);
        QFETCH(QString, cgi);
        QFETCH(QString, expected);
        auto v = [](const QString& s) { return s == "NULL" ? QVariant() : QVariant(s); };
        {
            Database db;
            db.open(fresh_ + "/catalog.mdb", OpenMode::Shared);
            db.exec("UPDATE generale SET versione = ?, folderFTP = ?, folderCGI = ?",
                    {v(versione), v(ftp), v(cgi)});
        }
        AggiornaDatabase(fresh_);
        Database db;
        db.open(fresh_ + "/catalog.mdb", OpenMode::ReadOnly);
        const auto r = db.query("SELECT folderFTP, folderCGI, versione FROM generale");
        QCOMPARE(text(r.rows[0][0]) + "|" + text(r.rows[0][1]), expected);
        // Every row ends at format 206, so 250 is lowered.
        QCOMPARE(text(r.rows[0][2]), "206");
    }

    // Script addresses stored by the window with "http://" before a secure site address are
    // mended at every open, whatever the format; others stay as they are.
    void secureScriptAddresses_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("doubled scheme")
            << "http://https://www.example.com/cgi-bin/bvorder68A5.pl"
            << "https://www.example.com/cgi-bin/bvorder68A5.pl";
        QTest::newRow("secure scheme typed in capitals")
            << "http://HTTPS://www.example.com/cgi-bin/bvorder66C5.pl"
            << "https://www.example.com/cgi-bin/bvorder66C5.pl";
        QTest::newRow("plain address stays") << "http://www.example.com/cgi-bin/bvorder2E7D.pl"
                                             << "http://www.example.com/cgi-bin/bvorder2E7D.pl";
        QTest::newRow("secure address stays") << "https://www.example.com/cgi-bin/bvorder68A5.pl"
                                              << "https://www.example.com/cgi-bin/bvorder68A5.pl";
        QTest::newRow("Windows server's script stays") << "bvorder.asp" << "bvorder.asp";
        QTest::newRow("empty stays Null") << "NULL" << "<NULL>";
    }
    void secureScriptAddresses()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QVariant value = stored == "NULL" ? QVariant() : QVariant(stored);
        // The search address is derived from the order address by swapping the script name. One
        // expected value then checks both columns.
        const QString search = QString(stored).replace("bvorder", "bvsearch");
        for (const QString& folder : {fresh_, old_}) {
            {
                Database db;
                db.open(folder + "/catalog.mdb", OpenMode::Shared);
                db.exec("UPDATE generale SET CGIordine = ?, CGIsearch = ?",
                        {value, stored == "NULL" ? QVariant() : QVariant(search)});
            }
            // The upgrade runs twice to show that an address it has already mended is left alone
            // on the next run.
            AggiornaDatabase(folder);
            AggiornaDatabase(folder);
            Database db;
            db.open(folder + "/catalog.mdb", OpenMode::ReadOnly);
            const auto r = db.query("SELECT CGIordine, CGIsearch FROM generale");
            QCOMPARE(text(r.rows[0][0]), expected);
            QCOMPARE(text(r.rows[0][1]), QString(expected).replace("bvorder", "bvsearch"));
        }
    }

    // Each row picks the old or the fresh catalogue, runs its setup SQL, upgrades, and reads one
    // value. Columns created by the upgrade get a first value that depends on other settings.
    // Existing columns only have their NULLs filled.
    void fills_data()
    {
        QTest::addColumn<bool>("oldFormat");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        // With serverNT 1, the created search flag is 0 and the search script becomes
        // 'bvsearch.asp'. With serverNT NULL, the flag is 1 and 'cerca.pl' stays.
        QTest::newRow("created search flag, Windows server")
            << true << QStringList{"UPDATE generale SET serverNT = 1"}
            << "SELECT searchusesCGI || '|' || CGIsearch FROM generale" << "0|bvsearch.asp";
        QTest::newRow("created search flag, no server type")
            << true << QStringList{"UPDATE generale SET serverNT = NULL"}
            << "SELECT searchusesCGI || '|' || CGIsearch FROM generale" << "1|cerca.pl";
        QTest::newRow("existing search flag stays")
            << false << QStringList{"UPDATE generale SET serverNT = 1, searchusesCGI = 1"}
            << "SELECT searchusesCGI || '|' || CGIsearch FROM generale" << "1|";
        QTest::newRow("existing offer flag off stays")
            << false << QStringList{"UPDATE generale SET vis_offerta = 0"}
            << "SELECT vis_offerta FROM generale" << "0";
        QTest::newRow("empty offer flag becomes on")
            << false << QStringList{"UPDATE generale SET vis_offerta = NULL"}
            << "SELECT vis_offerta FROM generale" << "1";
        // Both rows of generale come out as "2200.0": vetsize 2, ricartperpag 20 and sconto 0.0.
        QTest::newRow("every settings row filled")
            << false
            << QStringList{"INSERT INTO generale (vetsize, ricartperpag, sconto) VALUES (NULL, NULL, NULL)"}
            << "SELECT group_concat(vetsize || ricartperpag || sconto, ',') FROM generale" << "2200.0,2200.0";
        QTest::newRow("created results per page in every row")
            << true << QStringList{"INSERT INTO generale (versione) VALUES (150)"}
            << "SELECT group_concat(ricartperpag, ',') FROM generale" << "20,20";
        // Only the first payment row has its NULL filled; the inserted second row stays NULL.
        QTest::newRow("only the first payment row")
            << false
            << QStringList{"UPDATE pagamento SET ivaspese = NULL",
                           "INSERT INTO pagamento (ivaspese) VALUES (NULL)"}
            << "SELECT group_concat(coalesce(ivaspese, 'NULL'), ',') FROM pagamento" << "0,NULL";
        QTest::newRow("confirmation without a signature")
            << true << QStringList{"UPDATE generale SET firma_email = NULL"}
            << "SELECT testo_email FROM generale" << kConfirmation;
        QTest::newRow("existing confirmation stays")
            << false << QStringList{"UPDATE generale SET testo_email = 'mio', affiancati = 3"}
            << "SELECT testo_email || affiancati FROM generale" << "mio3";
        // affiancati and the format are set in the first row only. The second row keeps NULL and
        // 150, whereas ricartperpag above was filled in every row.
        QTest::newRow("created columns only in the first row")
            << true << QStringList{"INSERT INTO generale (versione) VALUES (150)"}
            << "SELECT group_concat(coalesce(affiancati, 'NULL') || coalesce(versione, 'NULL'), ',') "
               "FROM generale"
            << "1206,NULL150";
        // An empty generale table stays empty; the upgrade adds no row.
        QTest::newRow("settings without rows")
            << true << QStringList{"DELETE FROM generale"}
            << "SELECT count(*) FROM generale" << "0";
        QTest::newRow("format 250 becomes 206")
            << false << QStringList{"UPDATE generale SET versione = 250"}
            << "SELECT versione FROM generale" << "206";
        QTest::newRow("existing language row stays")
            << false << QStringList{"UPDATE lingue SET lingua2 = 'Inglese'"}
            << "SELECT lingua1 || lingua2 || count(*) FROM lingue" << "ItalianoInglese1";
        // An existing lingue row is kept as it is. An empty table gets one row with Italiano.
        QTest::newRow("empty language table gets its row")
            << false << QStringList{"DELETE FROM lingue"}
            << "SELECT lingua1 || lingua2 || count(*) FROM lingue" << "Italiano1";
        // The copies of variant set 1's name are reset to "(nessuna)" even when they hold another
        // name. Without a row with ID 1, nothing is written.
        QTest::newRow("variant set 1 renamed every time")
            << false << QStringList{"UPDATE opzioni SET nome_l3 = 'nulla' WHERE ID = 1"}
            << "SELECT nome_l2 || nome_l3 || nome_l4 FROM opzioni" << "(nessuna)(nessuna)(nessuna)";
        QTest::newRow("no variant set 1")
            << false << QStringList{"DELETE FROM opzioni", "INSERT INTO opzioni (ID, nome) VALUES (2, 'x')"}
            << "SELECT coalesce(nome_l2, 'NULL') FROM opzioni" << "NULL";
    }
    void fills()
    {
        QFETCH(bool, oldFormat);
        QFETCH(QStringList, setup);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const QString folder = oldFormat ? old_ : fresh_;
        exec(folder + "/catalog.mdb", setup);
        AggiornaDatabase(folder);
        QCOMPARE(value(folder + "/catalog.mdb", query), expected);
    }

    // A catalogue whose version says it is current may still lack a column (a copy made by hand,
    // another tool's edit): the upgrade adds it again with its first value.
    void missingColumnRepairedWhateverTheVersion_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("query");  // the value the column gets; empty when none
        QTest::addColumn<QString>("expected");
        QTest::newRow("settings flag") << "catalog.mdb" << "generale" << "vis_offerta"
                                       << "SELECT vis_offerta FROM generale" << "1";
        QTest::newRow("results per page") << "catalog.mdb" << "generale" << "ricartperpag"
                                          << "SELECT ricartperpag FROM generale" << "20";
        QTest::newRow("confirmation text") << "catalog.mdb" << "generale" << "testo_email"
                                           << "SELECT testo_email FROM generale"
                                           << kConfirmation + "Mario";
        QTest::newRow("shipping VAT") << "catalog.mdb" << "pagamento" << "ivaspese"
                                      << "SELECT ivaspese FROM pagamento" << "0";
        QTest::newRow("language copy") << "catalog.mdb" << "articoli" << "titolo_l3" << ""
                                       << "";
        QTest::newRow("page column") << "source.new" << "categoria" << "vetrina" << "" << "";
        QTest::newRow("script page column")
            << "asp.new" << "categoria" << "java_iva_spese" << "" << "";
    }
    void missingColumnRepairedWhateverTheVersion()
    {
        QFETCH(QString, database);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const QString path = fresh_ + "/" + database;
        // The signature is set so the repaired confirmation text can be checked as kConfirmation +
        // "Mario".
        exec(fresh_ + "/catalog.mdb", {"UPDATE generale SET firma_email = 'Mario'"});
        exec(path, {QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column)});
        // Dropping the column leaves user_version current. The upgrade has to find the gap from
        // the schema itself.
        QCOMPARE(value(path, "PRAGMA user_version"), QString::number(kSchemaVersion));
        QVERIFY(!columnNames(path, table).contains(column));

        AggiornaDatabase(fresh_);
        QVERIFY(columnNames(path, table).contains(column));
        if (!query.isEmpty())
            QCOMPARE(value(path, query), expected);
        QCOMPARE(value(path, "PRAGMA user_version"), QString::number(kSchemaVersion));
    }

    // A database that is not a catalogue gains nothing from either stage, and neither do the
    // scratch databases and the code folder beside it.
    void notACatalogueLeftAlone_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("secondStageAlone");
        // The two kinds of database tested: an unrelated table, and a lone generale table that
        // already claims format 206.
        const QString other = "CREATE TABLE rubrica (nome TEXT); INSERT INTO rubrica VALUES ('Anna')";
        const QString settingsOnly = "CREATE TABLE generale (versione SMALLINT, titolo TEXT); "
                                     "INSERT INTO generale VALUES (206, 'x')";
        QTest::newRow("another program's database") << other << false;
        QTest::newRow("another program's database, second stage") << other << true;
        QTest::newRow("settings table only") << settingsOnly << false;
        QTest::newRow("settings table only, second stage") << settingsOnly << true;
    }
    void notACatalogueLeftAlone()
    {
        QFETCH(QString, script);
        QFETCH(bool, secondStageAlone);
        // The home code folder holds a script, so a wrong run would copy it into the catalogue's
        // code folder and change the tree.
        writeFile(env_->home() + "/code/bvsearch.pl");
        QVERIFY(QFile::remove(old_ + "/catalog.mdb"));
        Database::createFromScript(old_ + "/catalog.mdb", script);
        // The snapshot covers the whole folder: the catalogue, both scratch databases, and any
        // code folder.
        const auto before = testfiles::tree(old_);
        if (secondStageAlone)
            AggiornaDBLingue(old_);
        else
            AggiornaDatabase(old_);
        QCOMPARE(testfiles::tree(old_), before);
    }

    // cliparticoli is rebuilt with its own declarations. Each copy must repeat its column's type,
    // NOT NULL and default. note has no NOT NULL, so note_l4 has none, and the missing sottotitolo
    // gets no copies.
    void copiesDeclaredLikeTheirColumn()
    {
        exec(old_ + "/catalog.mdb",
             {"DROP TABLE cliparticoli",
              "CREATE TABLE cliparticoli (ID INTEGER, titolo TEXT(80) NOT NULL DEFAULT 'senza', "
              "giacenza SMALLINT DEFAULT 3, note TEXT)"});
        AggiornaDatabase(old_);
        Database db;
        db.open(old_ + "/catalog.mdb", OpenMode::ReadOnly);
        QHash<QString, orv::db::ColumnInfo> cols;
        for (const auto& c : db.columns("cliparticoli"))
            cols.insert(c.name, c);
        for (const char* copy : {"titolo_l2", "titolo_l3", "titolo_l4"}) {
            QCOMPARE(cols.value(copy).declaredType, "TEXT(80)");
            QVERIFY(cols.value(copy).notNull);
            QCOMPARE(cols.value(copy).defaultValue.toString(), "senza");
        }
        QCOMPARE(cols.value("giacenza_l3").declaredType, "SMALLINT");
        QCOMPARE(cols.value("giacenza_l3").defaultValue.toInt(), 3);
        QVERIFY(!cols.value("note_l4").notNull);
        QVERIFY(!cols.contains("sottotitolo_l2"));  // no column, no copies
    }

    void missingScratchDatabases_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("no source.new") << QStringList{"source.new"};
        QTest::newRow("no asp.new") << QStringList{"asp.new"};
        QTest::newRow("neither") << QStringList{"source.new", "asp.new"};
    }
    // Removing one or both scratch databases does not stop the catalogue's upgrade, including its
    // version. A scratch database that is still there is upgraded as usual.
    void missingScratchDatabases()
    {
        QFETCH(QStringList, missing);
        for (const QString& f : missing)
            QVERIFY(QFile::remove(old_ + "/" + f));
        AggiornaDatabase(old_);
        const QString cat = old_ + "/catalog.mdb";
        QCOMPARE(value(cat, "SELECT versione FROM generale"), "206");
        QCOMPARE(value(cat, "SELECT lingua1 FROM lingue"), "Italiano");
        QVERIFY(columnNames(cat, "generale").contains("titolo_l4"));
        QCOMPARE(value(cat, "PRAGMA user_version"), QString::number(kSchemaVersion));
        for (const char* f : {"source.new", "asp.new"}) {
            if (!missing.contains(f))
                QVERIFY(columnNames(old_ + "/" + f, "categoria").contains("java_iva_spese"));
        }
    }

    // The second stage alone adds the language copies, format 206, the lingue row and idlingua in
    // asp.new. It adds no first-stage column, does not renumber, and leaves user_version at 0.
    void secondStageAlone()
    {
        addContent(old_);
        AggiornaDBLingue(old_);
        const QString cat = old_ + "/catalog.mdb";
        QVERIFY(columnNames(cat, "articoli").contains("titolo_l2"));
        QCOMPARE(value(cat, "SELECT versione FROM generale"), "206");
        QCOMPARE(value(cat, "SELECT lingua1 FROM lingue"), "Italiano");
        QVERIFY(!columnNames(cat, "articoli").contains("popup"));  // a first-stage column
        QCOMPARE(order(old_, "articoli"), (QStringList{"9", "1", "2"}));
        QCOMPARE(value(cat, "PRAGMA user_version"), "0");
        QVERIFY(columnNames(old_ + "/asp.new", "categoria").contains("idlingua"));
    }

    void catalogueInUseIsLeftAlone()
    {
        addContent(old_);
        const QString before = dumpFolder(old_);
        {
            Database holder;
            holder.open(old_ + "/catalog.mdb", OpenMode::Exclusive);
            AggiornaDatabase(old_);
        }
        QCOMPARE(dumpFolder(old_), before);
        QVERIFY(!QFileInfo::exists(old_ + "/code"));
    }

    // The home's code folder is copied in when the catalogue has no code folder, or when its own
    // top level holds only subfolders or hidden files. One ordinary file, or a link to one,
    // prevents the copy. Only readme.txt and lib/helper.pl are ever copied from the five files
    // placed in home.
    void codeFolder_data()
    {
        QTest::addColumn<QStringList>("present");  // files of the catalogue's code folder
        QTest::addColumn<QStringList>("expected");
        const QStringList filled{"lib/helper.pl", "readme.txt"};
        QTest::newRow("missing") << QStringList{} << filled;
        QTest::newRow("only sub-folders") << QStringList{"old/mine.js"}
                                          << QStringList{"lib/helper.pl", "old/mine.js", "readme.txt"};
        QTest::newRow("only a hidden file") << QStringList{".keep"}
                                            << QStringList{".keep", "lib/helper.pl", "readme.txt"};
        QTest::newRow("one ordinary file") << QStringList{"mine.pl"} << QStringList{"mine.pl"};
        // "@": a symbolic link to a script outside; it stays for the build to name.
        QTest::newRow("only a linked script") << QStringList{"@bvorder.pl"} << QStringList{"bvorder.pl"};
    }
    void codeFolder()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, expected);
        for (const char* f : {"bvsearch.pl", "bvconfig.JS", "bvorder.asp", "readme.txt",
                              "lib/helper.pl"})
            writeFile(env_->home() + "/code/" + f);
        for (const QString& f : present) {
            if (!f.startsWith('@')) {
                writeFile(fresh_ + "/code/" + f);
                continue;
            }
            // The link points outside the catalogue, under "altrove", and is named without the
            // "@".
            const QString target = env_->root() + "/altrove/" + f.mid(1);
            writeFile(target);
            QDir().mkpath(fresh_ + "/code");
            QVERIFY(QFile::link(target, fresh_ + "/code/" + f.mid(1)));
        }
        AggiornaDatabase(fresh_);
        QCOMPARE(entriesBelow(fresh_ + "/code"), expected);
        // Each link is still a link after the upgrade; it was not replaced by a copy of its
        // target.
        for (const QString& f : present)
            if (f.startsWith('@'))
                QVERIFY(QFileInfo(fresh_ + "/code/" + f.mid(1)).isSymLink());
    }

private:
    // base_ lives for the whole run and holds the two template catalogues made in initTestCase.
    std::unique_ptr<TestEnv> base_;
    QString freshTemplate_;
    QString oldTemplate_;
    // env_ is rebuilt for every test; fresh_ and old_ are the paths of that test's copies.
    std::unique_ptr<TestEnv> env_;
    QString fresh_;
    QString old_;
};

QTEST_GUILESS_MAIN(UpgradeTest)
#include "upgrade_test.moc"
