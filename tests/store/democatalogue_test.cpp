/*
 * Tests the making of the demo catalogue: ensureDemoCatalogue builds catalog.mdb in a home folder
 * from the demo's catalog.sql and work pictures, on top of the empty catalogue that
 * ensureEmptyCatalogue lays out from the data's new folder. A shared environment made once in
 * initTestCase holds a demo that the read-only cases query for counts, the department tree,
 * pictures, option sets and texts in both languages. Every other case gets a fresh home from init
 * that holds only the empty catalogue. The rows and value helpers turn each result into text, so
 * every expectation is a string compare.
 */
#include "store/DemoCatalogue.h"

#include "platform/db/Database.h"
#include "platform/sys/ProgramFolder.h"
#include "store/EmptyCatalogue.h"
#include "store/Upgrade.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QtTest>

using namespace orv::store;

namespace {

// The shipped data folder comes from a compile-time definition; the demo's content file and
// pictures lie in its demo subfolder.
const QString kData = QStringLiteral(ORV_SOURCE_DATA_DIR);
const QString kDemo = kData + QStringLiteral("/demo");

QStringList dirEntries(const QString& folder)
{
    // Hidden is included so that staging files whose names start with a dot show up; sorting by
    // name lets two folders' lists be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// Every row of a query on a database file, each value as text ("<NULL>" for a null).
QList<QStringList> rows(const QString& path, const QString& sql)
{
    orv::db::Database db;
    db.open(path, orv::db::OpenMode::ReadOnly);
    const orv::db::QueryResult r = db.query(sql);
    QList<QStringList> out;
    for (const QVariantList& row : r.rows) {
        QStringList texts;
        // An invalid or null value becomes <NULL>, so a stored empty text and a missing value stay
        // distinct in every compare.
        for (const QVariant& v : row)
            texts << (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("<NULL>"));
        out << texts;
    }
    return out;
}

QString value(const QString& path, const QString& sql)
{
    const auto r = rows(path, sql);
    // Only the first column of the first row is returned; <no row> makes an empty result fail the
    // compare visibly.
    return r.isEmpty() ? QStringLiteral("<no row>") : r.first().value(0);
}

// QVERIFY on failure returns from this helper, not from the calling test.
void copyDemoSql(const QString& to)
{
    // Only the content file and one picture are copied, which is enough for the failure cases that
    // use this copy.
    QVERIFY(QDir().mkpath(to + "/work"));
    QVERIFY(QFile::copy(kDemo + "/catalog.sql", to + "/catalog.sql"));
    QVERIFY(QFile::copy(kDemo + "/work/logo.jpg", to + "/work/logo.jpg"));
}

}  // namespace

class DemoCatalogueTest : public QObject {
    Q_OBJECT

private slots:
    // The checks that only read the demo share one, made once.
    void initTestCase()
    {
        // The shared demo lasts until cleanupTestCase releases shared_.
        shared_ = std::make_unique<TestEnv>();
        const QString home = shared_->home();
        QVERIFY(QDir().mkpath(home));
        QString error;
        // The empty catalogue is laid out first because ensureDemoCatalogue builds on its files,
        // as the nonew case shows.
        QVERIFY2(ensureEmptyCatalogue(home, kData + "/new", &error), qPrintable(error));
        QVERIFY2(ensureDemoCatalogue(home, kDemo, &error), qPrintable(error));
        demo_ = home + "/catalog.mdb";
        demoWork_ = home + "/work";
    }
    void cleanupTestCase() { shared_.reset(); }

    void init()
    {
        // A new environment for each case keeps one case's writes from reaching another.
        env_ = std::make_unique<TestEnv>();
        home_ = env_->home();
        catalogue_ = home_ + "/catalog.mdb";
        QVERIFY(QDir().mkpath(home_));
        QString error;
        QVERIFY2(ensureEmptyCatalogue(home_, kData + "/new", &error), qPrintable(error));
    }
    void cleanup() { env_.reset(); }

    void madeAtStartLikeTheProgram()
    {
        // The start's own sequence: the shipped data without new and demo, then both made.
        QString error;
        QVERIFY2(orv::sys::prepareProgramFolder(kData, &error, {"new", "demo"}),
                 qPrintable(error));
        QVERIFY2(ensureDemoCatalogue(home_, kDemo, &error), qPrintable(error));

        const QStringList entries = dirEntries(home_);
        // new is present because init made it with ensureEmptyCatalogue, while demo was excluded
        // from the copied data.
        for (const QString& name : QStringList{"catalog.mdb", "bvftp.mdb", "source.new", "asp.new", "work",
                                    "online", "scripts", "template", "languages", "code", "new"})
            QVERIFY2(entries.contains(name), qPrintable(name));
        QVERIFY(!entries.contains("demo"));
        for (const QString& name : entries)
            QVERIFY2(!name.startsWith('.'), qPrintable(name));  // no staging file left
        QVERIFY(!QFileInfo::exists(home_ + "/serverpath.net"));
        // work holds exactly the demo's pictures; online and scripts start empty.
        QCOMPARE(dirEntries(home_ + "/work"), dirEntries(kDemo + "/work"));
        QVERIFY(dirEntries(home_ + "/online").isEmpty());
        QVERIFY(dirEntries(home_ + "/scripts").isEmpty());
        // user_version equal to kSchemaVersion means the catalogue is made at the current schema.
        QCOMPARE(value(catalogue_, "PRAGMA user_version"), QString::number(kSchemaVersion));
    }

    void notRemadeWhenACatalogueIsThere()
    {
        QString error;
        QVERIFY2(ensureDemoCatalogue(home_, kDemo, &error), qPrintable(error));
        orv::db::Database db;
        db.open(catalogue_, orv::db::OpenMode::Shared);
        // One article and its picture are removed, and the second call must not restore either,
        // because catalog.mdb already exists.
        db.exec("DELETE FROM articoli WHERE codice = 'CU-PAD-01'");
        db.close();
        QVERIFY(QFile::remove(home_ + "/work/cu-pad-01.jpg"));

        QVERIFY(ensureDemoCatalogue(home_, kDemo, &error));
        // 39 is the 40 demo articles less the deleted one.
        QCOMPARE(value(catalogue_, "SELECT count(*) FROM articoli"), QStringLiteral("39"));
        QVERIFY(!QFileInfo::exists(home_ + "/work/cu-pad-01.jpg"));

        // A catalogue of the user's own, whatever the case of its name, is never touched.
        const QString other = env_->root() + "/other";
        QVERIFY(QDir().mkpath(other));
        // An upper-case CATALOG.MDB still counts as a catalogue, so nothing at all is added beside
        // it.
        QFile own(other + "/CATALOG.MDB");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("mine");
        own.close();
        QVERIFY(ensureDemoCatalogue(other, kDemo, &error));
        QCOMPARE(dirEntries(other), QStringList{"CATALOG.MDB"});
    }

    void filesOfAnEarlierCatalogueAreKept()
    {
        // Only catalog.mdb is missing: the other files and pictures stay as they are.
        QVERIFY(QDir(home_).mkdir("work"));
        // A picture named like a demo picture and a bvftp.mdb holding one row make up the earlier
        // catalogue's files.
        QFile picture(home_ + "/work/cu-pad-01.jpg");
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("own picture");
        picture.close();
        QVERIFY(QFile::copy(home_ + "/new/bvftp.mdb", home_ + "/bvftp.mdb"));
        orv::db::Database db;
        db.open(home_ + "/bvftp.mdb", orv::db::OpenMode::Shared);
        db.exec("INSERT INTO file (nome, peso) VALUES ('www.example.com/www/index.htm', 1)");
        db.close();

        QString error;
        QVERIFY2(ensureDemoCatalogue(home_, kDemo, &error), qPrintable(error));
        QFile again(home_ + "/work/cu-pad-01.jpg");
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("own picture"));
        QCOMPARE(value(home_ + "/bvftp.mdb", "SELECT count(*) FROM file"), QStringLiteral("1"));
        // Pictures that are missing are still added.
        QVERIFY(QFileInfo::exists(home_ + "/work/cu-pad-02.jpg"));
    }

    void failureLeavesNoHalfMadeCatalogue_data()
    {
        QTest::addColumn<QString>("damage");
        // The bad statement runs after the valid ones, so rows already written would remain if the
        // build were not undone.
        QTest::newRow("statement fails after others ran") << "append";
        QTest::newRow("no content file") << "nosql";
        // Removing source.new leaves the empty catalogue incomplete.
        QTest::newRow("incomplete empty catalogue") << "nonew";
    }
    void failureLeavesNoHalfMadeCatalogue()
    {
        QFETCH(QString, damage);
        const QString demo = env_->root() + "/demo";
        copyDemoSql(demo);
        if (damage == "append") {
            QFile sql(demo + "/catalog.sql");
            QVERIFY(sql.open(QIODevice::Append));
            sql.write("\nINSERT INTO articoli (nonexistent) VALUES (1);\n");
        } else if (damage == "nosql") {
            QVERIFY(QFile::remove(demo + "/catalog.sql"));
        } else {
            QVERIFY(QFile::remove(home_ + "/new/source.new"));
        }

        QString error;
        QVERIFY(!ensureDemoCatalogue(home_, demo, &error));
        // The message is expected to start with Impossibile whichever part failed.
        QVERIFY2(error.startsWith("Impossibile"), qPrintable(error));
        // No catalog.mdb, dot staging file or SQLite -journal file may remain after the failure.
        QVERIFY(!QFileInfo::exists(catalogue_));
        for (const QString& name : dirEntries(home_))
            QVERIFY2(!name.startsWith('.') && !name.endsWith("-journal"), qPrintable(name));

        // The next start makes it.
        if (damage == "nonew")
            QVERIFY(ensureEmptyCatalogue(home_, kData + "/new"));
        QVERIFY2(ensureDemoCatalogue(home_, kDemo, &error), qPrintable(error));
        // 40 articles means the full demo was made from the intact data.
        QCOMPARE(value(catalogue_, "SELECT count(*) FROM articoli"), QStringLiteral("40"));
    }

    void expectedCounts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // Each row is a query on the shared demo with its expected first value as text.
        QTest::newRow("departments") << "SELECT count(*) FROM categorie" << "23";
        QTest::newRow("top-level") << "SELECT count(*) FROM categorie WHERE genitore = '###'"
                                   << "8";
        QTest::newRow("deepest level") << "SELECT max(livello) FROM categorie" << "3";
        QTest::newRow("articles") << "SELECT count(*) FROM articoli" << "40";
        // An offer counts only when it is flagged and priced above zero but below the normal
        // price.
        QTest::newRow("offers")
            << "SELECT count(*) FROM articoli WHERE offerta <> 0 AND offertaprezzo > 0 "
               "AND offertaprezzo < prezzo"
            << "7";
        QTest::newRow("new") << "SELECT count(*) FROM articoli WHERE novita <> 0" << "9";
        QTest::newRow("shop window") << "SELECT count(*) FROM articoli WHERE inelenco <> 0"
                                     << "9";
        QTest::newRow("pop-ups")
            << "SELECT count(*) FROM articoli WHERE popup <> 0 AND immagine1 <> ''" << "7";
        QTest::newRow("out of catalogue")
            << "SELECT count(*) FROM articoli WHERE fuoricatalogo <> 0" << "0";
        QTest::newRow("variant sets") << "SELECT count(*) FROM opzioni WHERE ID > 1" << "9";
        QTest::newRow("articles with variants")
            << "SELECT count(*) FROM articoli WHERE opzione1 > 1 OR opzione2 > 1 OR opzione3 > 1"
            << "22";
        QTest::newRow("articles with two sets")
            << "SELECT count(*) FROM articoli WHERE opzione1 > 1 AND opzione2 > 1" << "2";
        QTest::newRow("languages")
            << "SELECT lingua1 || '|' || lingua2 || '|' || lingua3 || '|' || lingua4 FROM lingue"
            << "Italiano|Inglese||";
        QTest::newRow("one settings row") << "SELECT count(*) FROM generale" << "1";
        QTest::newRow("format") << "SELECT versione FROM generale" << "206";
        // coalesce turns nulls into empty text, so the expected empty string means both the
        // password and the username are blank rather than <NULL>.
        QTest::newRow("no FTP password")
            << "SELECT coalesce(password, '') || coalesce(username, '') FROM generale" << "";
    }
    void expectedCounts()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(value(demo_, query), expected);
    }

    void departmentTreeIsConsistent()
    {
        // ### is the parent of top-level departments and sits at level 0, so those departments
        // must have livello 1.
        QHash<QString, int> level{{"###", 0}};
        QSet<QString> parents;
        const auto departments =
            rows(demo_, "SELECT ID, pagina, genitore, livello, hafigli, contatore, template, "
                             "titolo, titolo_l2 FROM categorie ORDER BY livello, ordinamento");
        for (const QStringList& d : departments) {
            // The ID is cat followed by contatore zero-padded to three digits; for example,
            // contatore 7 gives cat007.
            QCOMPARE(d[0], QStringLiteral("cat%1").arg(d[5].toInt(), 3, 10, QChar('0')));
            QCOMPARE(d[1], d[0]);
            QVERIFY2(level.contains(d[2]), qPrintable(d[0] + " has no parent " + d[2]));
            QCOMPARE(d[3].toInt(), level[d[2]] + 1);
            level[d[0]] = d[3].toInt();
            parents << d[2];
            // Each department's template must exist as an .htm file in the Brezza template.
            QVERIFY2(QFileInfo::exists(kData + "/template/Brezza/" + d[6] + ".htm"),
                     qPrintable(d[6]));
            QVERIFY(!d[7].isEmpty() && !d[8].isEmpty() && d[7] != "<NULL>" && d[8] != "<NULL>");
        }
        // hafigli is non-zero exactly when some department names this one as its parent.
        for (const QStringList& d : departments)
            QCOMPARE(d[4] != "0", parents.contains(d[0]));
        // Every article lies in a department; a department of many articles has sub-pages.
        QCOMPARE(value(demo_, "SELECT count(*) FROM articoli WHERE catID NOT IN "
                                   "(SELECT ID FROM categorie)"),
                 QStringLiteral("0"));
        // At least one department has more articles than its maxarticoli, so the sub-page case is
        // present in the demo.
        QVERIFY(value(demo_, "SELECT count(*) FROM categorie c WHERE maxarticoli < "
                                  "(SELECT count(*) FROM articoli a WHERE a.catID = c.ID)")
                    .toInt()
                >= 1);
        QVERIFY(value(demo_, "SELECT count(DISTINCT iva) FROM categorie").toInt() >= 2);
        QVERIFY(value(demo_, "SELECT count(*) FROM categorie WHERE sconto > 0").toInt() >= 1);
    }

    void everyPictureIsThereWithItsSize()
    {
        struct Picture {
            QString table, file, x, y;
        };
        QList<Picture> pictures;
        // Each entry pairs a picture column with its width and height columns: immagine0 to 2 for
        // articles, immagine0, immagine1 and immagine1_l2 for departments, and immagine0 and 1 for
        // the settings.
        for (int i = 0; i <= 2; ++i)
            pictures.append({"articoli", QString("immagine%1").arg(i), QString("imgX%1").arg(i),
                             QString("imgY%1").arg(i)});
        for (const QString& s : QStringList{"", "_l2"})
            pictures.append({"categorie", "immagine1" + s, "imgX1" + s, "imgY1" + s});
        for (int i = 0; i <= 1; ++i) {
            pictures.append({"categorie", QString("immagine%1").arg(i), QString("imgX%1").arg(i),
                             QString("imgY%1").arg(i)});
            pictures.append({"generale", QString("immagine%1").arg(i), QString("imgX%1").arg(i),
                             QString("imgY%1").arg(i)});
        }
        // used is a set, so a file named by several records or columns counts once.
        QSet<QString> used;
        for (const Picture& p : pictures) {
            const auto named = rows(demo_, "SELECT " + p.file + ", " + p.x + ", " + p.y
                                                    + " FROM " + p.table + " WHERE coalesce("
                                                    + p.file + ", '') <> ''");
            for (const QStringList& r : named) {
                const QString path = demoWork_ + "/" + r[0];
                QVERIFY2(QFileInfo(path).isFile(), qPrintable(p.table + ": " + r[0]));
                // QImageReader reports the picture's pixel size, which must equal the stored width
                // and height.
                const QSize size = QImageReader(path).size();
                QCOMPARE(QSize(r[1].toInt(), r[2].toInt()), size);
                QVERIFY2(QFileInfo(path).size() < 40 * 1024, qPrintable(r[0]));
                used << r[0];
            }
        }
        // 97 distinct files are named across all these columns.
        QCOMPARE(used.size(), 97);
        // Nothing in work that no record names.
        for (const QString& name : dirEntries(demoWork_))
            QVERIFY2(used.contains(name), qPrintable(name));
    }

    void pricesAndVariantSetsHaveValues()
    {
        // None of these columns may be null, and every price must be positive.
        const QString nulls =
            "SELECT count(*) FROM articoli WHERE prezzo IS NULL OR offertaprezzo IS NULL OR "
            "opzione1 IS NULL OR opzione2 IS NULL OR opzione3 IS NULL OR offerta IS NULL OR "
            "novita IS NULL OR popup IS NULL OR inelenco IS NULL OR fuoricatalogo IS NULL OR "
            "linkesterno IS NULL OR peso IS NULL OR prezzo <= 0";
        QCOMPARE(value(demo_, nulls), QStringLiteral("0"));
        // Each of the three option columns must name an existing set.
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(value(demo_, QString("SELECT count(*) FROM articoli WHERE opzione%1 NOT "
                                               "IN (SELECT ID FROM opzioni)")
                                           .arg(n)),
                     QStringLiteral("0"));
        }
        // Every set is used, named in both languages, and each entry has both texts and a price.
        const auto sets = rows(demo_, "SELECT * FROM opzioni WHERE ID > 1");
        orv::db::Database db;
        db.open(demo_, orv::db::OpenMode::ReadOnly);
        // The column names come from the same query, so at can pick a value by name from the
        // helper's rows, whose values keep column order.
        const auto columns = db.query("SELECT * FROM opzioni WHERE ID > 1").columns;
        auto at = [&](const QStringList& row, const QString& c) {
            return row.value(columns.indexOf(c));
        };
        for (const QStringList& s : sets) {
            const QString id = at(s, "ID");
            QVERIFY(value(demo_, "SELECT count(*) FROM articoli WHERE " + id
                                          + " IN (opzione1, opzione2, opzione3)")
                        .toInt()
                    >= 1);
            QVERIFY(!at(s, "nome").isEmpty() && at(s, "nome_l2") != "<NULL>");
            int entries = 0;
            // A set has up to 15 entries, and each entry has a price even when it is blank; a
            // blank Italian entry must have a blank English one.
            for (int i = 1; i <= 15; ++i) {
                const QString it = at(s, QString("opzione%1").arg(i));
                const QString en = at(s, QString("opzione%1_l2").arg(i));
                QVERIFY(at(s, QString("prezzo%1").arg(i)) != "<NULL>");
                if (it == "<NULL>" || it.isEmpty()) {
                    QVERIFY(en == "<NULL>" || en.isEmpty());
                    continue;
                }
                QVERIFY2(en != "<NULL>" && !en.isEmpty(), qPrintable(id + " " + it));
                ++entries;
            }
            QVERIFY(entries >= 2);
            // selezionato is a 1-based position among the filled entries, so it runs from 1 to
            // entries.
            QVERIFY(at(s, "selezionato").toInt() >= 1 && at(s, "selezionato").toInt() <= entries);
        }
        // Some entries cost more, and a set is shared by several articles.
        QVERIFY(value(demo_, "SELECT count(*) FROM opzioni WHERE prezzo2 > 0 OR prezzo4 > 0")
                    .toInt()
                >= 3);
        // At least one set is used as opzione1 by five or more articles.
        QVERIFY(value(demo_, "SELECT max(n) FROM (SELECT count(*) AS n FROM articoli "
                                  "WHERE opzione1 > 1 GROUP BY opzione1)")
                    .toInt()
                >= 5);
    }

    void textsInBothLanguages()
    {
        // Each listed column has a base column and an _l2 column, and both must hold text.
        const QStringList perLanguage = {"titolo", "home1", "home2", "condizioni", "recesso",
                                         "datipers", "testo1", "testo2", "keywords", "content",
                                         "testo_email", "testo_risposta"};
        for (const QString& c : perLanguage) {
            for (const QString& s : QStringList{"", "_l2"}) {
                const QString v = value(demo_, "SELECT " + c + s + " FROM generale");
                QVERIFY2(!v.isEmpty() && v != "<NULL>", qPrintable(c + s));
            }
        }
        // Line breaks are stored CR LF, as the bound fields store them.
        QVERIFY(value(demo_, "SELECT condizioni FROM generale").contains("\r\n"));
        // Any description holding an LF must also hold a CR LF pair.
        QCOMPARE(value(demo_, "SELECT count(*) FROM articoli WHERE (descrizione LIKE '%' || "
                                   "char(10) || '%') AND NOT (descrizione LIKE '%' || "
                                   "char(13, 10) || '%')"),
                 QStringLiteral("0"));
        QCOMPARE(value(demo_,
                       "SELECT count(*) FROM articoli WHERE coalesce(titolo, '') = '' OR "
                       "coalesce(titolo_l2, '') = '' OR coalesce(sottotitolo_l2, '') = '' OR "
                       "coalesce(descrizione_l2, '') = '' OR coalesce(codice, '') = ''"),
                 QStringLiteral("0"));
        // 40 distinct codes across the 40 articles means no code repeats.
        QCOMPARE(value(demo_, "SELECT count(DISTINCT codice) FROM articoli"),
                 QStringLiteral("40"));

        const QList<std::pair<const char*, const char*>> settings = {
            {"template", "Brezza"},
            {"valuta1", "EUR"},
            {"URL", "http://www.example.com"},
            {"searchusesCGI", "1"},
            {"ivacompresa", "1"},
            {"serverNT", "0"},
            {"siteonline", ""},
            {"sitescript", ""},
        };
        for (const auto& [column, expected] : settings)
            QCOMPARE(value(demo_, QString("SELECT %1 FROM generale").arg(column)),
                     QString(expected));
        QVERIFY(!value(demo_, "SELECT valuta2 FROM generale").isEmpty());
        QVERIFY(value(demo_, "SELECT cambio FROM generale").toDouble() > 0);
        for (const QString& c : QStringList{"email", "email_ordini"})
            QVERIFY(value(demo_, "SELECT " + c + " FROM generale").endsWith("@example.com"));
        QVERIFY(value(demo_, "SELECT ivaspese FROM pagamento").toDouble() > 0);
        QVERIFY(QFileInfo(kData + "/template/Brezza/modello1.htm").isFile());
    }

    void survivesTheUpgradeOfEveryOpening()
    {
        // Called without an error pointer, since only success is checked here.
        QVERIFY(ensureDemoCatalogue(home_, kDemo));
        const auto before = rows(catalogue_, "SELECT codice FROM articoli ORDER BY catID, "
                                             "ordinamento");
        // AggiornaDatabase must keep the articles in their order and leave the checked values as
        // they were.
        AggiornaDatabase(home_);
        QCOMPARE(rows(catalogue_, "SELECT codice FROM articoli ORDER BY catID, ordinamento"),
                 before);
        QCOMPARE(value(catalogue_, "SELECT count(*) FROM categorie"), QStringLiteral("23"));
        QCOMPARE(value(catalogue_, "SELECT versione FROM generale"), QStringLiteral("206"));
        QCOMPARE(value(catalogue_, "SELECT lingua2 FROM lingue"), QStringLiteral("Inglese"));
        QCOMPARE(value(catalogue_, "SELECT nome_l2 FROM opzioni WHERE ID = 3"),
                 QStringLiteral("Colour"));
    }

private:
    std::unique_ptr<TestEnv> shared_;
    QString demo_;
    QString demoWork_;
    std::unique_ptr<TestEnv> env_;
    QString home_;
    QString catalogue_;
};

QTEST_GUILESS_MAIN(DemoCatalogueTest)
#include "democatalogue_test.moc"
