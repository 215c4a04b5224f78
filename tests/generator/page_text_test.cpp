/*
 * Checks the text helpers that a page generator uses for HTML, CSV and case-insensitive
 * replacement. Most checks are Qt data-driven tests: a _data slot adds named rows, and its partner
 * slot fetches each row's columns by name and compares the helper's output. The rows cover null
 * values, lone CR or LF, markup already in the text and empty input. ReplaceNoCase is also checked
 * exhaustively against a simple model that searches again from the start after every replacement.
 * A further case gives it a replacement that keeps re-forming the searched text.
 */
#include "generator/PageText.h"

#include <QTest>

using namespace orv::generator;

class PageTextTest : public QObject {
    Q_OBJECT

private slots:
    void campoHTML_data()
    {
        QTest::addColumn<QVariant>("field");
        QTest::addColumn<QString>("expected");
        // A null QVariant and a null QString variant both give an empty string, so a missing field
        // prints nothing.
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << "";
        QTest::newRow("number") << QVariant(12) << "12";
        QTest::newRow("fraction") << QVariant(0.5) << "0.5";
        // The CR LF pair becomes the HTML break, as in TestoHTML.
        QTest::newRow("lines") << QVariant("a\r\nb") << "a<BR>b";
    }
    void campoHTML()
    {
        QFETCH(QVariant, field);
        QFETCH(QString, expected);
        QCOMPARE(CampoHTML(field), expected);
    }

    void testoHTML_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two lines") << "riga1\r\nriga2" << "riga1<BR>riga2";
        // Once the text holds a tag, its line ends are left alone. Compare "less-than only", where
        // a lone < is not a tag, so the break is still inserted.
        QTest::newRow("markup kept") << "<b>riga1</b>\r\nriga2" << "<b>riga1</b>\r\nriga2";
        QTest::newRow("lone CR and LF stay") << "a\rb\nc" << "a\rb\nc";
        // The first CR has no LF after it, so it stays; only the second CR and its LF become <BR>.
        QTest::newRow("CR CR LF") << "a\r\r\nb" << "a\r<BR>b";
        QTest::newRow("less-than only") << "a < b\r\nc" << "a < b<BR>c";
    }
    void testoHTML()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TestoHTML(text), expected);
    }

    void contieneTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // A tag needs a < with a > somewhere after it. One without the other, or > before <, does
        // not count.
        QTest::newRow("open only") << "a<b" << false;
        QTest::newRow("close before open") << "a>b<c" << false;
        QTest::newRow("both") << "x < y > z" << true;
        QTest::newRow("empty") << "" << false;
    }
    void contieneTag()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(ContieneTag(text), expected);
    }

    void convertiDecimali()
    {
        // The point becomes the separator passed. Both "." and an empty separator leave the text
        // as it is.
        QCOMPARE(ConvertiDecimali(" 12.5", ","), QStringLiteral(" 12,5"));
        QCOMPARE(ConvertiDecimali(" 12.5", "."), QStringLiteral(" 12.5"));
        QCOMPARE(ConvertiDecimali(" 12.5", ""), QStringLiteral(" 12.5"));
    }

    void campoCSV_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("expected");
        // A field with a comma or a quote is wrapped in quotes, with each inner quote doubled.
        QTest::newRow("quote and comma") << "Blu \"a\", 2" << false << "\"Blu \"\"a\"\", 2\"";
        QTest::newRow("comma only") << "a,b" << false << "\"a,b\"";
        QTest::newRow("plain") << "abc" << false << "abc";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("raw") << "a\"b,c" << true << "a\"b,c";
        // A line end would split the record: it becomes a blank.
        QTest::newRow("line ends") << "a\r\nb\rc\nd" << false << "a b c d";
        // Raw mode skips the quoting but still turns line ends into blanks, one blank per CR LF
        // pair.
        QTest::newRow("line ends raw") << "a\r\nb" << true << "a b";
    }
    void campoCSV()
    {
        QFETCH(QString, text);
        QFETCH(bool, raw);
        QFETCH(QString, expected);
        QCOMPARE(CampoCSV(text, raw), expected);
    }

    void replaceNoCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // Matching ignores case, so "ab" finds "ab" inside "Aab", and the leading "A" stays.
        QTest::newRow("case ignored") << "Aab" << "ab" << "x" << "Ax";
        // Replacing "ab" in "abb" forms "ab" again, which is replaced too, leaving "a".
        QTest::newRow("formed again") << "abb" << "ab" << "a" << "a";
        // When the replacement equals the searched text apart from case, the text comes back
        // unchanged rather than taking the replacement's case.
        QTest::newRow("replacement holds it") << "abc" << "b" << "B" << "abc";
        // An empty searched text changes nothing.
        QTest::newRow("empty searched") << "abc" << "" << "x" << "abc";
        // Placeholder tags match whatever their case, and the markup around the first one stays.
        QTest::newRow("tag") << "<b><<3-RIC_titolo>></b> <<3-ric_titolo>>" << "<<3-ric_titolo>>"
                             << "Blu" << "<b>Blu</b> Blu";
        // Case is ignored for accented letters too: È matches è.
        QTest::newRow("accented") << "CAFFÈ caffè" << "caffè" << "tè" << "tè tè";
    }
    void replaceNoCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, searched);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceNoCase(text, searched, replacement), expected);
    }

    // Every text of up to seven letters a/b in either case, against the search from the start
    // after each replacement as it reads: the same result for replacements that shrink, keep or
    // grow the text and that form the searched text again with their neighbours.
    void replaceNoCaseAsSearchFromStart()
    {
        // In the model, each round replaces the first case-insensitive match in the current text,
        // so matches formed by a replacement are caught. The round limit of size+1 keeps it
        // finite.
        const auto fromStart = [](QString t, const QString& searched, const QString& replacement) {
            for (qsizetype left = t.size() + 1; left > 0; --left) {
                const qsizetype p = t.toUpper().indexOf(searched.toUpper());
                if (p < 0) break;
                t.replace(p, searched.size(), replacement);
            }
            return t;
        };
        // Both cases of each letter force matching to ignore case.
        const QString letters = QStringLiteral("abAB");
        // Grows the list by length: each pass extends every text one letter shorter than the
        // target, over a copy because the list grows inside the loop. Counting the empty text,
        // that gives 1+4+…+4^7 = 21845 texts.
        QStringList texts{QString()};
        for (int length = 1; length <= 7; ++length)
            for (const QString& t : QStringList(texts))
                if (t.size() == length - 1)
                    for (QChar c : letters) texts << t + c;
        // Some replacements re-form the match with their neighbours. For example, "ab" to "ba" on
        // "aab" gives "aba" and then "baa".
        for (const auto& [searched, replacement] :
             {std::pair{"ab", "a"}, {"ab", "b"}, {"ab", ""}, {"ab", "ba"}, {"ab", "bba"},
              {"aba", "b"}, {"aab", "b"}, {"abab", "a"}, {"ab", "bbb"}, {"bab", "ba"}, {"a", "bb"}}) {
            for (const QString& t : texts) {
                const QString expected = fromStart(t, searched, replacement);
                QVERIFY2(ReplaceNoCase(t, searched, replacement) == expected,
                         qPrintable(t + " " + searched + " -> " + replacement));
            }
        }
    }

    // "ab" -> "bbaa" forms a new "ab" with its neighbours every time: bounded, not endless.
    void replaceNoCaseEnds()
    {
        // Each round here grows the text by two and re-forms "ab" ("aab", then "abbaa", then
        // "bbaabaa"). Only the size bound is checked, so the helper must stop by itself.
        const QString out = ReplaceNoCase("aab", "ab", "bbaa");
        QVERIFY(!out.isEmpty());
        QVERIFY(out.size() < 100);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication.
QTEST_GUILESS_MAIN(PageTextTest)
#include "page_text_test.moc"
