#pragma once
// The VB number behaviours the program relies on (namespace orv::vb). Independent of the system
// locale: the decimal separator is always '.', the thousands separator ','. The catalogue's notation
// is put in place later (ConvertiNotazione) by other code.
#include "platform/vb/Currency.h"

#include <QString>

#include <cstdint>

namespace orv::vb {

// ---- number text --------------------------------------------------------------------------------

// VB Str$ of a Double: at most 15 significant digits, shortest form (trailing zeros dropped), '.' as
// decimal separator, no zero before the point when the size is below 1, one blank in front of a
// non-negative value and '-' in front of a negative one; exponent form as VB ("1E+15", "1E-05")
// for very large or small sizes. str(0.2) == " .2", str(50) == " 50", str(-0.5) == "-.5",
// str(0) == " 0". NaN and infinities (which a VB Double cannot hold) give " 0".
QString str(double value);
// VB Str$ of a Single: the same with at most 7 significant digits: str(0.21f) == " .21".
QString str(float value);
// Integer values (Long, Integer): " 12", "-3".
QString str(std::int64_t value);
inline QString str(int value) { return str(static_cast<std::int64_t>(value)); }
// Currency: " 12.5", "-.0001"; at most 4 decimals.
QString str(Currency value);

// The same digits without the blank in front of a non-negative value, still without a zero before
// the point (".2", "-.5", "50"): the number text where it is written without its blank.
QString strNoBlank(double value);
QString strNoBlank(float value);

// CStr-like plain text: up to 15 (Double) or 7 (Single) significant digits, shortest form, '.', a
// zero before the point ("0.2", "-0.5", "50"), no blank. Exponent form as str().
QString cstr(double value);
QString cstr(float value);

// ---- Format --------------------------------------------------------------------------------------

// VB Format(value, pattern) for numeric patterns: '0' digit or zero, '#' digit or nothing, '.' the
// decimal point, ',' between digit placeholders the thousands grouping (by threes), ',' directly
// before the point (or at the end) scales by 1000 per comma, '%' multiplies by 100, "E+0"/"e-0"
// exponent forms, literal characters (any other, "\x" or "quoted" text) copied; up to three
// sections "positive;negative;zero". Rounding is half away from zero on the value's exact decimal
// text (VB rounds the decimal digits as they print at 15 significant digits). Invariant separators.
// Patterns the program uses: "0.00", "0", "0.0", "###,###,###,##0.00", "###,###,###,##0",
// "###,###,###,###.00", "###,###,###,###", "#####", "###000", "00000", "000", "0000", "000000",
// "0,000", "###0".
// Examples: format(1234.5, "###,###,###,##0.00") == "1,234.50"; format(7, "###000") == "007";
// format(0, "#####") == ""; format(0.5, "0") == "1"; format(-0.004, "0.00") == "-0.00".
QString format(double value, const QString& pattern);
QString format(Currency value, const QString& pattern);
QString format(std::int64_t value, const QString& pattern);
inline QString format(int value, const QString& pattern)
{
    return format(static_cast<std::int64_t>(value), pattern);
}

// ---- Val -----------------------------------------------------------------------------------------

// VB Val: leading blanks, tabs and line feeds skipped, blanks/tabs/LF inside the number ignored
// ("1 2 3" -> 123), an optional sign, digits with at most one '.', an optional exponent "E"/"D"
// with sign; stops at the first other character; "&H1F" hexadecimal and "&O17" octal (16-bit or
// 32-bit signed as VB: "&HFFFF" -> -1); 0 when there is no number. Never uses the locale (',' stops).
double val(const QString& text);

// VB IsNumeric on a text in the invariant notation ('.' decimal, ',' thousands allowed, leading
// and trailing blanks, optional sign, optional currency-free exponent). Empty -> false.
bool isNumeric(const QString& text);

// ---- Single steps and rounding ------------------------------------------------------------------

// The value as VB stores it in a Single variable: nearest float (ties to even). ok (optional) is
// false when the size exceeds the Single range (VB: overflow error 6); then ±infinity is returned.
float toSingle(double value, bool* ok = nullptr);
// toSingle widened back to double: the value a Double sees after a Single step.
inline double singleStep(double value) { return static_cast<double>(toSingle(value)); }

// VB Round(value, decimals): value × 10^decimals computed in double precision, rounded to a whole
// number with halves to even, divided back. Round(2.5) = 2, Round(3.5) = 4, Round(-2.5) = -2,
// Round(0.125, 2) = 0.12, Round(0.375, 2) = 0.38. decimals below 0 count as 0, above 22 as 22; a
// value too large to carry decimals is returned unchanged.
double round(double value, int decimals = 0);

// CInt/CLng: round to the nearest whole number, halves to even. ok false when out of range
// (16-bit for cint, 32-bit for clng); then 0 is returned.
std::int16_t cint(double value, bool* ok = nullptr);
std::int32_t clng(double value, bool* ok = nullptr);

// Int (towards -infinity) and Fix (towards zero).
double intPart(double value);
double fix(double value);

// Hex$ of a Long: upper-case hexadecimal, negatives as 32-bit two's complement ("FFFFFFFF").
QString hex(std::int64_t value);

} // namespace orv::vb
