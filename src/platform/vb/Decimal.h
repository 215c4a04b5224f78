#pragma once
// Internal to orv::vb: a number as decimal digits, the ground on which Str, CStr and Format work.
#include <cstdint>
#include <string>

namespace orv::vb::detail {

// value = (neg ? -1 : 1) × 0.d1 d2 d3 … × 10^exp; digits has no leading or trailing '0';
// an empty digits string is zero.
struct Decimal {
    bool neg = false;
    std::string digits;
    int exp = 0;

    bool isZero() const { return digits.empty(); }
};

// The double with at most `significant` digits, correctly rounded (15 for a Double, 7 for a Single).
Decimal fromDouble(double value, int significant);
// An integer count of 10^-scale units, exact (a Currency is scale 4).
Decimal fromScaled(std::int64_t units, int scale);
// Rounds to `decimals` places after the point, halves away from zero.
Decimal roundHalfAway(Decimal d, int decimals);

// General number text (VB's way of printing a Double or Single, as C's %G): fixed notation when
// the scientific exponent lies in -4 .. significant-1, else "1.5E+20" / "1E-05"; no leading zero when
// leadingZero is false; "0" for zero (never "-0").
std::string generalText(const Decimal& d, int significant, bool leadingZero);

} // namespace orv::vb::detail
