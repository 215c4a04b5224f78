// Table tests of the VB number behaviours (platform/vb): Str, CStr, Format, Val, Currency, Single
// steps, Round. The rows marked "used" are values and patterns the program itself works with.
#include <QtTest>

#include "platform/vb/Currency.h"
#include "platform/vb/Vb.h"

#include <clocale>
#include <cmath>
#include <limits>

using namespace orv::vb;

// initTestCase runs once before every other slot, so every case below runs under the locale it
// sets. Slots with a _data twin run once per row.
class VbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Nothing here may depend on the system's number notation: run under a decimal-comma locale
        // when one is installed.
        std::setlocale(LC_ALL, "it_IT.UTF-8");
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    }

    // ---- Str ------------------------------------------------------------------------------------

    void strDouble_data()
    {
        // str puts a blank before non-negative numbers and '-' before negative ones, and drops the
        // 0 before the point. A double is written with at most 15 significant digits, and -0.0
        // prints as " 0". At 1E+15 and above, or below 0.0001, it switches to exponent form with a
        // signed exponent of at least two digits.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("used 0.2") << 0.2 << " .2";
        QTest::newRow("used 50") << 50.0 << " 50";
        QTest::newRow("zero") << 0.0 << " 0";
        QTest::newRow("negative zero") << -0.0 << " 0";
        QTest::newRow("negative half") << -0.5 << "-.5";
        QTest::newRow("negative") << -1234.5 << "-1234.5";
        QTest::newRow("one") << 1.0 << " 1";
        QTest::newRow("used rate 1936.27") << 1936.27 << " 1936.27";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; rounded to 15 significant digits it prints
        // as .3.
        QTest::newRow("0.1+0.2 at 15 digits") << (0.1 + 0.2) << " .3";
        QTest::newRow("third") << (1.0 / 3.0) << " .333333333333333";
        // Two thirds rounded to 15 digits ends in 7: .666666666666667.
        QTest::newRow("two thirds rounds") << (2.0 / 3.0) << " .666666666666667";
        QTest::newRow("pi") << 3.141592653589793 << " 3.14159265358979";
        QTest::newRow("15 digits") << 123456789012345.0 << " 123456789012345";
        QTest::newRow("999999999999999") << 999999999999999.0 << " 999999999999999";
        QTest::newRow("1E+15") << 1e15 << " 1E+15";
        QTest::newRow("1.234E+16") << 1.234e16 << " 1.234E+16";
        QTest::newRow("0.0001 fixed") << 0.0001 << " .0001";
        QTest::newRow("0.00001 exponent") << 0.00001 << " 1E-05";
        QTest::newRow("small negative") << -1.5e-7 << "-1.5E-07";
        QTest::newRow("5.6789E-12") << 5.6789e-12 << " 5.6789E-12";
        QTest::newRow("1E+100") << 1e100 << " 1E+100";
        // The input has 17 significant digits; rounding to 15 gives 12.3456789012346.
        QTest::newRow("12.3456789012346") << 12.345678901234567 << " 12.3456789012346";
        QTest::newRow("large negative") << -98765.4321 << "-98765.4321";
    }
    void strDouble()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(str(value), expected);
    }

    void strSingle_data()
    {
        // A float is written with at most 7 significant digits, so 1/3 gives .3333333. 16777216
        // needs 8 digits, so it goes to exponent form with the mantissa rounded to 7 digits:
        // 1.677722E+07.
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("expected");
        // 21/100 as a float is not exactly 0.21, yet 7-digit output prints .21. Passed as a
        // double, the same value would print more digits under the 15-digit rule.
        QTest::newRow("used shipping VAT 21 -> .21") << 21.0f / 100.0f << " .21";
        QTest::newRow("tenth") << 0.1f << " .1";
        QTest::newRow("22") << 22.0f << " 22";
        QTest::newRow("third") << 1.0f / 3.0f << " .3333333";
        QTest::newRow("negative") << -2.5f << "-2.5";
        QTest::newRow("7 digits") << 1234567.0f << " 1234567";
        QTest::newRow("8 digits in E form") << 16777216.0f << " 1.677722E+07";
        QTest::newRow("zero") << 0.0f << " 0";
        QTest::newRow("0.85") << 0.85f << " .85";
    }
    void strSingle()
    {
        QFETCH(float, value);
        QFETCH(QString, expected);
        QCOMPARE(str(value), expected);
    }

    void strOthers()
    {
        // Integers follow the same rule: a blank before non-negative values and no blank before
        // '-'.
        QCOMPARE(str(1), QStringLiteral(" 1"));
        QCOMPARE(str(10), QStringLiteral(" 10"));
        QCOMPARE(str(-3), QStringLiteral("-3"));
        QCOMPARE(str(0), QStringLiteral(" 0"));
        // The int64 overload handles values beyond 32 bits.
        QCOMPARE(str(std::int64_t(9000000000)), QStringLiteral(" 9000000000"));
        // "WHERE livello <" & L gives 'WHERE livello < 4'
        QCOMPARE(QStringLiteral("WHERE livello <") + str(4), QStringLiteral("WHERE livello < 4"));
        // The variant-set tail "WHERE ID= 3 OR ID= 0 OR ID= 12"
        QCOMPARE(QStringLiteral("WHERE ID=") + str(3) + QStringLiteral(" OR ID=") + str(0)
                     + QStringLiteral(" OR ID=") + str(12),
                 QStringLiteral("WHERE ID= 3 OR ID= 0 OR ID= 12"));
        // Currency goes through the same blank and point rules, dropping the 0 before the point
        // and any trailing zeros.
        QCOMPARE(str(Currency::fromString(QStringLiteral("0.5"))), QStringLiteral(" .5"));
        QCOMPARE(str(Currency::fromString(QStringLiteral("-12.25"))), QStringLiteral("-12.25"));
        QCOMPARE(str(Currency::fromInt(7)), QStringLiteral(" 7"));
        // strNoBlank is str without the leading blank for non-negative values; a '-' stays.
        QCOMPARE(strNoBlank(0.2), QStringLiteral(".2"));
        QCOMPARE(strNoBlank(-0.5), QStringLiteral("-.5"));
        QCOMPARE(strNoBlank(50.0), QStringLiteral("50"));
        QCOMPARE(strNoBlank(0.21f), QStringLiteral(".21"));
    }

    void cstrTable_data()
    {
        // cstr writes the same 15-digit value with no leading blank and keeps the 0 before the
        // point. Its exponent form matches str's.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.5") << 1.5 << "1.5";
        QTest::newRow("0.56789") << 0.56789 << "0.56789";
        QTest::newRow("-0.25") << -0.25 << "-0.25";
        QTest::newRow("1E+15") << 1e15 << "1E+15";
        QTest::newRow("5.6789E-12") << 5.6789e-12 << "5.6789E-12";
        QTest::newRow("3.14159265358979") << 3.141592653589793 << "3.14159265358979";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("used R 1936.27") << 1936.27 << "1936.27";
        QTest::newRow("100") << 100.0 << "100";
    }
    void cstrTable()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(cstr(value), expected);
    }

    void cstrSingle()
    {
        // The float overload uses 7 digits, so 0.1f gives "0.1" rather than the digits of the
        // value widened to double.
        QCOMPARE(cstr(1.5f), QStringLiteral("1.5"));
        QCOMPARE(cstr(0.1f), QStringLiteral("0.1"));
        QCOMPARE(cstr(0.21f), QStringLiteral("0.21"));
    }

    // ---- Format ---------------------------------------------------------------------------------

    void formatTable_data()
    {
        // In a pattern, '#' is an optional digit and '0' a required one, and '.' places the
        // decimal point. A ',' between digit places turns on thousands grouping for the whole
        // integer part. Doubles round half away from zero on their decimal text: 2.675 and 1.005
        // give 2.68 and 1.01, as the "(decimal text)" rows check.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QString price2 = QStringLiteral("###,###,###,##0.00");  // "###,###,###,##" & "0.00"
        const QString price0 = QStringLiteral("###,###,###,##0");      // "###,###,###,##" & "0"
        const QString diff2 = QStringLiteral("###,###,###,###,##0.00");
        const QString grid2 = QStringLiteral("###,###,###,###.00");
        const QString grid0 = QStringLiteral("###,###,###,###");

        QTest::newRow("used price 12 with decimals") << 12.0 << price2 << "12.00";
        QTest::newRow("used price 10 with decimals") << 10.0 << price2 << "10.00";
        QTest::newRow("price grouped") << 1234.5 << price2 << "1,234.50";
        QTest::newRow("price millions") << 1234567.891 << price2 << "1,234,567.89";
        QTest::newRow("price zero") << 0.0 << price2 << "0.00";
        QTest::newRow("price below one") << 0.5 << price2 << "0.50";
        // Half away from zero: 0.005 gives 0.01.
        QTest::newRow("price half up .005") << 0.005 << price2 << "0.01";
        QTest::newRow("price 2.675 (decimal text)") << 2.675 << price2 << "2.68";
        QTest::newRow("price 1.005 (decimal text)") << 1.005 << price2 << "1.01";
        QTest::newRow("price 0.125") << 0.125 << price2 << "0.13";
        // 999.995 rounds up to 1000.00, and the carry adds a digit group: "1,000.00".
        QTest::newRow("price carry to thousands") << 999.995 << price2 << "1,000.00";
        QTest::newRow("price negative") << -1234.5 << price2 << "-1,234.50";
        QTest::newRow("price 15 digits") << 123456789012345.0 << price2 << "123,456,789,012,345.00";
        // More integer digits than placeholders are still all written and grouped.
        QTest::newRow("price beyond placeholders") << 1e15 << price2 << "1,000,000,000,000,000.00";
        QTest::newRow("price no decimals") << 12.0 << price0 << "12";
        // A half goes away from zero for both 12.5 and 13.5, unlike round, which goes to even.
        QTest::newRow("price no decimals half up") << 12.5 << price0 << "13";
        QTest::newRow("price no decimals 13.5") << 13.5 << price0 << "14";
        QTest::newRow("price no decimals grouped") << 1234567.4 << price0 << "1,234,567";
        QTest::newRow("price no decimals zero") << 0.0 << price0 << "0";
        QTest::newRow("price no decimals 0.4") << 0.4 << price0 << "0";
        QTest::newRow("difference") << 1234567.5 << diff2 << "1,234,567.50";
        QTest::newRow("difference small") << 2.5 << diff2 << "2.50";
        QTest::newRow("grid price") << 1234.5 << grid2 << "1,234.50";
        // With only '#' before the point, a zero integer part writes nothing: 0.5 gives ".50" and
        // 0 gives ".00". grid0 applied to zero gives an empty string.
        QTest::newRow("grid price below one") << 0.5 << grid2 << ".50";
        QTest::newRow("grid price zero") << 0.0 << grid2 << ".00";
        QTest::newRow("grid price no decimals") << 1234.0 << grid0 << "1,234";
        QTest::newRow("grid price no decimals zero") << 0.0 << grid0 << "";

        QTest::newRow("0.00") << 3.14159 << "0.00" << "3.14";
        QTest::newRow("0.00 half") << 0.125 << "0.00" << "0.13";
        // -0.004 rounds to zero but keeps its sign: "-0.00".
        QTest::newRow("0.00 negative small") << -0.004 << "0.00" << "-0.00";
        QTest::newRow("0.00 large") << 1234567.0 << "0.00" << "1234567.00";
        QTest::newRow("0 half 0.5") << 0.5 << "0" << "1";
        QTest::newRow("0 half 1.5") << 1.5 << "0" << "2";
        QTest::newRow("0 half 2.5") << 2.5 << "0" << "3";
        // The half goes away from zero for negative values too: -2.5 gives -3.
        QTest::newRow("0 half -2.5") << -2.5 << "0" << "-3";
        QTest::newRow("0 of 0.49") << 0.49 << "0" << "0";
        QTest::newRow("used 0.0: one half") << 0.5 << "0.0" << "0.5";
        QTest::newRow("0.0 of 0.05") << 0.05 << "0.0" << "0.1";
        QTest::newRow("0.0 of 0.04") << 0.04 << "0.0" << "0.0";
        QTest::newRow("##### size") << 120.0 << "#####" << "120";
        // With only '#' places, zero prints as an empty string, and 99.5 rounds to 100.
        QTest::newRow("##### zero is empty") << 0.0 << "#####" << "";
        QTest::newRow("##### rounds") << 99.5 << "#####" << "100";
        QTest::newRow("##### overflows placeholders") << 1234567.0 << "#####" << "1234567";
        // The '0' places pad to three digits, and the '#' places let larger values grow: 1 gives
        // "001", 1234 gives "1234", and zero gives "000" because '0' places always print.
        QTest::newRow("used ###000: cat001") << 1.0 << "###000" << "001";
        QTest::newRow("###000 of 42") << 42.0 << "###000" << "042";
        QTest::newRow("###000 of 123") << 123.0 << "###000" << "123";
        QTest::newRow("###000 of 1234") << 1234.0 << "###000" << "1234";
        QTest::newRow("###000 of 0") << 0.0 << "###000" << "000";
        QTest::newRow("00000") << 42.0 << "00000" << "00042";
        QTest::newRow("00000 overflow") << 123456.0 << "00000" << "123456";
        QTest::newRow("000") << 7.0 << "000" << "007";
        QTest::newRow("0000") << 12.0 << "0000" << "0012";
        QTest::newRow("000000") << 12345.0 << "000000" << "012345";
        // All four '0' places are filled before grouping is applied, so 5 prints as "0,005".
        QTest::newRow("0,000 small") << 5.0 << "0,000" << "0,005";
        QTest::newRow("0,000 grouped") << 1234567.0 << "0,000" << "1,234,567";
        QTest::newRow("0,000 thousands") << 12345.0 << "0,000" << "12,345";
        QTest::newRow("###0 zero") << 0.0 << "###0" << "0";
        QTest::newRow("###0 no grouping") << 12345.0 << "###0" << "12345";
        QTest::newRow("#,##0.00 standard") << 1234.567 << "#,##0.00" << "1,234.57";
        // A '.' in the pattern is always written, even when no digit follows it: "#.##" of 1 gives
        // "1.".
        QTest::newRow("#.## keeps the point") << 1.0 << "#.##" << "1.";
        // A '#' after the point is trimmed when its digit would be zero, while '0' places are
        // kept: 1.5 with "0.0#" gives "1.5".
        QTest::newRow("0.0# trims") << 1.5 << "0.0#" << "1.5";
        QTest::newRow("0.0# two") << 1.25 << "0.0#" << "1.25";
        QTest::newRow("#.00 below one") << 0.5 << "#.00" << ".50";
        // '%' multiplies the value by 100 before rounding: 0.155 becomes 15.5%.
        QTest::newRow("percent") << 0.155 << "0.0%" << "15.5%";
        // A ',' directly before the point or at the end divides by 1000 for each such comma:
        // 1234567 becomes 1234.567, rounded and grouped to 1,235.
        QTest::newRow("scale by thousand") << 1234567.0 << "#,##0," << "1,235";
        // Text inside double quotes, or after a backslash, is copied as it is.
        QTest::newRow("literal quoted") << 5.0 << "\"n. \"0" << "n. 5";
        QTest::newRow("literal escaped") << 5.0 << "\\x0" << "x5";
        // The minus sign goes before any leading literal text: -5 with "$0" gives "-$5".
        QTest::newRow("sign before literals") << -5.0 << "$0" << "-$5";
        // Sections separated by ';' pick the positive, negative and zero formats. The negative
        // section supplies its own signs, so no '-' is added: -5 with "0;(0)" gives "(5)".
        QTest::newRow("negative section") << -5.0 << "0;(0)" << "(5)";
        QTest::newRow("zero section") << 0.0 << "0;(0);\"zero\"" << "zero";
        QTest::newRow("positive with sections") << 5.0 << "0;(0);\"zero\"" << "5";
        // An empty pattern formats as general number text. "Fixed" and "Standard" are named
        // formats with two decimals, and Standard also groups thousands.
        QTest::newRow("empty pattern") << 0.5 << "" << "0.5";
        QTest::newRow("Fixed") << 2.0 << "Fixed" << "2.00";
        QTest::newRow("Standard") << 1234.5 << "Standard" << "1,234.50";
        // Exponent patterns scale the mantissa to one integer digit. "E+" always writes the
        // exponent sign, "E-" writes only a minus, and the exponent is padded to the count of '0'
        // after it. 9.999 rounds to 10.00, so the mantissa carries and the result becomes
        // 1.00E+01.
        QTest::newRow("exponent") << 12345.0 << "0.00E+00" << "1.23E+04";
        QTest::newRow("exponent negative") << 0.00012 << "0.0E-0" << "1.2E-4";
        QTest::newRow("exponent carry") << 9.999 << "0.00E+00" << "1.00E+01";
    }
    void formatTable()
    {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(format(value, pattern), expected);
    }

    void formatOtherTypes()
    {
        // The int overloads behave like the double one, including the empty text for zero under an
        // all-'#' pattern.
        QCOMPARE(format(7, QStringLiteral("###000")), QStringLiteral("007"));
        QCOMPARE(QStringLiteral("cat") + format(12, QStringLiteral("###000")),
                 QStringLiteral("cat012"));
        QCOMPARE(format(0, QStringLiteral("#####")), QString());
        QCOMPARE(format(std::int64_t(-1234567), QStringLiteral("###,###,###,##0")),
                 QStringLiteral("-1,234,567"));
        // Currency: its exact digits (no 15-digit step).
        QCOMPARE(format(Currency::fromString(QStringLiteral("1234.565")), QStringLiteral("0.00")),
                 QStringLiteral("1234.57"));
        QCOMPARE(format(Currency::fromString(QStringLiteral("2.675")),
                        QStringLiteral("###,###,###,##0.00")),
                 QStringLiteral("2.68"));
        QCOMPARE(format(Currency::fromString(QStringLiteral("922337203685477.5807")),
                        QStringLiteral("###,###,###,##0.00")),
                 QStringLiteral("922,337,203,685,477.58"));
        // Currency halves also go away from zero: -0.125 gives -0.13.
        QCOMPARE(format(Currency::fromString(QStringLiteral("-0.125")), QStringLiteral("0.00")),
                 QStringLiteral("-0.13"));
        // A default-constructed Currency is zero.
        QCOMPARE(format(Currency(), QStringLiteral("0")), QStringLiteral("0"));
    }

    // The locale never leaks in: an Italian default locale and C locale both give '.' and ','.
    void formatIgnoresLocale()
    {
        // Under the Italian locale from initTestCase, format must still use ',' to group and '.'
        // for the point, and val must read '.' as the decimal point.
        QCOMPARE(format(1234.5, QStringLiteral("###,###,###,##0.00")), QStringLiteral("1,234.50"));
        QCOMPARE(str(0.5), QStringLiteral(" .5"));
        QCOMPARE(cstr(1.5), QStringLiteral("1.5"));
        QCOMPARE(val(QStringLiteral("1.5")), 1.5);
    }

    // ---- Val ------------------------------------------------------------------------------------

    void valTable_data()
    {
        // val skips blanks, tabs and line feeds anywhere among the digits. It reads an optional
        // sign, digits, one point and an optional exponent marked E or D, then stops at the first
        // other character and returns what it has so far; with no digits it returns 0. A comma
        // stops the number, so "12,5" gives 12.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "12" << 12.0;
        QTest::newRow("used Times with blank") << " 10" << 10.0;
        QTest::newRow("used Times 12") << "12" << 12.0;
        QTest::newRow("leading blanks and tabs") << " \t\n 7" << 7.0;
        QTest::newRow("blanks inside digits") << "1 2 3" << 123.0;
        // Blanks inside the number are skipped, so 1615 and 198 merge into 1615198; reading stops
        // at 't'.
        QTest::newRow("address") << " 1615 198th Street N.E." << 1615198.0;
        QTest::newRow("stops at letter") << "12abc" << 12.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blank only") << "   " << 0.0;
        QTest::newRow("negative") << "-3.5" << -3.5;
        QTest::newRow("negative with blank") << "- 5" << -5.0;
        QTest::newRow("plus") << "+4" << 4.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("second point stops") << "1.2.3" << 1.2;
        QTest::newRow("comma stops") << "12,5" << 12.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("exponent D") << "1D2" << 100.0;
        QTest::newRow("exponent signed") << "1.5E+3" << 1500.0;
        QTest::newRow("exponent negative") << "25e-2" << 0.25;
        // An exponent letter with no digits after it is ignored instead of spoiling the value.
        // This is also why "12east" reads as 12.
        QTest::newRow("exponent without digits") << "1e" << 1.0;
        QTest::newRow("exponent then letters") << "12east" << 12.0;
        // "&H" reads hexadecimal, and "&O" or a bare "&" reads octal. Results that fit in 16 bits
        // are taken as 16-bit signed, so &HFFFF is -1 and &H8000 is -32768. Larger results are
        // taken as 32-bit signed, so &H10000 stays 65536 and &HFFFFFFFF is -1.
        QTest::newRow("hex") << "&HFF" << 255.0;
        QTest::newRow("hex lower") << "&hff" << 255.0;
        QTest::newRow("hex 16-bit negative") << "&HFFFF" << -1.0;
        QTest::newRow("hex 8000") << "&H8000" << -32768.0;
        QTest::newRow("hex beyond 16 bits") << "&H10000" << 65536.0;
        QTest::newRow("hex 32-bit negative") << "&HFFFFFFFF" << -1.0;
        QTest::newRow("hex empty") << "&H" << 0.0;
        QTest::newRow("hex stops") << "&H1G" << 1.0;
        QTest::newRow("octal") << "&O17" << 15.0;
        QTest::newRow("octal bare") << "&17" << 15.0;
        QTest::newRow("ampersand only") << "&" << 0.0;
        // A carriage return is not among the skipped characters, unlike tab and line feed, so it
        // stops the read before any digit is seen.
        QTest::newRow("CR stops") << "\r5" << 0.0;
        // A long digit string is still read to double precision.
        QTest::newRow("large") << "123456789012345678" << 123456789012345678.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("trailing point") << "7." << 7.0;
    }
    void valTable()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(val(text), expected);
    }

    // An exponent beyond the double range gives infinity, and one below it gives 0, with no error
    // reported.
    void valOverflow()
    {
        QVERIFY(std::isinf(val(QStringLiteral("1e400"))));
        QCOMPARE(val(QStringLiteral("1e-400")), 0.0);
    }

    void isNumericTable_data()
    {
        // isNumeric judges the whole string. It accepts blanks around the number, a sign,
        // thousands commas, one point, a complete exponent and &H forms. A trailing letter, a
        // second point or an exponent with no digits fails. It accepts "1,234.5" even though val
        // stops at the comma.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("int") << "12" << true;
        QTest::newRow("blanks") << " 12.5 " << true;
        QTest::newRow("grouped") << "1,234.5" << true;
        QTest::newRow("sign point") << "-.5" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("bad exponent") << "1e" << false;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing letter") << "12a" << false;
        QTest::newRow("hex") << "&HFF" << true;
        QTest::newRow("two points") << "1.2.3" << false;
    }
    void isNumericTable()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isNumeric(text), expected);
    }

    // ---- Currency -------------------------------------------------------------------------------

    void currencyFromDouble_data()
    {
        // raw is the value times 10000, stored in a qint64. fromDouble rounds the double product
        // half to even: the "0.12345 double product is a tie" row yields 1234.5, which rounds to
        // the even 1234.
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("raw");
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("whole") << 10.0 << qint64(100000);
        QTest::newRow("four decimals") << 1.2345 << qint64(12345);
        QTest::newRow("round down") << 1.23454 << qint64(12345);
        QTest::newRow("round up") << 1.23456 << qint64(12346);
        QTest::newRow("negative round") << -1.23456 << qint64(-12346);
        QTest::newRow("half to even down 2.00005") << 2.00005 << qint64(20000);
        QTest::newRow("half to even up 2.00015") << 2.00015 << qint64(20002);
        QTest::newRow("half to even 0.00005") << 0.00005 << qint64(0);
        // The decision is on the double product, as VB's CCur: 0.00015 × 10000 is
        // 1.4999999999999998 in double precision, so it rounds down.
        QTest::newRow("double product below the half 0.00015") << 0.00015 << qint64(1);
        QTest::newRow("half to even up 0.00035") << 0.00035 << qint64(4);
        QTest::newRow("half to even 0.00025") << 0.00025 << qint64(2);
        QTest::newRow("negative half to even") << -2.00005 << qint64(-20000);
        QTest::newRow("negative double product below the half") << -0.00015 << qint64(-1);
        QTest::newRow("negative half to even up") << -2.00015 << qint64(-20002);
        QTest::newRow("0.12345 double product is a tie") << 0.12345 << qint64(1234);
        // Twelve integer digits plus four decimals fit exactly in the raw count.
        QTest::newRow("large") << 123456789012.3456 << qint64(1234567890123456);
        QTest::newRow("tiny") << 1e-9 << qint64(0);
    }
    void currencyFromDouble()
    {
        QFETCH(double, value);
        QFETCH(qint64, raw);
        bool ok = false;
        QCOMPARE(Currency::fromDouble(value, &ok).raw(), raw);
        QVERIFY(ok);
    }

    // Out-of-range values, NaN and infinities give raw 0 with ok false. 1e15 fails because 1e15 ×
    // 10000 exceeds the qint64 maximum of about 9.22e18.
    void currencyOutOfRange()
    {
        bool ok = true;
        QCOMPARE(Currency::fromDouble(1e15, &ok).raw(), 0);
        QVERIFY(!ok);
        ok = true;
        Currency::fromDouble(std::numeric_limits<double>::quiet_NaN(), &ok);
        QVERIFY(!ok);
        ok = true;
        Currency::fromDouble(-std::numeric_limits<double>::infinity(), &ok);
        QVERIFY(!ok);
        ok = false;
        // -922337203685477 × 10000 is not a double; the nearest one is taken.
        QCOMPARE(Currency::fromDouble(-922337203685477.0, &ok).raw(), -9223372036854769664LL);
        // The nearest double still lies within range, so ok is true.
        QVERIFY(ok);
    }

    void currencyFromString_data()
    {
        // fromString parses decimal text exactly, with no double step; blanks, a sign and a
        // leading point are accepted. Digits past four decimals round half to even on the decimal
        // digits themselves, so "0.00015" gives 2 here while fromDouble gives 1. Any digit after
        // the half breaks a tie upward ("0.0000500001" gives 1). The range is the whole qint64,
        // and any other text, a comma included, fails with raw 0.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("raw");
        QTest::newRow("int") << "12" << true << qint64(120000);
        QTest::newRow("decimals") << "12.3456" << true << qint64(123456);
        QTest::newRow("blank and sign") << " -0.5 " << true << qint64(-5000);
        QTest::newRow("plus") << "+7" << true << qint64(70000);
        QTest::newRow("leading point") << ".25" << true << qint64(2500);
        QTest::newRow("half even down") << "0.00005" << true << qint64(0);
        QTest::newRow("half even up") << "0.00015" << true << qint64(2);
        QTest::newRow("above half") << "0.000051" << true << qint64(1);
        QTest::newRow("half with tail") << "0.0000500001" << true << qint64(1);
        QTest::newRow("negative half even") << "-0.00015" << true << qint64(-2);
        QTest::newRow("max") << "922337203685477.5807" << true << qint64(9223372036854775807LL);
        QTest::newRow("min") << "-922337203685477.5808" << true
                             << qint64(std::numeric_limits<qint64>::min());
        QTest::newRow("too large") << "922337203685477.5808" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("comma") << "1,5" << false << qint64(0);
    }
    void currencyFromString()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, raw);
        // got starts as the opposite of the expected ok, so the comparison proves that fromString
        // set it.
        bool got = !ok;
        const Currency c = Currency::fromString(text, &got);
        QCOMPARE(got, ok);
        QCOMPARE(c.raw(), raw);
    }

    void currencyArithmetic()
    {
        const Currency a = Currency::fromString(QStringLiteral("1.2345"));
        const Currency b = Currency::fromString(QStringLiteral("0.0001"));
        // Addition, subtraction and negation work directly on the raw counts: 12345 + 1 and 12345
        // - 1.
        QCOMPARE((a + b).raw(), 12346);
        QCOMPARE((a - b).raw(), 12344);
        QCOMPARE((-a).raw(), -12345);
        // Currency × Currency: exact product, rounded to 4 decimals, halves to even.
        QCOMPARE((a * a).raw(), 15240);  // 1.52399025
        QCOMPARE((b * Currency::fromString(QStringLiteral("0.5"))).raw(), 0);  // 0.00005 -> 0
        QCOMPARE((Currency::fromString(QStringLiteral("0.0003")) * Currency::fromString(QStringLiteral("0.5"))).raw(),
                 2);  // 0.00015 -> 0.0002
        QCOMPARE((Currency::fromString(QStringLiteral("-0.0003")) * Currency::fromString(QStringLiteral("0.5"))).raw(),
                 -2);  // -0.00015 -> -0.0002
        QCOMPARE((Currency::fromString(QStringLiteral("0.0005")) * Currency::fromString(QStringLiteral("0.5"))).raw(),
                 2);  // 0.00025 -> 0.0002
        // Currency × Double goes through a Double and back.
        QCOMPARE((Currency::fromInt(10) * 0.2).raw(), 20000);
        QCOMPARE((0.15 * Currency::fromInt(3)).raw(), 4500);
        // 10 / 3 is 3.3333…, and converting back to Currency rounds it to four decimals: 33333. 20
        // / 3 rounds up to 66667.
        QCOMPARE((Currency::fromInt(10) / 3.0).raw(), 33333);
        QCOMPARE((Currency::fromInt(20) / 3.0).raw(), 66667);
        // Comparisons.
        QVERIFY(a > b);
        QVERIFY(b < a);
        QVERIFY(a == Currency::fromRaw(12345));
        QVERIFY(a != b);
        QVERIFY(Currency() <= Currency());
        QVERIFY(Currency().isZero());
        // Saturation instead of wrap-around.
        const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
        QCOMPARE((max + b).raw(), std::numeric_limits<qint64>::max());
        // -max minus 1 falls below the qint64 minimum, so the result saturates there.
        QCOMPARE((-max - Currency::fromInt(1)).raw(), std::numeric_limits<qint64>::min());
        const Currency min = Currency::fromRaw(std::numeric_limits<qint64>::min());
        // Negating the minimum has no positive counterpart in qint64, so the result saturates to
        // the maximum.
        QCOMPARE((-min).raw(), std::numeric_limits<qint64>::max());
        QCOMPARE((max * 2.0).raw(), std::numeric_limits<qint64>::max());
        QCOMPARE((max * -2.0).raw(), std::numeric_limits<qint64>::min());
        // Division by 0.0 saturates: 1 / 0 is +infinity and gives the maximum, while 0 / 0 is NaN
        // and gives 0.
        QCOMPARE((Currency::fromInt(1) / 0.0).raw(), std::numeric_limits<qint64>::max());
        QCOMPARE((Currency() / 0.0).raw(), 0);  // not a number
    }

    void currencyRounded_data()
    {
        // rounded(decimals) rounds half to even on the exact digits: 1.235 gives 1.24 and 1.225
        // gives 1.22. Negative values mirror positive ones, and four decimals leaves the value
        // unchanged.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.235 -> 1.24 (even)") << "1.235" << 2 << "1.24";
        QTest::newRow("1.225 -> 1.22 (even)") << "1.225" << 2 << "1.22";
        QTest::newRow("1.2251 -> 1.23") << "1.2251" << 2 << "1.23";
        QTest::newRow("-1.235 -> -1.24") << "-1.235" << 2 << "-1.24";
        QTest::newRow("2.5 -> 2") << "2.5" << 0 << "2";
        QTest::newRow("3.5 -> 4") << "3.5" << 0 << "4";
        QTest::newRow("-2.5 -> -2") << "-2.5" << 0 << "-2";
        QTest::newRow("four decimals unchanged") << "1.2345" << 4 << "1.2345";
    }
    void currencyRounded()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(Currency::fromString(value).rounded(decimals).toString(), expected);
    }

    void currencyText()
    {
        // toString writes a '.' with no trailing zeros and no grouping, "0" for zero, and a '-'
        // for negatives, right down to the full qint64 minimum.
        QCOMPARE(Currency::fromString(QStringLiteral("12.5")).toString(), QStringLiteral("12.5"));
        QCOMPARE(Currency::fromRaw(-1).toString(), QStringLiteral("-0.0001"));
        QCOMPARE(Currency::fromInt(3).toString(), QStringLiteral("3"));
        QCOMPARE(Currency().toString(), QStringLiteral("0"));
        QCOMPARE(Currency::fromRaw(std::numeric_limits<qint64>::min()).toString(),
                 QStringLiteral("-922337203685477.5808"));
        QCOMPARE(Currency::fromString(QStringLiteral("1936.27")).toDouble(), 1936.27);
        // roundCurrency rounds a double to four decimals the way fromDouble does and returns a
        // double: 1.23456 gives 1.2346, and the tie 2.00005 gives 2.0.
        QCOMPARE(roundCurrency(1.23456), 1.2346);
        QCOMPARE(roundCurrency(2.00005), 2.0);
    }

    // The price rules, with their Single and Currency steps.
    void priceRules()
    {
        // prezzo 10, department VAT 20, VAT included: '12,00' (after the notation is applied).
        const Currency p = Currency::fromInt(10);
        // toSingle keeps the float rounding of 0.2. singleStep then narrows the double product to
        // float and back, and 10 × 0.2f returns to exactly 2.0, so the total formats as 12.00.
        const float v = toSingle(20.0 / 100.0);
        const Currency a = Currency::fromDouble(singleStep(p.toDouble() * double(v)));
        QCOMPARE(format(p + a, QStringLiteral("###,###,###,##0.00")), QStringLiteral("12.00"));
        QCOMPARE(format(p, QStringLiteral("###,###,###,##0.00")), QStringLiteral("10.00"));
        // The VAT percentage: v × 100 as a Single -> ' 22' for a department VAT of 22.
        const float v22 = toSingle(22.0 / 100.0);
        // 0.22f × 100 is 22 when shown to seven digits, so str prints " 22".
        QCOMPARE(str(toSingle(double(v22) * 100.0)), QStringLiteral(" 22"));
        // Offer 8 on a list price of 10: q = (1 - P / L) × 100 rounded to 2 decimals -> ' 20'.
        const double q = orv::vb::round((1.0 - 8.0 / 10.0) * 100.0, 2);
        // (1 - 0.8) × 100 is 19.999999999999996 as a double. Rounding to 2 decimals brings it to
        // 20, so str gives " 20".
        QCOMPARE(QStringLiteral(" -") + str(q) + QStringLiteral("% "), QStringLiteral(" - 20% "));
        // A 15 % discount: (100 - d × 100) as a Single, rounded to 2 decimals -> ' - 15% '.
        const float d = toSingle((100.0 - 15.0) / 100.0);
        // Each toSingle narrows its intermediate value to float precision before the next step.
        // The final round then gives exactly 15, printed as " 15".
        const float pct = toSingle(orv::vb::round(double(toSingle(100.0 - double(d) * 100.0)), 2));
        QCOMPARE(QStringLiteral(" -") + str(pct) + QStringLiteral("% "), QStringLiteral(" - 15% "));
        // Shipping VAT 21 -> ' .21'.
        QCOMPARE(str(toSingle(21.0) / 100.0f), QStringLiteral(" .21"));
        // The exchange-rate rule: R × 100 rounded half to even equals 193627 -> exactly 1936.27,
        // then rounded to nine decimals and written as general number text.
        const double r = 1936.2699999999;
        QCOMPARE(orv::vb::round(r * 100.0, 0), 193627.0);
        // Rounding to nine decimals leaves 1936.27, and cstr prints it without stray digits.
        QCOMPARE(cstr(orv::vb::round(1936.27, 9)), QStringLiteral("1936.27"));
        // Rounding to nine decimals drops the trailing 049.
        QCOMPARE(cstr(orv::vb::round(0.123456789049, 9)), QStringLiteral("0.123456789"));
    }

    // ---- Single, Round, CInt --------------------------------------------------------------------

    void singleSteps()
    {
        // toSingle rounds a double to the nearest float, ties to even. It reports ok false only
        // when the value is beyond the float range; underflow to 0 still counts as ok.
        bool ok = false;
        QCOMPARE(toSingle(0.1, &ok), 0.1f);
        QVERIFY(ok);
        // singleStep returns the float value widened back to double, which differs from the
        // original 0.1.
        QCOMPARE(singleStep(0.1), double(0.1f));
        QVERIFY(singleStep(0.1) != 0.1);
        QCOMPARE(toSingle(16777217.0), 16777216.0f);  // ties to even
        // 16777219 lies halfway between the floats 16777218 and 16777220; the one with the even
        // mantissa, 16777220, is chosen.
        QCOMPARE(toSingle(16777219.0), 16777220.0f);
        // The largest finite float is still accepted.
        QCOMPARE(toSingle(3.4028234663852886e38, &ok), std::numeric_limits<float>::max());
        QVERIFY(ok);
        toSingle(1e39, &ok);
        QVERIFY(!ok);
        toSingle(-1e39, &ok);
        QVERIFY(!ok);
        QCOMPARE(toSingle(1e-50, &ok), 0.0f);
        QVERIFY(ok);
        QCOMPARE(toSingle(-2.5), -2.5f);
    }

    void roundTable_data()
    {
        // round(value, decimals) rounds the scaled product half to even: 2.5 gives 2 and 3.5 gives
        // 4, with negatives mirrored. 0.125 × 100 is exactly 12.5, which gives 0.12, and 0.375 ×
        // 100 is exactly 37.5, which gives 0.38.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.5") << 2.5 << 0 << 2.0;
        QTest::newRow("3.5") << 3.5 << 0 << 4.0;
        QTest::newRow("-2.5") << -2.5 << 0 << -2.0;
        QTest::newRow("-3.5") << -3.5 << 0 << -4.0;
        QTest::newRow("2.4") << 2.4 << 0 << 2.0;
        QTest::newRow("0.125 to 2") << 0.125 << 2 << 0.12;
        QTest::newRow("0.375 to 2") << 0.375 << 2 << 0.38;
        QTest::newRow("1.2345 to 3") << 1.2345 << 3 << 1.234;  // product 1234.5 -> even
        // 19.999999999999996 × 100 rounds to 2000, so the result is 20.0.
        QTest::newRow("19.999999999999996 to 2") << 19.999999999999996 << 2 << 20.0;
        QTest::newRow("zero") << 0.0 << 2 << 0.0;
        QTest::newRow("large unchanged") << 1e300 << 2 << 1e300;
        // Negative decimals count as 0.
        QTest::newRow("negative decimals as 0") << 2.5 << -1 << 2.0;
    }
    void roundTable()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        QCOMPARE(orv::vb::round(value, decimals), expected);
    }

    // cint and clng round half to even. They report ok false when the rounded value leaves the
    // int16 or int32 range, and cint then returns 0. 32767.5 rounds to 32768 and fails, while
    // -32768.5 rounds to the even -32768 and fits.
    void cintClng()
    {
        bool ok = false;
        QCOMPARE(cint(2.5, &ok), std::int16_t(2));
        QVERIFY(ok);
        QCOMPARE(cint(3.5), std::int16_t(4));
        QCOMPARE(cint(-2.5), std::int16_t(-2));
        QCOMPARE(cint(32767.4, &ok), std::int16_t(32767));
        QVERIFY(ok);
        QCOMPARE(cint(32767.5, &ok), std::int16_t(0));
        QVERIFY(!ok);
        QCOMPARE(cint(-32768.5, &ok), std::int16_t(-32768));
        QVERIFY(ok);
        QCOMPARE(clng(2147483647.4, &ok), 2147483647);
        QVERIFY(ok);
        clng(2147483647.5, &ok);
        QVERIFY(!ok);
        // -7.5 rounds to the even -8.
        QCOMPARE(clng(-7.5), -8);
        // intPart rounds toward minus infinity and fix toward zero, so -2.5 gives -3 and -2.
        QCOMPARE(intPart(-2.5), -3.0);
        QCOMPARE(fix(-2.5), -2.0);
        QCOMPARE(intPart(2.5), 2.0);
        // hex writes upper-case digits with no leading zeros. A negative int is written as its
        // 32-bit two's complement (-1 gives FFFFFFFF), and the int64 overload takes wider values.
        QCOMPARE(hex(255), QStringLiteral("FF"));
        QCOMPARE(hex(-1), QStringLiteral("FFFFFFFF"));
        QCOMPARE(hex(0), QStringLiteral("0"));
        QCOMPARE(hex(std::int64_t(0x1F2E3D)), QStringLiteral("1F2E3D"));
    }
};

// Same harness as the text tests: a core application is enough, and the moc include compiles this
// file's Q_OBJECT code.
QTEST_GUILESS_MAIN(VbTest)
#include "vb_test.moc"
