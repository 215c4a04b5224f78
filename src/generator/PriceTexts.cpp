/*
 * Turns Currency amounts into the catalogue's price texts and price values. Each amount is
 * formatted by vb::format with a grouping mask and a price format, then passed to
 * ConvertiNotazione with the catalogue's two separators. A discount or VAT factor is applied
 * through timesFactor, and withVat adds the VAT share only when prices include it. CreaOpzione and
 * shownVariantEntries share differenceStyle, entryDifference and entryLine, so the amounts the
 * cart adds follow the same rules as the text the page shows. articlePrices picks an offer price,
 * a department discount or the plain price, and fills every price column from that choice.
 */
#include "generator/PriceTexts.h"

#include "generator/PageText.h"
#include "generator/PageValues.h"
#include "generator/TagTexts.h"
#include "platform/vb/Vb.h"
#include "store/SiteAddress.h"

namespace orv::generator {

using vb::Currency;

namespace {

QString amountText(Currency amount, const QString& formato, const PriceSettings& s)
{
    // The mask and the format are joined into one pattern, so formatoPrezzo1 "0.00" gives
    // "###,###,###,##0.00".
    return store::ConvertiNotazione(vb::format(amount, QStringLiteral("###,###,###,##") + formato),
                                    s.separatoreDecimali, s.separatoreMigliaia);
}

// amount × factor as the price rules compute it: a double product kept as a 32-bit float, then
// rounded to currency.
Currency timesFactor(Currency amount, float factor)
{
    // The float factor is widened before the multiply, so the product is taken in double and only
    // the result is narrowed, then rounded to currency.
    return Currency::fromDouble(vb::singleStep(amount.toDouble() * double(factor)));
}

// The price with its VAT added when prices are shown VAT included.
Currency withVat(Currency price, float vat, bool included)
{
    // E.g. price 10.00 with vat 0.22f: included gives 10.00 + 2.20 = 12.20; not included leaves
    // 10.00, and articlePrices shows the VAT apart as a note.
    return included ? price + timesFactor(price, vat) : price;
}

} // namespace

QString priceText(Currency amount, const PriceSettings& settings)
{
    return settings.simboloValuta1 + amountText(amount, settings.formatoPrezzo1, settings);
}

QString secondCurrencyText(Currency amount, const PriceSettings& settings)
{
    return settings.simboloValuta2 + amountText(amount, settings.formatoPrezzo2, settings);
}

namespace {

// Whether the entry lists of the set show the price differences, and with words.
struct DifferenceStyle {
    bool shown = false, words = false;
};
DifferenceStyle differenceStyle(const VariantSet& set, bool nodiff)
{
    const bool words = set.nome.contains(QStringLiteral("|*2"));
    // "|*2" in the name forces the differences on, with words. Otherwise they show only when
    // nodiff is true and the name lacks "|*1": e.g. "Taglia|*1" with nodiff true shows none.
    return {words || (nodiff && !set.nome.contains(QStringLiteral("|*1"))), words};
}

// An entry's difference: the stored one after scontorep and, when ivacomp, with its VAT. A
// difference never stored counts as none.
Currency entryDifference(const VariantSet& set, size_t i, float scontorep, float ivarep, bool ivacomp)
{
    // A difference never stored becomes zero Currency, which entryLine and appliedDifference both
    // treat as no difference. The discount is applied first and the VAT is taken on the discounted
    // amount.
    return withVat(timesFactor(set.prezzo[i].value_or(Currency()), scontorep), ivarep, ivacomp);
}

// The same before any discount, as the struck price is made: the stored amount with its VAT.
Currency fullDifference(const VariantSet& set, size_t i, float ivarep, bool ivacomp)
{
    return withVat(set.prezzo[i].value_or(Currency()), ivarep, ivacomp);
}

// The entry's line without its "<br>": the text and, when shown, its difference.
QString entryLine(const QString& entry, Currency d, DifferenceStyle style, const PriceSettings& settings)
{
    QString out = entry;
    // A zero difference adds nothing even when differences are shown, so the line is the entry
    // alone.
    if (style.shown && !d.isZero()) {
        if (style.words) out += d > Currency() ? QStringLiteral(" ( piu' ") : QStringLiteral(" ( meno ");
        else out += d > Currency() ? QStringLiteral(" ( + ") : QStringLiteral(" ( - ");
        // The sign is already in the words or the symbol, so the amount is written as its absolute
        // value.
        out += settings.simboloValuta1 + amountText(d < Currency() ? -d : d, settings.formatoPrezzo1, settings)
               + QStringLiteral(" )");
    }
    return out;
}

// What the cart adds for a difference: as the page shows it, none when hidden.
Currency appliedDifference(Currency d, DifferenceStyle style, const PriceSettings& settings)
{
    if (!style.shown || d.isZero()) return Currency();
    // The absolute value is rounded and then the sign is put back, so -2.5 and 2.5 round to the
    // same size and the cart adds exactly the figure the page prints.
    const Currency a = shownAmount(d < Currency() ? -d : d, settings);
    return d < Currency() ? -a : a;
}

} // namespace

QString CreaOpzione(const VariantSet* set, float scontorep, float ivarep, bool ivacomp,
                    bool nodiff, const PriceSettings& settings)
{
    // The same empty result stands for a null set and for set 1.
    if (!set || set->id == 1) return QString();
    const DifferenceStyle style = differenceStyle(*set, nodiff);
    QString out;
    for (size_t i = 0; i < set->opzione.size(); ++i) {
        const QString entry = trimBlanks(set->opzione[i]);
        // Blank entries, including the unfilled slots of the 15, give neither a line nor a "<br>".
        if (entry.isEmpty()) continue;
        out += entryLine(entry, entryDifference(*set, i, scontorep, ivarep, ivacomp), style, settings);
        out += QStringLiteral("<br>");
    }
    // MettiVirgolette runs once on the joined list, after every "<br>" is in.
    return MettiVirgolette(out);
}

std::vector<VariantEntry> shownVariantEntries(const VariantSet* set, float scontorep, float ivarep,
                                              bool ivacomp, bool nodiff, const PriceSettings& settings)
{
    std::vector<VariantEntry> out;
    if (!set || set->id == 1) return out;
    // The same rules as CreaOpzione: a difference the page hides is one the cart never adds.
    const DifferenceStyle style = differenceStyle(*set, nodiff);
    for (size_t i = 0; i < set->opzione.size(); ++i) {
        const QString entry = trimBlanks(set->opzione[i]);
        if (entry.isEmpty()) continue;
        const Currency d = entryDifference(*set, i, scontorep, ivarep, ivacomp);
        // full leaves out scontorep. It feeds the struck price of a choice, while d feeds the
        // discounted price.
        const Currency full = fullDifference(*set, i, ivarep, ivacomp);
        // The fields follow VariantEntry's order: text, difference, line, full. The line is built
        // from d, not from full.
        out.push_back({MettiVirgolette(entry), appliedDifference(d, style, settings),
                       MettiVirgolette(entryLine(entry, d, style, settings)),
                       appliedDifference(full, style, settings)});
    }
    return out;
}

Currency shownAmount(Currency amount, const PriceSettings& settings)
{
    // Only formatoPrezzo1 is used, with no grouping mask and no ConvertiNotazione, so the text
    // read back is the rounded number: with "0", 2.50 reads back as 3.
    return Currency::fromString(vb::format(amount, settings.formatoPrezzo1));
}

QString CreaNomeOpzione(const VariantSet* set)
{
    if (!set || set->id == 1) return QString();
    const qsizetype bar = set->nome.indexOf(u'|');
    // A name without "|" is shown whole; "Colore|*2" gives "Colore".
    return bar < 0 ? set->nome : set->nome.left(bar);
}

QString JavaValuta(const PriceSettings& s)
{
    // A zero rate is written as 1. SecVal is still 0 in that case, because it needs a rate above
    // zero and usaCambio.
    const double rate = s.tassoCambio == 0 ? 1 : s.tassoCambio;
    const auto quoted = [](const QString& v) { return u'"' + escapeJavaScript(v) + u'"'; };
    const QString crlf = QStringLiteral("\r\n");
    // Each of the eight statements ends with CR LF, and the texts are quoted through
    // escapeJavaScript.
    return QStringLiteral("var valuta=") + quoted(s.simboloValuta1) + u';' + crlf
           + QStringLiteral("var valuta2=") + quoted(s.simboloValuta2) + u';' + crlf
           + QStringLiteral("var exch=") + vb::str(rate) + u';' + crlf
           + (s.tassoCambio > 0 && s.usaCambio ? QStringLiteral("var SecVal= 1;")
                                               : QStringLiteral("var SecVal= 0;"))
           + crlf + QStringLiteral("var sepmigl=") + quoted(s.separatoreMigliaia) + u';' + crlf
           + QStringLiteral("var sepdec=") + quoted(s.separatoreDecimali) + u';' + crlf
           + (s.formatoPrezzo1 != QStringLiteral("0") ? QStringLiteral("var PutDec= 1;")
                                                       : QStringLiteral("var PutDec= 0;"))
           + crlf
           + (s.formatoPrezzo2 != QStringLiteral("0") ? QStringLiteral("var PutDec2= 1;")
                                                       : QStringLiteral("var PutDec2= 0;"))
           + crlf;
}

float shopDiscountFactor(const QString& text)
{
    QString t = text.trimmed();
    // A comma counts as the decimal separator only when the text has no point: "12,5" becomes
    // "12.5", but "1,234.5" keeps its comma and gives 1 below.
    if (t.contains(u',') && !t.contains(u'.')) t.replace(u',', u'.');
    if (!vb::isNumeric(t) || t.contains(u',')) return 1.0f;
    const double d = vb::val(t);
    // Any value outside 0..100 means no discount. E.g. "20" gives 0.8f, and "100" gives 0.
    if (d < 0 || d > 100) return 1.0f;
    return float((100 - d) / 100);
}

float discountFactor(std::optional<double> sconto, float shopFactor)
{
    if (!sconto) return shopFactor;
    // The department's factor is narrowed to float before the multiply: sconto 10 with a shop
    // factor of 0.8f gives about 0.72.
    return float((100 - *sconto) / 100) * shopFactor;
}

float vatFactor(std::optional<double> iva)
{
    // iva 22 gives 0.22f. With no value the factor is 0, so withVat adds nothing.
    return iva ? float(*iva / 100) : 0.0f;
}

ArticlePrices articlePrices(const ArticlePriceInput& in, const PriceSettings& settings)
{
    ArticlePrices out;
    const float v = in.vatFactor;
    Currency p = withVat(in.prezzo, v, in.ivaCompresa);
    // The note is written only when prices exclude VAT and there is VAT to add; it holds v × 100
    // as text.
    if (!in.ivaCompresa && v > 0)
        out.iva = QStringLiteral("+ ") + in.carrelloIva + vb::str(v * 100.0f) + u'%';
    QString t = priceText(p, settings);
    out.offerta = in.offertaBadge;

    // An offer with an offer price takes precedence: the department discount is then ignored, and
    // optionDiscount stays 1.
    if (in.offerta && in.offertaprezzo) {
        out.listino = QStringLiteral("<strike>") + t + QStringLiteral("</strike>");
        out.list = p;
        const Currency list = p;
        p = withVat(*in.offertaprezzo, v, in.ivaCompresa);
        // The percentage needs a list price that is not zero (it divides by it), visSconto, and an
        // offer that is actually lower. E.g. 50.00 then 40.00: (1 − 40/50) × 100 = 20, appended to
        // the badge.
        if (!list.isZero() && in.visSconto && p < list) {
            const double q = vb::round((1 - p.toDouble() / list.toDouble()) * 100, 2);
            out.offerta += QStringLiteral(" -") + ConvertiDecimali(vb::str(q), settings.separatoreDecimali)
                           + QStringLiteral("% ");
        }
        t = priceText(p, settings);
    } else if (in.discountFactor != 1.0f) {
        const float d = in.discountFactor;
        // optionDiscount is set only here, so the variant differences are discounted only on a
        // department discount.
        out.optionDiscount = d;
        out.listino = QStringLiteral("<strike>") + t + QStringLiteral("</strike>");
        out.list = p;
        // The factor is applied to the price without VAT, and the VAT is then added to the result.
        p = withVat(timesFactor(in.prezzo, d), v, in.ivaCompresa);
        if (in.visSconto) {
            const float percent = 100.0f - d * 100.0f;
            // This replaces the badge rather than extending it. E.g. d 0.72f gives about 28 after
            // rounding to two decimals.
            out.offerta = QStringLiteral(" -")
                          + ConvertiDecimali(vb::str(float(vb::round(double(percent), 2))),
                                             settings.separatoreDecimali)
                          + QStringLiteral("% ");
        }
        t = priceText(p, settings);
    }
    out.prezzo = t;
    out.price = p;
    if (settings.tassoCambio > 0 && settings.usaCambio)
        out.cambio = secondCurrencyText(Currency::fromDouble(p.toDouble() / settings.tassoCambio),
                                        settings);
    return out;
}

} // namespace orv::generator
