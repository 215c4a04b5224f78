/*
 * Tests for CompattaDB, which counts quits in the AppIni/Times setting and compacts catalog.mdb
 * only when the count comes due, and for the opening putting back a copy that a compaction left
 * behind. The tests expect the previous database kept as catalog.tmp and no catalog.tm0 after a
 * compaction that completes. Helpers fill a catalogue with kept and deleted articles, read every
 * article after a whole-catalogue check, and run a compaction in a forked child that dies before a
 * chosen rename through the rename hook of the fs layer. Each test gets a fresh StoreFixture with
 * one catalogue and checks the count, which files are left in the folder, their bytes and the
 * messages shown.
 */
#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Settings.h"
#include "store/CatalogueCheck.h"
#include "store/Compaction.h"

#include "support/SmallDisk.h"
#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QtTest>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace orv::store;

namespace {

// "<missing>" lets the tests tell a count that is absent from one stored as an empty string.
QString times()
{
    orv::sys::SettingsStore settings;
    return settings.contains("AppIni", "Times") ? settings.value("AppIni", "Times")
                                                : QStringLiteral("<missing>");
}

void setTimes(const QString& value)
{
    orv::sys::SettingsStore().setValue("AppIni", "Times", value);
}

// Articles to keep and articles deleted, so that the compaction has space to give back.
void fillWithArticles(const QString& mdb)
{
    // 900 articles under one category, each title padded with a 300-digit number so the rows are
    // large; deleting every third one (ordinamento 3, 6, … 900) leaves 900 - 300 = 600 rows and
    // space for the compaction to give back.
    catalogue_folder::sql(mdb, QStringLiteral(
        "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) "
        "VALUES ('cat001', '###', 1, 100, 'Vini');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900) "
        "INSERT INTO articoli (catID, ordinamento, codice, titolo) "
        "SELECT 'cat001', i, printf('COD%04d', i), printf('Articolo %d %0300d', i, i) FROM n;"
        "DELETE FROM articoli WHERE ordinamento % 3 = 0;"));
}

// Without the order numbers, which every opening renumbers.
const QString kArticles = QStringLiteral(
    "SELECT ID || '|' || catID || '|' || codice || '|' || titolo FROM articoli ORDER BY ID");

// Each article becomes one "ID|catID|codice|titolo" string in ID order, so two files compare as
// lists.
QStringList rowsOf(orv::db::Database& db)
{
    QStringList rows;
    for (const QVariantList& row : db.query(kArticles).rows)
        rows << row.value(0).toString();
    return rows;
}

// Every article of a database file, checked whole (the catalogue's tables, every page sound).
QStringList wholeRows(const QString& path)
{
    // Read-only, so that reading a kept copy never changes it.
    orv::db::Database db;
    db.open(path, orv::db::OpenMode::ReadOnly);
    orv::store::checkCatalogue(db);
    return rowsOf(db);
}

// Anchored and matched against the file name alone: "catalog\\.tmp" matches catalog.tmp but not
// ".catalog.tmp-link-7" or a full path.
bool isStop(const QString& stopAt, const QString& to)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(stopAt))
        .match(QFileInfo(to).fileName())
        .hasMatch();
}

// Runs the compaction in a child process that dies (as at a crash or a power cut) just before the
// rename or link whose new name matches the pattern stopAt; true when it died there.
bool compactAndDieBefore(const QString& folder, const QString& stopAt)
{
    // The hook is set only in the child, so the parent's renames are never affected.
    const pid_t child = ::fork();
    if (child == 0) {
        // Called with the destination before each rename or link; _exit(42) ends at once without
        // destructors or flushing, as a crash would, and returning true lets the step go ahead.
        orv::fs::testing::setRenameHook([stopAt](const QString&, const QString& to) {
            if (isStop(stopAt, to))
                ::_exit(42);
            return true;
        });
        // A compaction that never reaches the stop name exits 0, which the parent reports as
        // false.
        CompattaDB(folder);
        ::_exit(0);
    }
    int status = 0;
    // True only for a normal exit with code 42; a signal or any other code gives false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
           && WEXITSTATUS(status) == 42;
}

}  // namespace

class CompactionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    QString folder;

    QString file(const QString& name) const { return QDir(folder).filePath(name); }
    void withTemplate(const QString& shop)
    {
        testfiles::writeFile(QDir(f->home()).filePath("template/T1/modello1.htm"), "<html></html>");
        catalogue_folder::sql(StoreFixture::mdb(shop), "UPDATE generale SET template='T1'");
    }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        folder = f->makeCatalogue("shop");
    }
    void cleanup() { f.reset(); }

    // Nine quits each store the count as a space and the number (" 1" … " 9") and compact nothing;
    // the tenth compacts, stores "0" and raises one notice that is not shown.
    void tenthQuitCompacts()
    {
        // Rows to delete, so the compacted file is smaller.
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO articoli (catID, titolo) SELECT 'cat001', printf('%0500d', i) FROM n;"
            "DELETE FROM articoli;"));
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));

        // Each of these quits leaves no catalog.tmp behind.
        for (int quit = 1; quit <= 9; ++quit) {
            QVERIFY(!CompattaDB(folder));
            QCOMPARE(times(), u' ' + QString::number(quit));
            QVERIFY(!QFile::exists(file("catalog.tmp")));
        }
        QCOMPARE(f->window.notices, 0);

        QVERIFY(CompattaDB(folder));
        QCOMPARE(times(), QStringLiteral("0"));
        QCOMPARE(f->window.notices, 1);
        QVERIFY(!f->window.noticeShown);
        QVERIFY(f->ui.shown().isEmpty());
        // The kept copy is the database exactly as it was before compacting.
        QCOMPARE(testfiles::readFile(file("catalog.tmp")), before);
        QVERIFY(!QFile::exists(file("catalog.tm0")));
        QVERIFY(QFileInfo(StoreFixture::mdb(folder)).size() < before.size());
        // The version in generale survives the compaction.
        QCOMPARE(catalogue_folder::value(StoreFixture::mdb(folder), "SELECT versione FROM generale"),
                 QStringLiteral("206"));
        // Both files are whole catalogues, each with every article.
        const QStringList kept = wholeRows(file("catalog.tmp"));
        QCOMPARE(wholeRows(StoreFixture::mdb(folder)), kept);
    }

    void normalCompactionKeepsBothWhole()
    {
        fillWithArticles(StoreFixture::mdb(folder));
        const QStringList articles = wholeRows(StoreFixture::mdb(folder));
        QCOMPARE(articles.size(), 600);
        // An older copy is replaced: the catalogue it would protect is whole.
        f->makeCatalogue("older");
        QVERIFY(QFile::copy(StoreFixture::mdb(QDir(f->env.root()).filePath("older")),
                            file("catalog.tmp")));

        // "9" counts nine quits already, so this call is the tenth and compacts.
        setTimes("9");
        QVERIFY(CompattaDB(folder));
        QCOMPARE(wholeRows(StoreFixture::mdb(folder)), articles);
        QCOMPARE(wholeRows(file("catalog.tmp")), articles);
        QVERIFY(!QFile::exists(file("catalog.tm0")));
        // Two files, not two names of one: the next edit of the catalogue leaves the copy alone.
        catalogue_folder::sql(StoreFixture::mdb(folder), "DELETE FROM articoli");
        QCOMPARE(wholeRows(file("catalog.tmp")), articles);
        QVERIFY(f->ui.shown().isEmpty());
    }

    // A compaction cut short at each step, or whose last rename fails: the next start opens the
    // catalogue whole, with every article, and asks nothing.
    void cutShortCompactionOpensWhole_data()
    {
        QTest::addColumn<QString>("stopAt");  // pattern of the new name whose rename or link is cut
        QTest::addColumn<bool>("dies");       // the process dies there; else that step fails
        QTest::addColumn<bool>("tmpLeft");
        QTest::addColumn<bool>("tm0Left");
        // The rows' flags give the files expected after each stop: only catalog.tm0 when killed
        // before the hidden link, or before catalog.tmp; both when killed before catalog.mdb; and
        // when that last rename fails instead, catalog.tmp stays and catalog.tm0 is gone while
        // CompattaDB still returns true.
        QTest::newRow("killed after the copy, nothing renamed")
            << "\\.catalog\\.tmp-link-.*" << true << false << true;
        QTest::newRow("killed between the link and its name")
            << "catalog\\.tmp" << true << false << true;
        QTest::newRow("killed between keeping the old and the new name")
            << "catalog\\.mdb" << true << true << true;
        QTest::newRow("the replacing rename fails") << "catalog\\.mdb" << false << true << false;
    }
    void cutShortCompactionOpensWhole()
    {
        QFETCH(QString, stopAt);
        QFETCH(bool, dies);
        QFETCH(bool, tmpLeft);
        QFETCH(bool, tm0Left);
        const QString mdb = StoreFixture::mdb(folder);
        fillWithArticles(mdb);
        const QStringList articles = wholeRows(mdb);
        withTemplate(folder);
        // The record makes the next start open this folder.
        testfiles::writeFile(f->home() + "/serverpath.net", folder.toUtf8() + "\r\n");

        setTimes("9");
        if (dies) {
            QVERIFY(compactAndDieBefore(folder, stopAt));
        } else {
            // Returning false makes the matching rename fail instead of killing the process; the
            // hook is cleared at once so later renames go through.
            orv::fs::testing::setRenameHook([stopAt](const QString&, const QString& to) {
                return !isStop(stopAt, to);
            });
            const bool compacted = CompattaDB(folder);
            orv::fs::testing::setRenameHook({});
            QVERIFY(compacted);
        }
        QCOMPARE(QFile::exists(file("catalog.tmp")), tmpLeft);
        QCOMPARE(QFile::exists(file("catalog.tm0")), tm0Left);

        // Showing the window stands for the next start: it must open with every article and no
        // message.
        f->window.showWindow();
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QCOMPARE(f->ui.texts(), QStringList{});
        QCOMPARE(rowsOf(*catalogState().dbCatalogo), articles);

        // The next compaction completes and leaves nothing of the one cut short behind.
        f->window.unload();
        setTimes("9");
        QVERIFY(CompattaDB(folder));
        QCOMPARE(wholeRows(mdb), articles);
        QCOMPARE(wholeRows(file("catalog.tmp")), articles);
        // QDir::Hidden also lists dot-named files, so a leftover ".catalog.tmp-link-…" would show
        // here.
        QCOMPARE(QDir(folder).entryList({"*catalog*"}, QDir::Files | QDir::Hidden),
                 (QStringList{"catalog.mdb", "catalog.tmp"}));
        QCOMPARE(f->ui.texts(), QStringList{});
    }

    // A compaction that the disk has no room for: told in Italian, nothing of it left behind, the
    // catalogue as it was, and the next quit with room tries again.
    void fullDiskCompactsNothing_data()
    {
        QTest::addColumn<qint64>("leave");  // bytes left free, less than the compacted copy needs
        QTest::newRow("no room at all") << qint64(0);
        QTest::newRow("room for part of the copy") << qint64(64 * 1024);
    }
    void fullDiskCompactsNothing()
    {
        QFETCH(qint64, leave);
        f.reset();  // made again on the small disk
        // An 8 MiB disk (8 << 20 = 8,388,608 bytes); the test is skipped when it cannot be
        // mounted.
        SmallDisk disk(8 << 20);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        f = std::make_unique<StoreFixture>();
        folder = f->makeCatalogue("shop");
        const QString mdb = StoreFixture::mdb(folder);
        fillWithArticles(mdb);
        const QStringList articles = wholeRows(mdb);
        const QByteArray before = testfiles::readFile(mdb);

        setTimes("9");
        // With 64 KiB left the database must exceed 196,608 bytes, so the free space is well short
        // of a compacted copy.
        QVERIFY(before.size() > 3 * leave);
        QVERIFY(disk.fill(leave));
        QVERIFY(!CompattaDB(folder));
        QCOMPARE(f->ui.texts(), QStringList{"Impossibile compattare il database a causa del seguente errore:\n"
                                            "Spazio esaurito sul disco."});
        QVERIFY(!f->window.noticeShown);
        // Nothing of the attempt is left: no catalog.tmp, no catalog.tm0, no hidden link.
        QCOMPARE(QDir(folder).entryList({"*catalog*"}, QDir::Files | QDir::Hidden), QStringList{"catalog.mdb"});
        QCOMPARE(testfiles::readFile(mdb), before);
        // The count is not reset, so the following quit is still due.
        QVERIFY(times() != QStringLiteral("0"));

        // With room again the very next call compacts, the count having stayed due.
        disk.empty();
        f->ui.clear();
        QVERIFY(CompattaDB(folder));
        QCOMPARE(times(), QStringLiteral("0"));
        QCOMPARE(wholeRows(mdb), articles);
        QVERIFY(f->ui.shown().isEmpty());
        f.reset();  // before the disk goes
    }

    // The copy kept by the previous compaction is replaced only by a whole catalogue.
    void damagedCatalogueKeepsTheOlderCopy()
    {
        // catalog.tmp first holds a whole copy; then an index page of the live database is
        // damaged, so the compaction must refuse and leave both files unchanged.
        const QString mdb = StoreFixture::mdb(folder);
        QVERIFY(QFile::copy(mdb, file("catalog.tmp")));
        const QByteArray older = testfiles::readFile(file("catalog.tmp"));
        catalogue_folder::damageIndexPage(mdb, "articoli_catID");
        const QByteArray damaged = testfiles::readFile(mdb);

        setTimes("9");
        QVERIFY(!CompattaDB(folder));
        QCOMPARE(f->ui.texts(),
                 QStringList{"Impossibile compattare il database a causa del seguente errore:\n"
                             "Il file non è un database valido oppure è danneggiato."});
        QCOMPARE(testfiles::readFile(file("catalog.tmp")), older);
        QCOMPARE(testfiles::readFile(mdb), damaged);
        QVERIFY(!QFile::exists(file("catalog.tm0")));
    }

    // A folder a compaction left without catalog.mdb (as an older program's crash between its two
    // renames did): the opening puts back the newest whole copy and says so; nothing is deleted.
    void keptCopyIsPutBackAtOpening_data()
    {
        QTest::addColumn<QStringList>("copies");  // the catalogue's file under these names
        QTest::addColumn<QString>("torn");        // this one of them cut in half
        QTest::addColumn<QString>("from");        // the one put back; empty: none
        QTest::newRow("catalog.tmp only") << QStringList{"catalog.tmp"} << "" << "catalog.tmp";
        QTest::newRow("catalog.tm0 only") << QStringList{"catalog.tm0"} << "" << "catalog.tm0";
        QTest::newRow("both, the newer torn")
            << QStringList{"catalog.tmp", "catalog.tm0"} << "catalog.tm0" << "catalog.tmp";
        QTest::newRow("only a torn one") << QStringList{"catalog.tmp"} << "catalog.tmp" << "";
    }
    void keptCopyIsPutBackAtOpening()
    {
        QFETCH(QStringList, copies);
        QFETCH(QString, torn);
        QFETCH(QString, from);
        const QString mdb = StoreFixture::mdb(folder);
        fillWithArticles(mdb);
        const QStringList articles = wholeRows(mdb);
        withTemplate(folder);
        testfiles::writeFile(f->home() + "/serverpath.net", folder.toUtf8() + "\r\n");
        // Copies start ten minutes back and each is 60 seconds newer than the one before, so in
        // "both" catalog.tm0 is the newer.
        QDateTime when = QDateTime::currentDateTime().addSecs(-600);
        for (const QString& name : copies) {
            QVERIFY(QFile::copy(mdb, file(name)));
            testfiles::setTime(file(name), when = when.addSecs(60));  // the later, the newer
        }
        // The folder is left with only the copies, as a crash between two renames would leave it.
        QVERIFY(QFile::remove(mdb));
        if (!torn.isEmpty()) {
            QFile half(file(torn));
            QVERIFY(half.resize(half.size() / 2));
        }
        QMap<QString, QByteArray> before;
        for (const QString& name : copies)
            before.insert(name, testfiles::readFile(file(name)));
        // With nothing to put back the opening asks whether to open another catalogue; No ends it.
        if (from.isEmpty())
            f->ui.no();

        f->window.showWindow();
        // Every copy keeps its bytes whether or not it was put back: nothing is deleted or moved.
        for (const QString& name : copies)
            QCOMPARE(testfiles::readFile(file(name)), before.value(name));
        if (from.isEmpty()) {
            QCOMPARE(f->ui.texts(),
                     QStringList{"Il catalogo non è presente e la copia lasciata dall'ultima "
                                 "compattazione (catalog.tmp) è danneggiata: non è stato "
                                 "possibile ripristinarlo.\nSi desidera aprire un altro catalogo?"});
            // One load with result 0: the opening failed and catalog.mdb was not made.
            QCOMPARE(f->window.loadAnswers, QList<int>{0});
            QVERIFY(!QFile::exists(mdb));
            return;
        }
        QCOMPARE(f->ui.texts(),
                 QStringList{"Il catalogo non era presente: è stato ripristinato dalla copia "
                             "lasciata dall'ultima compattazione ("
                             + from + ")."});
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Information);
        QCOMPARE(f->window.loadAnswers, QList<int>{1});
        QCOMPARE(rowsOf(*catalogState().dbCatalogo), articles);
    }

    void storedCount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("compacts");
        QTest::addColumn<QString>("after");
        // Parsing of the stored count: " 9" and "12" are due; text or empty counts as zero and
        // becomes " 1"; "-1e300" also restarts at " 1"; "1e300" and a number beyond 64 bits count
        // as due.
        QTest::newRow("8") << "8" << false << " 9";
        QTest::newRow(" 9") << " 9" << true << "0";
        QTest::newRow("12") << "12" << true << "0";
        QTest::newRow(" 12") << " 12" << true << "0";
        QTest::newRow("not a number") << "abc" << false << " 1";
        QTest::newRow("empty") << "" << false << " 1";
        QTest::newRow("1e300, past due") << "1e300" << true << "0";
        QTest::newRow("-1e300, none yet") << "-1e300" << false << " 1";
        QTest::newRow("beyond a 64-bit count") << "99999999999999999999" << true << "0";
    }
    void storedCount()
    {
        QFETCH(QString, stored);
        QFETCH(bool, compacts);
        QFETCH(QString, after);
        setTimes(stored);
        QCOMPARE(CompattaDB(folder), compacts);
        QCOMPARE(times(), after);
        // catalog.tmp exists exactly when a compaction happened.
        QCOMPARE(QFile::exists(file("catalog.tmp")), compacts);
    }

    void noDatabaseLeavesTheCount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("missing") << "<missing>";
        QTest::newRow("12") << "12";
    }
    // Without a database the count is neither raised nor reset, even when due, and no notice is
    // raised.
    void noDatabaseLeavesTheCount()
    {
        QFETCH(QString, stored);
        if (stored != "<missing>")
            setTimes(stored);
        QVERIFY(QFile::remove(StoreFixture::mdb(folder)));
        QVERIFY(!CompattaDB(folder));
        QCOMPARE(times(), stored);
        QCOMPARE(f->window.notices, 0);
    }

    void previousBackupIsReplaced()
    {
        // A stale catalog.tmp and a half-written catalog.tm0 from earlier; the compaction replaces
        // the first and removes the second.
        QFile stale(file("catalog.tmp"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old backup");
        stale.close();
        QFile half(file("catalog.tm0"));
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("half copy");
        half.close();
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));

        setTimes("9");
        QVERIFY(CompattaDB(folder));
        QCOMPARE(testfiles::readFile(file("catalog.tmp")), before);
        QVERIFY(!QFile::exists(file("catalog.tm0")));
    }

    void databaseInUseIsTold()
    {
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));
        orv::db::Database holder;
        // A second handle holding the database in exclusive mode makes the compaction fail with
        // the "in use by another user" message.
        holder.open(StoreFixture::mdb(folder), orv::db::OpenMode::Exclusive);

        setTimes("9");
        QVERIFY(!CompattaDB(folder));
        QCOMPARE(f->ui.shown().size(), 1);
        QCOMPARE(f->ui.last().text,
                 QStringLiteral("Impossibile compattare il database a causa del seguente errore:\n"
                                "Il database è utilizzato da un altro utente."));
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        QVERIFY(!f->window.noticeShown);
        QCOMPARE(times(), QStringLiteral(" 10"));  // nothing compacted: the next quit tries again
        holder.close();
        QCOMPARE(testfiles::readFile(StoreFixture::mdb(folder)), before);
        QVERIFY(!QFile::exists(file("catalog.tmp")));
        QVERIFY(!QFile::exists(file("catalog.tm0")));
    }
};

QTEST_GUILESS_MAIN(CompactionTest)
#include "compaction_test.moc"
