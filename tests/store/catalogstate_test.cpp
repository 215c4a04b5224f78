/*
 * Tests the CatalogState record of the open catalogue and the helpers around it. A
 * default-constructed state starts empty, and catalogState() always hands back one shared
 * instance. clearForReload drops what belongs to the current catalogue (folders, database,
 * cursors, price settings, counts) and keeps languages, pool folders, tag texts and some flags.
 * Article counts move with creations and deletions but never go below zero, and applyPriceSettings
 * turns a PriceSettings into symbols, formats, separators and a rate. The database tests copy the
 * empty catalogue into an isolated TestEnv. They check that clearing releases the exclusive open,
 * and that siteSettings reads the settings row, including unsaved edits, or a bound source.
 */
#include "store/CatalogState.h"

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/EmptyCatalogue.h"
#include "store/SiteAddress.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace orv::store;

namespace {

// Every variable away from its starting value.
void fill(CatalogState& s)
{
    s.CartellaCatalogo = "/cat";
    // Never opened here; it must be set before the two cursors at the end, which are built on it.
    s.dbCatalogo = std::make_unique<orv::db::Database>();
    s.CartellaTemplate = "template\\blu";
    s.CartellaSito = "/cat/online";
    s.CartellaScript = "/cat/scripts";
    s.NumArticoli = 12;
    s.ArticoliReparto = 3;
    s.CartellaFTPScelta = ">www";
    s.SimboloValuta1 = "EUR ";
    s.SimboloValuta2 = "USD ";
    s.TassoCambio = 1.1;
    s.SeparatoreMigliaia = ".";
    s.SeparatoreDecimali = ",";
    s.FormatoPrezzo1 = "0.00";
    s.FormatoPrezzo2 = "0";
    s.NumLingue = 2;
    // Entry 0 is blank, and LinguaCorrente 2 below picks "Inglese", the entry the reload test
    // reads back.
    s.NomiLingue = {"", "Italiano", "Inglese", "", ""};
    s.LinguaCorrente = 2;
    s.CartellaPool = "/cat/tmp/1";
    s.CartellaPoolScript = "/cat/tmp/2";
    // The index and text values only need to be non-empty; the reload test compares them verbatim.
    s.IndiceLingua = "001<<4-a>>";
    s.TestiLingua = {"", "a"};
    s.IndicePersonalTags = "001<<5-b>>";
    s.TestiPersonalTags = {"", "b"};
    s.NomiPersonalTags = {"", "bb"};
    s.BloccaEventi = true;
    s.SpostaDaFratelli = true;
    s.AvvioCompletato = true;
    s.CompattaAllUscita = true;
    s.SoloFileModificati = true;
    s.CartelleVerificate = true;
    // Built last because they dereference dbCatalogo; neither is refreshed, so the unopened
    // database is never read.
    s.dataCategorie = std::make_unique<orv::db::RecordCursor>(*s.dbCatalogo, "categorie");
    s.dataGenerale = std::make_unique<orv::db::RecordCursor>(*s.dbCatalogo, "generale");
}

// A catalogue folder holding a fresh copy of the empty catalogue's database.
QString makeCatalogue(const TestEnv& env)
{
    // ensureEmptyCatalogue is given env.home(), so that folder has to exist first.
    QDir().mkpath(env.home());
    // Callers treat an empty result as failure and check it with QVERIFY before using the folder.
    if (!ensureEmptyCatalogue(env.home(), QStringLiteral(ORV_SOURCE_DATA_DIR "/new")))
        return {};
    const QString folder = env.root() + "/negozio";
    QDir().mkpath(folder);
    // The tests open and write the copy, so the empty catalogue under home stays as it was; the
    // copy's result is not checked.
    QFile::copy(env.home() + "/new/catalog.mdb", folder + "/catalog.mdb");
    return folder;
}

}  // namespace

class CatalogStateTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh state has null database and cursors, zero counts and rate, and every flag false.
    void startsEmpty()
    {
        CatalogState s;
        QVERIFY(s.CartellaCatalogo.isEmpty());
        QVERIFY(!s.dbCatalogo);
        QVERIFY(!s.dataCategorie && !s.dataFratelli && !s.dataArticoli && !s.dataGenerale
                && !s.dataOpzioni);
        QCOMPARE(s.NumArticoli, 0);
        QCOMPARE(s.LinguaCorrente, qint16(0));
        QCOMPARE(s.TassoCambio, 0.0);
        QVERIFY(!s.BloccaEventi && !s.AvvioCompletato && !s.SoloFileModificati
                && !s.CartelleVerificate && !s.CompattaAllUscita && !s.SpostaDaFratelli);
        // Comparing addresses shows that each call reaches the same object.
        QCOMPARE(&catalogState(), &catalogState());
    }

    // Fills every field, then checks which ones clearForReload resets and which carry over to the
    // next catalogue.
    void reloadClearsTheCatalogueAndKeepsTheRest()
    {
        CatalogState s;
        fill(s);
        s.clearForReload();

        // Cleared.
        QVERIFY(s.CartellaCatalogo.isEmpty());
        QVERIFY(!s.dbCatalogo);
        QVERIFY(!s.dataCategorie && !s.dataGenerale);  // they read through the connection
        QVERIFY(s.CartellaTemplate.isEmpty());
        QVERIFY(!s.BloccaEventi);
        QVERIFY(!s.SpostaDaFratelli);
        QVERIFY(s.SimboloValuta1.isEmpty());
        QVERIFY(s.SimboloValuta2.isEmpty());
        QCOMPARE(s.TassoCambio, 0.0);
        QVERIFY(s.SeparatoreMigliaia.isEmpty());
        QVERIFY(s.SeparatoreDecimali.isEmpty());
        QVERIFY(s.FormatoPrezzo1.isEmpty());
        QVERIFY(s.FormatoPrezzo2.isEmpty());
        QVERIFY(s.CartellaSito.isEmpty());
        QVERIFY(s.CartellaScript.isEmpty());
        QCOMPARE(s.NumArticoli, 0);
        QCOMPARE(s.ArticoliReparto, 0);
        QVERIFY(!s.AvvioCompletato);
        QVERIFY(s.CartellaFTPScelta.isEmpty());

        // Kept.
        QCOMPARE(s.NumLingue, qint16(2));
        QCOMPARE(s.NomiLingue[2], QStringLiteral("Inglese"));
        QCOMPARE(s.LinguaCorrente, qint16(2));
        QCOMPARE(s.CartellaPool, QStringLiteral("/cat/tmp/1"));
        QCOMPARE(s.CartellaPoolScript, QStringLiteral("/cat/tmp/2"));
        QCOMPARE(s.IndiceLingua, QStringLiteral("001<<4-a>>"));
        QCOMPARE(s.TestiLingua, (QStringList{"", "a"}));
        QCOMPARE(s.IndicePersonalTags, QStringLiteral("001<<5-b>>"));
        QCOMPARE(s.TestiPersonalTags, (QStringList{"", "b"}));
        QCOMPARE(s.NomiPersonalTags, (QStringList{"", "bb"}));
        QVERIFY(s.CompattaAllUscita);
        QVERIFY(s.SoloFileModificati);
        QVERIFY(s.CartelleVerificate);
    }

    // Each row gives the starting NumArticoli and ArticoliReparto, how many are created and
    // deleted, and the pair expected afterwards.
    void articleCounts_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("created");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("expectedTotal");
        QTest::addColumn<int>("expectedShown");
        // Creating raises both counts by the same amount: 5+1=6 and 2+1=3.
        QTest::newRow("create one") << 5 << 2 << 1 << 0 << 6 << 3;
        QTest::newRow("delete one") << 5 << 2 << 0 << 1 << 4 << 1;
        // Deleting the 12 shown articles leaves 20-12=8 in total and 12-12=0 shown.
        QTest::newRow("department of 12") << 20 << 12 << 0 << 12 << 8 << 0;
        // Deleting more than are counted stops at zero: 3-5 and 2-5 both end at 0 instead of going
        // negative.
        QTest::newRow("more than counted") << 3 << 2 << 0 << 5 << 0 << 0;
        // A shown count of -1 also ends at 0: the total goes 3-1=2, and -1-1 is clamped to 0.
        QTest::newRow("root shown") << 3 << -1 << 0 << 1 << 2 << 0;
        QTest::newRow("from zero") << 0 << 0 << 0 << 1 << 0 << 0;
    }
    void articleCounts()
    {
        QFETCH(int, total);
        QFETCH(int, shown);
        QFETCH(int, created);
        QFETCH(int, deleted);
        QFETCH(int, expectedTotal);
        QFETCH(int, expectedShown);
        CatalogState s;
        s.NumArticoli = total;
        s.ArticoliReparto = shown;
        // A zero skips the call, so each row exercises only one direction.
        if (created)
            s.countArticlesCreated(created);
        if (deleted)
            s.countArticlesDeleted(deleted);
        QCOMPARE(s.NumArticoli, expectedTotal);
        QCOMPARE(s.ArticoliReparto, expectedShown);
    }

    void priceSettings_data()
    {
        QTest::addColumn<QString>("valuta1");
        QTest::addColumn<QString>("valuta2");
        QTest::addColumn<QVariant>("cambio");  // invalid: the rate text is not a number
        QTest::addColumn<bool>("decimali1");
        QTest::addColumn<bool>("decimali2");
        QTest::addColumn<double>("notazione");
        QTest::addColumn<QStringList>("expected");  // symbols, formats, decimal, thousands
        QTest::addColumn<double>("rate");

        // Blanks at the ends are removed and one trailing space is added: "  EUR " becomes "EUR ",
        // "Lire" becomes "Lire ". Notation 0 puts "," for decimals and "." for thousands, and
        // decimali true gives "0.00".
        QTest::newRow("notation 0, blanks around")
            << "  EUR " << "Lire" << QVariant(1936.27) << true << false << 0.0
            << QStringList{"EUR ", "Lire ", "0.00", "0", ",", "."} << 1936.27;
        // An empty symbol still becomes a single space; notation 1 swaps the separators, and a
        // rate of 0.0 replaces the starting 7.5.
        QTest::newRow("notation 1")
            << "$" << "" << QVariant(0.0) << false << true << 1.0
            << QStringList{"$ ", " ", "0", "0.00", ".", ","} << 0.0;
        // Notation 2 matches neither case, so both separators stay at the "#" set before the call.
        QTest::newRow("other notation keeps the separators")
            << "EUR" << "USD" << QVariant(2.0) << true << true << 2.0
            << QStringList{"EUR ", "USD ", "0.00", "0.00", "#", "#"} << 2.0;
        // With cambio left unset, TassoCambio keeps its starting 7.5.
        QTest::newRow("rate not a number keeps the rate")
            << "EUR" << "USD" << QVariant() << false << false << 0.0
            << QStringList{"EUR ", "USD ", "0", "0", ",", "."} << 7.5;
        // Only the leading blank is removed, so the tab and the inner blanks stay.
        QTest::newRow("inner blanks and tabs stay")
            << " \tE U R" << "" << QVariant(1.0) << true << false << 1.0
            << QStringList{"\tE U R ", " ", "0.00", "0", ".", ","} << 1.0;
    }
    void priceSettings()
    {
        QFETCH(QString, valuta1);
        QFETCH(QString, valuta2);
        QFETCH(QVariant, cambio);
        QFETCH(bool, decimali1);
        QFETCH(bool, decimali2);
        QFETCH(double, notazione);
        QFETCH(QStringList, expected);
        QFETCH(double, rate);

        CatalogState s;
        // Starting values that no row produces let each row tell a value that was set from one
        // left alone.
        s.TassoCambio = 7.5;
        s.SeparatoreDecimali = "#";
        s.SeparatoreMigliaia = "#";
        PriceSettings p;
        p.valuta1 = valuta1;
        p.valuta2 = valuta2;
        // An invalid QVariant leaves p.cambio at its default.
        if (cambio.isValid())
            p.cambio = cambio.toDouble();
        p.decimali1 = decimali1;
        p.decimali2 = decimali2;
        p.notazione = notazione;
        applyPriceSettings(s, p);
        QCOMPARE((QStringList{s.SimboloValuta1, s.SimboloValuta2, s.FormatoPrezzo1,
                              s.FormatoPrezzo2, s.SeparatoreDecimali, s.SeparatoreMigliaia}),
                 expected);
        QCOMPARE(s.TassoCambio, rate);
    }

    // Shows that clearForReload gives up the exclusive open of the database and its cursor.
    void reloadReleasesTheCatalogue()
    {
        TestEnv env;
        const QString folder = makeCatalogue(env);
        QVERIFY(!folder.isEmpty());
        CatalogState s;
        s.CartellaCatalogo = folder;
        s.dbCatalogo = std::make_unique<orv::db::Database>();
        s.dbCatalogo->open(folder + "/catalog.mdb", orv::db::OpenMode::Exclusive);
        s.dataGenerale = std::make_unique<orv::db::RecordCursor>(*s.dbCatalogo, "generale");
        QVERIFY(s.dataGenerale->refresh());

        orv::db::Database other;
        // The second exclusive open fails while the catalogue is held, so the later success shows
        // that clearForReload released it.
        QVERIFY_THROWS_EXCEPTION(orv::db::Error,
                                 other.open(folder + "/catalog.mdb", orv::db::OpenMode::Exclusive));
        s.clearForReload();
        // The same catalogue opens again at once, as the reload's next opening needs.
        other.open(folder + "/catalog.mdb", orv::db::OpenMode::Exclusive);
        QVERIFY(other.isOpen());
    }

    // Writes URL and cartella into the generale row with SQL, then reads them back through
    // siteSettings and the cursor.
    void siteSettingsFromTheSettingsRow()
    {
        TestEnv env;
        const QString folder = makeCatalogue(env);
        QVERIFY(!folder.isEmpty());
        CatalogState s;
        s.dbCatalogo = std::make_unique<orv::db::Database>();
        s.dbCatalogo->open(folder + "/catalog.mdb", orv::db::OpenMode::Exclusive);
        s.dbCatalogo->exec("UPDATE generale SET URL = 'www.negozio.it', cartella = 'shop'");
        s.dataGenerale = std::make_unique<orv::db::RecordCursor>(*s.dbCatalogo, "generale", 2);
        QVERIFY(s.dataGenerale->refresh());
        QCOMPARE(URLSito(s.siteSettings()), QStringLiteral("http://www.negozio.it/shop"));
        QCOMPARE(URLCgi(s.siteSettings()), QStringLiteral("http://www.negozio.it/cgi-bin"));

        // An edit not yet saved is what the window shows, so the addresses follow it.
        s.dataGenerale->edit();
        // Slashes at both ends of cartella are dropped: "/altro/" gives ".../altro".
        s.dataGenerale->setValue("cartella", "/altro/");
        QCOMPARE(URLSito(s.siteSettings()), QStringLiteral("http://www.negozio.it/altro"));
        // Discards the edit so the row keeps "shop".
        s.dataGenerale->cancelUpdate();
    }

    // With no source bound, siteSettings returns empty settings; once siteSettingsSource is set,
    // each call returns what it produces.
    void siteSettingsSource()
    {
        CatalogState s;
        // Nothing bound: empty settings.
        QVERIFY(s.siteSettings().url.isEmpty());
        // The braces fill url, cartella and cartellaCGI in that order, as the checks below
        // confirm.
        s.siteSettingsSource = [] { return SiteSettings{"ab", "c", "cgi-bin"}; };
        QCOMPARE(s.siteSettings().url, QStringLiteral("ab"));
        QCOMPARE(s.siteSettings().cartella, QStringLiteral("c"));
        QCOMPARE(s.siteSettings().cartellaCGI, QStringLiteral("cgi-bin"));
    }
};

// Runs every private slot without a GUI application; each _data slot feeds the rows of the test
// with the same name.
QTEST_GUILESS_MAIN(CatalogStateTest)
#include "catalogstate_test.moc"
