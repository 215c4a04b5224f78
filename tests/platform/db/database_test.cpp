/*
 * Exercises the catalogue database wrapper through Qt Test: each test builds a fresh catalogue in
 * its own folder, opens it in one of three modes and checks the outcome, the error kind, or the
 * folder's contents before and after. makeCatalogue seeds a 300-row catalogue from kSchema.
 * snapshot records every file in the folder so a test can prove that a refused open wrote nothing,
 * and openOutcome turns an open into a short word for comparison. The executable also has a child
 * mode that main selects: it holds the catalogue exclusively, so locking can be checked across
 * processes. init sets dir_ and path_ before each test, and cleanup restores the permissions that
 * some tests remove.
 */
#include "platform/db/Database.h"
#include "support/FuseDisk.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <optional>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>

using namespace orv::db;

// Registers the enums with Qt's meta-type system so they can be data columns read with
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(orv::db::ErrorKind)
Q_DECLARE_METATYPE(orv::db::OpenMode)

namespace {

using testfiles::writeFile;

// Schema for the test catalogue: articoli has an autoincrement ID, a NOT NULL catID and a UNIQUE
// codice, which gives the table its one index, used by the damaged-index test. generale gets one
// row whose title falls back to its default; the introspection and addColumnIfMissing tests check
// these exact columns and defaults.
const char* kSchema = R"(
CREATE TABLE articoli (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  catID TEXT NOT NULL,
  codice TEXT UNIQUE,
  titolo TEXT(50),
  prezzo REAL DEFAULT 0,
  offerta BOOLEAN DEFAULT 0,
  dati BLOB
);
CREATE TABLE generale (versione SMALLINT, titolo TEXT DEFAULT 'Negozio');
INSERT INTO generale (versione) VALUES (206);
)";

// Every file of a folder with its bytes, dot-files included.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    // Keyed by name, so two snapshots compare as maps whatever order the folder lists them in.
    QMap<QString, QByteArray> files;
    // Hidden is needed so the dot-prefixed lock file beside the catalogue is included; Dirs lists
    // subfolders too.
    const auto names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs
                                           | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        QFile f(dir + "/" + n);
        // An entry that cannot be opened for reading, such as a subfolder, is stored as the marker
        // "<dir>" instead of bytes, so a newly created folder still changes the snapshot.
        files.insert(n, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>"));
    }
    return files;
}

// Gives each kind a name, so QCOMPARE failures print readable words and openOutcome can return a
// string; "?" is only for a value outside the enumeration.
QString kindName(ErrorKind k)
{
    switch (k) {
    case ErrorKind::Missing: return "Missing";
    case ErrorKind::InUse: return "InUse";
    case ErrorKind::ReadOnly: return "ReadOnly";
    case ErrorKind::Unreadable: return "Unreadable";
    case ErrorKind::Damaged: return "Damaged";
    case ErrorKind::BadValue: return "BadValue";
    case ErrorKind::Constraint: return "Constraint";
    case ErrorKind::NoRecord: return "NoRecord";
    case ErrorKind::Other: return "Other";
    }
    return "?";
}

// The kind of the failure of an open, or "opened".
QString openOutcome(const QString& path, OpenMode mode)
{
    // A fresh Database for each call, so the outcome does not depend on a connection the caller
    // holds; it is destroyed on return.
    Database db;
    try {
        db.open(path, mode);
    } catch (const Error& e) {
        // Only Error is caught; any other exception propagates and fails the test.
        return kindName(e.kind());
    }
    return "opened";
}

// Child mode: hold the catalogue open exclusively until stdin closes.
int holdExclusive(const QString& path)
{
    // Runs in the child process started by openHeldByAnotherProcessIsRefused; a refused open
    // prints "failed <kind>" and exits with 1.
    Database db;
    try {
        db.open(path, OpenMode::Exclusive);
    } catch (const Error& e) {
        std::cout << "failed " << kindName(e.kind()).toStdString() << std::endl;
        return 1;
    }
    // The parent waits for this exact line before it probes, so the catalogue is already held;
    // endl flushes the line through the pipe.
    std::cout << "ready" << std::endl;
    std::string line;
    // Blocks on stdin, keeping db open, until the pipe closes or the process is killed; what is
    // read is ignored.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

} // namespace

// Each slot works in dir_, a folder named after the test function and data row under env_'s root,
// and on path_ inside it.
class DatabaseTest : public QObject {
    Q_OBJECT

private:
    TestEnv env_;
    QString dir_;
    QString path_;

    // Builds the catalogue at path_ from kSchema, then adds 300 rows with codes A0 to A299 and
    // 40-character titles in one committed transaction. IDs start at 1, so ID n holds code A(n-1);
    // several tests rely on this mapping and on the count 300.
    void makeCatalogue()
    {
        // createFromScript refuses an existing file, so path_ must not exist yet.
        Database::createFromScript(path_, kSchema);
        Database db;
        db.open(path_, OpenMode::Exclusive);
        // Enough rows for several pages, so that a truncated copy misses some.
        Transaction tx(db);
        for (int i = 0; i < 300; ++i)
            db.exec("INSERT INTO articoli (catID, codice, titolo) VALUES (?, ?, ?)",
                    {"cat001", QString("A%1").arg(i), QString(40, QChar('x'))});
        tx.commit();
    }

private slots:
    // Called before each test function and each data row. For example, row "truncated, shared"
    // gets a folder ending in "_truncated,_shared", so no two rows share files.
    void init()
    {
        dir_ = env_.root() + "/" + QTest::currentTestFunction();
        if (QTest::currentDataTag())
            dir_ += QString("_%1").arg(QString(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dir_));
        path_ = dir_ + "/catalog.mdb";
    }

    // Runs after each test, and the permission tests also call it before their last snapshot. It
    // gives the folder and the catalogue their usual modes back so they can be read and removed.
    void cleanup()
    {
        ::chmod(QFile::encodeName(dir_).constData(), 0755);
        if (QFile::exists(path_))
            ::chmod(QFile::encodeName(path_).constData(), 0644);
    }

    // Seven kinds of content, each tried in the three open modes, make 21 rows; only a missing
    // path expects Missing, all others Damaged.
    void openRefusesWhatIsNotACatalogue_data()
    {
        QTest::addColumn<QByteArray>("content");  // "<missing>", "<truncated>", "<dir>" or bytes
        QTest::addColumn<OpenMode>("mode");
        QTest::addColumn<QString>("expected");

        // Fixed bytes from an arithmetic rule, the same on every run, so a failure can be
        // repeated.
        QByteArray random(4096, '\0');
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        // A 20-byte header of another database format, padded to 2048 bytes; the explicit length
        // keeps the embedded zero bytes that a C string would cut off.
        QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
        jet.append(QByteArray(2048 - jet.size(), '\x11'));

        for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared, OpenMode::ReadOnly}) {
            const QString m = mode == OpenMode::Exclusive ? "exclusive"
                              : mode == OpenMode::Shared  ? "shared"
                                                          : "read-only";
            QTest::addRow("random bytes, %s", qPrintable(m)) << random << mode << "Damaged";
            QTest::addRow("Jet file, %s", qPrintable(m)) << jet << mode << "Damaged";
            QTest::addRow("text file, %s", qPrintable(m))
                << QByteArray("ID;titolo\r\n1;Rosso\r\n") << mode << "Damaged";
            // An empty file must be refused too, not treated as a new empty database.
            QTest::addRow("empty file, %s", qPrintable(m)) << QByteArray() << mode << "Damaged";
            // Marker: the test builds a real catalogue and cuts it in half.
            QTest::addRow("truncated, %s", qPrintable(m))
                << QByteArray("<truncated>") << mode << "Damaged";
            QTest::addRow("folder, %s", qPrintable(m)) << QByteArray("<dir>") << mode << "Damaged";
            // The snapshot check in the test also shows that opening a missing path does not
            // create it.
            QTest::addRow("missing, %s", qPrintable(m))
                << QByteArray("<missing>") << mode << "Missing";
        }
    }

    void openRefusesWhatIsNotACatalogue()
    {
        QFETCH(QByteArray, content);
        QFETCH(OpenMode, mode);
        QFETCH(QString, expected);
        // The three markers are resolved here; any other content is written to path_ byte for
        // byte.
        if (content == "<truncated>") {
            makeCatalogue();
            QFile f(path_);
            // The catalogue must be larger than 8192 bytes so that halving it removes whole pages
            // of rows.
            QVERIFY(f.size() > 8192);
            QVERIFY(f.resize(f.size() / 2));
        } else if (content == "<dir>") {
            QVERIFY(QDir().mkdir(path_));
        } else if (content != "<missing>") {
            writeFile(path_, content);
        }
        // Taken after setup, so the comparison covers only what the open does: a refused open must
        // not change, add or remove any file.
        const auto before = snapshot(dir_);
        QCOMPARE(openOutcome(path_, mode), expected);
        QCOMPARE(snapshot(dir_), before);  // nothing written, nothing created
    }

    // A read-only file or folder in each writable mode expects ReadOnly; only a read-only file
    // opened in read-only mode succeeds.
    void openRefusesReadOnlyFileAndFolder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<OpenMode>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("read-only file, exclusive") << false << OpenMode::Exclusive << "ReadOnly";
        QTest::newRow("read-only file, shared") << false << OpenMode::Shared << "ReadOnly";
        QTest::newRow("read-only file, read-only open") << false << OpenMode::ReadOnly << "opened";
        QTest::newRow("read-only folder, exclusive") << true << OpenMode::Exclusive << "ReadOnly";
        QTest::newRow("read-only folder, shared") << true << OpenMode::Shared << "ReadOnly";
    }

    void openRefusesReadOnlyFileAndFolder()
    {
        QFETCH(bool, folder);
        QFETCH(OpenMode, mode);
        QFETCH(QString, expected);
        makeCatalogue();
        const auto before = snapshot(dir_);
        // 0444 makes the file read-only for everyone; 0555 does the same for the folder but keeps
        // it listable.
        QCOMPARE(::chmod(QFile::encodeName(folder ? dir_ : path_).constData(), folder ? 0555 : 0444),
                 0);
        QCOMPARE(openOutcome(path_, mode), expected);
        // Modes are restored first, so the snapshot can read everything it compares.
        cleanup();
        QCOMPARE(snapshot(dir_), before);
    }

    // A file or folder that cannot be read is told apart from a read-only one: making it
    // writable would not help. No read bit at all counts also for root.
    void openRefusesUnreadableFileAndFolder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<OpenMode>("mode");
        for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared, OpenMode::ReadOnly}) {
            const char* m = mode == OpenMode::Exclusive ? "exclusive"
                            : mode == OpenMode::Shared  ? "shared"
                                                        : "read-only";
            QTest::addRow("folder without read and search permission, %s", m) << true << mode;
            QTest::addRow("file without read permission, %s", m) << false << mode;
        }
    }
    void openRefusesUnreadableFileAndFolder()
    {
        QFETCH(bool, folder);
        QFETCH(OpenMode, mode);
        makeCatalogue();
        const auto before = snapshot(dir_);
        // 0300 removes the folder's read bit and 0200 the file's; in every mode the expected kind
        // is Unreadable, not ReadOnly.
        QCOMPARE(::chmod(QFile::encodeName(folder ? dir_ : path_).constData(), folder ? 0300 : 0200),
                 0);
        QCOMPARE(openOutcome(path_, mode), QString("Unreadable"));
        cleanup();
        QCOMPARE(snapshot(dir_), before);
    }

    // The catalogue is checked sound first. Then the root page of the articoli index is spoiled on
    // disk: the open and a query on generale still work, and only quickCheck reports Damaged.
    void quickCheckFindsADamagedIndexPage()
    {
        makeCatalogue();
        {
            Database db;
            db.open(path_, OpenMode::Shared);
            db.quickCheck();  // sound
        }
        Database probe;
        probe.open(path_, OpenMode::ReadOnly);
        // The root page comes from the schema table; the UNIQUE codice column gives articoli its
        // only index.
        const qint64 page = probe.scalar("SELECT rootpage FROM sqlite_master WHERE type='index' "
                                         "AND tbl_name='articoli'").toLongLong();
        const int pageSize = probe.scalar("PRAGMA page_size").toInt();
        // Closed before the file is modified under it.
        probe.close();
        // The page number and page size read above locate the bytes to spoil.
        testfiles::damagePage(path_, page, pageSize);

        Database db;
        db.open(path_, OpenMode::Shared);  // the header and the table list are still sound
        QCOMPARE(db.scalar("SELECT count(*) FROM generale").toInt(), 1);
        try {
            // quickCheck must throw; reaching QFAIL means the damage went unnoticed.
            db.quickCheck();
            QFAIL("damage not found");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Damaged);
        }
    }

    // A read-only open can read all 300 rows, and a write is refused with the specific kind
    // ReadOnly.
    void readOnlyConnectionRefusesWrites()
    {
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::ReadOnly);
        QCOMPARE(db.scalar("SELECT count(*) FROM articoli").toInt(), 300);
        try {
            db.exec("DELETE FROM articoli");
            QFAIL("write accepted");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::ReadOnly);
        }
    }

    // While one Database holds the catalogue exclusively, a second open from this process is
    // refused as InUse in every mode and leaves the folder as it was. The first connection stays
    // usable; once it closes, the lock file is gone and a new exclusive open succeeds.
    void secondOpenInTheSameProcessIsRefused()
    {
        makeCatalogue();
        Database first;
        first.open(path_, OpenMode::Exclusive);
        const auto before = snapshot(dir_);
        // The exclusive holder keeps a dot-file named after the catalogue beside it. The snapshot
        // includes it, so later comparisons show that refused opens neither remove nor rewrite it.
        QVERIFY(before.contains(".catalog.mdb.lock"));
        QCOMPARE(openOutcome(path_, OpenMode::Exclusive), QString("InUse"));
        QCOMPARE(openOutcome(path_, OpenMode::Shared), QString("InUse"));
        QCOMPARE(openOutcome(path_, OpenMode::ReadOnly), QString("InUse"));
        QCOMPARE(snapshot(dir_), before);
        QCOMPARE(first.scalar("SELECT count(*) FROM articoli").toInt(), 300);  // still usable

        first.close();
        QVERIFY(!QFile::exists(dir_ + "/.catalog.mdb.lock"));
        QCOMPARE(openOutcome(path_, OpenMode::Exclusive), QString("opened"));
    }

    void openHeldByAnotherProcessIsRefused()
    {
        makeCatalogue();
        QProcess child;
        // Runs this same executable with the two arguments main recognises as child mode.
        child.start(QCoreApplication::applicationFilePath(), {"--hold-exclusive", path_});
        // The limits only end a child that never comes up or never ends, however busy the machine.
        QVERIFY(child.waitForStarted(60000));
        // Waits for the child's first output, which must be the "ready" line.
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

        const auto before = snapshot(dir_);
        QCOMPARE(openOutcome(path_, OpenMode::Exclusive), QString("InUse"));
        QCOMPARE(openOutcome(path_, OpenMode::Shared), QString("InUse"));
        QCOMPARE(snapshot(dir_), before);

        // A holder that dies leaves its lock file behind, but not its lock.
        child.kill();
        QVERIFY(child.waitForFinished(60000));
        // The lock file outlives the killed child, yet the exclusive open below succeeds, so the
        // file's presence alone does not block an open.
        QVERIFY(QFile::exists(dir_ + "/.catalog.mdb.lock"));
        Database db;
        db.open(path_, OpenMode::Exclusive);
        QCOMPARE(db.scalar("SELECT count(*) FROM articoli").toInt(), 300);
        db.close();
        // Closing removes the lock file, even one left behind by another process.
        QVERIFY(!QFile::exists(dir_ + "/.catalog.mdb.lock"));
    }

    // A plain engine connection holding an exclusive transaction has no lock file of Database's
    // own, yet opens must still fail as InUse.
    void engineLockWithoutLockFileIsRefused()
    {
        makeCatalogue();
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path_).constData(), &other, SQLITE_OPEN_READWRITE,
                                 nullptr),
                 SQLITE_OK);
        // BEGIN EXCLUSIVE takes the engine's write lock at once, not at the first write.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto before = snapshot(dir_);
        QCOMPARE(openOutcome(path_, OpenMode::Exclusive), QString("InUse"));
        QCOMPARE(openOutcome(path_, OpenMode::Shared), QString("InUse"));
        QCOMPARE(snapshot(dir_), before);  // our lock file was not left behind
        // Releases the engine lock, then closes the handle.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    // The reverse case: while Database holds the catalogue exclusively, a plain read-only engine
    // connection opens but its first read returns SQLITE_BUSY.
    void exclusiveOpenKeepsOtherConnectionsOut()
    {
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::Exclusive);
        sqlite3* other = nullptr;
        // Opening succeeds because the engine takes no lock until a statement runs; the busy
        // result comes from the query.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path_).constData(), &other, SQLITE_OPEN_READONLY,
                                 nullptr),
                 SQLITE_OK);
        const int rc = sqlite3_exec(other, "SELECT count(*) FROM articoli", nullptr, nullptr, nullptr);
        // Closed before QCOMPARE, since a failing comparison returns early and would leak the
        // handle.
        sqlite3_close(other);
        QCOMPARE(rc, SQLITE_BUSY);
    }

    // The build's threads read beside the program's exclusive connection; the reader writes
    // nothing and sees what the owner committed.
    void readerBesideAnExclusiveConnection_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QString();
        // A folder name with a space, '#', '?', '&', '%' and a non-ASCII letter; the reader must
        // still reach the same file through such a path.
        QTest::newRow("characters of an address") << QString("Negozio #1 ?a=b&c%20 è");
    }
    void readerBesideAnExclusiveConnection()
    {
        QFETCH(QString, folder);
        if (!folder.isEmpty()) {
            QVERIFY(QDir().mkpath(dir_ + "/" + folder));
            // The catalogue moves into that subfolder; path_ from init is replaced for this row
            // only.
            path_ = dir_ + "/" + folder + "/catalog.mdb";
        }
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::Exclusive);
        // No transaction is open, so the update commits at once and the reader must see it.
        db.exec("UPDATE articoli SET titolo = 'nuovo' WHERE codice = 'A7'");
        Database reader;
        // The reader is tied to db's file: its queries see the committed update, and its write
        // throws.
        reader.openReaderBeside(db);
        QCOMPARE(reader.scalar("SELECT count(*) FROM articoli").toLongLong(), 300);
        QCOMPARE(reader.scalar("SELECT titolo FROM articoli WHERE codice = 'A7'").toString(), QString("nuovo"));
        QVERIFY_THROWS_EXCEPTION(Error, reader.exec("DELETE FROM articoli"));
        // The refused write left the owner's rows intact.
        QCOMPARE(db.scalar("SELECT count(*) FROM articoli").toLongLong(), 300);
        reader.close();
        // Uncommitted changes may already be in the file: no reader then.
        Transaction tx(db);
        db.exec("DELETE FROM articoli");
        Database refused;
        QVERIFY_THROWS_EXCEPTION(Error, refused.openReaderBeside(db));
        // A refused openReaderBeside leaves the object closed, not half open; tx is never
        // committed, so the delete is rolled back when it leaves scope.
        QVERIFY(!refused.isOpen());
    }

    // Each row stores a value through a bound parameter and gives the QVariant expected back: ints
    // and bools come back as qlonglong, bools as 1 or 0, and an empty string stays text instead of
    // becoming null.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("null") << QVariant() << QVariant();
        QTest::newRow("empty text is not null") << QVariant(QString("")) << QVariant(QString(""));
        QTest::newRow("int") << QVariant(42) << QVariant(qlonglong(42));
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so equality shows the
        // value never passed through a double.
        QTest::newRow("int64") << QVariant(qlonglong(9007199254740993LL))
                               << QVariant(qlonglong(9007199254740993LL));
        QTest::newRow("double") << QVariant(0.1) << QVariant(0.1);
        QTest::newRow("bool true") << QVariant(true) << QVariant(qlonglong(1));
        QTest::newRow("bool false") << QVariant(false) << QVariant(qlonglong(0));
        // Quotes and an SQL-like fragment must come back exactly as given, which holds only if the
        // value is bound, not pasted into the statement text.
        QTest::newRow("text with quotes")
            << QVariant(QString("l'articolo \"è\" ' OR '1'='1"))
            << QVariant(QString("l'articolo \"è\" ' OR '1'='1"));
        // The length 4 keeps the embedded zeros that a C-string constructor would drop.
        QTest::newRow("blob with zeros") << QVariant(QByteArray("a\0b\0", 4))
                                         << QVariant(QByteArray("a\0b\0", 4));
    }

    void valuesRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        // A column with no declared type, so the engine keeps each value in the storage class it
        // arrives in.
        Database::createFromScript(path_, "CREATE TABLE t (v);");
        Database db;
        db.open(path_, OpenMode::Exclusive);
        // exec returns the number of changed rows; one insert gives 1.
        QCOMPARE(db.exec("INSERT INTO t (v) VALUES (?)", {value}), 1);
        const QVariant back = db.scalar("SELECT v FROM t WHERE rowid=?", {db.lastInsertRowId()});
        // Validity is compared first; for the null row only that is checked, as an invalid
        // QVariant has no type to compare.
        QCOMPARE(back.isValid(), expected.isValid());
        if (expected.isValid()) {
            // The type is checked separately because QVariant equality alone would accept an int
            // where a qlonglong is expected.
            QCOMPARE(back.typeId(), expected.typeId());
            QCOMPARE(back, expected);
        }

        // The same value unconverted, and as before once read so.
        Statement s(db, "SELECT v FROM t");
        QVERIFY(s.next());
        // raw(0) gives the column's storage class and contents before any conversion to QVariant.
        const Statement::Raw raw = s.raw(0);
        using Kind = Statement::Raw::Kind;
        // The expected type picks the storage class: LongLong is integer, Double is real, QString
        // is text compared as UTF-8 bytes, QByteArray is blob; the null row has no type and falls
        // to default.
        switch (expected.typeId()) {
        case QMetaType::LongLong:
            QCOMPARE(raw.kind, Kind::Integer);
            QCOMPARE(raw.integer, expected.toLongLong());
            break;
        case QMetaType::Double:
            QCOMPARE(raw.kind, Kind::Real);
            QCOMPARE(raw.real, expected.toDouble());
            break;
        case QMetaType::QString:
            QCOMPARE(raw.kind, Kind::Text);
            QCOMPARE(raw.bytes.toByteArray(), expected.toString().toUtf8());
            break;
        case QMetaType::QByteArray:
            QCOMPARE(raw.kind, Kind::Blob);
            QCOMPARE(raw.bytes.toByteArray(), expected.toByteArray());
            break;
        default:
            QCOMPARE(raw.kind, Kind::Null);
        }
        // Reading the same column with value(0) must give what scalar returned.
        QCOMPARE(s.value(0), back);
    }

    void statementsAndQueries()
    {
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::Exclusive);
        // LIKE 'A1%' matches A1, A10 to A19 and A100 to A199 among A0 to A299, so 1 + 10 + 100 =
        // 111 rows; changes() repeats that count.
        QCOMPARE(db.exec("UPDATE articoli SET prezzo=? WHERE codice LIKE ?", {2.5, "A1%"}), 111);
        QCOMPARE(db.changes(), 111);

        // ORDER BY codice sorts as text, so A10 comes before A2: row 0 is A10, row 1 is A2.
        const QueryResult r = db.query("SELECT codice, prezzo FROM articoli WHERE codice IN (?, ?) "
                                       "ORDER BY codice",
                                       {"A10", "A2"});
        QCOMPARE(r.columns, QStringList({"codice", "prezzo"}));
        QCOMPARE(r.rows.size(), 2);
        // Column names are matched without regard to case; a row out of range gives an invalid
        // QVariant rather than throwing.
        QCOMPARE(r.value(0, "PREZZO").toDouble(), 2.5);
        QCOMPARE(r.value(1, "codice").toString(), QString("A2"));
        QVERIFY(!r.value(5, "codice").isValid());

        // IDs 1 to 3 hold A0 to A2, by makeCatalogue's numbering.
        Statement st(db, "SELECT codice FROM articoli WHERE ID <= ? ORDER BY ID");
        st.bind({3});
        QStringList seen;
        while (st.next())
            seen << st.value("Codice").toString();
        QCOMPARE(seen, QStringList({"A0", "A1", "A2"}));
        // Binding again restarts the statement, so the next step returns the first row of the new
        // result instead of going on from the old one.
        st.bind({1});
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), QString("A0"));
        QVERIFY(!st.next());

        Statement ins(db, "INSERT INTO articoli (catID, codice) VALUES (?, ?)");
        QCOMPARE(ins.execute({"cat002", "B1"}), 1);
        // The 300 rows have IDs 1 to 300, so the new row takes 301.
        QCOMPARE(db.lastInsertRowId(), qint64(301));
    }

    // A duplicate codice and a missing catID give Constraint; an unknown table, bad syntax, a
    // second statement and an unbound parameter give Other.
    void failuresCarryTheirKind_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<ErrorKind>("kind");
        QTest::newRow("unique") << "INSERT INTO articoli (catID, codice) VALUES ('c', 'A1')"
                                << QVariantList() << ErrorKind::Constraint;
        QTest::newRow("not null") << "INSERT INTO articoli (codice) VALUES ('Z')" << QVariantList()
                                  << ErrorKind::Constraint;
        QTest::newRow("no such table") << "SELECT * FROM nessuna" << QVariantList()
                                       << ErrorKind::Other;
        QTest::newRow("syntax") << "SELEC 1" << QVariantList() << ErrorKind::Other;
        QTest::newRow("two statements") << "SELECT 1; DELETE FROM articoli" << QVariantList()
                                        << ErrorKind::Other;
        QTest::newRow("parameter count") << "SELECT ?" << QVariantList() << ErrorKind::Other;
    }

    void failuresCarryTheirKind()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(ErrorKind, kind);
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::Exclusive);
        try {
            // params is empty in every row, so "SELECT ?" runs with its parameter unbound.
            db.exec(sql, params);
            QFAIL("no failure");
        } catch (const Error& e) {
            // Compared by name, so a mismatch prints readable kinds.
            QCOMPARE(kindName(e.kind()), kindName(kind));
            QVERIFY(!e.message().isEmpty());
        }
        // The count stays 300 in every row; for "two statements" this shows the trailing DELETE
        // never ran.
        QCOMPARE(db.scalar("SELECT count(*) FROM articoli").toInt(), 300);
    }

    void introspection()
    {
        Database::createFromScript(path_, kSchema);
        Database db;
        db.open(path_, OpenMode::Shared);
        // Only the two user tables are listed, in this order, although AUTOINCREMENT makes the
        // engine keep an internal table as well.
        QCOMPARE(db.tables(), QStringList({"articoli", "generale"}));
        // Table and column lookups ignore case.
        QVERIFY(db.hasTable("ARTICOLI"));
        QVERIFY(!db.hasTable("lingue"));
        const QList<ColumnInfo> cols = db.columns("articoli");
        QCOMPARE(cols.size(), 7);
        QCOMPARE(cols[0].name, QString("ID"));
        QVERIFY(cols[0].primaryKey);
        QVERIFY(cols[1].notNull);
        // declaredType keeps the declared text with its length; defaultSql is the default as
        // written and defaultValue its value, an integer here.
        QCOMPARE(cols[3].declaredType, QString("TEXT(50)"));
        QCOMPARE(cols[4].defaultSql, QString("0"));
        QCOMPARE(cols[4].defaultValue, QVariant(qlonglong(0)));
        QCOMPARE(db.columns("generale")[1].defaultValue, QVariant(QString("Negozio")));
        // versione has no default, so its defaultValue is invalid; an unknown table gives an empty
        // column list, not an error.
        QVERIFY(!db.columns("generale")[0].defaultValue.isValid());
        QVERIFY(db.hasColumn("articoli", "Titolo"));
        QVERIFY(!db.hasColumn("articoli", "titolo_l2"));
        QVERIFY(db.columns("nessuna").isEmpty());
    }

    // A file from elsewhere is opened with an untrusted schema and in the engine's defensive mode,
    // in every mode; its triggers and views are listed, this connection's temporary ones are not.
    void strangersSchemaIsGuarded_data()
    {
        // The mode travels as an int and is cast back to OpenMode in the test.
        QTest::addColumn<int>("mode");
        QTest::newRow("exclusive") << int(OpenMode::Exclusive);
        QTest::newRow("shared") << int(OpenMode::Shared);
        QTest::newRow("read-only") << int(OpenMode::ReadOnly);
    }
    void strangersSchemaIsGuarded()
    {
        QFETCH(int, mode);
        Database::createFromScript(
            path_, QString::fromUtf8(kSchema)
                       + QStringLiteral(";CREATE VIEW elenco AS SELECT codice FROM articoli;"
                                        "CREATE TRIGGER prezzi AFTER INSERT ON articoli BEGIN "
                                        "UPDATE articoli SET prezzo = 0.01; END"));
        Database db;
        db.open(path_, OpenMode(mode));
        // trusted_schema reads 0 in every mode.
        QCOMPARE(db.scalar("PRAGMA trusted_schema").toInt(), 0);
        const QList<SchemaObject> found = db.triggersAndViews();
        QCOMPARE(found.size(), 2);
        // Triggers and views are listed with type and name; here the trigger comes first, then the
        // view.
        QCOMPARE(found[0].type + ' ' + found[0].name, QString("trigger prezzi"));
        QCOMPARE(found[1].type + ' ' + found[1].name, QString("view elenco"));
        // The writes below are skipped on a read-only connection, which could not run them.
        if (OpenMode(mode) != OpenMode::ReadOnly) {
            // Defensive: the schema cannot be written as plain data.
            db.exec("PRAGMA writable_schema = ON");
            bool refused = false;
            try {
                // writable_schema is on, yet this update of the schema table must still throw.
                db.exec("UPDATE sqlite_master SET sql = '' WHERE name = 'prezzi'");
            } catch (const Error&) {
                refused = true;
            }
            QVERIFY(refused);
            // A temporary trigger on this connection is not part of the file's schema, so the list
            // stays at 2.
            db.exec("CREATE TEMP TRIGGER mio AFTER INSERT ON main.articoli BEGIN SELECT 1; END");
            QCOMPARE(db.triggersAndViews().size(), 2);
        }
    }

    void addColumnIfMissingIsIdempotent()
    {
        Database::createFromScript(path_, kSchema);
        Database db;
        db.open(path_, OpenMode::Shared);
        // Returns true when the column is added. The second call names the same column in other
        // case, so it is found and nothing changes: false, and the default stays "center".
        QVERIFY(db.addColumnIfMissing("generale", "vetalign", "TEXT", QString("center")));
        QVERIFY(!db.addColumnIfMissing("generale", "VETALIGN", "TEXT", QString("left")));
        // Defaults of several types: a bool, none at all, text with a quote, and a real.
        QVERIFY(db.addColumnIfMissing("generale", "vis_offerta", "BOOLEAN", true));
        QVERIFY(db.addColumnIfMissing("generale", "ricartperpag", "TEXT"));
        QVERIFY(db.addColumnIfMissing("generale", "frase", "TEXT", QString("l'altro")));
        QVERIFY(db.addColumnIfMissing("generale", "cambio", "REAL", 1936.27));
        // The row that existed reads the defaults.
        const QueryResult r =
            db.query("SELECT vetalign, vis_offerta, ricartperpag, frase, cambio FROM generale");
        // generale has the one row kSchema inserted; it reads each new column's default, the bool
        // as 1 and the column with no default as null.
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.rows[0][0].toString(), QString("center"));
        QCOMPARE(r.rows[0][1].toLongLong(), 1LL);
        QVERIFY(!r.rows[0][2].isValid());
        QCOMPARE(r.rows[0][3].toString(), QString("l'altro"));
        QCOMPARE(r.rows[0][4].toDouble(), 1936.27);
        // 2 original columns plus 5 added make 7.
        QCOMPARE(db.columns("generale").size(), 7);

        // A column name carrying SQL, a table name with a double quote, and an unknown table are
        // each refused as Other.
        for (auto bad : {std::pair<QString, QString>{"generale", "x; DROP TABLE articoli"},
                         {"generale\"", "y"}, {"nessuna", "z"}}) {
            try {
                db.addColumnIfMissing(bad.first, bad.second, "TEXT");
                QFAIL("accepted");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::Other);
            }
        }
        try {
            // A type that tries to close the statement is refused too, its kind unchecked;
            // hasTable afterwards shows the DROP never ran.
            db.addColumnIfMissing("generale", "w", "TEXT); DROP TABLE articoli; --");
            QFAIL("accepted");
        } catch (const Error&) {
        }
        QVERIFY(db.hasTable("articoli"));
    }

    void transactionsRollBackUnlessCommitted()
    {
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::Exclusive);
        auto count = [&] { return db.scalar("SELECT count(*) FROM articoli").toInt(); };
        {
            // tx leaves scope without commit, so the deletion of IDs 1 to 100 is undone.
            Transaction tx(db);
            QVERIFY(db.inTransaction());
            db.exec("DELETE FROM articoli WHERE ID <= 100");
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(count(), 300);
        {
            // Nested transactions: the outer deletes 100 rows, leaving 200; the first inner
            // deletes 100 more, leaving 100, and is rolled back to 200; the second inner deletes
            // IDs 151 to 200, leaving 150, and commits into the outer.
            Transaction outer(db);
            db.exec("DELETE FROM articoli WHERE ID <= 100");
            {
                Transaction inner(db);
                db.exec("DELETE FROM articoli WHERE ID <= 200");
                QCOMPARE(count(), 100);
            }  // inner rolled back
            QCOMPARE(count(), 200);
            {
                Transaction inner(db);
                db.exec("DELETE FROM articoli WHERE ID <= 150");
                // Committing the outer while an inner is open throws, and both stay usable.
                QVERIFY_THROWS_EXCEPTION(Error, outer.commit());  // inner first
                inner.commit();
            }
            QCOMPARE(count(), 150);
            outer.commit();
        }
        QCOMPARE(count(), 150);
        {
            // An inner commit only merges into its outer: rolling back the outer undoes the
            // inner's delete, and a rolled-back outer cannot be committed. The count stays 150.
            Transaction outer(db);
            {
                Transaction inner(db);
                db.exec("DELETE FROM articoli");
                inner.commit();
            }
            outer.rollback();
            QVERIFY_THROWS_EXCEPTION(Error, outer.commit());
        }
        QCOMPARE(count(), 150);
    }

    void vacuumIntoMakesAValidCopy()
    {
        makeCatalogue();
        Database db;
        db.open(path_, OpenMode::Exclusive);
        // Keeps IDs 1 to 10, so the copy, rebuilt without the freed space, must be smaller than
        // the source.
        db.exec("DELETE FROM articoli WHERE ID > 10");
        const QString copy = dir_ + "/catalog.tm0";
        // The copy is written while db still holds the source exclusively.
        db.vacuumInto(copy);
        QVERIFY(QFileInfo(copy).size() < QFileInfo(path_).size());
        QVERIFY_THROWS_EXCEPTION(Error, db.vacuumInto(copy));  // never over an existing file

        Database c;
        c.open(copy, OpenMode::Exclusive);
        QCOMPARE(c.scalar("PRAGMA integrity_check").toString(), QString("ok"));
        // The copy holds the same codes in the same order as the source.
        QCOMPARE(c.scalar("SELECT group_concat(codice) FROM articoli ORDER BY ID").toString(),
                 db.scalar("SELECT group_concat(codice) FROM articoli ORDER BY ID").toString());
        QCOMPARE(c.columns("articoli").size(), 7);
    }

    // A write the medium refuses is told by its cause, in Italian, whatever the engine's code.
    void mediumFailuresAreTold_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("text");
        // Each cause maps to one fixed Italian sentence from describe.
        QTest::newRow("full disk") << "full" << "Spazio esaurito sul disco.";
        QTest::newRow("folder gone") << "gone" << "Il file o la sua cartella non esistono più.";
        QTest::newRow("read-only medium") << "read-only" << "Il supporto è in sola lettura.";
        QTest::newRow("stick pulled out") << "pulled" << "Il supporto è stato rimosso o scollegato.";
    }
    void mediumFailuresAreTold()
    {
        QFETCH(QString, cause);
        QFETCH(QString, text);
        // A stick's file system through FUSE for the one pulled out, a small tmpfs otherwise.
        std::optional<SmallDisk> disk;
        std::optional<FuseDisk> stick;
        QString root;
        if (cause == "pulled") {
            stick.emplace(FuseDisk::Kind::ExFat);
            if (!stick->mounted())
                QSKIP(qPrintable(stick->skipReason()));
            root = stick->path();
        } else {
            // 4 << 20 is 4 MiB, room for the catalogue but small enough to fill.
            disk.emplace(4 << 20);
            if (!disk->mounted())
                QSKIP(qPrintable(disk->skipReason()));
            root = disk->path();
        }
        // The catalogue sits in a subfolder so the "gone" case can remove the folder itself.
        path_ = root + "/negozio/catalog.mdb";
        QVERIFY(QDir().mkpath(root + "/negozio"));
        makeCatalogue();
        // The read-only case remounts the medium before the open; the other causes strike after
        // it.
        if (cause == "read-only")
            QCOMPARE(::mount(nullptr, QFile::encodeName(root).constData(), nullptr,
                             MS_REMOUNT | MS_RDONLY, nullptr), 0);
        Database db;
        try {
            db.open(path_, OpenMode::Exclusive);
            // full, gone and pulled are applied only after the open has succeeded.
            if (cause == "full")
                QVERIFY(disk->fill());
            else if (cause == "gone")
                QVERIFY(QDir(root + "/negozio").removeRecursively());
            else if (cause == "pulled")
                QVERIFY(stick->disconnect());
            // A 200000-byte blob needs new pages, so the insert must write to the medium.
            db.exec("INSERT INTO articoli (catID, dati) VALUES ('cat001', zeroblob(200000))");
            QFAIL("written");
        } catch (const Error& e) {
            // describe turns the error into the sentence compared with the row.
            QCOMPARE(describe(e), text);
        }
        // db is declared after the disk helpers, so it is also destroyed before them.
        db.close();
    }

    // A failure of the file tells the medium's cause only where the person can act on it.
    void mediumReasonByErrno_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        // Only these medium errors give a reason; EACCES and EBUSY give an empty one.
        QTest::newRow("stick cut off") << int(ENXIO) << "il supporto è stato rimosso o scollegato";
        QTest::newRow("not answering") << int(ETIMEDOUT) << "il supporto non risponde";
        QTest::newRow("failing")
            << int(EIO) << "errore di lettura o scrittura sul supporto (rimosso o danneggiato?)";
        QTest::newRow("folder gone") << int(ENOENT) << "il file o la sua cartella non esistono più";
        QTest::newRow("name too long") << int(ENAMETOOLONG) << "nome di file troppo lungo per il supporto";
        QTest::newRow("permission") << int(EACCES) << QString();
        QTest::newRow("in use") << int(EBUSY) << QString();
    }
    void mediumReasonByErrno()
    {
        QFETCH(int, error);
        QFETCH(QString, reason);
        // The arguments are kind, message, engine code and errno; with an extended I/O code, the
        // errno decides the reason.
        QCOMPARE(Error(ErrorKind::Other, "disk I/O error", SQLITE_IOERR_WRITE, error).mediumReason(), reason);
        // A failed statement's number is an earlier call's: it says nothing of the medium.
        QCOMPARE(Error(ErrorKind::Other, "no such table", SQLITE_ERROR, error).mediumReason(), QString());
    }

    void createFromScript()
    {
        Database::createFromScript(path_, kSchema);
        // Creating over an existing file throws, whatever the script.
        QVERIFY_THROWS_EXCEPTION(Error, Database::createFromScript(path_, "CREATE TABLE x (y);"));

        // A script that fails half way leaves nothing behind.
        const QString other = dir_ + "/source.new";
        const auto before = snapshot(dir_);
        // The first statement succeeds, then "CREATE TABLE (" is a syntax error; the unchanged
        // snapshot shows the half-made file was removed.
        QVERIFY_THROWS_EXCEPTION(Error, Database::createFromScript(
                                            other, "CREATE TABLE categoria (a); CREATE TABLE ("));
        QCOMPARE(snapshot(dir_), before);

        // An empty script still makes a database that opens.
        Database::createFromScript(other, "");
        QCOMPARE(openOutcome(other, OpenMode::Exclusive), QString("opened"));
    }

    void toBoolReadsAnyNonZeroAsTrue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("null") << QVariant() << false;
        QTest::newRow("0") << QVariant(qlonglong(0)) << false;
        QTest::newRow("1") << QVariant(qlonglong(1)) << true;
        // Any non-zero number is true, -1 included; text "-1" and "True" read true, while "0",
        // empty text and null read false.
        QTest::newRow("Jet -1") << QVariant(qlonglong(-1)) << true;
        QTest::newRow("single -1.0") << QVariant(-1.0) << true;
        QTest::newRow("0.0") << QVariant(0.0) << false;
        QTest::newRow("bool") << QVariant(true) << true;
        QTest::newRow("text -1") << QVariant(QString("-1")) << true;
        QTest::newRow("text 0") << QVariant(QString("0")) << false;
        QTest::newRow("text True") << QVariant(QString("True")) << true;
        QTest::newRow("empty text") << QVariant(QString()) << false;
    }

    void toBoolReadsAnyNonZeroAsTrue()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(toBool(value), expected);
    }
};

int main(int argc, char** argv)
{
    // Child mode is checked before QCoreApplication and Qt Test see the arguments; it needs
    // exactly the flag and a path.
    if (argc == 3 && qstrcmp(argv[1], "--hold-exclusive") == 0)
        return holdExclusive(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    DatabaseTest test;
    // Runs every private slot, calling init before and cleanup after each one.
    return QTest::qExec(&test, argc, argv);
}

#include "database_test.moc"
