/*
 * Checks the price texts of the page generator: formatted amounts, the option list of a variant
 * set with its price differences, the JavaScript currency settings, the discount and VAT factors,
 * and the price fields of an article. Helpers build the inputs: cy parses a Currency, comma and
 * point give PriceSettings that differ only in their separators, and colours fills a VariantSet.
 * shownVariantEntries reuses the CreaOpzione rows and parses each expected line back into text and
 * amount, so the script's price list must agree with the shown list. Amounts are Currency values;
 * only the discount and VAT factors are floats.
 */
#include "generator/PriceTexts.h"

#include "platform/vb/Vb.h"

#include <QRegularExpression>
#include <QTest>

using namespace orv::generator;
using orv::vb::Currency;

namespace {

Currency cy(const char* text)
{
    // All the amounts passed are plain ASCII digits with a point.
    return Currency::fromString(QString::fromLatin1(text));
}

// Euro with decimal comma and thousands point.
PriceSettings comma()
{
    PriceSettings s;
    s.simboloValuta1 = QStringLiteral("€ ");
    s.simboloValuta2 = QStringLiteral("L. ");
    s.separatoreDecimali = QStringLiteral(",");
    s.separatoreMigliaia = QStringLiteral(".");
    s.formatoPrezzo1 = QStringLiteral("0.00");
    s.formatoPrezzo2 = QStringLiteral("0");
    return s;
}

PriceSettings point()
{
    // Same as comma, with the separators swapped.
    PriceSettings s = comma();
    s.separatoreDecimali = QStringLiteral(".");
    s.separatoreMigliaia = QStringLiteral(",");
    return s;
}

// Fills options and prices in order from index 0. A null price leaves that entry's difference
// unset. Id 7 keeps the set away from id 1, which shows no name in creaNomeOpzione.
VariantSet colours(const QString& name, std::initializer_list<std::pair<QString, const char*>> entries)
{
    VariantSet v;
    v.id = 7;
    v.nome = name;
    size_t i = 0;
    for (const auto& [text, price] : entries) {
        v.opzione[i] = text;
        if (price) v.prezzo[i] = cy(price);
        ++i;
    }
    return v;
}

} // namespace

// Lets QTest columns hold these structs.
Q_DECLARE_METATYPE(VariantSet)
Q_DECLARE_METATYPE(PriceSettings)

class PriceTextsTest : public QObject {
    Q_OBJECT

private slots:
    void priceText_data()
    {
        QTest::addColumn<PriceSettings>("settings");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        // The thousands are grouped by the separator, and the "0.00" format gives two decimals
        // after the symbol.
        QTest::newRow("comma") << comma() << "1234.5" << "€ 1.234,50";
        QTest::newRow("point") << point() << "1234.5" << "€ 1,234.50";
        QTest::newRow("millions") << comma() << "1234567.891" << "€ 1.234.567,89";
        // 2.345 becomes 2,35: halves round away from zero.
        QTest::newRow("halves away from zero") << comma() << "2.345" << "€ 2,35";
        QTest::newRow("small") << comma() << "0.5" << "€ 0,50";
        PriceSettings whole = comma();
        // Format "0" drops the decimals, and 2.5 rounds to 3.
        whole.formatoPrezzo1 = "0";
        QTest::newRow("no decimals") << whole << "2.5" << "€ 3";
    }
    void priceText()
    {
        QFETCH(PriceSettings, settings);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        QCOMPARE(orv::generator::priceText(Currency::fromString(amount), settings), expected);
    }

    void creaOpzione_data()
    {
        QTest::addColumn<VariantSet>("set");
        QTest::addColumn<float>("discount");
        QTest::addColumn<float>("vat");
        QTest::addColumn<bool>("vatIncluded");
        QTest::addColumn<bool>("nodiff");
        QTest::addColumn<PriceSettings>("settings");
        QTest::addColumn<QString>("expected");
        const VariantSet rosso = colours("Colore", {{"Rosso", "2.5"}});
        // With nodiff on, a nonzero difference shows as ( + amount ) after the option. Each option
        // ends with <br>.
        QTest::newRow("sign") << rosso << 1.f << 0.f << false << true << comma()
                              << "Rosso ( + € 2,50 )<br>";
        QTest::newRow("point notation") << colours("Colore", {{"Rosso", "1234.5"}}) << 1.f << 0.f
                                        << false << true << point() << "Rosso ( + € 1,234.50 )<br>";
        // A *2 part in the set name asks for words, piu' or meno, instead of + or -.
        QTest::newRow("words") << colours("Colore|*2", {{"Rosso", "2.5"}}) << 1.f << 0.f << false
                               << true << comma() << "Rosso ( piu' € 2,50 )<br>";
        QTest::newRow("negative") << colours("C", {{"Rosso", "-2.5"}}) << 1.f << 0.f << false << true
                                  << comma() << "Rosso ( - € 2,50 )<br>";
        QTest::newRow("negative in words") << colours("C|*2", {{"Rosso", "-2.5"}}) << 1.f << 0.f
                                           << false << true << comma()
                                           << "Rosso ( meno € 2,50 )<br>";
        // With nodiff off, differences are hidden unless the name has *2. A *1 hides them even
        // with nodiff on, and *2 wins over *1.
        QTest::newRow("nodiff off hides") << rosso << 1.f << 0.f << false << false << comma()
                                          << "Rosso<br>";
        QTest::newRow("words win over nodiff off") << colours("C|*2", {{"Rosso", "2.5"}}) << 1.f
                                                   << 0.f << false << false << comma()
                                                   << "Rosso ( piu' € 2,50 )<br>";
        QTest::newRow("marker 1 hides") << colours("C|*1", {{"Rosso", "2.5"}}) << 1.f << 0.f
                                        << false << true << comma() << "Rosso<br>";
        QTest::newRow("marker 2 wins over 1") << colours("C|*1|*2", {{"Rosso", "2.5"}}) << 1.f
                                              << 0.f << false << true << comma()
                                              << "Rosso ( piu' € 2,50 )<br>";
        // The difference is multiplied by the discount factor: 10 × 0.9 = 9,00. VAT is added only
        // when included, so the next row gives 10 × 0.9 × 1.2 = 10,80.
        QTest::newRow("discount") << colours("C", {{"Rosso", "10"}}) << 0.9f << 0.2f << false
                                  << true << comma() << "Rosso ( + € 9,00 )<br>";
        QTest::newRow("discount and VAT") << colours("C", {{"Rosso", "10"}}) << 0.9f << 0.2f << true
                                          << true << comma() << "Rosso ( + € 10,80 )<br>";
        PriceSettings whole = comma();
        whole.formatoPrezzo1 = "0";
        QTest::newRow("no decimals") << colours("C", {{"Rosso", "2.5"}}) << 1.f << 0.f << false
                                     << true << whole << "Rosso ( + € 3 )<br>";
        // A zero difference shows the option alone.
        QTest::newRow("zero differences") << colours("C", {{"Rosso", "0"}, {"Blu", "0"}}) << 1.f
                                          << 0.f << false << true << comma() << "Rosso<br>Blu<br>";
        // Entries with empty or blank text are skipped, and the entries after them still show.
        QTest::newRow("empty entries skipped")
            << colours("C", {{"a", "0"}, {"b", "0"}, {"", "1"}, {"d", "0"}, {"  ", "1"}, {"f", "0"}})
            << 1.f << 0.f << false << true << comma() << "a<br>b<br>d<br>f<br>";
        // The text is trimmed, and a bar becomes a double quote.
        QTest::newRow("trimmed, bar becomes quote")
            << colours("C", {{" 2|3 pollici ", "0"}}) << 1.f << 0.f << false << true << comma()
            << "2\"3 pollici<br>";
        // An unset difference shows like a zero one.
        QTest::newRow("difference never stored") << colours("C", {{"Rosso", nullptr}}) << 1.f << 0.f
                                                 << false << true << comma() << "Rosso<br>";
        // A default-built VariantSet gives no text at all.
        QTest::newRow("set 1") << VariantSet{} << 1.f << 0.f << false << true << comma() << "";
    }
    void creaOpzione()
    {
        QFETCH(VariantSet, set);
        QFETCH(float, discount);
        QFETCH(float, vat);
        QFETCH(bool, vatIncluded);
        QFETCH(bool, nodiff);
        QFETCH(PriceSettings, settings);
        QFETCH(QString, expected);
        QCOMPARE(CreaOpzione(&set, discount, vat, vatIncluded, nodiff, settings), expected);
    }

    // The price list of the order script holds, for every entry of a set, what the cart reads
    // from the page's list: the entry's text and the difference it shows (none when hidden).
    void shownVariantEntries_data() { creaOpzione_data(); }
    void shownVariantEntries()
    {
        QFETCH(VariantSet, set);
        QFETCH(float, discount);
        QFETCH(float, vat);
        QFETCH(bool, vatIncluded);
        QFETCH(bool, nodiff);
        QFETCH(PriceSettings, settings);
        QFETCH(QString, expected);
        // Captures the option text, the sign as symbol or word, and the shown amount.
        static const QRegularExpression difference(
            QStringLiteral("^(.*?)\\s*\\(\\s*(\\+|-|piu'|meno)\\s+(.*?)\\s*\\)$"));
        QStringList page;
        for (const QString& line : expected.split(QStringLiteral("<br>"), Qt::SkipEmptyParts)) {
            const auto m = difference.match(line);
            if (!m.hasMatch()) {
                // A hidden or zero difference is expected as 0.00 in the list.
                page << line + QStringLiteral(" = 0.00");
                continue;
            }
            QString amount = m.captured(3);
            // Strips the symbol and blanks around the digits, drops the thousands separator and
            // turns the decimal separator into a point. For example, "€ 1.234,50" becomes
            // "1.234,50", then "1234,50", then "1234.50".
            amount.remove(QRegularExpression(QStringLiteral("^[^0-9]*|[^0-9]*$")));
            amount.remove(settings.separatoreMigliaia).replace(settings.separatoreDecimali, ".");
            // The shown amount has no sign, so the sign is put back from the symbol or word.
            const bool minus = m.captured(2) == "-" || m.captured(2) == "meno";
            page << m.captured(1) + QStringLiteral(" = ") + (minus ? "-" : "")
                        + orv::vb::format(Currency::fromString(amount), "0.00");
        }
        QStringList list;
        // Each entry's difference is the signed value after discount and VAT, formatted like the
        // page amounts so the two lists can be compared.
        for (const VariantEntry& e :
             orv::generator::shownVariantEntries(&set, discount, vat, vatIncluded, nodiff, settings))
            list << e.text + QStringLiteral(" = ") + orv::vb::format(e.difference, "0.00");
        QCOMPARE(list, page);
    }

    void creaNomeOpzione()
    {
        // The name is the set name without its | markers. Set id 1 gives no name.
        VariantSet set = colours("Taglia|*2", {});
        QCOMPARE(CreaNomeOpzione(&set), QStringLiteral("Taglia"));
        set.nome = "Colore";
        QCOMPARE(CreaNomeOpzione(&set), QStringLiteral("Colore"));
        set.id = 1;
        QCOMPARE(CreaNomeOpzione(&set), QString());
        // A set without a row (deleted while an article still named it) shows nothing.
        QCOMPARE(CreaNomeOpzione(nullptr), QString());
        QCOMPARE(CreaOpzione(nullptr, 1, 0, false, true, comma()), QString());
    }

    void javaValuta_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QString>("format2");
        QTest::addColumn<QString>("expected");
        // JavaValuta writes one var per setting, with CR LF line ends. PutDec and PutDec2 tell
        // whether each price format has decimals: "0.00" gives 1 and "0" gives 0.
        const QString head = "var valuta=\"€ \";\r\nvar valuta2=\"L. \";\r\n";
        const QString seps = "var sepmigl=\".\";\r\nvar sepdec=\",\";\r\nvar PutDec= 1;\r\n";
        // A nonzero rate with the second currency on gives SecVal 1. A zero rate writes exch as 1
        // with SecVal 0. Turning the second currency off gives SecVal 0 but keeps the rate.
        QTest::newRow("rate") << 1936.27 << true << "0"
                              << head + "var exch= 1936.27;\r\nvar SecVal= 1;\r\n" + seps
                                     + "var PutDec2= 0;\r\n";
        QTest::newRow("no rate") << 0.0 << true << "0.00"
                                 << head + "var exch= 1;\r\nvar SecVal= 0;\r\n" + seps
                                        + "var PutDec2= 1;\r\n";
        // The rate is written without a leading zero, so 0.5 becomes .5.
        QTest::newRow("rate below one") << 0.5 << true << "0"
                                        << head + "var exch= .5;\r\nvar SecVal= 1;\r\n" + seps
                                               + "var PutDec2= 0;\r\n";
        QTest::newRow("second currency not shown") << 2.0 << false << "0"
                                                   << head + "var exch= 2;\r\nvar SecVal= 0;\r\n"
                                                          + seps + "var PutDec2= 0;\r\n";
    }
    void javaValuta()
    {
        QFETCH(double, rate);
        QFETCH(bool, second);
        QFETCH(QString, format2);
        QFETCH(QString, expected);
        PriceSettings s = comma();
        s.tassoCambio = rate;
        s.usaCambio = second;
        s.formatoPrezzo2 = format2;
        QCOMPARE(JavaValuta(s), expected);
    }

    void javaValutaEscapesSymbols()
    {
        PriceSettings s = comma();
        s.simboloValuta1 = "US\"$|\\ ";
        // A quote and a backslash in the symbol each get a backslash, while $ and | stay as they
        // are.
        QVERIFY(JavaValuta(s).startsWith("var valuta=\"US\\\"$|\\\\ \";\r\n"));
    }

    void factors_data()
    {
        QTest::addColumn<QString>("shopText");
        QTest::addColumn<float>("expected");
        // The shop text is a percentage: 25 gives 1 − 0.25 = 0.75, and 100 gives 0.
        QTest::newRow("25") << "25" << 0.75f;
        QTest::newRow("100") << "100" << 0.0f;
        QTest::newRow("0") << "0" << 1.0f;
        // Empty, non-numeric, negative or above-100 text gives 1, meaning no discount.
        QTest::newRow("empty") << "" << 1.0f;
        QTest::newRow("text") << "abc" << 1.0f;
        QTest::newRow("negative") << "-5" << 1.0f;
        QTest::newRow("above 100") << "120" << 1.0f;
        // Both a decimal comma and a decimal point parse, and blanks are trimmed: 12,5 gives
        // 0.875.
        QTest::newRow("decimal comma") << "12,5" << 0.875f;
        QTest::newRow("decimal point") << " 12.5 " << 0.875f;
    }
    void factors()
    {
        QFETCH(QString, shopText);
        QFETCH(float, expected);
        QCOMPARE(shopDiscountFactor(shopText), expected);
    }

    void departmentFactors()
    {
        // A department percentage multiplies the shop factor: 10% with 0.75 gives 0.9 × 0.75. No
        // percentage keeps the shop factor.
        QCOMPARE(discountFactor(10.0, 1.0f), 0.9f);
        QCOMPARE(discountFactor(std::nullopt, 0.75f), 0.75f);
        QCOMPARE(discountFactor(10.0, 0.75f), float(0.9f * 0.75f));
        // The VAT percentage becomes a fraction, and no percentage gives 0.
        QCOMPARE(vatFactor(22.0), 0.22f);
        QCOMPARE(vatFactor(std::nullopt), 0.0f);
    }

    void articlePrices_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("offerPrice");  // empty: Null
        QTest::addColumn<bool>("onOffer");
        QTest::addColumn<float>("vat");
        QTest::addColumn<float>("discount");
        QTest::addColumn<bool>("vatIncluded");
        QTest::addColumn<PriceSettings>("settings");
        QTest::addColumn<QStringList>("expected");  // iva, listino, offerta, prezzo, cambio
        QTest::addColumn<float>("optionDiscount");
        const QString badge = "<img src=\"bvxo_offerta.gif\">";
        // With VAT included, a price of 10 at 0.2 shows as 12,00 with no VAT note. With VAT
        // excluded it shows as 10,00 with "+ IVA 20%", built from carrelloIva and the percentage.
        QTest::newRow("VAT included") << "10" << "" << false << 0.2f << 1.f << true << comma()
                                      << QStringList{"", "", "", "€ 12,00", ""} << 1.f;
        QTest::newRow("VAT excluded") << "10" << "" << false << 0.2f << 1.f << false << comma()
                                      << QStringList{"+ IVA 20%", "", "", "€ 10,00", ""} << 1.f;
        QTest::newRow("VAT 22 excluded") << "10" << "" << false << 0.22f << 1.f << false << point()
                                         << QStringList{"+ IVA 22%", "", "", "€ 10.00", ""} << 1.f;
        // An offer strikes out the list price and shows the badge with the saving: 8 instead of 10
        // is 20%.
        QTest::newRow("offer") << "10" << "8" << true << 0.f << 1.f << false << comma()
                               << QStringList{"", "<strike>€ 10,00</strike>", badge + " - 20% ",
                                              "€ 8,00", ""}
                               << 1.f;
        // An offer above the list price shows the badge with no percentage.
        QTest::newRow("offer above list price")
            << "10" << "12" << true << 0.f << 1.f << false << comma()
            << QStringList{"", "<strike>€ 10,00</strike>", badge, "€ 12,00", ""} << 1.f;
        // 6.66 instead of 10 saves 33.4%, shown with one decimal and the decimal comma.
        QTest::newRow("offer percentage with decimals")
            << "10" << "6.66" << true << 0.f << 1.f << false << comma()
            << QStringList{"", "<strike>€ 10,00</strike>", badge + " - 33,4% ", "€ 6,66", ""} << 1.f;
        // On offer, the discount factor is not applied but VAT is: 10 becomes 12,00 and 8 becomes
        // 9,60. optionDiscount stays 1.
        QTest::newRow("offer ignores the discount")
            << "10" << "8" << true << 0.2f << 0.9f << true << comma()
            << QStringList{"", "<strike>€ 12,00</strike>", badge + " - 20% ", "€ 9,60", ""} << 1.f;
        // A discount strikes out the list price and shows its percentage, and optionDiscount
        // passes the factor on to the options.
        QTest::newRow("discount") << "10" << "" << false << 0.f << 0.9f << false << comma()
                                  << QStringList{"", "<strike>€ 10,00</strike>", " - 10% ", "€ 9,00", ""}
                                  << 0.9f;
        // An offer without an offer price falls back to the discount, and the badge is dropped.
        QTest::newRow("discount drops the badge of an offer without price")
            << "10" << "" << true << 0.f << 0.9f << false << comma()
            << QStringList{"", "<strike>€ 10,00</strike>", " - 10% ", "€ 9,00", ""} << 0.9f;
        // The list price is 10 × 1.22 = 12,20, and the shown price is 12,20 × 0.85 = 10,37.
        QTest::newRow("discount and VAT")
            << "10" << "" << false << 0.22f << 0.85f << true << comma()
            << QStringList{"", "<strike>€ 12,20</strike>", " - 15% ", "€ 10,37", ""} << 0.85f;
        // 99999.95 × 0.9 kept as a 32-bit float is 89999.953125: the page shows ,95 not ,96.
        QTest::newRow("single step") << "99999.95" << "" << false << 0.f << 0.9f << false << comma()
                                     << QStringList{"", "<strike>€ 99.999,95</strike>", " - 10% ",
                                                    "€ 89.999,95", ""}
                                     << 0.9f;
        // The main currency has no decimals; the second has two, at a rate.
        PriceSettings lire = comma();
        lire.simboloValuta1 = "L. ";
        lire.formatoPrezzo1 = "0";
        lire.simboloValuta2 = "€ ";
        lire.formatoPrezzo2 = "0.00";
        lire.tassoCambio = 1936.27;
        lire.usaCambio = true;
        // The second price is the price divided by the rate: 19362.7 / 1936.27 = 10,00. The main
        // price rounds to 19.363.
        QTest::newRow("second currency") << "19362.7" << "" << false << 0.f << 1.f << false << lire
                                         << QStringList{"", "", "", "L. 19.363", "€ 10,00"} << 1.f;
        lire.usaCambio = false;
        // Turning the second currency off, or a zero rate as in the next row, leaves cambio empty.
        QTest::newRow("second currency not shown")
            << "19362.7" << "" << false << 0.f << 1.f << false << lire
            << QStringList{"", "", "", "L. 19.363", ""} << 1.f;
        lire.usaCambio = true;
        lire.tassoCambio = 0;
        QTest::newRow("no rate") << "19362.7" << "" << false << 0.f << 1.f << false << lire
                                 << QStringList{"", "", "", "L. 19.363", ""} << 1.f;
    }
    void articlePrices()
    {
        QFETCH(QString, price);
        QFETCH(QString, offerPrice);
        QFETCH(bool, onOffer);
        QFETCH(float, vat);
        QFETCH(float, discount);
        QFETCH(bool, vatIncluded);
        QFETCH(PriceSettings, settings);
        QFETCH(QStringList, expected);
        QFETCH(float, optionDiscount);
        // An empty offer column leaves offertaprezzo unset.
        ArticlePriceInput in;
        in.prezzo = Currency::fromString(price);
        if (!offerPrice.isEmpty()) in.offertaprezzo = Currency::fromString(offerPrice);
        in.offerta = onOffer;
        in.vatFactor = vat;
        in.discountFactor = discount;
        in.ivaCompresa = vatIncluded;
        // visSconto is on here so that the percentages show; discountPercentageHidden leaves it at
        // its default.
        in.visSconto = true;
        in.offertaBadge = onOffer ? "<img src=\"bvxo_offerta.gif\">" : "";
        in.carrelloIva = "IVA";
        const ArticlePrices p = orv::generator::articlePrices(in, settings);
        // All five texts are compared in one list, so a mismatch shows every field.
        QCOMPARE(QStringList({p.iva, p.listino, p.offerta, p.prezzo, p.cambio}), expected);
        QCOMPARE(p.optionDiscount, optionDiscount);
    }

    // With visSconto left at its default, neither the offer nor the discount shows a percentage.
    // offerta holds the bare badge, even for a discount not on offer, while the price still drops
    // to 9,00.
    void discountPercentageHidden()
    {
        ArticlePriceInput in;
        in.prezzo = cy("10");
        in.offertaprezzo = cy("8");
        in.offerta = true;
        in.offertaBadge = "B";
        const ArticlePrices offer = orv::generator::articlePrices(in, comma());
        QCOMPARE(offer.offerta, QStringLiteral("B"));
        in.offerta = false;
        in.discountFactor = 0.9f;
        const ArticlePrices discount = orv::generator::articlePrices(in, comma());
        QCOMPARE(discount.offerta, QStringLiteral("B"));
        QCOMPARE(discount.prezzo, QStringLiteral("€ 9,00"));
    }
};

QTEST_GUILESS_MAIN(PriceTextsTest)
#include "price_texts_test.moc"
