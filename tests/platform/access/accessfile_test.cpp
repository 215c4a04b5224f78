// The Access reader over the Access files of tests/data: table order, Null and empty texts, exact currency,
// numbers independent of the locale, long texts whole, names without regard to case, and what it
// refuses to open.
#include "platform/access/AccessFile.h"

#include "support/AccessFixtures.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <sys/stat.h>

using orv::access::AccessFile;
using orv::access::Table;

namespace {

QString fixture(const QString& name)
{
    return testaccess::file(name);
}

// Opens the file and reads every value of every table; the rows read, or the reader's refusal.
QString readEverything(const QString& path)
{
    // A fresh reader for each call, so every file, damaged copies included, is opened from the
    // start.
    AccessFile f;
    QStringList counts;
    try {
        // open() and table() throw the same Error as reading a value does, so a refusal at any
        // step ends in the one catch below.
        f.open(path);
        for (const QString& name : f.tables()) {
            Table t = f.table(name);
            qint64 rows = 0;
            while (t.next()) {
                ++rows;
                // Each column's text is asked for, not only each row counted, so that a damaged
                // Memo or value raises its Error here instead of passing unread.
                for (int c = 0; c < t.columns().size(); ++c)
                    t.text(c);
            }
            // One "name rows" entry per table in the order tables() lists them; joined by commas,
            // an intact qx2.mdb gives "Categoria 7,Articoli 25".
            counts << QStringLiteral("%1 %2").arg(name).arg(rows);
        }
    } catch (const orv::access::Error& e) {
        // The " as damaged" prefix separates a damaged file from any other refusal, so tests can
        // require the former; the reader's own message follows the colon.
        return QStringLiteral("refused%1: %2")
            .arg(e.damaged() ? QStringLiteral(" as damaged") : QString(), e.message());
    }
    return counts.join(QLatin1Char(','));
}

QByteArray sha(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // Hex SHA-256 of the whole content, so a file's bytes can be compared before and after
    // reading.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

}  // namespace

class AccessFileTest : public QObject {
    Q_OBJECT

private slots:
    // Stops the run at once, naming the absent fixtures, so that later failures are not taken for
    // faults of the reader.
    void initTestCase()
    {
        const QString missing = testaccess::missing(testaccess::all());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void tablesAndColumnsIgnoreCase()
    {
        AccessFile f;
        f.open(fixture("qx3.mdb"));
        QVERIFY(f.tables().contains("Categoria"));
        QVERIFY(f.tables().contains("Articoli"));
        // hasTable and table() match a name whatever its case, while name() gives back the
        // spelling stored in the file.
        QVERIFY(f.hasTable("ARTICOLI"));
        QVERIFY(!f.hasTable("Nomi"));
        Table t = f.table("articoli");
        QCOMPARE(t.name(), QString("Articoli"));
        // column() gives the same index for any case of the name and -1 when there is none;
        // requireColumn throws instead.
        QCOMPARE(t.column("IVA"), t.column("iva"));
        QVERIFY(t.column("vista") >= 0);
        QCOMPARE(t.column("Vendita7"), -1);
        QVERIFY_THROWS_EXCEPTION(orv::access::Error, t.requireColumn("Vendita7"));
        // An unknown table throws rather than giving an empty Table.
        QVERIFY_THROWS_EXCEPTION(orv::access::Error, f.table("Nomi"));
    }

    // Rows in the table's own order, not the order of Id; Null and "" both read as null.
    void categoriesInTableOrder()
    {
        AccessFile f;
        f.open(fixture("qx2.mdb"));
        Table t = f.table("Categoria");
        const int id = t.requireColumn("Id"), nome = t.requireColumn("Nome");
        QList<qlonglong> ids;
        QStringList names;
        while (t.next()) {
            ids << t.value(id).toLongLong();
            names << t.text(nome);
        }
        // The order the rows are stored in, not sorted by Id.
        QCOMPARE(ids, (QList<qlonglong>{4, 1, 3, 12, 20, 21, 8}));
        QCOMPARE(t.rowCount(), 7);
        QCOMPARE(names[0], QString("Ferramenta"));
        // The third row's Nome reads as a null QString.
        QCOMPARE(names[2], QString());
        // Lengths of 145, 99 and 100, ending in accented letters, check that texts past 100
        // characters come back whole and that multibyte characters at the end are kept.
        QCOMPARE(names[3].size(), 145);
        QVERIFY(names[3].endsWith(QString::fromUtf8("qualità e novità più richieste")));
        QCOMPARE(names[4].size(), 99);
        QCOMPARE(names[5].size(), 100);
        QVERIFY(names[5].endsWith(QString::fromUtf8("à")));
        // rewind goes back to before the first row, so the next call to next() gives Id 4 again.
        t.rewind();
        QVERIFY(t.next());
        QCOMPARE(t.value(id).toLongLong(), 4);
    }

    void articleValues_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        // Both a Null and an empty Codice give "<null>", because the test goes by isNull, not by
        // the text.
        QTest::addColumn<QString>("expected");  // "<null>" for Null
        // Rows count from 1: the test calls next() that many times.
        QTest::newRow("long id") << 5 << "Id" << "123456";
        QTest::newRow("null code") << 3 << "Codice" << "<null>";
        QTest::newRow("empty code") << 5 << "Codice" << "<null>";
        QTest::newRow("blank code") << 6 << "Codice" << "   ";
        QTest::newRow("padded code") << 8 << "Codice" << " EVI 3 ";
        QTest::newRow("apostrophe") << 25 << "Codice" << "QUAD'5MM";
        QTest::newRow("null category") << 9 << "IdCategoria" << "<null>";
        // Amounts print without trailing zeros: 2.125 here, and 0 for row 19.
        QTest::newRow("half cent") << 2 << "Vendita1" << "2.125";
        QTest::newRow("null price") << 2 << "Vendita3" << "<null>";
        // 21474836.47 is 2147483647 hundredths, the top of a signed 32-bit value; Vendita4 in the
        // same row is one cent more, so the amount must be held wider than 32 bits.
        QTest::newRow("32-bit limit") << 12 << "Vendita1" << "21474836.47";
        QTest::newRow("past the limit") << 12 << "Vendita4" << "21474836.48";
        QTest::newRow("zero") << 19 << "Vendita1" << "0";
        QTest::newRow("null iva") << 12 << "iva" << "<null>";
        QTest::newRow("iva") << 14 << "iva" << "10";
        // Vista holds fractions and negatives, printed with a dot whatever the locale.
        QTest::newRow("vista half") << 7 << "Vista" << "2.5";
        QTest::newRow("vista fraction") << 13 << "Vista" << "4.4";
        QTest::newRow("vista negative") << 12 << "Vista" << "-1";
        QTest::newRow("null description") << 19 << "Descrizione" << "<null>";
        QTest::newRow("superscript") << 5 << "Descrizione"
                                     << QString::fromUtf8("Risma di carta A4 80 g/m², 500 fogli");
    }

    // Under a comma-decimal locale too, numbers read as written.
    void articleValues()
    {
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        // The current numeric locale is saved so it can be put back after the read.
        const QByteArray saved = std::setlocale(LC_NUMERIC, nullptr);
        // Italian uses a comma for decimals, so a conversion that follows the C locale would print
        // 2,5; if that locale is not installed, setlocale fails and the read runs under the saved
        // locale.
        std::setlocale(LC_NUMERIC, "it_IT.UTF-8");
        AccessFile f;
        f.open(fixture("qx3.mdb"));
        Table t = f.table("Articoli");
        const int c = t.requireColumn(column);
        for (int i = 0; i < row; ++i)
            QVERIFY(t.next());
        const QString got = t.isNull(c) ? QStringLiteral("<null>") : t.text(c);
        // Restored before QCOMPARE, which returns from the test on a mismatch and would otherwise
        // leave the locale set for the tests after it.
        std::setlocale(LC_NUMERIC, saved.constData());
        QCOMPARE(got, expected);
    }

    void currencyIsExact()
    {
        AccessFile f;
        f.open(fixture("qx2.mdb"));
        Table t = f.table("Articoli");
        const int v1 = t.requireColumn("Vendita1"), v4 = t.requireColumn("Vendita4"),
                  iva = t.requireColumn("iva");
        // Twelve calls to next() stop on row 12, the row with the 32-bit limit, the amount past it
        // and a Null iva.
        for (int i = 0; i < 12; ++i)
            QVERIFY(t.next());
        // raw() counts ten-thousandths: 21474836.47 × 10000 = 214748364700.
        QCOMPARE(t.currency(v1)->raw(), 214748364700);
        QCOMPARE(t.currency(v4)->raw(), 214748364800);
        // A Null value gives a currency result that tests false.
        QVERIFY(!t.currency(iva));
        // In row 13, 220000 ten-thousandths is 22.
        QVERIFY(t.next());
        QCOMPARE(t.currency(iva)->raw(), 220000);  // a Double read as an amount
    }

    void longTextsWhole()
    {
        AccessFile f;
        f.open(fixture("qx2.mdb"));
        Table t = f.table("Articoli");
        const int d = t.requireColumn("Descrizione");
        QList<int> sizes;
        while (t.next())
            sizes << t.text(d).size();
        // Rows 16 to 18 (indices 15 to 17) hold descriptions of 247, 199 and 200 characters, none
        // cut short.
        QCOMPARE(sizes.mid(15, 3), (QList<int>{247, 199, 200}));
    }

    // Descrizione as Access keeps a Memo: each text on a long-value page, the first one 12,000
    // characters over a chain of six; read as the same texts as the Text column of az1.mdb.
    void memoReadWhole()
    {
        AccessFile text, memo;
        text.open(fixture("az1.mdb"));
        memo.open(fixture("az1_memo.mdb"));
        Table a = text.table("Articoli"), b = memo.table("Articoli");
        const int d = b.requireColumn("Descrizione");
        // One index d serves both tables, since the two files share their column layout.
        QCOMPARE(b.columnType(d), orv::access::ColumnType::Memo);
        QCOMPARE(a.columnType(d), orv::access::ColumnType::Text);
        int rows = 0;
        while (a.next()) {
            QVERIFY(b.next());
            const QString want = a.text(d), got = b.text(d);
            // Only the first row's 12,000-character text is checked for its content; every later
            // row must equal the Text column of az1.mdb.
            if (++rows == 1) {
                QCOMPARE(got.size(), 12000);
                QVERIFY(got.startsWith("Pinza universale 180 mm, acciaio al cromo-vanadio"));
                QVERIFY(got.contains(QString::fromUtf8("è adatta")));
            } else {
                QCOMPARE(got, want);
            }
        }
        // Both tables must end together.
        QVERIFY(!b.next());
        QCOMPARE(rows, 7);
        // Throws if any row comes without its Id; the table is then rewound, as keyOfEveryRow
        // checks.
        b.checkRows("Id");
        // A whole pass over every table of the Memo file, every value read as text.
        QCOMPARE(readEverything(fixture("az1_memo.mdb")), QString("Categoria 3,Articoli 7"));
    }

    void largeTableCounts()
    {
        AccessFile f;
        f.open(fixture("qx2_large.mdb"));
        Table t = f.table("Articoli");
        const int v1 = t.requireColumn("Vendita1"), id = t.requireColumn("Id");
        qint64 rows = 0, nulls = 0, sum = 0;
        bool ordered = true;
        while (t.next()) {
            ++rows;
            // Once one Id differs from its row number, ordered stays false: Id runs from 1 to
            // 30000 in stored order.
            ordered = ordered && t.value(id).toLongLong() == rows;
            // Null amounts are counted apart; the sum is in ten-thousandths, 149511166500 being
            // 14951116.65.
            if (const auto cy = t.currency(v1))
                sum += cy->raw();
            else
                ++nulls;
        }
        QCOMPARE(rows, 30000);
        QVERIFY(ordered);
        QCOMPARE(nulls, 90);
        QCOMPARE(sum, 149511166500);
    }

    void readingChangesNothing()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath("ro.mdb");
        QVERIFY(QFile::copy(fixture("qx2.mdb"), copy));
        // Owner read-only, so the reader has to manage with a file it cannot write; the hash then
        // shows that no byte changed.
        QFile::setPermissions(copy, QFile::ReadOwner);
        const QByteArray before = sha(copy);
        {
            AccessFile f;
            f.open(copy);
            Table t = f.table("Articoli");
            while (t.next()) {
            }
        }
        QCOMPARE(sha(copy), before);
    }

    // libmdb ends a table at the first page it cannot read: the reader compares the rows with the
    // count the table records and the file size with its page size.
    void damagedFileRefused_data()
    {
        QTest::addColumn<QString>("source");
        // cut is the length the copy is truncated to, and zeroed the page blanked out; -1 leaves
        // each undone.
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<int>("zeroed");
        QTest::addColumn<QString>("detail");
        // 454656 is 111 × 4096, a whole number of pages, so the length passes and only the rows
        // read (2828) against the 30000 the table records show the loss.
        QTest::newRow("large cut at a page end") << "qx2_large.mdb" << qint64(454656) << -1
                                                 << "tabella Articoli: 2828 righe lette su 30000";
        // 32 × 4096 + 2000 = 133072 bytes, not a multiple of the page.
        QTest::newRow("cut in a page") << "qx2.mdb" << qint64(32 * 4096 + 2000) << -1
                                       << "la lunghezza di 133072 byte non è un multiplo della "
                                          "pagina di 4096 byte";
        // Cutting at 32 × 4096 keeps pages 0 to 31, so this row and the zeroed one below both lose
        // page 32 and read no Articoli row.
        QTest::newRow("cut before the articles") << "qx2.mdb" << qint64(32 * 4096) << -1
                                                 << "tabella Articoli: 0 righe lette su 25";
        QTest::newRow("articles page zeroed") << "qx2.mdb" << qint64(-1) << 32
                                              << "tabella Articoli: 0 righe lette su 25";
        // Under one page; the detail is only the start of the message, which contains() accepts.
        QTest::newRow("less than a page") << "qx2.mdb" << qint64(4095) << -1
                                          << "la lunghezza di 4095 byte non è un multiplo";
        // IdCategoria numbered 52 in a table that has given out 9 numbers: Null in every row.
        QTest::newRow("column outside its definition") << "az1_damaged_tdef.mdb" << qint64(-1) << -1
                                                       << "tabella Articoli: la definizione della "
                                                          "colonna IdCategoria non è valida";
    }

    // Structures libmdb follows without a check, damaged: a table's usage map pointer sent to
    // page 0 (it read far past its buffers), a memo's long-value pointer or chain sent outside
    // the file, cut short or round in a loop, its length not the one stored. Refused as damaged,
    // the table (and row) named.
    void damagedStructureRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("detail");
        const QByteArray toPageZero = QByteArray::fromHex("ff000000");
        // Each offset is a page number times 4096 plus a place within that page.
        QTest::newRow("catalogue's usage map") << "az1.mdb" << qint64(2 * 4096 + 55) << toPageZero
                                               << "il suo indice delle tabelle non è leggibile";
        QTest::newRow("departments' usage map")
            << "az1.mdb" << qint64(24 * 4096 + 55) << toPageZero
            << "tabella Categoria: l'elenco delle sue pagine non è valido";
        QTest::newRow("articles' usage map")
            << "az1.mdb" << qint64(27 * 4096 + 55) << toPageZero
            << "tabella Articoli: l'elenco delle sue pagine non è valido";
        // Rows in these messages count from 1.
        const QString second = "tabella Articoli, riga 2: il Memo della colonna Descrizione non è leggibile";
        const QString first = "tabella Articoli, riga 1: il Memo della colonna Descrizione non è leggibile";
        // The bytes at 135008 belong to the second row's Memo, and those at 147548 to the first
        // row's chain, as the expected messages show.
        QTest::newRow("memo past the end") << "az1_memo.mdb" << qint64(135008 + 4)
                                           << QByteArray::fromHex("00ff0000") << second;
        QTest::newRow("memo length not stored") << "az1_memo.mdb" << qint64(135008)
                                                << QByteArray::fromHex("26000040") << second;
        QTest::newRow("memo chain cut short") << "az1_memo.mdb" << qint64(147548)
                                              << QByteArray::fromHex("00000000") << first;
        QTest::newRow("memo chain in a loop") << "az1_memo.mdb" << qint64(147548)
                                              << QByteArray::fromHex("00230000") << first;
        QTest::newRow("memo chain into page 0") << "az1_memo.mdb" << qint64(147548) << toPageZero
                                                << first;
    }

    void damagedStructureRefused()
    {
        QFETCH(QString, source);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        const QString path = testaccess::patchedAt(dir, source, offset, bytes);
        // An empty path means the patched copy could not be made.
        QVERIFY(!path.isEmpty());
        // The whole message must match, including the path exactly as it was given to the reader.
        QCOMPARE(readEverything(path), "refused as damaged: il database " + path
                                           + " è danneggiato o incompleto (" + detail + ")");
    }

    // The rows' key checked: a row read with no key is a page read wrong (0 is a key).
    void keyOfEveryRow_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("detail");  // empty: every row has its key
        QTest::newRow("intact") << "az1.mdb" << "Articoli" << "";
        QTest::newRow("a row read without its key") << "az1_damaged_rows.mdb" << "Articoli"
                                               << "tabella Articoli, riga 7: Id mancante";
        QTest::newRow("other table whole") << "az1_damaged_rows.mdb" << "Categoria" << "";
    }

    void keyOfEveryRow()
    {
        QFETCH(QString, source);
        QFETCH(QString, table);
        QFETCH(QString, detail);
        AccessFile f;
        f.open(fixture(source));
        Table t = f.table(table);
        QString got;
        try {
            // Reads every row of the table; any Error here must be one marking the file as
            // damaged.
            t.checkRows("Id");
        } catch (const orv::access::Error& e) {
            QVERIFY(e.damaged());
            got = e.message();
        }
        QCOMPARE(got, detail.isEmpty() ? QString()
                                       : "il database " + fixture(source)
                                             + " è danneggiato o incompleto (" + detail + ")");
        // Rewound: the rows read again from the first.
        if (detail.isEmpty()) {
            QVERIFY(t.next());
            // In both intact cases the first row stored has Id 1.
            QCOMPARE(t.text(t.column("Id")), QString("1"));
        }
    }

    void damagedFileRefused()
    {
        QFETCH(QString, source);
        QFETCH(qint64, cut);
        QFETCH(int, zeroed);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        // A copy cut, zeroed or both, as the row gives; the source fixture is never touched.
        const QString path = testaccess::damagedCopy(dir, source, cut, zeroed);
        QVERIFY(!path.isEmpty());
        const QString got = readEverything(path);
        QVERIFY2(got.startsWith("refused as damaged: il database " + path
                                + " è danneggiato o incompleto ("),
                 qPrintable(got));
        // contains() rather than an exact match, because some details are only the start of the
        // reader's message.
        QVERIFY2(got.contains(detail), qPrintable(got));
    }

    // Whatever page is cut away, zeroed or filled with garbage, reading ends: every table whole,
    // or refused.
    void damageAnywhereEnds_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("page");
        // Three kinds of damage for each of pages 0 to 33, 102 rows in all.
        for (const char* damage : {"cut", "zeroed", "garbage"})
            for (int page = 0; page < 34; ++page)
                QTest::addRow("%s %d", damage, page) << QString(damage) << page;
    }

    void damageAnywhereEnds()
    {
        QFETCH(QString, damage);
        QFETCH(int, page);
        QTemporaryDir dir;
        // A cut keeps only the pages before the one given, zeroed blanks that page, and garbage is
        // written afterwards through damagePage, which is passed page + 1.
        const QString path = testaccess::damagedCopy(dir, "qx2.mdb", damage == "cut" ? page * 4096 : -1,
                                         damage == "zeroed" ? page : -1);
        QVERIFY(!path.isEmpty());
        if (damage == "garbage")
            testfiles::damagePage(path, page + 1, 4096);
        const QString got = readEverything(path);
        // The outcome is either the full intact counts or a refusal; a cut file must be refused as
        // damaged, while a zeroed or garbage page may be refused for any reason.
        if (!got.startsWith("refused"))
            QCOMPARE(got, QString("Categoria 7,Articoli 25"));
        else if (damage == "cut")
            QVERIFY2(got.startsWith("refused as damaged"), qPrintable(got));
    }

    void refusesWhatIsNoRegularAccessFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
    }

    void refusesWhatIsNoRegularAccessFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Left uncreated for the "missing" case.
        QString path = dir.filePath("db.mdb");
        if (kind == "folder")
            QDir().mkpath(path);
        else if (kind == "device")
            path = "/dev/zero";
        else if (kind == "pipe")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "text" || kind == "empty") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == "text")
                file.write(QByteArray(8192, 'x'));
        }
        AccessFile f;
        QVERIFY_THROWS_EXCEPTION(orv::access::Error, f.open(path));
        // A refused open leaves the reader closed.
        QVERIFY(!f.isOpen());
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(AccessFileTest)
#include "accessfile_test.moc"
