/*
 * Implements the VB-style routines that turn numbers into text and text into numbers, on top of
 * the Decimal form. str, cstr and format first turn a value into a Decimal: 15 significant digits
 * for a double, 7 for a float, and exact digits for Currency and integers. format parses its
 * pattern into sections of tokens once per thread through a small cache, then lays the digits into
 * the placeholders. val and isNumeric scan text character by character, and the remaining
 * functions wrap rounding and integer conversion from <cmath>.
 */
#include "platform/vb/Vb.h"

#include "platform/vb/Decimal.h"

#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orv::vb {

using detail::Decimal;

namespace {

// Significant digits at which a double and a float are printed.
constexpr int DoubleDigits = 15;
constexpr int SingleDigits = 7;

QString general(const Decimal& d, int significant, bool leadingZero)
{
    return QString::fromLatin1(detail::generalText(d, significant, leadingZero));
}

QString withBlank(const Decimal& d, int significant)
{
    const QString s = general(d, significant, false);
    // A value that is not negative gets a leading blank where a minus sign would stand; with no
    // leading zero, 0.5 becomes " .5".
    return d.neg ? s : QLatin1Char(' ') + s;
}

Decimal decimalOf(double v) { return detail::fromDouble(v, DoubleDigits); }
Decimal decimalOf(float v) { return detail::fromDouble(double(v), SingleDigits); }

} // namespace

// ---- number text --------------------------------------------------------------------------------

QString str(double value) { return withBlank(decimalOf(value), DoubleDigits); }
QString str(float value) { return withBlank(decimalOf(value), SingleDigits); }
QString str(std::int64_t value)
{
    // Integers skip the Decimal path, since their text is already exact; they get the same leading
    // blank.
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}
// Nineteen significant digits keep every Currency in fixed notation.
QString str(Currency value) { return withBlank(detail::fromScaled(value.raw(), 4), 19); }

QString strNoBlank(double value) { return general(decimalOf(value), DoubleDigits, false); }
QString strNoBlank(float value) { return general(decimalOf(value), SingleDigits, false); }

// cstr keeps the leading zero and adds no blank: 0.5 gives "0.5" where str gives " .5".
QString cstr(double value) { return general(decimalOf(value), DoubleDigits, true); }
QString cstr(float value) { return general(decimalOf(value), SingleDigits, true); }

// ---- Format --------------------------------------------------------------------------------------

namespace {

struct Token {
    // An Exponent keeps its letter and whether "+" was written; a Literal gathers adjacent plain
    // text.
    enum Kind { Literal, Zero, Hash, Point, Comma, Percent, Exponent } kind = Literal;
    QString text;          // Literal
    QChar expChar;         // Exponent: 'E' or 'e'
    bool expPlus = false;  // Exponent: "E+" shows '+' for positive exponents
};

// Splits at ';' outside quotes and escapes.
QStringList splitSections(const QString& pattern)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'\\' && i + 1 < pattern.size()) {
            cur += c;
            cur += pattern.at(++i);
            continue;
        } else if (!quoted && c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> t;
    bool seenPoint = false;
    bool seenExp = false;
    // Adjacent literal text merges into one token, so formatSection appends it in one step.
    auto literal = [&](const QString& text) {
        if (!t.empty() && t.back().kind == Token::Literal) t.back().text += text;
        else t.push_back({Token::Literal, text, {}, false});
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            // A quote with no closing partner takes the rest of the section as literal text.
            const qsizetype end = s.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? s.size() : end;
            literal(s.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < s.size()) literal(QString(s.at(++i)));
        } else if (c == u'0') {
            t.push_back({Token::Zero, {}, {}, false});
        } else if (c == u'#') {
            t.push_back({Token::Hash, {}, {}, false});
        } else if (c == u'.' && !seenPoint && !seenExp) {
            seenPoint = true;
            t.push_back({Token::Point, {}, {}, false});
        } else if (c == u',' && !seenExp) {
            t.push_back({Token::Comma, {}, {}, false});
        } else if (c == u'%') {
            t.push_back({Token::Percent, {}, {}, false});
        } else if ((c == u'E' || c == u'e') && !seenExp && i + 1 < s.size()
                   && (s.at(i + 1) == u'+' || s.at(i + 1) == u'-')) {
            seenExp = true;
            t.push_back({Token::Exponent, {}, c, s.at(i + 1) == u'+'});
            ++i;
        } else {
            literal(QString(c));
        }
    }
    return t;
}

bool isDigitToken(const Token& t) { return t.kind == Token::Zero || t.kind == Token::Hash; }

// One section of a pattern, with where its parts stand worked out once.
struct Section {
    std::vector<Token> t;
    size_t intEnd = 0, fracEnd = 0;
    std::vector<size_t> intSlots, fracSlots, expSlots;
    bool grouping = false;  // thousands grouping
    int scaleCommas = 0;    // commas that scale by 1000 each
    int percents = 0;
    size_t minInt = 0;      // integer digits always shown
    size_t minExp = 0;      // exponent digits always shown

    // intEnd is the first point or exponent and fracEnd the exponent, and digit tokens are sorted
    // into integer, fraction and exponent slots by position: "#,##0.00E+00" has 4 integer, 2
    // fraction and 2 exponent slots.
    explicit Section(const QString& text) : t(tokenize(text))
    {
        size_t pointAt = t.size(), expAt = t.size();
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind == Token::Point && pointAt == t.size()) pointAt = i;
            if (t[i].kind == Token::Exponent && expAt == t.size()) expAt = i;
        }
        intEnd = std::min(pointAt, expAt);
        fracEnd = expAt;
        for (size_t i = 0; i < t.size(); ++i) {
            if (!isDigitToken(t[i])) continue;
            if (i < intEnd) intSlots.push_back(i);
            else if (i < fracEnd) fracSlots.push_back(i);
            else expSlots.push_back(i);
        }
        // Commas: thousands grouping when one stands between digit placeholders of the integer
        // part; those right after the last integer placeholder scale by 1000 each.
        const size_t lastInt = intSlots.empty() ? t.size() : intSlots.back();
        for (size_t i = 0; i < intEnd; ++i) {
            if (t[i].kind != Token::Comma) continue;
            // Commas after the last integer placeholder and before the point divide by 1000 each,
            // so "0,," shows 1234567 as 1. A comma between the first and last placeholder turns on
            // grouping.
            if (!intSlots.empty() && i > lastInt) ++scaleCommas;
            else if (!intSlots.empty() && i > intSlots.front() && i < lastInt) grouping = true;
        }
        for (const Token& k : t)
            if (k.kind == Token::Percent) ++percents;
        // Minimum integer digits: from the first '0' placeholder to the point.
        for (size_t k = 0; k < intSlots.size(); ++k) {
            if (t[intSlots[k]].kind == Token::Zero) {
                minInt = intSlots.size() - k;
                break;
            }
        }
        for (size_t k = 0; k < expSlots.size(); ++k) {
            if (t[expSlots[k]].kind == Token::Zero) {
                minExp = expSlots.size() - k;
                break;
            }
        }
    }
    // Any exponent token makes the section scientific, because fracEnd then stops short of the
    // end.
    bool scientific() const { return fracEnd != t.size(); }
};

// Formats |d| (sign handled by the caller) with one section.
QString formatSection(const Section& s, Decimal d)
{
    const std::vector<Token>& t = s.t;
    d.neg = false;
    // Each '%' multiplies by 100 and each scaling comma divides by 1000, both done on the exponent
    // alone: 0.125 with "0%" gains 2 in exp and becomes 12.5 before rounding.
    if (!d.isZero()) d.exp += 2 * s.percents - 3 * s.scaleCommas;

    const int nFrac = int(s.fracSlots.size());
    int exponent = 0;
    if (s.scientific() && !d.isZero()) {
        // Scientific: as many integer digits as integer placeholders (at least one).
        const int intDigits = std::max<int>(1, int(s.intSlots.size()));
        // The digits shift so that intDigits of them stand before the point and the exponent makes
        // up the difference: 12345 with "0.00E+00" gets exponent 4 and 1.2345, which rounds to
        // 1.23.
        exponent = d.exp - intDigits;
        d.exp = intDigits;
        d = detail::roundHalfAway(d, nFrac);
        // Rounding 9.996 to two places gives 10.00, so the extra integer digit moves into the
        // exponent, giving 1.00 with the exponent one higher.
        if (d.exp > intDigits) {  // rounding carried into a new digit
            ++exponent;
            --d.exp;
        }
    } else {
        d = detail::roundHalfAway(d, nFrac);
    }

    // Integer digits (no leading zeros; empty for 0) and fraction digits (exactly nFrac).
    std::string intDigits, fracDigits;
    if (!d.isZero()) {
        for (int k = 0; k < d.exp; ++k)
            intDigits += size_t(k) < d.digits.size() ? d.digits[size_t(k)] : '0';
        for (int k = 0; k < nFrac; ++k) {
            const int pos = d.exp + k;
            // A negative pos reads the leading zeros of a small value: 0.05 ("5", exp -1) with two
            // fraction slots gives "05".
            fracDigits += (pos >= 0 && size_t(pos) < d.digits.size()) ? d.digits[size_t(pos)] : '0';
        }
    } else {
        fracDigits.assign(size_t(nFrac), '0');
    }
    // Leading '0' placeholders pad the integer part up to minInt, so 5 with "000" gives "005".
    if (intDigits.size() < s.minInt) intDigits.insert(0, s.minInt - intDigits.size(), '0');
    // Trailing '#' placeholders of the fraction drop their zeros.
    size_t fracShown = fracDigits.size();
    // Only a run of '#' placeholders at the end drops zeros, and the run stops at a nonzero digit
    // or a '0' placeholder: 1.5 with "0.0#" shows "1.5", and 1.0 shows "1.0".
    while (fracShown > 0 && t[s.fracSlots[fracShown - 1]].kind == Token::Hash
           && fracDigits[fracShown - 1] == '0')
        --fracShown;

    QString out;
    const size_t nInt = intDigits.size();
    size_t nextDigit = 0;  // next integer digit to emit
    auto emitIntDigits = [&](size_t count) {
        for (size_t k = 0; k < count && nextDigit < nInt; ++k, ++nextDigit) {
            out += QLatin1Char(intDigits[nextDigit]);
            // right counts the digits still to come, and a comma follows each digit that leaves a
            // multiple of three, so 1234567 gives 1,234,567.
            const size_t right = nInt - 1 - nextDigit;
            if (s.grouping && right > 0 && right % 3 == 0) out += QLatin1Char(',');
        }
    };
    size_t slotIndex = 0;
    size_t fracIndex = 0;
    bool intDone = s.intSlots.empty();
    // Integer digits ahead of the first placeholder's turn: all that do not fit.
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if (i < s.intEnd && isDigitToken(k)) {
            const size_t slotsLeft = s.intSlots.size() - slotIndex;
            const size_t digitsLeft = nInt - nextDigit;
            // The first integer slot takes every surplus digit, so none are lost: 12345 with "#0"
            // emits "1234" there and "5" at the next slot. Later slots emit only once the digits
            // left reach the slots left, so 5 with "##0" leaves the first two slots empty.
            if (slotIndex == 0 && digitsLeft > slotsLeft) emitIntDigits(digitsLeft - slotsLeft + 1);
            else if (digitsLeft >= slotsLeft) emitIntDigits(1);
            ++slotIndex;
            if (slotIndex == s.intSlots.size()) intDone = true;
            continue;
        }
        if (i == s.intEnd && !intDone) {  // no integer placeholders: the digits go before the point
            emitIntDigits(nInt);
            intDone = true;
        }
        switch (k.kind) {
        case Token::Literal:
            out += k.text;
            break;
        case Token::Point:
            out += QLatin1Char('.');
            break;
        case Token::Percent:
            out += QLatin1Char('%');
            break;
        case Token::Comma:
            // A comma prints nothing itself; emitIntDigits places the grouping commas.
            break;
        case Token::Zero:
        case Token::Hash:
            if (i < s.fracEnd) {
                // Fraction slots past fracShown print nothing, which drops the trailing zeros
                // under '#'.
                if (fracIndex < fracShown) out += QLatin1Char(fracDigits[fracIndex]);
                ++fracIndex;
            }
            break;
        case Token::Exponent: {
            // The exponent gets '-' when negative and '+' only under "E+". It is padded to minExp
            // digits, and a zero exponent with no '0' placeholder prints no digits.
            out += k.expChar;
            if (exponent < 0) out += QLatin1Char('-');
            else if (k.expPlus) out += QLatin1Char('+');
            QString e = QString::number(std::abs(exponent));
            while (size_t(e.size()) < s.minExp) e.prepend(QLatin1Char('0'));
            if (exponent == 0 && s.minExp == 0) e.clear();
            out += e;
            // The exponent's own digit placeholders are consumed here.
            i = s.expSlots.empty() ? i : std::max(i, s.expSlots.back());
            break;
        }
        }
    }
    if (!intDone) emitIntDigits(nInt);
    return out;
}

// A pattern taken apart: "positive;negative;zero", or the general form.
struct Pattern {
    bool general = false;
    std::optional<Section> positive, negative, zero;  // negative, zero: when given

    // An empty pattern or "General Number" in any case uses the value's own text. The named forms
    // Fixed, Standard, Percent and Scientific are swapped for their patterns before splitting. An
    // empty negative or zero section counts as not given.
    explicit Pattern(const QString& pattern)
    {
        QString p = pattern;
        const QString lower = p.toLower();
        if (p.isEmpty() || lower == QLatin1String("general number")) {
            general = true;
            return;
        }
        if (lower == QLatin1String("fixed")) p = QStringLiteral("0.00");
        else if (lower == QLatin1String("standard")) p = QStringLiteral("#,##0.00");
        else if (lower == QLatin1String("percent")) p = QStringLiteral("0.00%");
        else if (lower == QLatin1String("scientific")) p = QStringLiteral("0.00E+00");
        const QStringList sections = splitSections(p);
        positive.emplace(sections.at(0));
        if (sections.size() >= 2 && !sections.at(1).isEmpty()) negative.emplace(sections.at(1));
        if (sections.size() >= 3 && !sections.at(2).isEmpty()) zero.emplace(sections.at(2));
    }
};

// A build formats tens of thousands of prices with the same few patterns: each is taken apart
// once per thread.
const Pattern& patternOf(const QString& pattern)
{
    struct Cached {
        QString text;
        std::optional<Pattern> pattern;
    };
    // The eight slots are reused in turn, so a ninth distinct pattern evicts the oldest, and a
    // returned reference lasts only until its slot is reused on the same thread.
    thread_local std::array<Cached, 8> cache;
    thread_local size_t next = 0;
    for (const Cached& c : cache)
        if (c.pattern && c.text == pattern) return *c.pattern;
    Cached& c = cache[next++ % cache.size()];
    c.text = pattern;
    c.pattern.emplace(pattern);
    return *c.pattern;
}

// generalText: the value's text for the general form, made only when wanted.
template <typename GeneralText>
QString formatDecimal(const Decimal& value, const QString& pattern, GeneralText generalText)
{
    const Pattern& p = patternOf(pattern);
    if (p.general) return generalText();
    // A zero section takes precedence over a negative one. A negative section prints the magnitude
    // with no minus, so its sign must be written in it, as in "0;(0)". Otherwise the positive
    // section's text gets a leading '-'.
    if (value.isZero() && p.zero) return formatSection(*p.zero, value);
    if (value.neg && p.negative) return formatSection(*p.negative, value);
    const QString body = formatSection(*p.positive, value);
    return value.neg ? QLatin1Char('-') + body : body;
}

} // namespace

QString format(double value, const QString& pattern)
{
    // NaN and infinities have no digits to place, so they print as cstr text whatever the pattern.
    if (!std::isfinite(value)) return cstr(value);
    return formatDecimal(decimalOf(value), pattern, [value] { return cstr(value); });
}

QString format(Currency value, const QString& pattern)
{
    const Decimal d = detail::fromScaled(value.raw(), 4);
    return formatDecimal(d, pattern, [value] { return value.toString(); });
}

QString format(std::int64_t value, const QString& pattern)
{
    // Scale 0 reads the integer as whole units, so its digits stay exact even past 15 significant
    // digits.
    return formatDecimal(detail::fromScaled(value, 0), pattern, [value] { return QString::number(value); });
}

// ---- Val -----------------------------------------------------------------------------------------

namespace {
bool isValBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }
} // namespace

// Each character outside ASCII becomes a control byte that no branch below accepts, so scanning
// stops there; removing the blanks first makes "1 2 3" read as 123.
double val(const QString& text)
{
    // Blanks, tabs and line feeds are dropped wherever they stand.
    std::string s;
    s.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (isValBlank(c)) continue;
        s += c.unicode() < 128 ? char(c.unicode()) : '\x01';
    }
    size_t i = 0;
    // "&H" and "&O" read hex and octal, and '&' followed directly by an octal digit is octal too;
    // anything else after '&' gives 0. Scanning stops at the first character that is not valid in
    // the base.
    if (i < s.size() && s[i] == '&') {
        int base = 0;
        size_t j = i + 1;
        if (j < s.size() && (s[j] == 'H' || s[j] == 'h')) {
            base = 16;
            ++j;
        } else if (j < s.size() && (s[j] == 'O' || s[j] == 'o')) {
            base = 8;
            ++j;
        } else if (j < s.size() && s[j] >= '0' && s[j] <= '7') {
            base = 8;
        }
        if (base == 0) return 0;
        std::uint64_t v = 0;
        bool overflow = false;
        for (; j < s.size(); ++j) {
            int dgt = -1;
            const char c = s[j];
            if (c >= '0' && c <= '9') dgt = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') dgt = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') dgt = c - 'A' + 10;
            if (dgt < 0 || dgt >= base) break;
            if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
            v = v * std::uint64_t(base) + std::uint64_t(dgt);
        }
        if (overflow) return double(v);
        // A value that fits in 16 or 32 bits is read as signed at that width: "&HFFFF" gives -1,
        // "&H8000" gives -32768, "&HFFFFFFFF" gives -1, and "&H10000" gives 65536.
        if (v <= 0xFFFF) return double(std::int16_t(std::uint16_t(v)));
        if (v <= 0xFFFFFFFFull) return double(std::int32_t(std::uint32_t(v)));
        return double(v);
    }
    // Copies an optional sign, the digits and one fraction into num, ending at the first other
    // character, so "12abc" reads 12 and text with no digits reads 0.
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') num += '-';
        ++i;
    }
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        num += s[i++];
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        num += '.';
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            num += s[i++];
            digits = true;
        }
    }
    if (!digits) return 0;
    // 'D' counts as an exponent letter like 'E'. An exponent with no digits is dropped, so "12e"
    // reads 12.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string e = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) e += s[j++];
        bool expDigits = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            e += s[j++];
            expDigits = true;
        }
        if (expDigits) num += e;
    }
    // A trailing point, as in "5.", is removed before parsing.
    if (num.back() == '.') num.pop_back();
    double v = 0;
    const char* b = num.c_str();
    const auto r = std::from_chars(b, b + num.size(), v);
    // from_chars reports out of range both for overflow and for underflow, and the exponent's sign
    // tells them apart: "1e999" gives infinity, "-1e999" minus infinity and "1e-999" zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large: infinity with the sign; too small: zero.
        const size_t e = num.find('e');
        const bool negExp = e != std::string::npos && e + 1 < num.size() && num[e + 1] == '-';
        if (negExp) return 0;
        return num[0] == '-' ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
    }
    return v;
}

// Unlike val, which reads a leading number and ignores the rest, this needs all of the trimmed
// text to be a number. Commas count once a digit has appeared and before the point, so "1,000.5"
// passes but ",5" fails.
bool isNumeric(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty()) return false;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (s.at(0) == u'&') {
        if (n < 3) return false;
        const QChar k = s.at(1).toUpper();
        const int base = k == u'H' ? 16 : k == u'O' ? 8 : 0;
        if (!base) return false;
        // After "&H" or "&O", each remaining character must be a digit of that base, and at least
        // one is required.
        for (qsizetype j = 2; j < n; ++j) {
            bool ok = false;
            const int v = QString(s.at(j)).toInt(&ok, 16);
            if (!ok || v >= base) return false;
        }
        return true;
    }
    if (s.at(i) == u'+' || s.at(i) == u'-') ++i;
    bool digits = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = s.at(i);
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u',' && !point && digits) {
            continue;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (i < n && (s.at(i) == u'e' || s.at(i) == u'E')) {
        ++i;
        if (i < n && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;
        bool expDigits = false;
        while (i < n && s.at(i) >= u'0' && s.at(i) <= u'9') {
            ++i;
            expDigits = true;
        }
        if (!expDigits) return false;
    }
    return i == n;
}

// ---- Single steps and rounding ------------------------------------------------------------------

float toSingle(double value, bool* ok)
{
    const float f = static_cast<float>(value);
    // ok is false for NaN and for a finite double too large for a float, which turns into an
    // infinity; an infinite input stays infinite and counts as fine.
    if (ok) *ok = std::isnan(value) ? false : (std::isinf(f) ? std::isinf(value) : true);
    return f;
}

double round(double value, int decimals)
{
    if (!std::isfinite(value)) return value;
    // nearbyint in the default rounding mode rounds halves to even, and zero or negative decimals
    // round to a whole number.
    if (decimals <= 0) return std::nearbyint(value);
    if (decimals > 22) decimals = 22;
    const double p = std::pow(10.0, decimals);
    const double x = value * p;
    // When scaling overflows or reaches 2^53, where every double is already a whole number, there
    // are no places left to round and the value comes back unchanged.
    if (!std::isfinite(x) || std::fabs(x) >= 9007199254740992.0) return value;
    return std::nearbyint(x) / p;
}

std::int16_t cint(double value, bool* ok)
{
    // Halves round to even before the range check: 2.5 gives 2 and 3.5 gives 4. A result out of
    // range, or NaN, which fails both comparisons, gives 0 with ok false.
    const double r = std::nearbyint(value);
    const bool in = r >= -32768.0 && r <= 32767.0;
    if (ok) *ok = in;
    return in ? std::int16_t(r) : 0;
}

std::int32_t clng(double value, bool* ok)
{
    // Rounds and range-checks the same way as cint, over the int32 range.
    const double r = std::nearbyint(value);
    const bool in = r >= -2147483648.0 && r <= 2147483647.0;
    if (ok) *ok = in;
    return in ? std::int32_t(r) : 0;
}

double intPart(double value) { return std::floor(value); }
double fix(double value) { return std::trunc(value); }

QString hex(std::int64_t value)
{
    // Negative values that fit in 32 bits print as their 32-bit two's complement, so -1 gives
    // "FFFFFFFF"; smaller ones use all 64 bits.
    if (value < 0 && value >= std::numeric_limits<std::int32_t>::min())
        return QString::number(std::uint32_t(std::int32_t(value)), 16).toUpper();
    return QString::number(std::uint64_t(value), 16).toUpper();
}

} // namespace orv::vb
