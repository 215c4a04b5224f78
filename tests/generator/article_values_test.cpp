// Article rows of the department pages: prices, texts with the article's link, pictures and the
// pop-up, variant lists, list entries and shop-window items, and the row the language steps write.
#include "generator/ArticleValues.h"
#include "generator/SiteSteps.h"
#include "StepsFixture.h"
#include "GifFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace orv::generator;
using namespace steps;

namespace {

// The values of art on the counter-th place of a sub-page of cat001 (perPage articles a page).
ArticleValues values(Fixture& f, const QVariantMap& art, const QVariantMap& dep = {},
                     int counter = 1, int perPage = 10)
{
    // Static, and reloaded from the current fixture's database on every call, so option rows a
    // test inserts before calling are the ones the values see.
    static VariantSets variants;
    variants.load(*f.ctx.db, 1);
    ArticleInputs in;
    in.settings = &f.ctx.settings;
    in.prices = &f.prices;
    in.variants = &variants;
    in.badgeNovita = QStringLiteral("<img src=\"bvxo_novita.gif\">");
    in.badgeOfferta = QStringLiteral("<img src=\"bvxo_offerta.gif\">");
    in.carrelloIva = QStringLiteral("IVA");
    // dep overrides the default department and art the default article, so each test row states
    // only what it changes.
    const Record d = record(department(dep));
    QString list;
    // Fields in order: the department, its page file, the page's URL, articles per page and the
    // article's place; list is a local, so the tests read the entry from ArticleValues instead.
    const DepartmentPage page{d, QStringLiteral("cat001.htm"),
                              QStringLiteral("http://www.bottega.example/negozio/cat001.htm"),
                              perPage, counter, list};
    return makeArticleValues(record(article(art)), page, in);
}

// Equal to the badge the inputs give, so offer rows can build their expected column from it.
const QString kOfferBadge = QStringLiteral("<img src=\"bvxo_offerta.gif\">");

} // namespace

class ArticleValuesTest : public QObject {
    Q_OBJECT

private slots:
    // Price columns under the shop's price rules.
    void prices_data()
    {
        QTest::addColumn<QVariantMap>("art");
        QTest::addColumn<QVariantMap>("dep");
        // Keys read by prices(): ivaCompresa, visOfferta, visSconto, sconto (the shop's factor, 1
        // when absent), tasso, usaCambio, decimali and dot.
        QTest::addColumn<QVariantMap>("opt");  // shop settings
        QTest::addColumn<QString>("prezzo");
        QTest::addColumn<QString>("listino");
        QTest::addColumn<QString>("offerta");
        QTest::addColumn<QString>("iva");
        QTest::addColumn<QString>("cambio");

        const QVariant null;
        const QString strike10 = QStringLiteral("<strike>EUR 10,00</strike>");
        // VAT included multiplies the net price: 10 with 20% gives 12,00, and no VAT note is
        // shown.
        QTest::newRow("VAT included") << QVariantMap{} << QVariantMap{{"iva", 20.0}}
                                      << QVariantMap{{"ivaCompresa", true}} << "EUR 12,00" << ""
                                      << "" << "" << "";
        // Without ivaCompresa the price stays net and the iva column carries the department's rate
        // as a note.
        QTest::newRow("VAT excluded: the note") << QVariantMap{} << QVariantMap{{"iva", 20.0}}
                                                << QVariantMap{} << "EUR 10,00" << "" << ""
                                                << "+ IVA 20%" << "";
        // A Null rate shows no note and adds nothing, even with VAT included.
        QTest::newRow("VAT Null: none") << QVariantMap{} << QVariantMap{{"iva", null}}
                                        << QVariantMap{{"ivaCompresa", true}} << "EUR 10,00" << ""
                                        << "" << "" << "";
        // 8 against 10 is 20% off; the struck list price shows 10, and the offer column shows the
        // badge followed by the percentage.
        QTest::newRow("offer below the price")
            << QVariantMap{{"offerta", 1}, {"offertaprezzo", 8.0}} << QVariantMap{}
            << QVariantMap{{"visOfferta", true}, {"visSconto", true}} << "EUR 8,00" << strike10
            << kOfferBadge + " - 20% " << "" << "";
        // An offer above the price keeps the struck list price and the badge but has no percentage
        // to show.
        QTest::newRow("offer above the price: no percentage")
            << QVariantMap{{"offerta", 1}, {"offertaprezzo", 12.0}} << QVariantMap{}
            << QVariantMap{{"visOfferta", true}, {"visSconto", true}} << "EUR 12,00" << strike10
            << kOfferBadge << "" << "";
        // VAT applies to both prices: 8 × 1.25 = 10,00 and 10 × 1.25 = 12,50; without visOfferta
        // only the percentage shows.
        QTest::newRow("offer with VAT included")
            << QVariantMap{{"offerta", 1}, {"offertaprezzo", 8.0}} << QVariantMap{{"iva", 25.0}}
            << QVariantMap{{"ivaCompresa", true}, {"visSconto", true}} << "EUR 10,00"
            << "<strike>EUR 12,50</strike>" << " - 20% " << "" << "";
        // An offer price wins over both the shop's factor and the department's discount.
        QTest::newRow("offer ignores the discounts")
            << QVariantMap{{"offerta", 1}, {"offertaprezzo", 8.0}} << QVariantMap{{"sconto", 50.0}}
            << QVariantMap{{"sconto", 0.5}} << "EUR 8,00" << strike10 << "" << "" << "";
        // With offertaprezzo Null the offer is not used: the department's 10% gives 9,00, and the
        // percentage takes the badge's place.
        QTest::newRow("department discount replaces the badge")
            << QVariantMap{{"offerta", 1}, {"offertaprezzo", null}} << QVariantMap{{"sconto", 10.0}}
            << QVariantMap{{"visOfferta", true}, {"visSconto", true}} << "EUR 9,00" << strike10
            << " - 10% " << "" << "";
        QTest::newRow("discount without its percentage")
            << QVariantMap{} << QVariantMap{{"sconto", 10.0}} << QVariantMap{} << "EUR 9,00"
            << strike10 << "" << "" << "";
        // The shop factor and the department's discount multiply: 10 × 0.9 × 0.75 = 6,75, which is
        // 32,5% off the list price.
        QTest::newRow("shop and department discount")
            << QVariantMap{} << QVariantMap{{"sconto", 10.0}}
            << QVariantMap{{"sconto", 0.75}, {"visSconto", true}} << "EUR 6,75" << strike10
            << " - 32,5% " << "" << "";
        QTest::newRow("shop discount, department Null")
            << QVariantMap{} << QVariantMap{{"sconto", null}}
            << QVariantMap{{"sconto", 0.75}, {"visSconto", true}} << "EUR 7,50" << strike10
            << " - 25% " << "" << "";
        // Discount first, VAT after: 10 × 0.9 = 9, then × 1.22 = 10,98; the list price is 10 ×
        // 1.22 = 12,20.
        QTest::newRow("discount then VAT included")
            << QVariantMap{} << QVariantMap{{"sconto", 10.0}, {"iva", 22.0}}
            << QVariantMap{{"ivaCompresa", true}} << "EUR 10,98"
            << "<strike>EUR 12,20</strike>" << "" << "" << "";
        // The final price is divided by the rate: 12 / 2 gives 6,00 in the second currency.
        QTest::newRow("second currency of the final price")
            << QVariantMap{} << QVariantMap{{"iva", 20.0}}
            << QVariantMap{{"ivaCompresa", true}, {"tasso", 2.0}, {"usaCambio", true}}
            << "EUR 12,00" << "" << "" << "" << "USD 6,00";
        // Without usaCambio the rate is ignored.
        QTest::newRow("second currency off") << QVariantMap{} << QVariantMap{}
                                             << QVariantMap{{"tasso", 2.0}} << "EUR 10,00" << ""
                                             << "" << "" << "";
        QTest::newRow("rate 0: no second currency")
            << QVariantMap{} << QVariantMap{} << QVariantMap{{"tasso", 0.0}, {"usaCambio", true}}
            << "EUR 10,00" << "" << "" << "" << "";
        QTest::newRow("no decimals: halves away from zero")
            << QVariantMap{{"prezzo", 12.5}} << QVariantMap{} << QVariantMap{{"decimali", false}}
            << "EUR 13" << "" << "" << "" << "";
        QTest::newRow("dot notation, thousands") << QVariantMap{{"prezzo", 1234.5}} << QVariantMap{}
                                                 << QVariantMap{{"dot", true}} << "EUR 1,234.50"
                                                 << "" << "" << "" << "";
        // The default notation groups thousands with a dot and uses a comma for decimals.
        QTest::newRow("comma notation, thousands") << QVariantMap{{"prezzo", 1234.5}}
                                                   << QVariantMap{} << QVariantMap{}
                                                   << "EUR 1.234,50" << "" << "" << "" << "";
        // 19.99 × 1.22 = 24.3878, shown as 24,39.
        QTest::newRow("VAT amount rounded to currency")
            << QVariantMap{{"prezzo", 19.99}} << QVariantMap{{"iva", 22.0}}
            << QVariantMap{{"ivaCompresa", true}} << "EUR 24,39" << "" << "" << "" << "";
    }
    void prices()
    {
        QFETCH(QVariantMap, art);
        QFETCH(QVariantMap, dep);
        QFETCH(QVariantMap, opt);
        Fixture f;
        RunSettings& s = f.ctx.settings;
        s.ivaCompresa = opt.value("ivaCompresa").toBool();
        s.visOfferta = opt.value("visOfferta").toBool();
        s.visSconto = opt.value("visSconto").toBool();
        // A missing sconto reads as 1.0, a factor that leaves prices unchanged.
        s.scontoNegozio = opt.value("sconto", 1.0).toFloat();
        f.prices.tassoCambio = opt.value("tasso").toDouble();
        f.prices.usaCambio = opt.value("usaCambio").toBool();
        if (!opt.value("decimali", true).toBool()) f.prices.formatoPrezzo1 = QStringLiteral("0");
        if (opt.value("dot").toBool()) {
            f.prices.separatoreDecimali = QStringLiteral(".");
            f.prices.separatoreMigliaia = QStringLiteral(",");
        }
        const ArticleValues v = values(f, art, dep);
        QTEST(v.columns[ColPrezzo], "prezzo");
        QTEST(v.columns[ColListino], "listino");
        QTEST(v.columns[ColOfferta], "offerta");
        QTEST(v.columns[ColIva], "iva");
        QTEST(v.columns[ColCambio], "cambio");

        // The cart's data holds the price and the struck price the page shows, as amounts.
        const auto amount = [&](QString t) {
            // Drops tags and every character but digits and the decimal separator, then turns the
            // separator into a dot: "<strike>EUR 1.234,50</strike>" gives 1234.50.
            t.remove(QRegularExpression(QStringLiteral("<[^>]*>|[^0-9") + QRegularExpression::escape(f.prices.separatoreDecimali) + QStringLiteral("]")));
            return t.replace(f.prices.separatoreDecimali, QStringLiteral(".")).toDouble();
        };
        QString json = v.columns[ColCartDatiArticolo];
        QVERIFY(json.startsWith(QStringLiteral("<script type=\"application/json\" data-bv-articolo>")));
        // The JSON lies between the element's first ">" and the next "<"; the cart-data rows of
        // texts show that a "<" inside the JSON is escaped, so it cannot cut the body short.
        json = json.section(u'>', 1).section(u'<', 0, 0);
        const QJsonObject cart = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(cart.value("p").toString().toDouble(), amount(v.columns[ColPrezzo]));
        // The list price l is in the data exactly when the page shows a struck price.
        QCOMPARE(cart.contains("l"), !v.columns[ColListino].isEmpty());
        if (cart.contains("l"))
            QCOMPARE(cart.value("l").toString().toDouble(), amount(v.columns[ColListino]));
    }

    // The article's texts and pictures, each inside its own link or opening the pop-up.
    void texts_data()
    {
        QTest::addColumn<QVariantMap>("art");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");

        const QVariant null;
        // linkesterno 1 opens the link in a new window (target _blank); without it the link opens
        // in the same one.
        const QVariantMap external{{"link", "scheda.htm"}, {"linkesterno", 1}};
        const QString aImg = QStringLiteral("<img border=\"0\" src=\"a.jpg\" width=\"120\" height=\"90\">");
        QTest::newRow("code in a new window") << external << int(ColCodice)
                                              << "<a href=\"scheda.htm\" target=\"_blank\">A1</a>";
        QTest::newRow("title in the same window")
            << QVariantMap{{"link", "scheda.htm"}} << int(ColTitolo) << "<a href=\"scheda.htm\">Blu</a>";
        QTest::newRow("subtitle linked") << with(external, {{"sottotitolo", "Cotone"}}) << int(ColSottotitolo)
                                         << "<a href=\"scheda.htm\" target=\"_blank\">Cotone</a>";
        QTest::newRow("no link") << QVariantMap{} << int(ColCodice) << "A1";
        // An empty code gets no link around it, even with a link set.
        QTest::newRow("empty code stays empty") << with(external, {{"codice", ""}}) << int(ColCodice) << "";
        QTest::newRow("picture with its size")
            << QVariantMap{{"immagine0", "a.jpg"}, {"imgX0", 120}, {"imgY0", 90}} << int(ColImmagine1) << aImg;
        // A width of 0 or Null drops both size attributes, while a set width with a Null height
        // keeps height as the empty text.
        QTest::newRow("picture width 0: no size")
            << QVariantMap{{"immagine0", "a.jpg"}, {"imgX0", 0}, {"imgY0", 90}} << int(ColImmagine1)
            << "<img border=\"0\" src=\"a.jpg\">";
        QTest::newRow("picture width Null: no size")
            << QVariantMap{{"immagine0", "a.jpg"}, {"imgX0", null}, {"imgY0", 90}} << int(ColImmagine1)
            << "<img border=\"0\" src=\"a.jpg\">";
        QTest::newRow("picture height Null: empty height")
            << QVariantMap{{"immagine1", "b.jpg"}, {"imgX1", 50}, {"imgY1", null}} << int(ColImmagine2)
            << "<img border=\"0\" src=\"b.jpg\" width=\"50\" height=\"\">";
        QTest::newRow("picture inside the link")
            << with(external, {{"immagine2", "c.jpg"}}) << int(ColImmagine3)
            << "<a href=\"scheda.htm\" target=\"_blank\"><img border=\"0\" src=\"c.jpg\"></a>";
        const QVariantMap popup{{"popup", 1}, {"immagine0", "a.jpg"}, {"imgX0", 120}, {"imgY0", 90},
                                {"immagine1", "b.jpg"}, {"imgX1", null}, {"imgY1", 480},
                                {"link", "scheda.htm"}};
        // The pop-up takes the second picture and its size, a Null width becoming 600 and a Null
        // height 350 while a stored 0 is kept; the second picture then gets no column of its own.
        QTest::newRow("pop-up opens the second picture")
            << popup << int(ColImmagine1)
            << "<a href=\"#\" onClick=\"javascript:PopupImage('b.jpg',600,480); return false;\">" + aImg + "</a>";
        QTest::newRow("pop-up: no second picture column") << popup << int(ColImmagine2) << "";
        QTest::newRow("pop-up keeps a stored 0")
            << with(popup, {{"imgX1", 0}, {"imgY1", null}}) << int(ColImmagine1)
            << "<a href=\"#\" onClick=\"javascript:PopupImage('b.jpg',0,350); return false;\">" + aImg + "</a>";
        // Quotes are escaped for the script's string: ' becomes \' and " becomes \&quot;.
        QTest::newRow("pop-up name escaped for the script")
            << with(popup, {{"immagine1", "l'olio\".jpg"}}) << int(ColImmagine1)
            << "<a href=\"#\" onClick=\"javascript:PopupImage('l\\'olio\\&quot;.jpg',600,480); return false;\">"
                   + aImg + "</a>";
        // Without a second picture there is nothing to pop up, so the picture falls back to the
        // article's ordinary link.
        QTest::newRow("pop-up without a second picture")
            << with(popup, {{"immagine1", null}}) << int(ColImmagine1)
            << "<a href=\"scheda.htm\">" + aImg + "</a>";
        QTest::newRow("pop-up without a second picture: column 2 empty")
            << with(popup, {{"immagine1", null}}) << int(ColImmagine2) << "";
        // Only the description turns CR LF into <BR>; notes and stock come out as stored.
        QTest::newRow("description with line breaks")
            << QVariantMap{{"descrizione", "riga1\r\nriga2"}} << int(ColDescrizione) << "riga1<BR>riga2";
        QTest::newRow("notes with markup unchanged")
            << QVariantMap{{"note", "<b>a</b>\r\nb"}} << int(ColNote) << "<b>a</b>\r\nb";
        QTest::newRow("stock as stored") << QVariantMap{{"giacenza", "<i>3</i>\r\n"}} << int(ColGiacenza)
                                         << "<i>3</i>\r\n";
        // texts() places the article second, so the counter is 2.
        QTest::newRow("counter") << QVariantMap{} << int(ColContatore) << "2";
        QTest::newRow("new badge") << QVariantMap{{"novita", 1}} << int(ColNovita)
                                   << "<img src=\"bvxo_novita.gif\">";
        QTest::newRow("new Null: no badge") << QVariantMap{{"novita", null}} << int(ColNovita) << "";
        // texts() leaves visOfferta off, so the offer badge stays out.
        QTest::newRow("offer badge needs the switch") << QVariantMap{{"offerta", 1}} << int(ColOfferta) << "";
        // The cart's data: the strings the cart posts and the price list holds, in JSON the
        // page's encoding cannot change and nothing in it can end its element.
        const QString data = QStringLiteral("<script type=\"application/json\" data-bv-articolo>%1</script>");
        // k is the ID, c the code, t the title and p the price, written with a dot and two
        // decimals.
        QTest::newRow("cart data") << external << int(ColCartDatiArticolo)
                                   << data.arg("{\"k\":\"1\",\"c\":\"A1\",\"t\":\"Blu\",\"p\":\"10.00\",\"i\":\"0\"}");
        QTest::newRow("cart data: texts as shown, ASCII, nothing closes the element")
            << QVariantMap{{"codice", " <b>A1</b> "}, {"titolo", "Caff\u00e8 &amp; t\u00e8 &#x1;\"&lt;/script&gt;\\ \U0001F600"}}
            << int(ColCartDatiArticolo)
            << data.arg("{\"k\":\"1\",\"c\":\"A1\",\"t\":\"Caff\\u00e8 \\u0026 t\\u00e8 \\\"\\u003c/script\\u003e\\\\ \\ud83d\\ude00\",\"p\":\"10.00\",\"i\":\"0\"}");
        // An ID of 2147483648, beyond a 32-bit int, still appears digit for digit as the key.
        QTest::newRow("the article's key is its ID")
            << QVariantMap{{"ID", 2147483648LL}, {"codice", ""}, {"titolo", ""}} << int(ColCartDatiArticolo)
            << data.arg("{\"k\":\"2147483648\",\"c\":\"\",\"t\":\"\",\"p\":\"10.00\",\"i\":\"0\"}");
        // The page values the template language gives the cart stay the empty text.
        for (const ArticleColumn c : {ColCartArticolo, ColCartPrezzo, ColCartIva, ColCartPeso, ColCartOpzione1})
            QTest::addRow("%s empty", qPrintable(articleColumnNames()[size_t(c)])) << external << int(c) << "";
    }
    void texts()
    {
        QFETCH(QVariantMap, art);
        QFETCH(int, column);
        Fixture f;
        QTEST(values(f, art, {}, 2).columns[size_t(column)], "expected");
    }

    // Variant lists and names in the language, with the article's discount and VAT.
    void variants_data()
    {
        QTest::addColumn<QVariantMap>("art");
        QTest::addColumn<QVariantMap>("dep");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cart");

        // The cart's data of a set: each entry's text, difference, the rest of its line (unless
        // the text alone) and difference before the discount (unless the same), which the
        // struck price adds.
        const QString cart = QStringLiteral(
            "<script type=\"application/json\" data-bv-voci>{\"n\":\"Colore\",\"v\":[[\"Rosso\",\"%1\",\" ( + EUR %2 )\"%3],[\"Blu\",\"0\"]]}</script>");
        // Set 1, the default article's set, yields no list, name or cart data.
        QTest::newRow("set 1: none") << QVariantMap{{"opzione1", 1}} << QVariantMap{} << "" << "" << "";
        // Set 2 is the row variants() inserts: Rosso with +2.5, and Blu with 0, which shows with
        // no difference.
        QTest::newRow("a set with differences")
            << QVariantMap{{"opzione1", 2}} << QVariantMap{} << "Rosso ( + EUR 2,50 )<br>Blu<br>" << "Colore"
            << cart.arg("2.5", "2,50", "");
        // The department's 10% also discounts differences: 2.5 shows as 2,25, and the cart keeps
        // the undiscounted 2.5 as a fourth item because it differs.
        QTest::newRow("discounted differences")
            << QVariantMap{{"opzione1", 2}} << QVariantMap{{"sconto", 10.0}}
            << "Rosso ( + EUR 2,25 )<br>Blu<br>" << "Colore" << cart.arg("2.25", "2,25", ",\"2.5\"");
        // Under an offer the department discount is ignored, so the difference stays 2,50.
        QTest::newRow("offer: differences not discounted")
            << QVariantMap{{"opzione1", 2}, {"offerta", 1}, {"offertaprezzo", 8.0}} << QVariantMap{{"sconto", 10.0}}
            << "Rosso ( + EUR 2,50 )<br>Blu<br>" << "Colore" << cart.arg("2.5", "2,50", "");
        QTest::newRow("a set no row has: empty") << QVariantMap{{"opzione1", 99}} << QVariantMap{} << "" << ""
                                                 << "";
    }
    void variants()
    {
        QFETCH(QVariantMap, art);
        QFETCH(QVariantMap, dep);
        Fixture f;
        // Inserted before values(), whose reload of the variant sets then finds this row.
        f.exec(QStringLiteral("INSERT INTO opzioni (ID, nome, opzione1, prezzo1, opzione2, prezzo2) "
                              "VALUES (2, 'Colore', 'Rosso', 2.5, 'Blu', 0)"));
        const ArticleValues v = values(f, art, dep);
        QTEST(v.columns[ColOpzione1], "list");
        QTEST(v.columns[ColNomeOpzione1], "name");
        QTEST(v.columns[ColCartDatiOpzione1], "cart");
        // Only the article's set 1 is filled; the cart's option column stays empty, as in texts.
        QCOMPARE(v.columns[ColCartOpzione1], QString());
        QCOMPARE(v.columns[ColOpzione2], QString());
        QCOMPARE(v.columns[ColNomeOpzione3], QString());
    }

    // The entries of the article lists and the shop-window item.
    void lists_data()
    {
        QTest::addColumn<QVariantMap>("art");
        QTest::addColumn<QVariantMap>("opt");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("item");

        // Every list entry closes with this text, whatever the article shows.
        const QString end = QStringLiteral("</a><BR>&nbsp;<BR>");
        const QString t = QStringLiteral("<img border=\"0\" src=\"t.jpg\" width=\"80\" height=\"60\"");
        QTest::newRow("code and title") << QVariantMap{} << QVariantMap{{"codice", true}, {"titolo", true}} << 10
                                        << "<a href=\"cat001.htm#2\">A1<BR>Blu" + end << "";
        QTest::newRow("one article a page: no anchor")
            << QVariantMap{} << QVariantMap{{"titolo", true}} << 1 << "<a href=\"cat001.htm\">Blu" + end << "";
        QTest::newRow("code only") << QVariantMap{} << QVariantMap{{"codice", true}} << 10
                                   << "<a href=\"cat001.htm#2\">A1" + end << "";
        // The picture switch without a third picture leaves nothing before the <BR> that precedes
        // the title.
        QTest::newRow("picture switch without a third picture")
            << QVariantMap{} << QVariantMap{{"foto", true}, {"titolo", true}} << 10
            << "<a href=\"cat001.htm#2\"><BR>Blu" + end << "";
        QTest::newRow("picture switch with the third picture")
            << QVariantMap{{"immagine2", "t.jpg"}, {"imgX2", 80}, {"imgY2", 60}}
            << QVariantMap{{"foto", true}} << 10 << "<a href=\"cat001.htm#2\">" + t + "><BR>" + end << "";
        // Only an article with inelenco 1 has a shop-window item; its picture is the third one,
        // with the style appended inside the img tag.
        QTest::newRow("shop window: picture with its style, title and price")
            << QVariantMap{{"inelenco", 1}, {"immagine2", "t.jpg"}, {"imgX2", 80}, {"imgY2", 60}}
            << QVariantMap{{"vetopzioni", 9}, {"style", "style=\"float: left\""}} << 10
            << "<a href=\"cat001.htm#2\">" + end
            << "<a href=\"cat001.htm#2\"> " + t + "style=\"float: left\"></a><BR><B>Blu</B><BR>EUR 10,00";
        QTest::newRow("shop window: no style, no picture, all fields")
            << QVariantMap{{"inelenco", 1}, {"sottotitolo", "Cotone"}, {"descrizione", "a\r\nb"}}
            << QVariantMap{{"vetopzioni", 31}} << 10 << "<a href=\"cat001.htm#2\">" + end
            << "<a href=\"cat001.htm#2\"></a><BR><B>Blu</B><BR>Cotone<BR>a<BR>b<BR>EUR 10,00<BR>";
        // Without a style the img tag closes straight after its size.
        QTest::newRow("shop window: picture without style")
            << QVariantMap{{"inelenco", 1}, {"immagine2", "t.jpg"}, {"imgX2", 80}, {"imgY2", 60}}
            << QVariantMap{} << 10 << "<a href=\"cat001.htm#2\">" + end << "<a href=\"cat001.htm#2\"> " + t + "></a>";
    }
    void lists()
    {
        QFETCH(QVariantMap, art);
        QFETCH(QVariantMap, opt);
        QFETCH(int, perPage);
        Fixture f;
        RunSettings& s = f.ctx.settings;
        s.elencoCodice = opt.value("codice").toBool();
        s.elencoTitolo = opt.value("titolo").toBool();
        s.elencoFoto = opt.value("foto").toBool();
        s.vetOpzioni = opt.value("vetopzioni").toInt();
        s.vetAlignStyle = opt.value("style").toString();
        const ArticleValues v = values(f, art, {}, 2, perPage);
        QTEST(v.listEntry, "entry");
        // inElenco mirrors the article's inelenco column; rows without that column expect false.
        QCOMPARE(v.inElenco, art.value("inelenco").toBool());
        QTEST(v.shopItem, "item");
    }

    // A Null price or variant set stops the build; Null switches count as off.
    void nulls()
    {
        Fixture f;
        const QVariant null;
        // Each column is made Null on its own; the loop fails unless values throws BuildError
        // number 94 for it.
        for (const char* column : {"prezzo", "opzione1", "opzione3"}) {
            try {
                values(f, {{column, null}});
                QFAIL(column);
            } catch (const BuildError& e) {
                QCOMPARE(e.number(), 94);
            }
        }
        // Null switches read as off: the article is not listed, there is no pop-up, so the second
        // picture takes its own column, and there is no offer, so the price stays 10,00.
        const ArticleValues v = values(f, {{"inelenco", null}, {"popup", null}, {"linkesterno", null},
                                           {"offerta", null}, {"novita", null}, {"immagine1", "b.jpg"},
                                           {"offertaprezzo", null}});
        QVERIFY(!v.inElenco);
        QCOMPARE(v.columns[ColImmagine2], QStringLiteral("<img border=\"0\" src=\"b.jpg\">"));
        QCOMPARE(v.columns[ColPrezzo], QStringLiteral("EUR 10,00"));
    }

    // The search values of an article.
    void searchValues()
    {
        Fixture f;
        const ArticleValues v =
            values(f, {{"titolo", "Blu T-shirt 100%"}, {"link", "x.htm"}, {"note", "Lana"},
                       {"immagine2", "t.jpg"}, {"imgX2", 80}, {"imgY2", 60}},
                   {}, 3, 20);
        QCOMPARE(v.search.page, QStringLiteral("http://www.bottega.example/negozio/cat001.htm#3"));
        QCOMPARE(v.search.titolo, QStringLiteral("Blu T-shirt 100%"));
        // Search words are lowercased, stripped of punctuation and each wrapped in #: the code,
        // the title's words ("T-shirt" becomes tshirt, "100%" becomes 100) and the notes; the
        // article's link does not change the page, which is the department's URL with #3.
        QCOMPARE(v.search.words, QStringLiteral("#a1##blu##tshirt##100##lana#"));
        QCOMPARE(v.search.picture,
                 QStringLiteral("<img border=\"0\" src=\"http://www.bottega.example/negozio/t.jpg\" "
                                "width=\"80\" height=\"60\">"));
        // With one article per page the search page has no anchor.
        QCOMPARE(values(f, {}, {}, 3, 1).search.page,
                 QStringLiteral("http://www.bottega.example/negozio/cat001.htm"));
        // A third picture of width 0 drops the size from the search picture too.
        QCOMPARE(values(f, {{"immagine2", "t.jpg"}, {"imgX2", 0}}).search.picture,
                 QStringLiteral("<img border=\"0\" src=\"http://www.bottega.example/negozio/t.jpg\">"));
    }

    // The language steps write the row, the lists and the shop-window items; badges are measured
    // in the template under the language's own names.
    void rowOfTheSteps()
    {
        Fixture f;
        // Only bvxo_novita.gif is written, so language 1 measures it at 20 × 10, while language 2
        // looks for bvxo_novita_l2.gif, finds none and writes the badge without a size.
        QVERIFY(writeGif(f.ctx.templateFolder + "/bvxo_novita.gif", 20, 10));
        f.ctx.settings.elencoTitolo = true;
        SiteSteps steps;
        for (int n : {1, 2}) {
            // language(n) clears the earlier language's homeList and shop-window items, and the
            // scratch rows are cleared next, so each pass checks only its own.
            f.language(n);
            steps.beginSearchData(f.ctx);
            f.scratch.articoli.clear();
            const Record dep = record(department());
            QString list;
            // PageFile gives cat001.htm for language 1 and cat001_l2.htm for language 2, as the
            // checks below expect.
            DepartmentPage page{dep, PageFile("cat001", 1, f.ctx.lang.suffix), QString(), 10, 1, list};
            steps.articleRow(f.ctx, page, record(article({{"novita", 1}, {"inelenco", 1}})));
            // The caller advances the counter between rows; the second row's contatore column
            // shows it.
            page.counter = 2;
            steps.articleRow(f.ctx, page, record(article({{"codice", "A2"}, {"titolo", "Rosso"}})));
            steps.endSearchData(f.ctx);

            const PageTable& t = f.scratch.articoli;
            QCOMPARE(t.rowCount(), 2);
            QCOMPARE(t.value(0, "codice"), QStringLiteral("A1"));
            QCOMPARE(t.value(1, "titolo"), QStringLiteral("Rosso"));
            QCOMPARE(t.value(1, "contatore"), QStringLiteral("2"));
            QCOMPARE(t.value(0, "novita"), n == 1 ? QStringLiteral("<img src=\"bvxo_novita.gif\" height=\"10\" width=\"20\">")
                                                  : QStringLiteral("<img src=\"bvxo_novita_l2.gif\">"));
            const QString file = n == 1 ? "cat001.htm" : "cat001_l2.htm";
            QCOMPARE(list, "<a href=\"" + file + "#1\">Blu</a><BR>&nbsp;<BR><a href=\"" + file
                               + "#2\">Rosso</a><BR>&nbsp;<BR>");
            // Only the first article has inelenco 1, so only it reaches the home list and the
            // shop-window items, where its item is an empty link.
            QCOMPARE(f.ctx.lang.homeList, "<BR><a href=\"" + file + "#1\">Blu</a><BR>&nbsp;<BR>");
            QCOMPARE(f.ctx.lang.shopWindowItems, QStringList{"<a href=\"" + file + "#1\"></a>"});
        }
    }
};

QTEST_GUILESS_MAIN(ArticleValuesTest)
#include "article_values_test.moc"
