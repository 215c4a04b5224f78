#include "generator/OrderPrices.h"

#include "generator/ArticleValues.h"
#include "generator/Make.h"
#include "generator/PageFingerprint.h"
#include "platform/vb/Vb.h"


#include <bit>
#include <cmath>

namespace orv::generator {

using vb::Currency;

namespace {

QString amount(Currency c)
{
    return vb::format(c, QStringLiteral("0.00"));
}

// A field never holds the file's separators.
QString field(const QString& text)
{
    QString t = text;
    for (QChar& c : t)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return t;
}

QString entity(const QString& name)
{
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString();
    }
    // The named references of Latin-1 and the few others a shop types.
    static const QHash<QString, QString> named = [] {
        QHash<QString, QString> n;
        const QStringList latin1 = QStringLiteral(
            "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg "
            "plusmn sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 "
            "iquest Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml "
            "Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc Otilde Ouml times Oslash "
            "Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml aring "
            "aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve "
            "oacute ocirc otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml")
                                       .split(u' ');
        for (qsizetype i = 0; i < latin1.size(); ++i)
            n.insert(latin1.at(i), QString(QChar(char16_t(0xA0 + i))));
        const std::pair<const char*, char16_t> others[] = {
            {"amp", u'&'},       {"lt", u'<'},        {"gt", u'>'},        {"quot", u'"'},
            {"apos", u'\''},     {"euro", u'\u20AC'}, {"hellip", u'\u2026'}, {"ndash", u'\u2013'},
            {"mdash", u'\u2014'}, {"lsquo", u'\u2018'}, {"rsquo", u'\u2019'}, {"ldquo", u'\u201C'},
            {"rdquo", u'\u201D'}};
        for (const auto& [name, c] : others)
            n.insert(QString::fromLatin1(name), QString(QChar(c)));
        return n;
    }();
    return named.value(name);
}

// The rate as the page shows it, in plain decimals (never an exponent): 0.22 gives "22".
QString vatPercent(float vat)
{
    if (!(vat > 0)) return QStringLiteral("0");
    QString t = QString::number(std::round(double(vat) * 1000000.0) / 10000.0, 'f', 4);
    while (t.endsWith(u'0')) t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    return t;
}

} // namespace

QString orderPricesName(const QString& siteCode)
{
    return QStringLiteral("prezzi") + siteCode + QStringLiteral(".csv");
}

QString shownText(const QString& html)
{
    QString out;
    out.reserve(html.size());
    bool blank = false;
    const auto put = [&](const QString& s) {
        for (const QChar c : s) {
            if (c.isSpace()) {
                blank = !out.isEmpty();
                continue;
            }
            if (blank) out += u' ';
            blank = false;
            out += c;
        }
    };
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html.at(i);
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i + 1);
            // A "<" that opens no tag is text, as a browser reads it.
            if (end > i + 1 && (html.at(i + 1).isLetter() || html.at(i + 1) == u'/'
                                || html.at(i + 1) == u'!')) {
                i = end;
                continue;
            }
        } else if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i + 1);
            if (end > i + 1 && end - i <= 10) {
                const QString e = entity(html.mid(i + 1, end - i - 1));
                if (!e.isEmpty()) {
                    put(e);
                    i = end;
                    continue;
                }
            }
        }
        put(QString(c));
    }
    return out;
}

QString orderPricesHead()
{
    return QStringLiteral("prezzi\t1\r\n");
}

namespace {

QString variantLine(const OrderPriceVariant& v)
{
    QString t = QStringLiteral("V\t") + field(v.name);
    for (const VariantEntry& e : v.entries)
        t += u'\t' + field(e.text) + u'\t' + amount(e.difference);
    return t + QStringLiteral("\r\n");
}

// shownText, without a copy for the plain text most codes and titles are.
QString shown(const QString& text)
{
    QChar before = u' ';
    for (const QChar c : text) {
        if (c == u'<' || c == u'&' || (c.isSpace() && (c != u' ' || before == u' ')))
            return shownText(text);
        before = c;
    }
    return before == u' ' && !text.isEmpty() ? shownText(text) : text;
}

} // namespace

QString orderPriceLines(const OrderPriceArticle& a)
{
    const QString code = field(a.code), title = field(a.title), price = amount(a.price);
    QString t;
    t.reserve(code.size() + title.size() + price.size() + a.vat.size() + 8);
    t += u"A\t";
    t += code;
    t += u'\t';
    t += title;
    t += u'\t';
    t += price;
    t += u'\t';
    t += a.vat;
    t += u"\r\n";
    for (const OrderPriceVariant& v : a.variants)
        t += variantLine(v);
    return t;
}

QString OrderPriceVariantLines::line(qint64 id, const VariantSet* set, float optionDiscount, float vat,
                                     bool ivaCompresa, bool nodiff, const PriceSettings& prices)
{
    VariantSets::EntryKey key{id, std::bit_cast<quint32>(optionDiscount), std::bit_cast<quint32>(vat),
                              ivaCompresa, nodiff};
    {
        std::lock_guard lock(mutex_);
        const auto it = lines_.constFind(key);
        if (it != lines_.constEnd()) return *it;
    }
    OrderPriceVariant v;
    v.name = shownText(CreaNomeOpzione(set));
    v.entries = shownVariantEntries(set, optionDiscount, vat, ivaCompresa, nodiff, prices);
    // The page makes no list of a set without entries.
    for (VariantEntry& e : v.entries)
        e.text = shownText(e.text);
    std::erase_if(v.entries, [](const VariantEntry& e) { return e.text.isEmpty(); });
    const QString line = v.entries.empty() ? QString() : variantLine(v);
    std::lock_guard lock(mutex_);
    lines_.insert(key, line);
    return line;
}

QString orderPriceLines(const ArticleValues& values, const ArticleInputs& in,
                        OrderPriceVariantLines& variants)
{
    const RunSettings& s = *in.settings;
    const PriceSettings& prices = *in.prices;
    // The articles of a department share their rate.
    thread_local float lastVat = -1;
    thread_local QString lastVatText;
    if (std::bit_cast<quint32>(values.vatFactor) != std::bit_cast<quint32>(lastVat)) {
        lastVatText = vatPercent(values.vatFactor);
        lastVat = values.vatFactor;
    }
    OrderPriceArticle o;
    o.code = shown(values.search.codice);
    o.title = shown(values.search.titolo);
    o.price = shownAmount(values.price, prices);
    o.vat = lastVatText;
    QString t = orderPriceLines(o);
    for (const qint64 id : values.variantSets) {
        const VariantSet* set = id == 1 || !in.variants ? nullptr : in.variants->find(id);
        t += variants.line(id, set, values.optionDiscount, values.vatFactor, s.ivaCompresa, s.nodiff, prices);
    }
    return t;
}

void OrderPriceList::open(BuildContext& ctx)
{
    // A place failure is reported as a merged file's is.
    file_.stageWith(ctx.staging, PlaceFailure::Merged);
    file_.open(ctx.scriptPath(orderPricesName(ctx.lang.siteCode)), text::Encoding::Utf8);
    file_.write(orderPricesHead());
}

QString OrderPriceList::finish(BuildContext& ctx)
{
    const QString target = ctx.scriptPath(orderPricesName(ctx.lang.siteCode));
    if (!file_.isOpen()) open(ctx);
    file_.close();
    if (!file_.inPlace()) throw BuildError(75, QStringLiteral("Errore di accesso al percorso/file"));
    // The next build copies the lines of its departments carried over from this list.
    if (ctx.fingerprints) ctx.fingerprints->recordFile(target);
    return target;
}

} // namespace orv::generator
