/*
 * Builds and edits the Decimal digit form. fromDouble and fromScaled turn a number into digits
 * with an exponent, roundHalfAway cuts it to a number of places, and generalText writes it out.
 * Each builder ends with trim, which strips leading and trailing zeros and turns an all-zero
 * result into the single zero form with exp 0 and no sign.
 */
#include "platform/vb/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orv::vb::detail {

namespace {
// Each leading zero removed lowers exp by one, so the value stays the same: "0012" with exp 2
// becomes "12" with exp 0. Trailing zeros need no change to exp.
void trim(Decimal& d)
{
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
    if (lead) {
        d.digits.erase(0, lead);
        d.exp -= int(lead);
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) {
        d.exp = 0;
        d.neg = false;
    }
}
} // namespace

Decimal fromDouble(double value, int significant)
{
    Decimal d;
    if (!std::isfinite(value) || value == 0.0) return d;
    d.neg = value < 0;
    char buf[64];
    // "d.ddddde±XX": correctly rounded to `significant` digits, independent of the locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                 significant - 1);
    const std::string s(buf, r.ptr);
    const size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digits += s[i];
    // to_chars gives d.ddd × 10^X while Decimal holds 0.dddd × 10^exp, hence exp = X + 1: 1.5e+20
    // becomes "15" with exp 21.
    d.exp = std::atoi(s.c_str() + e + 1) + 1;
    trim(d);
    return d;
}

Decimal fromScaled(std::int64_t units, int scale)
{
    Decimal d;
    if (units == 0) return d;
    d.neg = units < 0;
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude no int64 holds.
    std::uint64_t u = d.neg ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    d.digits = std::to_string(u);
    // The point sits scale digits from the right: 123456 at scale 4 gives "123456" with exp 2,
    // that is 12.3456; trim then turns 50000 into "5" with exp 1.
    d.exp = int(d.digits.size()) - scale;
    trim(d);
    return d;
}

Decimal roundHalfAway(Decimal d, int decimals)
{
    if (d.isZero()) return d;
    // keep counts the digits that stay: 0.125 ("125", exp 0) at 2 decimals keeps 2, and the
    // dropped '5' rounds up to "13". A negative keep means the value is under half of the last
    // place and rounds to zero.
    const long keep = long(d.exp) + decimals;  // digits that stay
    if (keep >= long(d.digits.size())) return d;
    if (keep < 0) return Decimal{};
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        // A carry through all nines adds a digit: 0.995 at 2 decimals becomes "00", then gains a
        // leading '1' and exp 1, and trim leaves "1", which is 1.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp;
        } else {
            ++d.digits[size_t(i)];
        }
    }
    // trim clears the sign, so it is put back only on a nonzero result and zero stays unsigned.
    const bool neg = d.neg;
    trim(d);
    if (!d.isZero()) d.neg = neg;
    return d;
}

std::string generalText(const Decimal& d, int significant, bool leadingZero)
{
    if (d.isZero()) return "0";
    std::string out;
    if (d.neg) out += '-';
    const int x = d.exp - 1;  // scientific exponent
    // An exponent outside -4 .. significant-1 chooses E notation with at least two exponent
    // digits: "15" with exp 21 gives "1.5E+20", and "1" with exp -4 gives "1E-05".
    if (x < -4 || x >= significant) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += '.';
            out.append(d.digits, 1, std::string::npos);
        }
        out += 'E';
        out += x < 0 ? '-' : '+';
        const std::string e = std::to_string(std::abs(x));
        if (e.size() < 2) out += '0';
        out += e;
        return out;
    }
    // Fixed notation takes one of three layouts: all digits after the point behind -exp zeros
    // (".05" or "0.05"), all before it padded with exp - size zeros ("1200"), or the point inside
    // the digits.
    if (d.exp <= 0) {
        if (leadingZero) out += '0';
        out += '.';
        out.append(size_t(-d.exp), '0');
        out += d.digits;
    } else if (size_t(d.exp) >= d.digits.size()) {
        out += d.digits;
        out.append(size_t(d.exp) - d.digits.size(), '0');
    } else {
        out.append(d.digits, 0, size_t(d.exp));
        out += '.';
        out.append(d.digits, size_t(d.exp), std::string::npos);
    }
    return out;
}

} // namespace orv::vb::detail
