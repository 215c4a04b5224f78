/*
 * Tests the store's address and name helpers with Qt's data-driven tests: each `_data` slot fills
 * a table of rows, and the slot of the same name fetches each row's columns and checks the helpers
 * against them. The site address, the script address and the site code are checked twice: once
 * from an explicit SiteSettings, and once through the settings source of the catalogue state. That
 * state is shared by every test. cleanup clears the source and the separators after each test, so
 * the argument-less forms in a later test start with no settings. Other slots cover number
 * notation, trimming one trailing path separator, and reading the site code out of generated file
 * names.
 */
#include "store/SiteAddress.h"

#include <QtTest>

using namespace orv::store;

class SiteAddressTest : public QObject {
    Q_OBJECT

private slots:
    // Qt calls this after every test function and after every data row. Without it, the settings
    // lambda left by addresses() would still answer in noSettingsGiveTheBareScheme, and the
    // separators set by convertiNotazione would carry into later rows.
    void cleanup()
    {
        catalogState().siteSettingsSource = nullptr;
        catalogState().SeparatoreDecimali.clear();
        catalogState().SeparatoreMigliaia.clear();
    }

    // The first three columns are the settings as typed: host, folder and scripts folder. The last
    // three are the expected site address, script address and site code. The rows show blanks
    // trimmed, a plain or secure scheme lower-cased, one trailing slash dropped from the host, one
    // slash dropped from each side of a folder, and folder names percent-encoded.
    void addresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("scripts");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("cgi");
        QTest::addColumn<QString>("code");

        // With no folder and no scripts folder, both addresses reduce to the scheme plus the host.
        QTest::newRow("bare host") << "ab" << "" << "" << "http://ab" << "http://ab" << "125";
        QTest::newRow("scheme, slashes, folder")
            << "HTTP://ab/" << "/c/" << "" << "http://ab/c" << "http://ab" << "33E";
        QTest::newRow("blanks and mixed-case scheme")
            << "  HtTp://ab/ " << "" << "" << "http://ab" << "http://ab" << "125";
        QTest::newRow("folder with blanks and slashes")
            << "ab" << " /c/ " << "" << "http://ab/c" << "http://ab" << "33E";
        QTest::newRow("host ending in two slashes keeps one")
            << "ab//" << "c" << "" << "http://ab//c" << "http://ab/" << "45D";
        QTest::newRow("one slash each side of the folder")
            << "ab" << "//c//" << "" << "http://ab//c/" << "http://ab" << "577";
        // The secure scheme stays as typed, once; the site code is still that of the whole text
        // after an "http://" never typed, so the files and carts of the shop keep their names.
        QTest::newRow("secure scheme kept")
            << "https://x" << "" << "" << "https://x" << "https://x" << "F00";
        // The scripts folder has no slashes of its own. It is joined with a single "/" to the
        // secure host, whose trailing slash has already been dropped.
        QTest::newRow("secure scheme in capitals, trailing slash")
            << "HTTPS://x/" << "" << "cgi-bin" << "https://x" << "https://x/cgi-bin" << "D20";
        QTest::newRow("secure scheme in mixed case with a folder")
            << " HttpS://ab " << "negozio/" << "" << "https://ab/negozio" << "https://ab"
            << "401D";
        // The host in any letters gives the code of the host in lower case; the folder's letters
        // and a scheme counted in the code count as typed.
        QTest::newRow("secure scheme and host in capitals") << "HTTPS://X/" << "" << "" << "https://X"
                                                            << "https://X" << "D20";
        QTest::newRow("host in capitals") << "AB" << "" << "" << "http://AB" << "http://AB" << "125";
        QTest::newRow("host in mixed case, folder in capitals")
            << "http://wWw.Shop.IT" << "Negozio" << "" << "http://wWw.Shop.IT/Negozio" << "http://wWw.Shop.IT"
            << "49D0";
        // Text after the host in the address field is a path. It stays in both addresses, and its
        // letters keep their case.
        QTest::newRow("secure host in capitals, path of the address field kept")
            << "https://AB/X" << "" << "" << "https://AB/X" << "https://AB/X" << "182A";
        // The backslash is not turned into a slash. It is percent-encoded like any other character
        // an address cannot hold.
        QTest::newRow("backslash encoded") << "ab" << "c\\d" << "" << "http://ab/c%5Cd" << "http://ab"
                                           << "762";
        // Folders are names: what an address cannot hold as it is is encoded, every "%" too;
        // the site code stays that of the names as typed.
        QTest::newRow("blank in the folder") << "ab" << "negozio online" << "cgi bin"
                                             << "http://ab/negozio%20online" << "http://ab/cgi%20bin"
                                             << "3C7B";
        // Each character is encoded from its UTF-8 bytes, so "è" becomes two escapes. "%" itself
        // becomes "%25", so text in a folder name can never pass for an escape.
        QTest::newRow("apostrophe, accented letter, sharp, percent")
            << "ab" << QString::fromUtf8("l'è#1 100%") << "" << "http://ab/l%27%C3%A8%231%20100%25"
            << "http://ab" << "154D";
        // The emoji is one surrogate pair in QString. It comes out as its four UTF-8 bytes, not as
        // two encoded halves.
        QTest::newRow("letter beyond the basic plane")
            << "ab" << QString::fromUtf8("n\U0001F600") << "" << "http://ab/n%F0%9F%98%80" << "http://ab"
            << "61F";
        // The address field's path is an address: its escapes stay, the rest is encoded.
        QTest::newRow("escape of the address field kept")
            << "https://ab/x%20y z" << "50%" << "" << "https://ab/x%20y%20z/50%25"
            << "https://ab/x%20y%20z" << "421A";
        QTest::newRow("script folder")
            << "www.shop.it" << "negozio" << "/cgi-bin/" << "http://www.shop.it/negozio"
            << "http://www.shop.it/cgi-bin" << "4B70";
        // Empty settings and blank-only settings give the same results as having no settings at
        // all (see noSettingsGiveTheBareScheme).
        QTest::newRow("empty settings") << "" << "" << "" << "http://" << "http://" << "0";
        QTest::newRow("blanks only") << "   " << "  " << " " << "http://" << "http://" << "0";
        // The site code is taken through a single-byte code page, while both addresses keep the
        // characters exactly as typed. This row and the two after it show a character in the page,
        // a character only the page knows, and a character the page lacks.
        QTest::newRow("accented letter in the code page") << "è" << "" << "" << "http://è"
                                                          << "http://è" << "E8";
        QTest::newRow("euro sign, code page only")
            << QString(QChar(0x20AC)) << "" << "" << "http://" + QString(QChar(0x20AC))
            << "http://" + QString(QChar(0x20AC)) << "80";
        QTest::newRow("letter outside the code page counts as ?")
            << QString(QChar(0x4E2D)) << "" << "" << "http://" + QString(QChar(0x4E2D))
            << "http://" + QString(QChar(0x4E2D)) << "3F";
    }
    // Each row is checked four ways: explicit settings without a suffix, explicit settings with a
    // suffix, and then both argument-less forms through a source that returns a copy of the
    // settings. The suffix is appended unchanged, so "125" with "_l2" gives "125_l2".
    void addresses()
    {
        QFETCH(QString, host);
        QFETCH(QString, folder);
        QFETCH(QString, scripts);
        QFETCH(QString, site);
        QFETCH(QString, cgi);
        QFETCH(QString, code);
        const SiteSettings settings{host, folder, scripts};
        QCOMPARE(URLSito(settings), site);
        QCOMPARE(URLCgi(settings), cgi);
        QCOMPARE(CodiceSito(settings, QString()), code);
        QCOMPARE(CodiceSito(settings, "_l2"), code + "_l2");

        // The forms without arguments read the settings as the main window shows them.
        catalogState().siteSettingsSource = [settings] { return settings; };
        QCOMPARE(URLSito(), site);
        QCOMPARE(URLCgi(), cgi);
        QCOMPARE(CodiceSito("_l3"), code + "_l3");
    }

    // Script addresses stored before they were encoded are written encoded; those stored encoded
    // stay as they are, and a relative one is left alone.
    void storedAddressesWrittenEncoded_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::newRow("blank") << "http://ab/cgi bin/bvorder2E.pl" << "http://ab/cgi%20bin/bvorder2E.pl";
        QTest::newRow("already encoded") << "https://ab/cgi%20bin/100%25/bvorder2E.pl"
                                         << "https://ab/cgi%20bin/100%25/bvorder2E.pl";
        // "%/" does not start a valid escape, so that "%" becomes "%25". The port ":8080" is kept,
        // while the apostrophe, the "#" and the blank are encoded.
        QTest::newRow("percent starting no escape, apostrophe, sharp")
            << "http://ab:8080/l'x#1 5%/b.pl" << "http://ab:8080/l%27x%231%205%25/b.pl";
        // Text without a scheme or host is returned as it stands, whatever characters it holds.
        QTest::newRow("relative") << "bvorder.asp" << "bvorder.asp";
        QTest::newRow("host alone") << "http://ab" << "http://ab";
    }
    void storedAddressesWrittenEncoded()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QCOMPARE(webAddress(stored), written);
        // Feeding the expected output back in must return it unchanged. Existing escapes are kept,
        // so applying webAddress twice gives the same result as applying it once.
        QCOMPARE(webAddress(written), written);
    }

    // This relies on cleanup having reset the settings source. With no source, the argument-less
    // forms give the bare scheme and the code "0".
    void noSettingsGiveTheBareScheme()
    {
        QCOMPARE(URLSito(), QStringLiteral("http://"));
        QCOMPARE(URLCgi(), QStringLiteral("http://"));
        QCOMPARE(CodiceSito(QString()), QStringLiteral("0"));
    }

    // Using the formula in the comment below: 5932 'z' give 122 × 17,597,278 = 2,146,867,916,
    // which is 0x7FF69ACC. 5933 'z' would give 2,147,591,742, which is past 2,147,483,647.
    // CodiceSito then throws SiteCodeOverflow with number 6 and the message "Overflow" instead of
    // returning a wrapped code.
    void siteCodeOverflow()
    {
        // 122 * (1 + ... + n) stays within 32 bits up to n = 5932.
        QCOMPARE(CodiceSito(SiteSettings{QString(5932, u'z'), {}, {}}, "_l2"),
                 QStringLiteral("7FF69ACC_l2"));
        // The flag lets QVERIFY below fail the test if no exception was thrown. A missed catch
        // would otherwise pass silently.
        bool thrown = false;
        try {
            CodiceSito(SiteSettings{QString(5933, u'z'), {}, {}}, QString());
        } catch (const SiteCodeOverflow& e) {
            thrown = true;
            QCOMPARE(e.number, 6);
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Overflow"));
        }
        QVERIFY(thrown);
    }

    // Each input uses "." for decimals and "," for thousands. The other columns give the
    // catalogue's decimal separator, its thousands separator, and the expected text. The rows show
    // both separators swapped, a number already in the target notation left as it is, letters
    // untouched, and empty separators leaving the input unchanged.
    void convertiNotazione_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("thousands");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to comma decimal") << "1,234.50" << "," << "." << "1.234,50";
        QTest::newRow("same notation") << "1,234.50" << "." << "," << "1,234.50";
        QTest::newRow("large") << "1,234,567.89" << "," << "." << "1.234.567,89";
        QTest::newRow("negative") << "-0.5" << "," << "." << "-0,5";
        QTest::newRow("no separators") << "1234" << "," << "." << "1234";
        QTest::newRow("empty") << "" << "," << "." << "";
        QTest::newRow("letters untouched") << "1d5m" << "," << "." << "1d5m";
        QTest::newRow("no catalogue separators") << "1,234.50" << "" << "" << "1,234.50";
    }
    // Each row is checked first with the separators passed in, then with the separators read from
    // the catalogue state. cleanup clears those afterwards.
    void convertiNotazione()
    {
        QFETCH(QString, number);
        QFETCH(QString, decimal);
        QFETCH(QString, thousands);
        QFETCH(QString, expected);
        QCOMPARE(ConvertiNotazione(number, decimal, thousands), expected);
        catalogState().SeparatoreDecimali = decimal;
        catalogState().SeparatoreMigliaia = thousands;
        QCOMPARE(ConvertiNotazione(number), expected);
    }

    // The rows show that only the last separator is removed, whether it is a backslash or a slash,
    // that inner separators stay, and that a path which is only "/" is kept whole.
    void togliBackslash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << "C:\\shop\\" << "C:\\shop";
        QTest::newRow("two, only the last") << "a\\\\" << "a\\";
        QTest::newRow("none") << "a" << "a";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("slash") << "/home/shop/" << "/home/shop";
        QTest::newRow("two slashes, only the last") << "/home//" << "/home/";
        QTest::newRow("the root stays") << "/" << "/";
        QTest::newRow("inner kept") << "a\\b" << "a\\b";
    }
    void togliBackslash()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(TogliBackslash(path), expected);
    }

    // The names the build gives its files of a site code, and the look-alikes that are someone
    // else's.
    void siteCodeOfScriptFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("order script") << "bvorder2E7D.pl" << "2E7D";
        QTest::newRow("search script of language 3") << "bvsearch68A5_l3.pl" << "68A5";
        QTest::newRow("price list of language 2") << "prezzi2E7D_l2.csv" << "2E7D";
        QTest::newRow("search data") << "search0.csv" << "0";
        QTest::newRow("word index of language 4") << "search125_l4.idx" << "125";
        QTest::newRow("results page") << "results33E.htm" << "33E";
        QTest::newRow("no code") << "bvorder.pl" << "";
        QTest::newRow("ASP search data") << "search_l2.csv" << "";
        QTest::newRow("lower-case code") << "bvorder2e7d.pl" << "";
        QTest::newRow("letters past F") << "results2E7G.htm" << "";
        QTest::newRow("language past 4") << "prezzi2E7D_l5.csv" << "";
        QTest::newRow("list with another extension") << "prezzi2E7D.idx" << "";
        QTest::newRow("script with another extension") << "bvorder2E7D.asp" << "";
        QTest::newRow("more after the name") << "bvorder2E7D.pl.bak" << "";
        QTest::newRow("more before the name") << "mybvorder2E7D.pl" << "";
        QTest::newRow("another script") << "contatore2E7D.pl" << "";
    }
    void siteCodeOfScriptFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        // The call is qualified because, inside the class, the bare name would find this slot
        // rather than the store function.
        QCOMPARE(orv::store::siteCodeOfScriptFile(name), code);
    }
};

QTEST_GUILESS_MAIN(SiteAddressTest)
#include "siteaddress_test.moc"
