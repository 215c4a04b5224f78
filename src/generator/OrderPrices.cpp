#include "generator/OrderPrices.h"

#include "generator/ArticleValues.h"
#include "generator/HtmlEntities.h"
#include "generator/Make.h"
#include "generator/PageFingerprint.h"
#include "platform/vb/Vb.h"


#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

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

// The blanks the pages' scripts run together (JavaScript's \s).
bool isScriptBlank(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool isHtmlBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// What a numeric reference stands for in a browser: nothing valid gives U+FFFD, the C1 controls
// are read as Windows-1252.
char32_t numericCharacter(quint64 code)
{
    static const char16_t c1[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    if (code >= 0x80 && code <= 0x9F) return c1[code - 0x80];
    return char32_t(code);
}

// What a character reference stands for: one or two characters (kept as code points: a text
// conversion could take a leading U+FEFF for a byte order mark).
struct Referenced {
    char32_t c[2] = {0, 0};
    int count = 0;
};

// The character reference at h[i] == '&' as a browser reads it in text: what it stands for goes
// to out and its length is returned; 0 when there is none (the "&" is then text).
qsizetype characterReference(QStringView h, qsizetype i, Referenced& out)
{
    const qsizetype n = h.size();
    qsizetype j = i + 1;
    if (j < n && h[j] == u'#') {
        ++j;
        const bool hex = j < n && (h[j] == u'x' || h[j] == u'X');
        if (hex) ++j;
        quint64 code = 0;
        const qsizetype digits = j;
        for (; j < n; ++j) {
            const char16_t c = h[j].unicode();
            int d = -1;
            if (c >= u'0' && c <= u'9') d = c - u'0';
            else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
            if (d < 0) break;
            code = std::min<quint64>(code * (hex ? 16 : 10) + quint64(d), 0x110000);
        }
        if (j == digits) return 0;
        if (j < n && h[j] == u';') ++j;
        out = {{numericCharacter(code), 0}, 1};
        return j - i;
    }
    // The longest name of the list, with or without its ";".
    qsizetype run = 0;
    while (j + run < n && run < 32 && isAsciiAlnum(h[j + run])) ++run;
    if (run == 0) return 0;
    std::string name;
    for (qsizetype k = 0; k < run; ++k) name += char(h[j + k].unicode());
    if (j + run < n && h[j + run] == u';') name += ';';
    const HtmlEntity* end = kHtmlEntities + kHtmlEntityCount;
    for (; !name.empty(); name.pop_back()) {
        const HtmlEntity* e = std::lower_bound(kHtmlEntities, end, name, [](const HtmlEntity& x, const std::string& v) {
            return std::strcmp(x.name, v.c_str()) < 0;
        });
        if (e == end || name != e->name) continue;
        out = {{e->first, e->second}, e->second ? 2 : 1};
        return 1 + qsizetype(name.size());
    }
    return 0;
}

// The end of the tag that starts at h[i] == '<' (after its ">"), quoted attribute values read
// whole; n when the text ends inside it (a browser then drops it).
qsizetype tagEnd(QStringView h, qsizetype i)
{
    const qsizetype n = h.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (h[j] == u'>') return j + 1;
        if (h[j] != u'=') continue;
        qsizetype k = j + 1;
        while (k < n && isHtmlBlank(h[k])) ++k;
        if (k < n && (h[k] == u'"' || h[k] == u'\'')) {
            const qsizetype close = h.indexOf(h[k], k + 1);
            if (close < 0) return n;
            j = close;
        } else {
            j = k - 1;
        }
    }
    return n;
}

// The end of a comment or of what a browser reads as one, from h[i] == '<'.
qsizetype commentEnd(QStringView h, qsizetype i)
{
    const qsizetype n = h.size();
    if (h.mid(i, 4) == QLatin1StringView("<!--")) {
        if (h.mid(i + 4, 1) == QLatin1StringView(">")) return i + 5;
        if (h.mid(i + 4, 2) == QLatin1StringView("->")) return i + 6;
        for (qsizetype j = i + 4; j < n; ++j) {
            if (h.mid(j, 3) == QLatin1StringView("-->")) return j + 3;
            if (h.mid(j, 4) == QLatin1StringView("--!>")) return j + 4;
        }
        return n;
    }
    const qsizetype close = h.indexOf(u'>', i + 1);
    return close < 0 ? n : close + 1;
}

// The rate in plain decimals (never an exponent): 0.22 gives "22".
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

// The reading itself; shownText skips it for plain text.
static QString readShownText(const QString& html)
{
    QString out;
    out.reserve(html.size());
    bool blank = false;
    const auto put = [&](char32_t c) {
        // A control character shows nothing, and the order script takes none.
        if ((c < 0x20 && !isScriptBlank(c)) || c == 0x7F) return;
        if (isScriptBlank(c)) {
            blank = !out.isEmpty();
            return;
        }
        if (blank) out += u' ';
        blank = false;
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    };
    const QStringView h(html);
    const qsizetype n = h.size();
    // Inside an element whose content is text (script, style, ...): its name; title and
    // textarea read references there too.
    QString raw;
    bool rawReferences = false;
    Referenced ref;
    for (qsizetype i = 0; i < n;) {
        const QChar c = h[i];
        if (!raw.isEmpty()) {
            if (c == u'<' && h.mid(i + 1, 1) == QLatin1StringView("/")
                && h.mid(i + 2, raw.size()).compare(raw, Qt::CaseInsensitive) == 0
                && (i + 2 + raw.size() == n || isHtmlBlank(h[i + 2 + raw.size()])
                    || h[i + 2 + raw.size()] == u'/' || h[i + 2 + raw.size()] == u'>')) {
                raw.clear();
                i = tagEnd(h, i);
                continue;
            }
        } else if (c == u'<') {
            const QChar next = i + 1 < n ? h[i + 1] : QChar();
            if (isAsciiLetter(next)) {
                qsizetype e = i + 1;
                while (e < n && !isHtmlBlank(h[e]) && h[e] != u'/' && h[e] != u'>') ++e;
                const QString name = h.mid(i + 1, e - i - 1).toString().toLower();
                static const QStringList rawText{
                    QStringLiteral("script"),  QStringLiteral("style"),   QStringLiteral("xmp"),
                    QStringLiteral("iframe"),  QStringLiteral("noembed"), QStringLiteral("noframes"),
                    QStringLiteral("noscript"), QStringLiteral("title"),  QStringLiteral("textarea")};
                i = tagEnd(h, i);
                if (rawText.contains(name)) {
                    raw = name;
                    rawReferences = name == QLatin1StringView("title") || name == QLatin1StringView("textarea");
                }
                continue;
            }
            if (next == u'/') {
                if (i + 2 >= n) {
                    put(u'<');
                    put(u'/');
                    break;
                }
                i = h[i + 2] == u'>' ? i + 3 : isAsciiLetter(h[i + 2]) ? tagEnd(h, i) : commentEnd(h, i);
                continue;
            }
            if (next == u'!' || next == u'?') {
                i = commentEnd(h, i);
                continue;
            }
        }
        if (c == u'&' && (raw.isEmpty() || rawReferences)) {
            const qsizetype len = characterReference(h, i, ref);
            if (len > 0) {
                for (int k = 0; k < ref.count; ++k)
                    put(ref.c[k]);
                i += len;
                continue;
            }
        }
        if (c.isHighSurrogate() && i + 1 < n && h[i + 1].isLowSurrogate()) {
            put(QChar::surrogateToUcs4(c, h[i + 1]));
            i += 2;
            continue;
        }
        put(c.unicode());
        ++i;
    }
    return out;
}

QString orderPricesHead(int languages)
{
    return QStringLiteral("prezzi\t3\t") + QString::number(languages) + QStringLiteral("\r\n");
}

QString orderPricesEnd()
{
    return QStringLiteral("fine\r\n");
}

namespace {

QString variantLine(const OrderPriceVariant& v)
{
    QString t = QStringLiteral("V\t") + field(v.name);
    for (const VariantEntry& e : v.entries)
        t += u'\t' + field(e.text) + u'\t' + amount(e.difference);
    return t + QStringLiteral("\r\n");
}

// An amount without the zeros a number does not need: "4", "1.5", "-0.25".
QString shortAmount(Currency c)
{
    QString t = amount(c);
    if (!t.contains(u'.')) return t;
    while (t.endsWith(u'0')) t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    return t;
}

// A JSON string of the text in ASCII alone, so that the page's encoding cannot change it, and
// without "<", ">" or "&", so that it cannot end the element it stands in.
void addJsonString(QString& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u >= 0x20 && u < 0x7F && u != u'<' && u != u'>' && u != u'&') {
            out += c;
        } else {
            out += QStringLiteral("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(hex[(u >> shift) & 0xF]);
        }
    }
    out += u'"';
}

} // namespace

QString shownText(const QString& text)
{
    // Most codes and titles are plain text: no markup, no reference, no control character and
    // no blank but single spaces inside.
    bool blank = true;  // a leading blank is trimmed
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == u'&' || u < 0x20 || u == 0x7F || (isScriptBlank(u) && (u != u' ' || blank)))
            return readShownText(text);
        blank = u == u' ';
    }
    return blank && !text.isEmpty() ? readShownText(text) : text;
}

QString vatPercentText(float vat)
{
    // The articles of a department share their rate.
    thread_local float last = -1;
    thread_local QString lastText;
    if (std::bit_cast<quint32>(vat) != std::bit_cast<quint32>(last)) {
        lastText = vatPercent(vat);
        last = vat;
    }
    return lastText;
}

QString cartArticleData(const CartArticle& a)
{
    // Short keys: one element for every article of every page.
    QString t;
    t.reserve(a.code.size() + a.title.size() + 96);
    t += u"<script type=\"application/json\" data-bv-articolo>{\"k\":\"";
    t += a.key;
    t += u"\",\"c\":";
    addJsonString(t, a.code);
    t += u",\"t\":";
    addJsonString(t, a.title);
    t += u",\"p\":\"";
    t += amount(a.price);
    if (a.list) {
        t += u"\",\"l\":\"";
        t += amount(*a.list);
    }
    t += u"\",\"i\":\"";
    t += a.vat;
    t += u"\"}</script>";
    return t;
}

QString cartVariantData(const QString& name, const std::vector<VariantEntry>& entries)
{
    // Each entry: its text, its difference, the rest of its line after the text (or, when the
    // line does not begin with it, the whole line in an array of its own) and the difference
    // before the discount when it is another; what is empty at the end is left out, and the
    // amounts are written short: the list of every article holds them.
    QString t = QStringLiteral("<script type=\"application/json\" data-bv-voci>{\"n\":");
    addJsonString(t, name);
    t += u",\"v\":[";
    bool first = true;
    for (const VariantEntry& e : entries) {
        t += first ? u"[" : u",[";
        first = false;
        addJsonString(t, e.text);
        t += u",\"";
        t += shortAmount(e.difference);
        t += u'"';
        const bool full = e.full != e.difference;
        if (full || e.line != e.text) {
            t += u',';
            if (e.line.startsWith(e.text)) {
                addJsonString(t, e.line.mid(e.text.size()));
            } else {
                t += u'[';
                addJsonString(t, e.line);
                t += u']';
            }
        }
        if (full) {
            t += u",\"";
            t += shortAmount(e.full);
            t += u'"';
        }
        t += u']';
    }
    t += u"]}</script>";
    return t;
}

OrderPriceVariantTexts orderPriceVariantTexts(const VariantSet* set, float optionDiscount, float vat,
                                              bool ivaCompresa, bool nodiff, const PriceSettings& prices)
{
    OrderPriceVariant v;
    v.name = shownText(CreaNomeOpzione(set));
    v.entries = shownVariantEntries(set, optionDiscount, vat, ivaCompresa, nodiff, prices);
    for (VariantEntry& e : v.entries) {
        e.text = shownText(e.text);
        e.line = shownText(e.line);
    }
    // The page makes no list of a set without entries, the cart no choice of an entry that shows
    // nothing.
    std::erase_if(v.entries, [](const VariantEntry& e) { return e.text.isEmpty(); });
    if (v.entries.empty()) return {};
    return {variantLine(v), cartVariantData(v.name, v.entries)};
}

QString orderPriceLines(const ArticleValues& values)
{
    const QString price = amount(values.shownPrice);
    QString t;
    t.reserve(values.cartKey.size() + values.cartCode.size() + values.cartTitle.size() + price.size() + 16);
    t += u"A\t";
    t += values.cartKey;
    t += u'\t';
    t += field(values.cartCode);
    t += u'\t';
    t += field(values.cartTitle);
    t += u'\t';
    t += price;
    t += u'\t';
    t += values.vatPercent;
    t += u"\r\n";
    for (const QString* line : values.priceVariantLines)
        if (line) t += *line;
    return t;
}

void OrderPriceList::open(BuildContext& ctx)
{
    // A place failure is reported as a merged file's is.
    file_.stageWith(ctx.staging, PlaceFailure::Merged);
    file_.open(ctx.scriptPath(orderPricesName(ctx.lang.siteCode)), text::Encoding::Utf8);
    file_.write(orderPricesHead(ctx.state.NumLingue));
}

QString OrderPriceList::finish(BuildContext& ctx)
{
    const QString target = ctx.scriptPath(orderPricesName(ctx.lang.siteCode));
    if (!file_.isOpen()) open(ctx);
    file_.write(orderPricesEnd());
    file_.close();
    if (!file_.inPlace()) throw BuildError(75, QStringLiteral("Errore di accesso al percorso/file"));
    // The next build copies the lines of its departments carried over from this list.
    if (ctx.fingerprints) ctx.fingerprints->recordFile(target);
    return target;
}

} // namespace orv::generator
