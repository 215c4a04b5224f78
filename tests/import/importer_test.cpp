// The importers headless over an open catalogue and the Access files of tests/data: departments and
// articles as the fixtures' README derives them, each edition and option string, repeated runs,
// failures that leave the catalogue as it was, backups, companies and the option files.
#include "import/Backup.h"
#include "import/ImportOptions.h"
#include "import/ImportCommands.h"
#include "import/ImportPort.h"
#include "import/Importer.h"
#include "platform/sys/Settings.h"
#include "store/ChooseCatalog.h"

#include "editing/EditingFixture.h"
#include "support/AccessFixtures.h"
#include "support/SmallDisk.h"

#include <clocale>
#include <sys/stat.h>

using namespace orv::importing;

namespace {

// With an empty name, as windowsPaths passes it, the result is the base that Windows-style source
// paths are resolved against.
QString sourceFile(const QString& name)
{
    return testaccess::file(name);
}

// kT1 and kT3 hold accented letters, hence fromUtf8. edition2 expects them as department titles
// cut to 99 characters, with the whole text as description; kT2 is expected whole as the title,
// with an empty description.
const QString kT1 = QString::fromUtf8(
    "Utensileria elettrica e manuale, attrezzatura per il giardinaggio, prodotti per la pulizia e "
    "articoli per la casa: qualità e novità più richieste");
const QString kT2 = QStringLiteral(
    "Giardinaggio e irrigazione: tubi, raccordi, irrigatori, programmatori, accessori per orto e "
    "balcone");

const QString kT3 = QString::fromUtf8(
    "Pulizia e igiene: detersivi per bucato e stoviglie, prodotti per il corpo, carta cucina e più "
    "novità");

// Records the progress window and answers the company chooser.
class RecordingImportPort : public ImportPort {
public:
    // An ordered log of the port's calls. Tests compare its first entries, its last entry or how
    // often an entry occurs, so every logged call must keep its exact text.
    QStringList events;
    // The answer chooseCompany gives. Left empty, it acts as a cancelled chooser:
    // companyCancelledOrUnknown expects no message at all in that case.
    std::optional<qint32> company;
    // The list the importer last offered. The companies test checks its size and its first two
    // entries.
    QList<Company> offered;
    // Empty means the edition chooser was cancelled. importCommand leaves it empty for its -1 row,
    // and only the "edition" entry is then logged.
    std::optional<int> edition;
    // The option line the dialog would answer. An empty line stands for a cancelled option dialog,
    // as in importCommand's "cancelled options" row.
    QString options;

    std::optional<int> chooseEdition() override
    {
        events << "edition";
        return edition;
    }
    QString chooseOptions(bool edition3) override
    {
        events << (edition3 ? "options3" : "options2");
        return options;
    }
    void setBusy(bool busy) override { events << (busy ? "busy" : "idle"); }

    void showProgress() override { events << "show"; }
    void setStep(const QString& text) override { events << "step:" + text; }
    void setRange(int maximum) override { events << QString("range:%1").arg(maximum); }
    // Advances are not logged, only the latest value is kept. This keeps events small for the
    // 30000-row fixture, and tests read the value as the final position: 25 for qx2.mdb.
    void advance(int n) override { last = n; }
    void closeProgress() override { events << "close"; }
    std::optional<qint32> chooseCompany(const QList<Company>& companies) override
    {
        offered = companies;
        events << "choose";
        return company;
    }
    int last = 0;
};

// The value's bytes as they lie in memory. patchedCopy uses them to find a field in an Access
// fixture and to put another in its place; the Access Currency type stores a 64-bit count of
// ten-thousandths, so qint64(13500) is a price of 1.35.
template <typename T>
QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A copy of the named test file in dir with each byte string replaced by one of the same length;
// empty when a string is not found exactly once.
QString patchedCopy(const QTemporaryDir& dir, const QString& name,
                    const QList<std::pair<QByteArray, QByteArray>>& changes)
{
    // Every change works on the same byte buffer, and they are applied in order.
    QByteArray bytes = testfiles::readFile(testaccess::file(name));
    for (const auto& [was, now] : changes) {
        const qsizetype at = bytes.indexOf(was);
        // The search text must occur exactly once and keep its length. This way no other field is
        // hit and every page offset of the file stays where it was. Any change that fails drops
        // the whole copy, and the caller's QVERIFY on an empty path stops the test.
        if (at < 0 || bytes.indexOf(was, at + 1) >= 0 || was.size() != now.size())
            return {};
        bytes.replace(at, now.size(), now);
    }
    // The copy keeps the fixture's name, so messages that name the source name the copy inside
    // dir.
    const QString path = dir.filePath(name);
    testfiles::writeFile(path, bytes);
    return path;
}

// One article as the tests compare it: code, department, title length without the marker, price.
struct Article {
    QString code;
    QString department;
    // Counted after the '*' marker is removed, so runs with and without the marker option compare
    // alike.
    int titleLength;
    // Formatted with two decimals, so prices read back as doubles compare as text, for example
    // 21474836.47.
    QString price;
};

}  // namespace

class ImporterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EditingFixture> f;
    // One port serves every test function of this object, so openShop resets it before each use.
    RecordingImportPort port;

    // With withShop the fixture builds a shop whose departments and articles exist before the
    // import. Otherwise it opens a catalogue without articles: backupBeforeImport finds 0 in the
    // backup copy.
    void openShop(bool withShop = false)
    {
        f = std::make_unique<EditingFixture>();
        if (withShop)
            f->buildShop();
        else
            f->open();
        // The catalogue folder is recorded as the server path. The importers write qx.ini, qx3.ini
        // and the catalog.NNN backups there, and the tests read those files back from f->folder.
        QVERIFY(orv::store::writeServerPath(f->folder));
        // Clears the log, the recorded answers and last, which the previous test function left
        // behind.
        port = {};
        setImportPort(&port);
    }

    // Levels first, then the ordering within each level. The six fields are joined with '|', so
    // that "pqf4|pqf4|*Ferramenta||###|1" reads as ID, page, title with marker, empty description,
    // parent "###" and position 1.
    QStringList departments()
    {
        QStringList out;
        const auto r = f->db().query("SELECT ID, pagina, titolo, descrizione, genitore, ordinamento "
                                     "FROM categorie ORDER BY livello, ordinamento");
        for (const auto& row : r.rows)
            out << QStringList{row[0].toString(), row[1].toString(), row[2].toString(),
                               row[3].toString(), row[4].toString(), row[5].toString()}
                       .join('|');
        return out;
    }

    // Ordered by ID, that is, in the order the articles were made. This is the order qx2Articles
    // lists.
    QList<Article> articles()
    {
        QList<Article> out;
        const auto r = f->db().query(
            "SELECT codice, catID, titolo, prezzo, offertaprezzo FROM articoli ORDER BY ID");
        for (const auto& row : r.rows) {
            QString title = row[2].toString();
            // Only one leading '*' is removed, the marker the import adds.
            if (title.startsWith('*'))
                title.remove(0, 1);
            out << Article{row[0].toString(), row[1].toString(), int(title.size()),
                           QString::number(row[3].toDouble(), 'f', 2)};
        }
        return out;
    }

    // Sizes are compared first, so the index loop stays inside both lists. A failing QCOMPARE
    // returns only from this helper, but the test is still recorded as failed.
    static void compareArticles(const QList<Article>& got, const QList<Article>& want)
    {
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].code, want[i].code);
            QCOMPARE(got[i].department, want[i].department);
            QCOMPARE(got[i].titleLength, want[i].titleLength);
            QCOMPARE(got[i].price, want[i].price);
        }
    }

    // The key names the edition whose source path the importer reads. The same path goes in as
    // both section and entry "pathRete".
    void setSource(const char* key, const QString& path)
    {
        QVERIFY(orv::sys::saveSetting(key, "pathRete", "pathRete", path));
    }

    // Runs the File menu's command on a damaged source: refused naming the file and the damage,
    // before the option file, the backup or the catalogue is touched.
    void refusedAsDamaged(int edition, const QString& path, const QString& detail)
    {
        openShop(true);
        f->select(f->B);
        // A snapshot of the catalogue folder. After the refusal it must match, proving that no
        // option file and no backup were written.
        const auto files = testfiles::tree(f->folder);
        const QString before = f->dump();
        const qint32 count = f->state().NumArticoli;
        setSource(editionByCode(edition)->key, path);
        port.edition = edition;
        // Both lines ask for a backup (sixth digit 1). A refusal that came after the backup step
        // would therefore leave a catalog.000 in the tree.
        port.options = edition >= 3 ? "1110111111" : "111011";
        port.company = 1;
        ImportaQX();
        QCOMPARE(f->ui().texts().size(), 1);
        const QString text = f->ui().last().text;
        // The prefix is checked first with QVERIFY2, so that a wrong message is printed whole. The
        // exact comparison follows.
        QVERIFY2(text.startsWith("Non è stato possibile importare i dati:\nil database " + path
                                 + " è danneggiato o incompleto ("),
                 qPrintable(text));
        QCOMPARE(text, "Non è stato possibile importare i dati:\nil database " + path
                           + " è danneggiato o incompleto (" + detail + ")");
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Warning);
        QCOMPARE(f->dump(), before);
        QCOMPARE(f->state().NumArticoli, count);
        QCOMPARE(orv::editing::currentDepartment(), f->B);
        QCOMPARE(testfiles::tree(f->folder), files);
        // The progress window never opened and no company was offered: the damage was found before
        // either step.
        QVERIFY(!port.events.contains("show"));
        QVERIFY(!port.events.contains("choose"));
    }

    // The 22 articles of qx2.mdb with every row taken (fe-vit-m6 rewrites FE-VIT-M6), in the
    // order they are made; price with and without VAT.
    static QList<Article> qx2Articles(bool vat, bool withDuplicate = true)
    {
        struct R {
            const char* code;
            const char* dep;
            int len;
            const char* plain;
            const char* withVat;
        };
        const QList<R> rows{
            {"FE-MART-500", "pqf4", 58, "10.00", "12.20"},
            {"fe-vit-m6", "pqf4", 44, "2.38", "2.90"},
            {"QX00042", "pqf4", 32, "14.90", "18.18"},
            {"QX123456", "pqf1", 36, "4.99", "6.09"},
            {"   ", "pqf1", 32, "12.50", "15.25"},
            {"CAN 07", "pqf1", 34, "18.90", "23.06"},
            {" EVI 3 ", "pqf1", 38, "5.60", "6.83"},
            {"AL-PASTA-500", "pqf8", 39, "0.00", "0.00"},
            {"FE-MORSA-125", "pqf4", 58, "21474836.47", "21474836.47"},
            {"AL-CAFFE-250", "pqf8", 36, "3.49", "4.26"},
            {"AL-BISC-350", "pqf8", 32, "2.29", "2.52"},
            {"AL-LATTE-1L", "pqf8", 20, "1.19", "1.24"},
            {"VAR-001", "pqf3", 199, "25.00", "30.50"},
            {"VAR-002", "pqf3", 199, "7.80", "8.58"},
            {"UT-003", "pqf12", 199, "99.99", "121.99"},
            {"UT-004", "pqf12", 0, "0.00", "0.00"},
            {"GI-005", "pqf20", 51, "1234.56", "1506.16"},
            {"PU-006", "pqf21", 32, "2.99", "3.65"},
            {"FE-CHIO-40", "pqf4", 35, "6.40", "7.81"},
            {"CAN-COLLA", "pqf1", 31, "1.10", "1.34"},
            {"AL-ZUCC-1K", "pqf8", 22, "1.09", "1.20"},
            {"QUAD'5MM", "pqf1", 38, "1.80", "2.20"},
        };
        QList<Article> out;
        for (const R& r : rows)
            out << Article{r.code, r.dep, r.len, vat ? r.withVat : r.plain};
        // When the duplicate row is not taken, slot 1 holds the upper-case FE-VIT-M6 with its own
        // title length and price (2.12, or 2.59 with VAT) in place of fe-vit-m6.
        if (!withDuplicate)
            out[1] = Article{"FE-VIT-M6", "pqf4", 50, vat ? "2.59" : "2.12"};
        return out;
    }

private slots:
    void initTestCase()
    {
        // Every Access fixture must be present. Otherwise the whole run stops here, listing the
        // missing ones.
        const QString missing =
            testaccess::missing(testaccess::all());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void cleanup()
    {
        // The port is unset before the fixture goes, so no importer call can reach this test's
        // port or catalogue afterwards.
        setImportPort(nullptr);
        f.reset();
    }

    void optionString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<int>("price");
        QTest::addColumn<int>("offer");
        QTest::addColumn<bool>("vat");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("vista");
        // "111011": marker on, price column 1, offer digit 1 gives column 0, VAT off, overwrite
        // on, backup on. An edition-2 line has no Vista digits, so all four are off.
        QTest::newRow("defaults 2") << "111011" << true << 1 << 0 << false << true << true << "0000";
        QTest::newRow("defaults 3") << "1110111100" << true << 1 << 0 << false << true << true << "1100";
        // "025110": no marker, price column 2, offer digit 5 gives column 4, VAT on, overwrite on,
        // backup off.
        QTest::newRow("offer 4, vat") << "025110" << false << 2 << 4 << true << true << false << "0000";
        // Missing digits count as 0. The offer digit 0 therefore gives column -1, and every switch
        // after it is off.
        QTest::newRow("short") << "1" << true << 0 << -1 << false << false << false << "0000";
        // A non-digit counts as 0, as with price 'x'. A 2 turns the marker off but the VAT, backup
        // and second Vista switches on. The offer digit 9 gives column 8, and "a2z1" gives the
        // Vista switches 0101.
        QTest::newRow("grey and junk") << "2x9202a2z1" << false << 0 << 8 << true << false << true << "0101";
    }

    void optionString()
    {
        QFETCH(QString, text);
        const ImportOptions o = ImportOptions::parse(text);
        QTEST(o.marker, "marker");
        QTEST(o.priceColumn, "price");
        QTEST(o.offerColumn, "offer");
        QTEST(o.vat, "vat");
        QTEST(o.overwrite, "overwrite");
        QTEST(o.backup, "backup");
        QString got;
        // The Vista switches are rebuilt as a string of 0s and 1s, so they compare as one value.
        for (bool b : o.vista)
            got += b ? '1' : '0';
        QTEST(got, "vista");
    }

    void backupNumbers_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << QStringList{} << "catalog.000";
        // The next number follows the highest present: with 000 and 005, the copy is catalog.006.
        // The gap is not filled.
        QTest::newRow("gap kept") << QStringList{"catalog.000", "catalog.005"} << "catalog.006";
        // Only a lower-case "catalog." followed by exactly three digits counts as a backup. None
        // of these do, so numbering starts at 000.
        QTest::newRow("not backups") << QStringList{"catalog.tmp", "catalog.tm0", "catalog.12",
                                                    "CATALOG.A12"}
                                     << "catalog.000";
        // With 999 taken there is no next number, and no copy is made.
        QTest::newRow("full") << QStringList{"catalog.999"} << "";
    }

    void backupNumbers()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, next);
        QTemporaryDir dir;
        testfiles::writeFile(dir.filePath("catalog.mdb"), "db");
        for (const QString& name : present)
            testfiles::writeFile(dir.filePath(name), "old");
        // BackupCatalogo copies catalog.mdb from the folder and returns the new path, or an empty
        // string when no number is free.
        const QString made = BackupCatalogo(dir.path());
        QCOMPARE(made.isEmpty() ? QString() : QFileInfo(made).fileName(), next);
        if (!next.isEmpty())
            QCOMPARE(testfiles::readFile(made), QByteArray("db"));
        // The backups already present are left untouched.
        for (const QString& name : present)
            QCOMPARE(testfiles::readFile(dir.filePath(name)), QByteArray("old"));
    }

    void edition2_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("vat");
        // The two lines differ only in the VAT digit. Backup is off in both, so no catalog.000
        // appears.
        QTest::newRow("no VAT") << "111010" << false;
        QTest::newRow("VAT") << "111110" << true;
    }

    void edition2()
    {
        QFETCH(QString, options);
        QFETCH(bool, vat);
        openShop();
        setSource("quarzo2000", sourceFile("qx2.mdb"));
        ImportaQX2(options, "quarzo2000");
        QCOMPARE(f->ui().texts(), QStringList{testaccess::kQx2Done});
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Information);
        // An empty source name still gets the marker, as pqf3 shows. Long names are cut to 99
        // characters as the title and kept whole as the description.
        const QStringList want{
            "pqf4|pqf4|*Ferramenta||###|1",
            "pqf1|pqf1|*Cancelleria e ufficio||###|2",
            "pqf3|pqf3|*||###|3",
            "pqf12|pqf12|*" + kT1.left(99) + "|" + kT1 + "|###|4",
            "pqf20|pqf20|*" + kT2 + "||###|5",
            "pqf21|pqf21|*" + kT3.left(99) + "|" + kT3 + "|###|6",
            "pqf8|pqf8|*Alimentari||###|7",
        };
        QCOMPARE(departments(), want);
        compareArticles(articles(), qx2Articles(vat));
        QCOMPARE(f->state().NumArticoli, 22);
        // The option line is stored as it was given, followed by CRLF.
        QCOMPARE(testfiles::readFile(QDir(f->folder).filePath("qx.ini")), options.toUtf8() + "\r\n");
        // The range is 7 for the departments and 25 for the rows of Articoli, from which 22
        // articles result. advance ends at 25, and the last call closes the progress window.
        QVERIFY(port.events.contains("range:7"));
        QVERIFY(port.events.contains("range:25"));
        QCOMPARE(port.last, 25);
        QCOMPARE(port.events.last(), QString("close"));
        // Articles lie in their departments in source order.
        QCOMPARE(f->db().query("SELECT ordinamento FROM articoli WHERE catID='pqf1' ORDER BY ID")
                     .rows.size(),
                 6);
        QCOMPARE(f->db().scalar("SELECT group_concat(ordinamento) FROM articoli WHERE catID='pqf1'")
                     .toString(),
                 QString("1,2,3,4,5,6"));
    }

    // Any whole number is a key: Id 0 gives pqf0 and QX00000, the largest and the smallest Long
    // and a negative Id their own keys; a negative VAT rate and price go in as they are. A
    // second run knows every key again.
    void legalKeys_data()
    {
        QTest::addColumn<bool>("vat");
        QTest::newRow("no VAT") << false;
        QTest::newRow("VAT") << true;
    }

    void legalKeys()
    {
        QFETCH(bool, vat);
        openShop();
        setSource("quarzo2000", sourceFile("az1_edge_values.mdb"));
        // Only the VAT digit differs. With VAT, R-NAST-ISO's -22% rate turns 1.35 into 1.35 × 0.78
        // = 1.053, stored as 1.05. R-LAMP-E27 goes from -3.99 to -4.87.
        const QString options = vat ? "111110" : "111010";
        ImportaQX2(options, "quarzo2000");
        QCOMPARE(f->ui().texts(), QStringList{testaccess::kAz1Done});
        QCOMPARE(departments(), (QStringList{
            "pqf0|pqf0|*Utensili manuali||###|1",
            "pqf-2147483648|pqf-2147483648|*Viteria e bulloneria||###|2",
            "pqf2147483647|pqf2147483647|*Elettricità||###|3",
        }));
        compareArticles(articles(), {
            {"R-PINZA-180", "pqf0", 38, vat ? "14.52" : "11.90"},
            {"QX00000", "pqf0", 35, vat ? "18.91" : "15.50"},
            {"QX-00042", "pqf-2147483648", 35, vat ? "5.12" : "4.20"},
            {"QX2147483647", "pqf-2147483648", 31, vat ? "2.56" : "2.10"},
            {"R-NAST-ISO", "pqf2147483647", 37, vat ? "1.05" : "1.35"},
            {"R-LAMP-E27", "pqf2147483647", 33, vat ? "-4.87" : "-3.99"},
        });
        const QString after = f->dump();
        // A second run over the same file must find every key, including 0 and the Long extremes,
        // and update in place. The dump is therefore unchanged, and only the completion message
        // repeats.
        ImportaQX2(options, "quarzo2000");
        QCOMPARE(f->ui().texts(), (QStringList{testaccess::kAz1Done, testaccess::kAz1Done}));
        QCOMPARE(f->dump(), after);
    }

    // A VAT rate the fixed point cannot hold is still a number: it is refused only with the VAT
    // option, and only where the price it makes cannot be stored.
    void rateBeyondTheFixedPoint_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("price");  // Vendita1 of R-NAST-ISO in ten-thousandths
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("stored");
        // Without the VAT option the rate is not used, so even a non-number leaves the price at
        // 13500 ten-thousandths, 1.35.
        QTest::newRow("no number, no VAT") << std::nan("") << qint64(13500) << "111010" << "1.35";
        // A rate of 1e15% multiplies by 1 + 1e13. A price of 0.0001 thus becomes about 1e9, which
        // the catalogue can still hold.
        QTest::newRow("10^15 %, a price of 0.0001") << 1e15 << qint64(1) << "111110"
                                                   << "1000000000.00";
        // A zero price stays 0 whatever the rate.
        QTest::newRow("10^300 %, a price of 0") << 1e300 << qint64(0) << "111110" << "0.00";
    }

    void rateBeyondTheFixedPoint()
    {
        QFETCH(double, rate);
        QFETCH(qint64, price);
        QFETCH(QString, options);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        const QString path = patchedCopy(dir, "az1_edge_values.mdb",
                                         {{bytesOf(-22.0), bytesOf(rate)},
                                          {bytesOf(qint64(13500)), bytesOf(price)}});
        QVERIFY(!path.isEmpty());
        openShop();
        setSource("quarzo2000", path);
        ImportaQX2(options, "quarzo2000");
        QCOMPARE(f->ui().texts(), QStringList{testaccess::kAz1Done});
        const double got =
            f->db().scalar("SELECT prezzo FROM articoli WHERE codice='R-NAST-ISO'").toDouble();
        QCOMPARE(QString::number(got, 'f', 2), stored);
    }

    // Options naming offer column 4, no marker; an offer past the 32-bit limit is accepted.
    void offerColumnAndNoMarker()
    {
        openShop();
        setSource("QXCASSA2002", sourceFile("qx2.mdb"));
        // "025010": no marker, price column 2, offer column 4, no VAT, overwrite on.
        // FE-MORSA-125's offer of 21474836.48 is one hundredth above 2147483647 hundredths.
        ImportaQX2("025010", "QXCASSA2002");
        QCOMPARE(f->ui().texts(), QStringList{testaccess::kQx2Done});
        // The department title has no '*', because the marker digit is 0.
        QCOMPARE(f->db().scalar("SELECT titolo FROM categorie WHERE ID='pqf4'").toString(),
                 QString("Ferramenta"));
        const auto r = f->db().query(
            "SELECT prezzo, offertaprezzo FROM articoli WHERE codice='FE-MORSA-125'");
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.rows[0][0].toDouble(), 39.90);
        QCOMPARE(r.rows[0][1].toDouble(), 21474836.48);
    }

    void secondImportUpdates()
    {
        openShop();
        setSource("quarzo2000", sourceFile("qx2.mdb"));
        ImportaQX2("111010", "quarzo2000");
        // A price changed by hand. The overwriting run with VAT must put the source's value back.
        f->db().exec("UPDATE articoli SET prezzo=1 WHERE codice='CAN 07'");
        const QStringList deps = departments();
        // The second run turns VAT on. Departments must stay as they were, and all 22 articles get
        // prices with VAT, without new rows.
        ImportaQX2("111110", "quarzo2000");
        QCOMPARE(departments(), deps);
        compareArticles(articles(), qx2Articles(true));
        QCOMPARE(f->state().NumArticoli, 22);
        // Without overwrite nothing changes.
        f->db().exec("UPDATE articoli SET prezzo=1 WHERE codice='can 07'");
        // "111100" turns overwrite off. Existing articles keep their values, and the count stays
        // 22, so no article is added either.
        ImportaQX2("111100", "quarzo2000");
        QCOMPARE(f->db().scalar("SELECT prezzo FROM articoli WHERE codice='CAN 07'").toDouble(), 1.0);
        QCOMPARE(articles().size(), 22);
    }

    void edition3Switches_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("duplicateTaken");
        // The codes expected, in qx2Articles' order. The rows the Vista switches leave out are
        // simply dropped from that list.
        QTest::addColumn<QStringList>("kept");  // empty: every article
        QTest::addColumn<QString>("done");
        QTest::newRow("1100") << "1110101100" << false
                              << QStringList{"FE-MART-500", "FE-VIT-M6", "QX00042", "QX123456",
                                             "CAN 07", "AL-PASTA-500", "FE-MORSA-125",
                                             "AL-CAFFE-250", "AL-BISC-350", "AL-LATTE-1L",
                                             "VAR-001", "VAR-002", "UT-003", "UT-004",
                                             "FE-CHIO-40", "CAN-COLLA", "AL-ZUCC-1K", "QUAD'5MM"}
                              << testaccess::kQx2Done;
        QTest::newRow("all") << "1110101111" << true << QStringList{} << testaccess::kQx2Done;
        // Only Vista Null, 0, 5, -1, 4.4, 0.6 and 4.6.
        QTest::newRow("none") << "1110100000" << false
                              << QStringList{"QX00042", "QX123456", "AL-PASTA-500", "FE-MORSA-125",
                                             "AL-CAFFE-250", "AL-BISC-350", "AL-LATTE-1L",
                                             "UT-004"}
                              << "Importazione completata";  // the two have Vista 1: not taken
    }

    void edition3Switches()
    {
        QFETCH(QString, options);
        QFETCH(bool, duplicateTaken);
        QFETCH(QStringList, kept);
        QFETCH(QString, done);
        openShop();
        setSource("QXV3", sourceFile("qx3.mdb"));
        ImportaQX3(options, "QXV3");
        QCOMPARE(f->ui().texts(), QStringList{done});
        // All seven departments are made whatever the Vista switches select.
        QCOMPARE(departments().size(), 7);
        QList<Article> want;
        for (const Article& a : qx2Articles(false, duplicateTaken))
            if (kept.isEmpty() || kept.contains(a.code))
                want << a;
        compareArticles(articles(), want);
        // Edition 3 stores its line in qx3.ini, and qx.ini, the edition-2 file, must not appear.
        QCOMPARE(testfiles::readFile(QDir(f->folder).filePath("qx3.ini")), options.toUtf8() + "\r\n");
        QVERIFY(!QFile::exists(QDir(f->folder).filePath("qx.ini")));
        QCOMPARE(port.last, 25);
    }

    void sixPriceColumns()
    {
        openShop();
        setSource("QXCASSA2002V3", sourceFile("qx3.mdb"));
        // "1670101111": price column 6, and offer digit 7 also gives column 6. GI-005's price and
        // offer therefore come from the same column, both 1080.00.
        ImportaQX3("1670101111", "QXCASSA2002V3");
        const auto r = f->db().query(
            "SELECT prezzo, offertaprezzo FROM articoli WHERE codice='GI-005'");
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.rows[0][0].toDouble(), 1080.00);
        QCOMPARE(r.rows[0][1].toDouble(), 1080.00);
    }

    void failureLeavesCatalogue_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("where");
        // A file without Vista, imported as edition 3, fails on the first row of Articoli.
        QTest::newRow("no Vista") << "qx3_novista.mdb" << "" << "riga 1";
        // The trigger turns the write of UT-003 into an error. The message places it at row 18 of
        // Articoli, and everything written before that row must be undone.
        QTest::newRow("refused row") << "qx3.mdb"
                                     << "CREATE TRIGGER guasto BEFORE INSERT ON articoli WHEN "
                                        "NEW.codice='UT-003' BEGIN SELECT RAISE(ABORT, 'guasto'); END"
                                     << "riga 18";
    }

    void failureLeavesCatalogue()
    {
        QFETCH(QString, source);
        QFETCH(QString, trigger);
        QFETCH(QString, where);
        openShop(true);
        // The trigger is installed in the catalogue itself, before the snapshot, so that the dump
        // taken before includes it.
        if (!trigger.isEmpty())
            f->db().exec(trigger);
        f->select(f->B);
        const QString before = f->dump();
        const qint32 count = f->state().NumArticoli;
        setSource("QXV3", sourceFile(source));
        ImportaQX3("1110101111", "QXV3");
        QCOMPARE(f->ui().texts().size(), 1);
        QVERIFY2(f->ui().last().text.startsWith("Non è stato possibile importare i dati"),
                 qPrintable(f->ui().last().text));
        QVERIFY2(f->ui().last().text.contains("Articoli, " + where), qPrintable(f->ui().last().text));
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Warning);
        // Same dump, same article count and same selected department: the failed import left no
        // trace.
        QCOMPARE(f->dump(), before);
        QCOMPARE(f->state().NumArticoli, count);
        QCOMPARE(orv::editing::currentDepartment(), f->B);
        // The progress window is closed even when the import fails.
        QCOMPARE(port.events.last(), QString("close"));
    }

    // An import the disk has no room for: told in Italian, naming the full disk; the catalogue
    // as it was.
    void fullDiskChangesNothing()
    {
        // A 32 MiB disk. If it cannot be mounted, the test is skipped rather than failed.
        SmallDisk disk(32 << 20);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        openShop(true);
        f->select(f->B);
        const QString before = f->dump();
        setSource("QXV3", sourceFile("qx3.mdb"));
        // The disk is filled after the catalogue is open and the snapshot taken, so the import is
        // the first writer to find it full.
        QVERIFY(disk.fill());
        ImportaQX3("1110101111", "QXV3");
        QCOMPARE(f->ui().texts().size(), 1);
        const QString text = f->ui().last().text;
        QVERIFY2(text.startsWith("Non è stato possibile importare i dati"), qPrintable(text));
        QVERIFY2(text.contains("Spazio esaurito sul disco."), qPrintable(text));
        // The storage layer's English wording must not appear; the message is the Italian one.
        QVERIFY2(!text.contains("disk is full"), qPrintable(text));
        // Space is freed before the dump, so that reading the catalogue cannot itself fail.
        disk.empty();
        QCOMPARE(f->dump(), before);
        f.reset();  // before the disk goes
    }

    // A source that libmdb would read only in part is refused before anything is written: no
    // option file, no backup, no department or article, the catalogue where it stood.
    void damagedSourceRefused_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("source");
        // cut truncates the copy at that many bytes and zeroed blanks that page; -1 means no such
        // damage.
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<int>("zeroed");
        QTest::addColumn<QString>("detail");
        // 454656 is exactly 111 pages of 4096 bytes. The length check passes, so the damage shows
        // up only as 2828 of 30000 rows read.
        QTest::newRow("large cut at 454,656 bytes") << 0 << "qx2_large.mdb" << qint64(454656) << -1
                                                    << "tabella Articoli: 2828 righe lette su 30000";
        // 32 × 4096 + 2000 = 133072 bytes: 32 whole pages and 2000 bytes. The length alone betrays
        // the cut.
        QTest::newRow("cut in the articles' page") << 0 << "qx2.mdb" << qint64(32 * 4096 + 2000) << -1
                                                   << "la lunghezza di 133072 byte non è un "
                                                      "multiplo della pagina di 4096 byte";
        QTest::newRow("articles page zeroed") << 0 << "qx2.mdb" << qint64(-1) << 32
                                              << "tabella Articoli: 0 righe lette su 25";
        QTest::newRow("departments page zeroed") << 3 << "qx3.mdb" << qint64(-1) << 30
                                                 << "tabella Categoria: 0 righe lette su 7";
        QTest::newRow("company list page zeroed") << 2 << "qxma_main.mdb" << qint64(-1) << 26
                                                  << "tabella Nomi: 0 righe lette su 4";
        // Both keep every row count. The first makes IdCategoria read Null in every row, the
        // second reads its first row as Id 0 (a key like any other) and its last with no Id.
        QTest::newRow("az1, articles' definition") << 0 << "az1_damaged_tdef.mdb" << qint64(-1) << -1
                                                   << "tabella Articoli: la definizione della "
                                                      "colonna IdCategoria non è valida";
        QTest::newRow("az1, articles' page header") << 1 << "az1_damaged_rows.mdb" << qint64(-1) << -1
                                                    << "tabella Articoli, riga 7: Id mancante";
    }

    // Through the File menu's command, as the window runs it.
    void damagedSourceRefused()
    {
        QFETCH(int, edition);
        QFETCH(QString, source);
        QFETCH(qint64, cut);
        QFETCH(int, zeroed);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        // An empty path means the damaged copy could not be made.
        const QString path = testaccess::damagedCopy(dir, source, cut, zeroed);
        QVERIFY(!path.isEmpty());
        refusedAsDamaged(edition, path, detail);
    }

    // Structures libmdb follows unchecked: a usage map pointer sent to page 0 (the table's, or the
    // file's list of tables) killed the import; a memo pointing past the end.
    void damagedStructureRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QByteArray>("bytes");
        // Every row writes these four bytes at a page offset in a copy of the fixture.
        const QByteArray toPageZero = QByteArray::fromHex("ff000000");
        // The offsets are a page number times 4096 plus 55. Here that is 2 × 4096 + 55 = 8247, in
        // page 2.
        QTest::newRow("catalogue's usage map") << "az1.mdb" << qint64(2 * 4096 + 55)
                                               << "il suo indice delle tabelle non è leggibile"
                                               << toPageZero;
        QTest::newRow("departments' usage map")
            << "az1.mdb" << qint64(24 * 4096 + 55)
            << "tabella Categoria: l'elenco delle sue pagine non è valido" << toPageZero;
        QTest::newRow("articles' usage map")
            << "az1.mdb" << qint64(27 * 4096 + 55)
            << "tabella Articoli: l'elenco delle sue pagine non è valido" << toPageZero;
        QTest::newRow("memo past the end")
            << "az1_memo.mdb" << qint64(135008 + 4)
            << "tabella Articoli, riga 2: il Memo della colonna Descrizione non è leggibile"
            << QByteArray::fromHex("00ff0000");
    }

    void damagedStructureRefused()
    {
        QFETCH(QString, source);
        QFETCH(qint64, offset);
        QFETCH(QString, detail);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // Writes the bytes at that offset in a copy inside dir, and returns an empty path on
        // failure.
        const QString path = testaccess::patchedAt(dir, source, offset, bytes);
        QVERIFY(!path.isEmpty());
        refusedAsDamaged(0, path, detail);
    }

    // A Memo Descrizione, as some editions write it, is imported as a Text one: the title its
    // first 199 characters (the first text is 12,000 long), the rest whole.
    void memoTitles()
    {
        openShop(true);
        setSource(editionByCode(0)->key, sourceFile("az1_memo.mdb"));
        port.edition = 0;
        port.options = "111010";
        ImportaQX();
        QCOMPARE(f->ui().texts(), QStringList{testaccess::kAz1Done});
        // openShop(true) leaves the shop's own articles first, so only the last six are the
        // imported ones.
        compareArticles(articles().mid(articles().size() - 6), {
            {"R-PINZA-180", "pqf1", 199, "11.90"},
            {"R-CACC-SET6", "pqf1", 35, "15.50"},
            {"R-BULL-M8", "pqf2", 35, "4.20"},
            {"QX00004", "pqf2", 31, "2.10"},
            {"R-NAST-ISO", "pqf3", 37, "1.35"},
            {"R-LAMP-E27", "pqf3", 33, "3.99"},
        });
        QString title =
            f->db().scalar("SELECT titolo FROM articoli WHERE codice='R-PINZA-180'").toString();
        if (title.startsWith('*'))
            title.remove(0, 1);
        const QString sentence = QString::fromUtf8(
            "Pinza universale 180 mm, acciaio al cromo-vanadio, impugnatura bicomponente; è adatta a "
            "tagliare e piegare fili fino a 2,5 mm. ");
        // The source text is this sentence repeated. The title expected is its first 199
        // characters.
        QCOMPARE(title, (sentence + sentence).left(199));
    }

    // What the passes would fail on is found before the option file, the backup or the catalogue
    // is touched: an edition-2 database chosen as edition 3 (no Vista), a price the catalogue
    // cannot hold, a VAT rate that is no number or makes a price beyond the catalogue, a column
    // of another type than the import reads it as.
    void refusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("source");
        // Replaced through patchedCopy, so it must occur exactly once in the fixture.
        QTest::addColumn<QByteArray>("was");  // replaced in a copy; empty: the file as it is
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("text");
        const QString noVista =
            "la tabella Articoli non ha la colonna Vista\n(tabella Articoli, riga 1)";
        const QByteArray none;
        QTest::newRow("edition-2 database as edition 3") << 3 << "qx2.mdb" << none << none
                                                         << "1110111111" << noVista;
        QTest::newRow("edition 3 without Vista") << 4 << "qx3_novista.mdb" << none << none
                                                 << "1110111111" << noVista;
        // Vendita1 of FE-MORSA-125, 21474836.47, with its top byte flipped.
        QTest::newRow("price out of range")
            << 0 << "qx2.mdb" << bytesOf(qint64(214748364700))
            << bytesOf(qint64(0x64000031FFFFFF9CLL)) << "111011"
            << "il prezzo 720575961854115.83 nella colonna Vendita1 è fuori dell'intervallo che il "
               "catalogo può contenere\n(tabella Articoli, riga 12)";
        // The VAT option is on, so a rate that is no number is refused where the row is read, at
        // row 5.
        QTest::newRow("VAT rate no number") << 0 << "az1_edge_values.mdb" << bytesOf(-22.0)
                                            << bytesOf(std::nan("")) << "111111"
                                            << "aliquota IVA non numerica nella colonna iva\n"
                                               "(tabella Articoli, riga 5)";
        // A column's type byte in the table's definition changed: the rows stay as they were.
        QTest::newRow("article title a Memo")
            << 0 << "az1.mdb" << QByteArray::fromHex("0a5906000003000100030009")
            << QByteArray::fromHex("0c5906000003000100030009") << "111111"
            << "la colonna Descrizione della tabella Articoli è di tipo Memo, mentre deve essere di "
               "tipo Testo";
        QTest::newRow("department name a Memo")
            << 0 << "az1.mdb" << QByteArray::fromHex("0a5906000001000000010009")
            << QByteArray::fromHex("0c5906000001000000010009") << "111111"
            << "la colonna Nome della tabella Categoria è di tipo Memo, mentre deve essere di tipo "
               "Testo";
        QTest::newRow("article's department key a Double")
            << 0 << "az1.mdb" << QByteArray::fromHex("045906000001000000010000")
            << QByteArray::fromHex("075906000001000000010000") << "111111"
            << "la colonna IdCategoria della tabella Articoli è di tipo Numerico (Precisione doppia), "
               "mentre deve essere di tipo Numerico (Intero lungo)";
        // With a 1e300% rate, 1.35 becomes about 1.35e298, far beyond any price. The message names
        // the source price, 1.35, and its row.
        QTest::newRow("VAT rate beyond any price")
            << 0 << "az1_edge_values.mdb" << bytesOf(-22.0) << bytesOf(1e300) << "111111"
            << "il prezzo 1.35 nella colonna Vendita1 è fuori dell'intervallo che il catalogo può "
               "contenere\n(tabella Articoli, riga 5)";
    }

    // Through the File menu's command, with the backup asked for.
    void refusedBeforeAnythingIsWritten()
    {
        QFETCH(int, edition);
        QFETCH(QString, source);
        QFETCH(QByteArray, was);
        QFETCH(QByteArray, now);
        QFETCH(QString, options);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path =
            was.isEmpty() ? sourceFile(source) : patchedCopy(dir, source, {{was, now}});
        QVERIFY(!path.isEmpty());
        openShop(true);
        f->select(f->B);
        const auto files = testfiles::tree(f->folder);
        const QString before = f->dump();
        setSource(editionByCode(edition)->key, path);
        port.edition = edition;
        port.options = options;
        ImportaQX();
        // Exactly one message: the refusal. No backup notice comes before it, though the backup
        // digit is on.
        QCOMPARE(f->ui().texts(), QStringList{"Non è stato possibile importare i dati:\n" + text});
        QCOMPARE(testfiles::tree(f->folder), files);
        QCOMPARE(f->dump(), before);
        QCOMPARE(orv::editing::currentDepartment(), f->B);
        QVERIFY(!port.events.contains("show"));
    }

    // What is no Access database of the chosen edition is refused before the option file, the
    // backup or the catalogue is touched, and named. A pipe or a device is never opened: it would
    // block, or read without end.
    void nonAccessSourceRefused_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown version byte") << 0 << "version" << "formato non riconosciuto";
        QTest::newRow("text file") << 3 << "text" << "formato non riconosciuto";
        QTest::newRow("folder") << 0 << "folder" << "è una cartella";
        QTest::newRow("pipe") << 4 << "pipe" << "non è un file ordinario";
        QTest::newRow("link to /dev/zero") << 0 << "zero" << "non è un file ordinario";
        QTest::newRow("company list a pipe") << 2 << "pipe" << "non è un file ordinario";
        QTest::newRow("company list as articles") << 0 << "qxma_main.mdb"
                                                  << "manca la tabella Categoria";
        QTest::newRow("articles as company list") << 5 << "qx3.mdb" << "manca la tabella Nomi";
        const QString nowhere = "è un collegamento a {dir}/spostato.mdb, che non porta a nessun file";
        QTest::newRow("link to nothing") << 0 << "dangling" << nowhere;
        QTest::newRow("link loop") << 3 << "loop" << "è un collegamento circolare";
        QTest::newRow("company list a link to nothing") << 2 << "dangling" << nowhere;
    }

    void nonAccessSourceRefused()
    {
        QFETCH(int, edition);
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        // Each kind is laid at the same path, so every message names gestionale.mdb inside dir.
        const QString path = dir.filePath("gestionale.mdb");
        if (kind == "version") {
            QByteArray bytes = testfiles::readFile(sourceFile("qx2.mdb"));
            // One byte of a real edition-2 file is changed, so only the version check can refuse
            // it.
            bytes[0x14] = '\x09';
            testfiles::writeFile(path, bytes);
        } else if (kind == "text") {
            // Two pages' worth of 'x', long enough to be read as pages but no database.
            testfiles::writeFile(path, QByteArray(8192, 'x'));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "pipe") {
            // Opening a FIFO for reading would wait for a writer. The importer must refuse it from
            // its type alone.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "zero") {
            // A link to an endless device: following it and reading would never end.
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(dir.filePath("spostato.mdb"), path));
        } else if (kind == "loop") {
            // Two links that point at each other, so resolving either never reaches a file.
            QVERIFY(QFile::link(dir.filePath("altro.mdb"), path));
            QVERIFY(QFile::link(path, dir.filePath("altro.mdb")));
        } else {
            // Any other kind is a fixture name, copied under gestionale.mdb to be read as the
            // chosen edition.
            QVERIFY(QFile::copy(sourceFile(kind), path));
        }
        openShop(true);
        f->select(f->B);
        const auto files = testfiles::tree(f->folder);
        const QString before = f->dump();
        const Edition* e = editionByCode(edition);
        setSource(e->key, path);
        port.edition = edition;
        port.options = e->edition3 ? "1110111111" : "111011";
        port.company = 1;
        ImportaQX();
        // The message names the path and the edition's text. The reason's {dir} is replaced by the
        // temporary folder, where the dangling link points.
        QCOMPARE(f->ui().texts(),
                 QStringList{"Non è stato possibile importare i dati:\n" + path
                             + " non è un database Access di " + QString::fromUtf8(e->text) + " ("
                             + QString(why).replace("{dir}", dir.path()) + ")"});
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Warning);
        QCOMPARE(testfiles::tree(f->folder), files);
        QCOMPARE(f->dump(), before);
        QCOMPARE(orv::editing::currentDepartment(), f->B);
        QVERIFY(!port.events.contains("show"));
        QVERIFY(!port.events.contains("choose"));
    }

    // Beyond ten, the articles left out are counted and not named; the others are imported.
    void leftOutNamedUpToTen()
    {
        openShop();
        // This fixture has 30000 article rows, 50 of them without a department.
        setSource("quarzo2000", sourceFile("qx2_large.mdb"));
        ImportaQX2("111010", "quarzo2000");
        // Ten codes are named with their titles, and the other 40 are only counted.
        QCOMPARE(f->ui().texts(),
                 QStringList{QString::fromUtf8("Importazione completata\n\n"
                                               "50 articoli non importati (reparto mancante):\n"
                                               "QX01000 (Faretto da incasso maxi conf. 50 pz)\n"
                                               "SE-001499 (Cilindro europeo economico 25 mm)\n"
                                               "QX02000 (Sapone liquido in offerta 500 ml)\n"
                                               "FE-002998 (Martello maxi conf. 50 pz)\n"
                                               "QX03000 (Pennello piatto serie Pro conf. 10 pz)\n"
                                               "QX04000 (Crocchette per gatti ecologico 1 l)\n"
                                               "LA-004497 (Grana grattugiato senza glutine conf. 6 pz)\n"
                                               "QX05000 (Matita HB verde conf. 50 pz)\n"
                                               "EL-005996 (Nastro isolante serie Pro 25 mm)\n"
                                               "QX06000 (Staffa a L serie Pro 25 mm)\n"
                                               "… e altri 40")});
        // 30000 rows minus the 50 left out gives 29950 articles.
        QCOMPARE(f->db().scalar("SELECT COUNT(*) FROM articoli").toInt(), 29950);
    }

    // The company's own file is read inside the import: a damaged one leaves the catalogue as it
    // was.
    void damagedCompanyRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("zeroed");
        QTest::addColumn<QString>("detail");
        QTest::newRow("articles page zeroed") << "az1.mdb" << 32 << "tabella Articoli: 0 righe lette su 7";
        QTest::newRow("articles' definition") << "az1_damaged_tdef.mdb" << -1
                                              << "tabella Articoli: la definizione della colonna "
                                                 "IdCategoria non è valida";
        QTest::newRow("articles' page header") << "az1_damaged_rows.mdb" << -1
                                               << "tabella Articoli, riga 7: Id mancante";
    }

    void damagedCompanyRefused()
    {
        QFETCH(QString, source);
        QFETCH(int, zeroed);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        // The company list goes into dir, beside the damaged company file. This is where the
        // list's first company leads, as the companies test shows with az1.mdb's articles.
        QVERIFY(QFile::copy(sourceFile("qxma_main.mdb"), dir.filePath("qxma_main.mdb")));
        // The damaged copy is written under the name az1.mdb, whatever fixture it came from.
        QVERIFY(!testaccess::damagedCopy(dir, source, -1, zeroed, "az1.mdb").isEmpty());
        openShop(true);
        const QString before = f->dump();
        setSource("QXMA2002", dir.filePath("qxma_main.mdb"));
        port.company = 1;
        ImportaQXMA2("111010");
        QCOMPARE(f->ui().texts().size(), 1);
        QVERIFY2(f->ui().last().text.contains(" è danneggiato o incompleto (" + detail + ")"),
                 qPrintable(f->ui().last().text));
        QCOMPARE(f->dump(), before);
        // The damage is found inside the import, after the progress window opened, and the window
        // is closed again.
        QCOMPARE(port.events.last(), QString("close"));
    }

    // A price the catalogue cannot hold (a damaged byte made FE-MORSA-125 cost some 720 trillion)
    // is refused when the article is written, and not read at all when it is left alone.
    void priceOutOfRange_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("refused");
        QTest::newRow("rewritten") << "111010" << true;
        QTest::newRow("left alone") << "111000" << false;
    }

    void priceOutOfRange()
    {
        QFETCH(QString, options);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        // With no cut and no zeroed page, this is a plain copy to be patched below.
        const QString path = testaccess::damagedCopy(dir, "qx2.mdb", -1, -1);
        {
            // Vendita1 of FE-MORSA-125 is 21474836.47: its top byte is flipped.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            // 21474836.47 in ten-thousandths, as the Currency field stores it.
            const qint64 raw = 214748364700;
            const qsizetype at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(&raw), 8));
            // The value must occur exactly once, so that the byte written lands in FE-MORSA-125's
            // Vendita1 alone.
            QVERIFY(at > 0 && bytes.indexOf(QByteArray(reinterpret_cast<const char*>(&raw), 8), at + 1) < 0);
            // Offset at + 7 is the highest of the eight bytes, in the file's little-endian order.
            QVERIFY(file.seek(at + 7));
            QCOMPARE(file.write("\x64", 1), qint64(1));
        }
        openShop();
        setSource("quarzo2000", sourceFile("qx2.mdb"));
        // A first import from the intact file, so that FE-MORSA-125 already exists when the
        // damaged file is read.
        ImportaQX2("111010", "quarzo2000");
        const QString before = f->dump();
        setSource("quarzo2000", path);
        // "111000" has overwrite off. The existing article is not rewritten, and its bad price is
        // never read, so the run completes without change.
        ImportaQX2(options, "quarzo2000");
        if (!refused) {
            QCOMPARE(f->ui().last().text, testaccess::kQx2Done);
            QCOMPARE(f->dump(), before);
            return;
        }
        QVERIFY2(f->ui().last().text.startsWith(
                     "Non è stato possibile importare i dati:\nil prezzo 720575961854115.83 "
                     "nella colonna Vendita1 è fuori dell'intervallo che il catalogo può contenere"),
                 qPrintable(f->ui().last().text));
        // Row 12 of Articoli holds FE-MORSA-125.
        QVERIFY(f->ui().last().text.contains("tabella Articoli, riga 12"));
        QCOMPARE(f->dump(), before);
    }

    void emptyTables()
    {
        openShop();
        const QString before = f->dump();
        setSource("quarzo2000", sourceFile("empty_tables.mdb"));
        ImportaQX2("111010", "quarzo2000");
        // No departments and no articles still count as a completed import, and the catalogue is
        // unchanged.
        QCOMPARE(f->ui().texts(), QStringList{"Importazione completata"});
        QCOMPARE(f->dump(), before);
        // Both passes report a range of 1 even with no rows, and last stays 0.
        QCOMPARE(port.events.count("range:1"), 2);
        QCOMPARE(port.last, 0);
    }

    void sourceNotFound_data()
    {
        QTest::addColumn<QString>("path");
        // An unset source and a path that does not exist get the same message.
        QTest::newRow("unset") << "";
        QTest::newRow("missing") << "/nonexistent/qx.mdb";
    }

    void sourceNotFound()
    {
        QFETCH(QString, path);
        openShop();
        setSource("quarzo2000", path);
        ImportaQX2("111010", "quarzo2000");
        QCOMPARE(f->ui().texts(), QStringList{"Ordalis non è stato trovato"});
        // The progress window opens before the source is looked for and is closed again. The
        // option file is already written, as the next line shows.
        QCOMPARE(port.events, (QStringList{"show", "close"}));
        QCOMPARE(testfiles::readFile(QDir(f->folder).filePath("qx.ini")), QByteArray("111010\r\n"));
    }

    void backupBeforeImport()
    {
        openShop();
        setSource("quarzo2000", sourceFile("qx2.mdb"));
        // "111011" asks for a backup. It becomes catalog.000, the first free number.
        ImportaQX2("111011", "quarzo2000");
        const QString copy = QDir(f->folder).filePath("catalog.000");
        QVERIFY(QFile::exists(copy));
        // The backup notice comes before the completion message, naming the copy's full path.
        QCOMPARE(f->ui().texts(),
                 (QStringList{"E' stato creato un backup del file \"catalog.mdb\" col nome \"" + copy
                                  + "\"",
                              testaccess::kQx2Done}));
        QCOMPARE(articles().size(), 22);
        QVERIFY(f->state().AvvioCompletato);
        // The copy is the catalogue as it was before the import.
        orv::db::Database old;
        old.open(copy, orv::db::OpenMode::ReadOnly);
        // The copy was taken before any article was written, so it holds none.
        QCOMPARE(old.scalar("SELECT COUNT(*) FROM articoli").toInt(), 0);
    }

    void backupRefusedAndDeclined()
    {
        openShop();
        // Only i = 0 and i = 999 run, making catalog.000 and catalog.999. With 999 taken,
        // BackupCatalogo has no number left.
        for (int i = 0; i <= 999; i += 999)
            testfiles::writeFile(QDir(f->folder).filePath(QString("catalog.%1").arg(i, 3, 10, QChar('0'))), "x");
        setSource("QXMA2002", sourceFile("qxma_main.mdb"));
        // Answers No to the question whether to go on without a backup.
        f->ui().no();
        ImportaQXMA2("111011");
        QCOMPARE(f->ui().texts(), (QStringList{"Non è possibile creare un backup:\nprocedere comunque "
                                               "all'importazione?"}));
        // No is the default button, so simply accepting the question does not import without a
        // backup.
        QCOMPARE(f->ui().last().defaultButton, orv::sys::Messaggi::Button::No);
        QCOMPARE(testfiles::readFile(QDir(f->folder).filePath("catalog.999")), QByteArray("x"));
        // Declining stops the import before the company is chosen, and no article is made.
        QVERIFY(!port.events.contains("choose"));
        QCOMPARE(articles().size(), 0);
    }

    void companies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("company");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("done");
        QTest::newRow("first row's path") << "QXMA2002" << 1
                                          << QStringList{"R-PINZA-180", "R-CACC-SET6", "R-BULL-M8",
                                                         "QX00004", "R-NAST-ISO", "R-LAMP-E27"}
                                          << testaccess::kAz1Done;
        QTest::newRow("windows path") << "QXMA2002" << 2
                                      << QStringList{"B-ZAINO-01", "B-ASTUC-3Z", "b-racc-a4",
                                                     "QX00014", "B-CART-A3"}
                                      << "Importazione completata";
        QTest::newRow("edition 3") << "QXMA2002V3" << 3
                                   << QStringList{"E-RISO-CARN", "E-PENNE-500", "E-ACQUA-6X15",
                                                  "E-VINO-ROS", "E-MOZZ-125", "QX00008"}
                                   << "Importazione completata";
    }

    void companies()
    {
        QFETCH(QString, key);
        QFETCH(int, company);
        QFETCH(QStringList, codes);
        QFETCH(QString, done);
        openShop();
        setSource(qPrintable(key), sourceFile("qxma_main.mdb"));
        port.company = company;
        if (key == "QXMA2002")
            ImportaQXMA2("111010");
        else
            ImportaQXMA3("1110101100");
        QCOMPARE(f->ui().texts(), QStringList{done});
        // All four companies are offered, including one with an empty name. Its id, 2, is kept,
        // and it still leads to its own file.
        QCOMPARE(port.offered.size(), 4);
        QCOMPARE(port.offered[0].nome, QString("Ferramenta Rossi S.r.l."));
        QCOMPARE(port.offered[1].nome, QString());
        QCOMPARE(port.offered[1].id, 2);
        QStringList got;
        for (const Article& a : articles())
            got << a.code;
        QCOMPARE(got, codes);
    }

    void companyCancelledOrUnknown()
    {
        openShop();
        setSource("QXMA2002", sourceFile("qxma_main.mdb"));
        // No company is set, so the chooser acts as cancelled: no message and no import.
        ImportaQXMA2("111010");
        QVERIFY(f->ui().texts().isEmpty());
        // Id 7 is not among the four companies offered, and the import fails with the plain
        // message.
        port.company = 7;
        ImportaQXMA2("111010");
        QCOMPARE(f->ui().texts(), QStringList{"Non è stato possibile importare i dati"});
        QCOMPARE(port.events.last(), QString("close"));
        QCOMPARE(articles().size(), 0);
    }

    void edition3CompanyOfEdition2Layout()
    {
        openShop();
        setSource("QXMA2002V3", sourceFile("qxma_main.mdb"));
        port.company = 1;
        const QString before = f->dump();
        // The company's file of edition-2 layout has no Vista column. Edition 3 refuses it, and
        // the catalogue stays as it was.
        ImportaQXMA3("1110101100");
        QVERIFY(f->ui().last().text.contains("Vista"));
        QCOMPARE(f->dump(), before);
    }

    void windowsPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("found");
        QTest::newRow("bare name") << "az1.mdb" << "az1.mdb";
        // Drive and folders are dropped, and the name is matched without regard to case, so
        // AZ2.MDB finds az2.mdb.
        QTest::newRow("windows") << "C:\\Programmi\\Gestionale\\AZ2.MDB" << "az2.mdb";
        QTest::newRow("drive only") << "D:az3v3.mdb" << "az3v3.mdb";
        QTest::newRow("missing") << "C:\\x\\az9.mdb" << "";
        // Parent-folder parts are dropped too, leaving only the file name to find.
        QTest::newRow("climbing") << "..\\access\\az1.mdb" << "az1.mdb";
        QTest::newRow("empty") << "" << "";
    }

    void windowsPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, found);
        // The path is resolved against the fixtures folder. The expected value is only the file
        // name found there, or empty.
        const QString got = resolveSourcePath(path, sourceFile(""));
        QCOMPARE(got.isEmpty() ? QString() : QFileInfo(got).fileName(), found);
    }

    // The File menu's command: chooser, option dialog, then the importer under the hourglass.
    void importCommand_data()
    {
        QTest::addColumn<int>("edition");  // -1: cancelled
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("made");
        QTest::newRow("cancelled chooser") << -1 << "111010"
                                           << QStringList{"edition"} << 0;
        QTest::newRow("cancelled options") << 3 << ""
                                           << QStringList{"edition", "options3"} << 0;
        QTest::newRow("edition 2") << 0 << "111010"
                                   << QStringList{"edition", "options2", "busy"} << 22;
        QTest::newRow("edition 3") << 3 << "1110101100"
                                   << QStringList{"edition", "options3", "busy"} << 18;
    }

    void importCommand()
    {
        QFETCH(int, edition);
        QFETCH(QString, options);
        QFETCH(QStringList, asked);
        QFETCH(int, made);
        openShop();
        setSource("quarzo2000", sourceFile("qx2.mdb"));
        setSource("QXV3", sourceFile("qx3.mdb"));
        // port.edition stays empty for -1, so the chooser is cancelled. The empty option line of
        // the second row cancels the option dialog.
        if (edition >= 0)
            port.edition = edition;
        port.options = options;
        ImportaQX();
        // Only the first entries are compared, since a run that goes on also logs progress after
        // "busy".
        QCOMPARE(port.events.mid(0, asked.size()), asked);
        // A run that imports ends with "idle": the busy state is cleared after the importer.
        if (made)
            QCOMPARE(port.events.last(), QString("idle"));
        // Edition 2 makes the 22 articles of qx2.mdb. Edition 3 with Vista "1100" makes 18, the
        // count that edition3Switches lists for that line.
        QCOMPARE(articles().size(), made);
    }

    // The external importer runs as a program with the program folder as its one argument
    // (blanks kept, no shell), and the catalogue is opened again afterwards.
    void externalImporter()
    {
        openShop();
        // With no program present, no external importer is found.
        QVERIFY(orv::importing::externalImporter().isEmpty());
        const QString home = f->store.home();
        const QString program = QDir(home).filePath("vastigoimp.exe");
        // It notes its arguments and whether the catalogue was still held open.
        const QString lock = QDir(f->folder).filePath(".catalog.mdb.lock");
        // The script writes the argument count, its first argument and whether the catalogue's
        // lock file existed into args.txt in that argument's folder.
        testfiles::writeFile(program, ("#!/bin/sh\nheld=free; [ -e '" + lock + "' ] && held=held\n"
                                       "printf '%s|%s|%s' \"$#\" \"$1\" $held > \"$1/args.txt\"\n")
                                          .toUtf8());
        // Owner read, write and execute, so the file can run as a program.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(orv::importing::externalImporter(), QFileInfo(program).absoluteFilePath());
        // The lock exists before the run. The script's "free" thus shows the catalogue was closed
        // before the program started.
        QVERIFY(QFile::exists(lock));
        ImportaVastigo();
        // One argument, the program folder exactly, and the catalogue not held while the program
        // ran.
        QCOMPARE(testfiles::readFile(QDir(home).filePath("args.txt")), ("1|" + home + "|free").toUtf8());
        // The catalogue is open again and start-up counts as completed, with no message shown.
        QVERIFY(f->state().dbCatalogo);
        QVERIFY(f->state().AvvioCompletato);
        QVERIFY(f->ui().texts().isEmpty());
    }

    // Under a comma-decimal locale the figures stay the same.
    void italianLocale()
    {
        // The current locale is saved, to be restored before the comparison.
        const QByteArray saved = std::setlocale(LC_ALL, nullptr);
        QVERIFY(std::setlocale(LC_ALL, "it_IT.UTF-8"));
        openShop();
        setSource("QXV3", sourceFile("qx3.mdb"));
        ImportaQX3("1110101111", "QXV3");
        const QList<Article> got = articles();
        // Restored before comparing, so a failing comparison does not leave the rest of the run
        // under the Italian locale.
        std::setlocale(LC_ALL, saved.constData());
        compareArticles(got, qx2Articles(false));
    }
};

// No QApplication for widgets is needed: the importer runs headless behind the recording port.
QTEST_GUILESS_MAIN(ImporterTest)
#include "importer_test.moc"
