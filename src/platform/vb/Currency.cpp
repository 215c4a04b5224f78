#include "platform/vb/Currency.h"

#include "platform/vb/Decimal.h"

#include <cmath>
#include <limits>
#include <string>

namespace orv::vb {

namespace {

using i128 = __int128;

constexpr std::int64_t MaxRaw = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MinRaw = std::numeric_limits<std::int64_t>::min();

// Clamps a wide intermediate to the int64 range instead of wrapping, so MaxRaw + 1 gives MaxRaw.
std::int64_t saturate(i128 v)
{
    if (v > i128(MaxRaw)) return MaxRaw;
    if (v < i128(MinRaw)) return MinRaw;
    return std::int64_t(v);
}

// n / d rounded to the nearest whole number, halves to even (d > 0).
i128 divRoundEven(i128 n, i128 d)
{
    // Division truncates toward zero, so |r| decides whether to step one away from zero: 7/2 gives
    // q 3 and twice 2 equal to d with q odd, so 4; 5/2 gives q 2, which is even and stays; -7/2
    // gives -3 and becomes -4.
    i128 q = n / d;
    i128 r = n % d;  // same sign as n
    if (r < 0) r = -r;
    const i128 twice = 2 * r;
    if (twice > d || (twice == d && (q % 2 != 0))) q += n < 0 ? -1 : 1;
    return q;
}

} // namespace

Currency Currency::fromDouble(double value, bool* ok)
{
    // The scaled product is taken in double first, so 2.00005 × 10000 becomes the nearest double
    // and only that is rounded to a whole count.
    const double x = value * double(Scale);
    // 2^63 is exactly representable; anything at or above it (or NaN) does not fit.
    if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0) {
        if (ok) *ok = false;
        return Currency();
    }
    const double r = std::nearbyint(x);  // default rounding mode: halves to even
    // A second check after rounding keeps the cast below within the int64 range.
    if (r >= 9223372036854775808.0) {
        if (ok) *ok = false;
        return Currency();
    }
    if (ok) *ok = true;
    return fromRaw(static_cast<std::int64_t>(r));
}

Currency Currency::fromString(const QString& text, bool* ok)
{
    // Reads an optional sign, whole digits and at most one '.', stopping at the first other
    // character; any leftover text fails the parse, so "1.2.3" and "12abc" are rejected and "."
    // fails for lack of digits.
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool neg = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        neg = s.at(i) == u'-';
        ++i;
    }
    i128 whole = 0;
    std::string frac;
    bool digits = false;
    bool point = false;
    bool tooLarge = false;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= u'0' && c <= u'9') {
            digits = true;
            const int v = c.unicode() - u'0';
            if (point) {
                frac += char('0' + v);
            } else {
                whole = whole * 10 + v;
                // Once the whole part passes the int64 limit it is pinned just above it, so
                // further digits cannot grow it, and tooLarge fails the parse.
                if (whole > i128(MaxRaw)) tooLarge = true;
                if (tooLarge) whole = i128(MaxRaw) + 1;
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits || i != s.size() || tooLarge) {
        if (ok) *ok = false;
        return Currency();
    }
    i128 raw = whole * Scale;
    i128 unit = Scale / 10;
    // The first four fraction digits add 1000, 100, 10 and 1 raw units: "12.3456" gives 120000 +
    // 3000 + 400 + 50 + 6 = 123456.
    for (size_t k = 0; k < 4 && k < frac.size(); ++k, unit /= 10) raw += (frac[k] - '0') * unit;
    if (frac.size() > 4) {
        const char first = frac[4];
        const bool restNonZero = frac.find_first_not_of('0', 5) != std::string::npos;
        // Digits past the fourth round half to even on the raw count: "0.00005" has raw 0, a lone
        // '5' and an even raw, so it stays 0; "0.00015" has odd raw 1 and becomes 2; "0.000051"
        // rounds up because of the trailing 1.
        if (first > '5' || (first == '5' && (restNonZero || raw % 2 != 0))) ++raw;
    }
    // Negating after rounding makes negative text round like its positive twin, and lets
    // "-922337203685477.5808" reach MinRaw.
    if (neg) raw = -raw;
    if (raw > i128(MaxRaw) || raw < i128(MinRaw)) {
        if (ok) *ok = false;
        return Currency();
    }
    if (ok) *ok = true;
    return fromRaw(std::int64_t(raw));
}

double Currency::toDouble() const
{
    // Exact for every amount up to 2^53 ten-thousandths; correctly rounded beyond.
    return double(raw_) / double(Scale);
}

QString Currency::toString() const
{
    // Scale 4 reads the raw count as ten-thousandths; with 19 significant digits and the smallest
    // amount giving exponent -4, the text always stays in fixed notation, and leadingZero gives
    // "0.5" rather than ".5".
    return QString::fromLatin1(detail::generalText(detail::fromScaled(raw_, 4), 19, true));
}

// Divides the raw count by 10^(4 - decimals) with halves to even and multiplies back: raw 125
// (0.0125) at 2 decimals has unit 100, remainder 25 is under half, so 100 (0.01); raw 150 gives
// 200. Negative decimals act as 0.
Currency Currency::rounded(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    i128 unit = 1;
    for (int k = decimals; k < 4; ++k) unit *= 10;
    return fromRaw(saturate(divRoundEven(raw_, unit) * unit));
}

Currency& Currency::operator+=(Currency other)
{
    raw_ = saturate(i128(raw_) + i128(other.raw_));
    return *this;
}

Currency& Currency::operator-=(Currency other)
{
    raw_ = saturate(i128(raw_) - i128(other.raw_));
    return *this;
}

Currency& Currency::operator*=(Currency other)
{
    // The raw product carries Scale twice, so it is divided by Scale once: 1.5 × 2.5 is 15000 ×
    // 25000 = 375000000, and / 10000 gives 37500 (3.75).
    raw_ = saturate(divRoundEven(i128(raw_) * i128(other.raw_), Scale));
    return *this;
}

Currency& Currency::operator*=(double factor)
{
    // When fromDouble fails, the sign of x picks the nearer limit and NaN gives 0.
    const double x = toDouble() * factor;
    bool ok = true;
    const Currency c = fromDouble(x, &ok);
    raw_ = ok ? c.raw_ : std::isnan(x) ? 0 : (x > 0 ? MaxRaw : MinRaw);
    return *this;
}

Currency& Currency::operator/=(double divisor)
{
    // Dividing by 0.0 gives an infinity with the amount's sign, which saturates; 0 divided by 0.0
    // is NaN and gives 0.
    const double x = toDouble() / divisor;
    bool ok = true;
    const Currency c = fromDouble(x, &ok);
    raw_ = ok ? c.raw_ : std::isnan(x) ? 0 : (x > 0 ? MaxRaw : MinRaw);
    return *this;
}

double roundCurrency(double value)
{
    bool ok = true;
    const Currency c = Currency::fromDouble(value, &ok);
    // Values out of range or not finite come back unchanged rather than as 0.
    return ok ? c.toDouble() : value;
}

} // namespace orv::vb
