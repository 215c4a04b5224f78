#pragma once
// VB's Currency: a fixed-point amount in ten-thousandths held in an int64 (namespace orv::vb).
// Every conversion of a computed value to Currency rounds to four decimals with halves to the even
// neighbour (banker's rounding), as VB does. Arithmetic beyond ±922337203685477.5807 (where VB
// raises error 6) saturates at the nearest limit; fromDouble/fromString report it through ok.
#include <QString>

#include <compare>
#include <cstdint>

namespace orv::vb {

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;

    // From the raw count of ten-thousandths.
    static constexpr Currency fromRaw(std::int64_t tenThousandths)
    {
        Currency c;
        c.raw_ = tenThousandths;
        return c;
    }
    // From a double: rounded to four decimals, halves to even (CCur). As VB (VarCyFromR8), the
    // product value × 10000 is computed in double precision and that product is rounded to a whole
    // number with halves to even: 2.00005 -> 2.0000 (the product is 20000.5), 2.00015 -> 2.0002.
    // ok (optional) is false for NaN, infinity or a value out of range (then 0 is returned).
    static Currency fromDouble(double value, bool* ok = nullptr);
    // Whole units.
    static constexpr Currency fromInt(std::int64_t units)
    {
        return fromRaw(units * Scale);
    }
    // From a decimal text with '.' as separator ("12.3456", "-0.5", " 7"): exact, rounded half to
    // even beyond four decimals. ok false for text that is not a number.
    static Currency fromString(const QString& text, bool* ok = nullptr);

    constexpr std::int64_t raw() const { return raw_; }
    double toDouble() const;
    // Plain text with '.' and the shortest decimals (CStr of a Currency): "12.5", "-0.0001", "3".
    QString toString() const;

    // Rounds to the given number of decimals (0 to 4) with halves to even: Round(cy, n).
    Currency rounded(int decimals) const;

    // Saturates too: the most negative amount has no positive twin.
    Currency operator-() const
    {
        return fromRaw(raw_ == INT64_MIN ? INT64_MAX : -raw_);
    }
    Currency& operator+=(Currency other);
    Currency& operator-=(Currency other);
    // Currency × Currency: exact product of the raw values, rounded back to four decimals (even).
    Currency& operator*=(Currency other);
    // Currency × Double: as VB evaluates cy * dbl: a Double product, converted back with CCur.
    // A result out of range saturates; one that is not a number (0 / 0.0) gives 0.
    Currency& operator*=(double factor);
    Currency& operator/=(double divisor);

    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator*(Currency a, double b) { return a *= b; }
    friend Currency operator*(double a, Currency b) { return b *= a; }
    friend Currency operator/(Currency a, double b) { return a /= b; }

    friend constexpr bool operator==(Currency a, Currency b) { return a.raw_ == b.raw_; }
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b)
    {
        return a.raw_ <=> b.raw_;
    }

    bool isZero() const { return raw_ == 0; }

private:
    std::int64_t raw_ = 0;
};

// Helpers for the "rounded to four decimals" steps when a value is kept as a double.
// Rounds value to four decimals, halves to even, as storing into a Currency and reading it back.
double roundCurrency(double value);

} // namespace orv::vb
