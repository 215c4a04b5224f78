// Tests of the VB Like operator and of Windows file-name wildcards (platform/text/Like.h).
#include <QtTest>

#include "platform/text/Like.h"

using namespace orv::text;

// Data-driven Qt test: each *_data slot builds a table of named columns, and QtTest runs the slot
// of the same name without the suffix once per row, fetching the columns by name and type.
class LikeTest : public QObject {
    Q_OBJECT
private slots:
    void likeTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("sensitive");    // Option Compare Binary
        QTest::addColumn<bool>("insensitive");  // Option Compare Text

        // The program's own uses (CanCopy, the page models), "comparing exactly".
        QTest::newRow("used js#.js") << "js1.js" << "js#.js" << true << true;
        // "#" stands for exactly one digit, so "js12.js" fails in both modes: "#" consumes "1" and
        // then the literal "." meets "2".
        QTest::newRow("used js#.js two digits") << "js12.js" << "js#.js" << false << false;
        QTest::newRow("used js#.js letter") << "jsa.js" << "js#.js" << false << false;
        // Only the case column differs: under Sensitive "JS1.JS" is not "js1.js", while under
        // Insensitive it matches.
        QTest::newRow("used js#.js case") << "JS1.JS" << "js#.js" << false << true;
        QTest::newRow("used *.*htm* page") << "index.htm" << "*.*htm*" << true << true;
        QTest::newRow("used *.*htm* html") << "index.html" << "*.*htm*" << true << true;
        QTest::newRow("used *.*htm* case") << "INDEX.HTM" << "*.*htm*" << false << true;
        // The first "*" absorbs "a", the "." takes the first dot and "*htm*" finds "htm" before
        // ".bak", so an inner "htm" is enough.
        QTest::newRow("used *.*htm* later dot") << "a.htm.bak" << "*.*htm*" << true << true;
        QTest::newRow("used *.*htm* no dot") << "htm" << "*.*htm*" << false << false;
        // A leading "*" may match nothing, so ".htm" satisfies "*.*htm*" with both outer stars
        // empty.
        QTest::newRow("used *.*htm* dot only") << ".htm" << "*.*htm*" << true << true;
        QTest::newRow("used *.*htm* css") << "style.css" << "*.*htm*" << false << false;
        QTest::newRow("used modello*.htm") << "modello1.htm" << "modello*.htm" << true << true;
        QTest::newRow("used modello*.htm bare") << "modello.htm" << "modello*.htm" << true << true;
        QTest::newRow("used modello*.htm case") << "Modello1.htm" << "modello*.htm" << false << true;
        // Like adds no implicit trailing wildcard: the final "l" of "modello1.html" is left over
        // after "htm", so the match fails.
        QTest::newRow("used modello*.htm html") << "modello1.html" << "modello*.htm" << false << false;
        QTest::newRow("used bvxo_col_*") << "bvxo_col_3.gif" << "bvxo_col_*" << true << true;
        QTest::newRow("used *.epg") << "x.epg" << "*.epg" << true << true;

        QTest::newRow("? one char") << "abc" << "a?c" << true << true;
        QTest::newRow("? not zero") << "ac" << "a?c" << false << false;
        QTest::newRow("* zero") << "ac" << "a*c" << true << true;
        QTest::newRow("* many") << "aXYZc" << "a*c" << true << true;
        // The stars must be tried at several split points; the row only asserts that some
        // assignment exists, here "a", "b" and "c" for the three stars.
        QTest::newRow("* backtracks") << "aXbXc" << "*X*X*" << true << true;
        QTest::newRow("star only empty") << "" << "*" << true << true;
        QTest::newRow("empty both") << "" << "" << true << true;
        // An empty pattern matches only an empty text.
        QTest::newRow("empty pattern") << "a" << "" << false << false;
        QTest::newRow("# digit only") << "5" << "#" << true << true;
        QTest::newRow("# not letter") << "x" << "#" << false << false;
        // A superscript two must not count as a digit for "#", in either mode.
        QTest::newRow("# not superscript") << "²" << "#" << false << false;
        QTest::newRow("list") << "b" << "[abc]" << true << true;
        QTest::newRow("list miss") << "d" << "[abc]" << false << false;
        QTest::newRow("negated list") << "d" << "[!abc]" << true << true;
        QTest::newRow("negated list miss") << "a" << "[!abc]" << false << false;
        QTest::newRow("range") << "m" << "[a-z]" << true << true;
        QTest::newRow("range case") << "M" << "[a-z]" << false << true;
        // Negation applies after case folding: under Insensitive "M" falls inside [a-z], so
        // "[!a-z]" fails, the reverse of the Sensitive result.
        QTest::newRow("negated range case") << "M" << "[!a-z]" << true << false;
        QTest::newRow("two ranges") << "7" << "[a-z0-9]" << true << true;
        // Ranges cover non-ASCII letters by code point: è (U+00E8) lies between à (U+00E0) and ù
        // (U+00F9).
        QTest::newRow("accented range") << "è" << "[à-ù]" << true << true;
        QTest::newRow("accented range case") << "È" << "[à-ù]" << false << true;
        // A hyphen at either edge of a list is a literal, not a range marker.
        QTest::newRow("hyphen last literal") << "-" << "[a-]" << true << true;
        QTest::newRow("hyphen first literal") << "-" << "[-a]" << true << true;
        // Inside brackets "*", "?", "#" and "[" lose their special meaning and match only
        // themselves.
        QTest::newRow("bracketed star") << "*" << "[*]" << true << true;
        QTest::newRow("bracketed star not any") << "a" << "[*]" << false << false;
        QTest::newRow("bracketed ?") << "?" << "[?]" << true << true;
        QTest::newRow("bracketed #") << "#" << "[#]" << true << true;
        QTest::newRow("bracketed [") << "[" << "[[]" << true << true;
        // A "]" with no open list is an ordinary character.
        QTest::newRow("] outside") << "a]" << "a]" << true << true;
        // "[]" is an empty group that consumes no character, so "a[]b" matches "ab".
        QTest::newRow("[] is empty") << "ab" << "a[]b" << true << true;
        QTest::newRow("! outside is literal") << "!" << "!" << true << true;
        QTest::newRow("accented literal case") << "CITTÀ" << "città" << false << true;
        QTest::newRow("accented literal differs") << "citta" << "città" << false << false;
        // "?" consumes one whole character even when UTF-16 stores it as a surrogate pair, as
        // U+1F600 is.
        QTest::newRow("emoji ?") << "\U0001F600" << "?" << true << true;
        // An unclosed "[" does not fall back to a literal: like() returns false, and validPattern
        // reports the same pattern as invalid.
        QTest::newRow("unclosed [") << "a" << "[a" << false << false;
        // A descending range makes the pattern invalid, so it matches nothing.
        QTest::newRow("descending range") << "b" << "[z-a]" << false << false;
        // Forty "a"s against ten "*a" groups and a final "b": no match exists, and trying every
        // split of the ten stars would be combinatorial, so this row checks that a result still
        // comes back.
        QTest::newRow("pathological") << QString(40, QLatin1Char('a')) << "*a*a*a*a*a*a*a*a*a*a*b"
                                      << false << false;
        // Consecutive stars act as one and may all be empty.
        QTest::newRow("trailing stars") << "abc" << "abc***" << true << true;
    }
    void likeTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, sensitive);
        QFETCH(bool, insensitive);
        // The call without a case argument must equal the Sensitive column, so like() defaults to
        // binary comparison.
        QCOMPARE(like(text, pattern), sensitive);
        QCOMPARE(like(text, pattern, LikeCase::Sensitive), sensitive);
        QCOMPARE(like(text, pattern, LikeCase::Insensitive), insensitive);
    }

    // isValidLikePattern agrees with like(): the unclosed and descending lists that never match
    // are invalid, while a stray "]" is accepted.
    void validPattern()
    {
        QVERIFY(isValidLikePattern(QStringLiteral("js#.js")));
        QVERIFY(isValidLikePattern(QStringLiteral("[a-z]*")));
        QVERIFY(isValidLikePattern(QStringLiteral("a]")));
        QVERIFY(!isValidLikePattern(QStringLiteral("[a")));
        QVERIFY(!isValidLikePattern(QStringLiteral("[z-a]")));
    }

    // matchFileName follows Windows wildcard rules instead of Like: "#" and "[" are literals,
    // "*.*" also takes names without a dot, "?" beside a dot or at the end may match nothing, and
    // ";" separates alternatives.
    void fileNameTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("insensitive");  // as the file system matches (default)
        QTest::addColumn<bool>("exact");

        // "*.*" matches "README" even though it has no dot.
        QTest::newRow("*.* no dot") << "README" << "*.*" << true << true;
        QTest::newRow("*.* dots") << "a.b.c" << "*.*" << true << true;
        QTest::newRow("*.* dot-file") << ".hidden" << "*.*" << true << true;
        QTest::newRow("* anything") << "x" << "*" << true << true;
        QTest::newRow("used *.*htm* page") << "index.htm" << "*.*htm*" << true << true;
        QTest::newRow("used *.*htm* upper") << "INDEX.HTML" << "*.*htm*" << true << false;
        QTest::newRow("used *.*htm* results") << "results.htm" << "*.*htm*" << true << true;
        QTest::newRow("used *.*htm* xhtml") << "page.xhtml" << "*.*htm*" << true << true;
        // A dot, later "htm": as FindFirstFile, also when "htm" stands before a later dot.
        QTest::newRow("used *.*htm* inner extension") << "a.htm.bak" << "*.*htm*" << true << true;
        // The pattern's "." must come before "htm"; in "htm.bak" the only dot follows it, so
        // neither mode matches.
        QTest::newRow("used *.*htm* htm before the dot") << "htm.bak" << "*.*htm*" << false << false;
        // Without a trailing star, "*.htm" must end the name.
        QTest::newRow("*.htm not before a later dot") << "a.htm.bak" << "*.htm" << false << false;
        // A trailing "." in the pattern can match the end of a dotless name.
        QTest::newRow("*.* trailing dot pattern") << "a" << "*.*." << true << true;
        QTest::newRow("used *.*htm* no dot") << "htm" << "*.*htm*" << false << false;
        QTest::newRow("used *.*htm* gif") << "logo.gif" << "*.*htm*" << false << false;
        QTest::newRow("used modello*.htm") << "modello1.htm" << "modello*.htm" << true << true;
        QTest::newRow("used modello*.htm upper") << "MODELLO1.HTM" << "modello*.htm" << true << false;
        QTest::newRow("used modello*.htm bare") << "modello.htm" << "modello*.htm" << true << true;
        QTest::newRow("used modello*.htm inner dot") << "modello.a.htm" << "modello*.htm" << true << true;
        // Names are matched only as given, with no short 8.3 alias, so "modello1.html" fails
        // "modello*.htm" in both modes.
        QTest::newRow("modello*.htm no short names") << "modello1.html" << "modello*.htm" << false << false;
        QTest::newRow("*.jpg upper") << "FOTO.JPG" << "*.jpg" << true << false;
        QTest::newRow("*.gz") << "x.tar.gz" << "*.gz" << true << true;
        QTest::newRow("*.tar not inner") << "x.tar.gz" << "*.tar" << false << false;
        // "?" before a dot or at the end of the pattern may match zero or one character, but in
        // the middle (131) it needs exactly one.
        QTest::newRow("? before dot may be empty") << "a.txt" << "a?.txt" << true << true;
        QTest::newRow("? before dot one") << "ab.txt" << "a?.txt" << true << true;
        QTest::newRow("? before dot not two") << "abc.txt" << "a?.txt" << false << false;
        QTest::newRow("? in the middle needs one") << "ac" << "a?c" << false << false;
        QTest::newRow("? at end may be empty") << "abc" << "abc?" << true << true;
        // "*." matches only names that contain no dot.
        QTest::newRow("*. names without dot") << "abc" << "*." << true << true;
        QTest::newRow("*. not with a dot") << "abc.txt" << "*." << false << false;
        // "abc.*" also accepts the bare stem "abc", but not a longer stem such as "abcd".
        QTest::newRow("x.* also bare x") << "abc" << "abc.*" << true << true;
        QTest::newRow("x.* with extension") << "abc.def" << "abc.*" << true << true;
        QTest::newRow("x.* not longer stem") << "abcd" << "abc.*" << false << false;
        QTest::newRow("# is literal") << "js1.js" << "js#.js" << false << false;
        QTest::newRow("# literal itself") << "js#.js" << "js#.js" << true << true;
        QTest::newRow("[ is literal") << "[a].txt" << "[a].txt" << true << true;
        QTest::newRow("fixed name") << "Catalog.MDB" << "catalog.mdb" << true << false;
        QTest::newRow("fixed name exact") << "catalog.mdb" << "catalog.mdb" << true << true;
        QTest::newRow("accented case") << "CITTÀ.TXT" << "città.txt" << true << false;
        // An empty name never matches, even against "*", unlike Like, where "" matches "*".
        QTest::newRow("empty name") << "" << "*" << false << false;
        QTest::newRow("empty pattern") << "a" << "" << false << false;
        QTest::newRow("star star") << "a.b" << "**" << true << true;
        // Parts separated by ";" are alternatives and the name matches if any one part matches;
        // empty parts are skipped, and a list made only of empty parts matches nothing.
        QTest::newRow("used picture list jpg") << "FOTO.JPG" << "*.bmp;*.jpg;*.gif" << true << false;
        QTest::newRow("used picture list gif") << "logo.gif" << "*.bmp;*.jpg;*.gif" << true << true;
        QTest::newRow("used picture list png") << "logo.png" << "*.bmp;*.jpg;*.gif" << false << false;
        QTest::newRow("used picture list jpeg") << "a.jpeg" << "*.bmp;*.jpg;*.gif" << false << false;
        QTest::newRow("list with empty parts") << "a.gif" << ";;*.gif;" << true << true;
        QTest::newRow("list of nothing") << "a.gif" << ";" << false << false;
    }
    void fileNameTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, insensitive);
        QFETCH(bool, exact);
        // The call without a case argument must equal the Insensitive column, so matchFileName
        // defaults to insensitive matching, the opposite of like().
        QCOMPARE(matchFileName(name, pattern), insensitive);
        QCOMPARE(matchFileName(name, pattern, NameCase::Insensitive), insensitive);
        QCOMPARE(matchFileName(name, pattern, NameCase::Exact), exact);
    }

    // filterFileNames keeps the matching names in input order and uses the same rules and default
    // case as matchFileName; "*.*" keeps every name.
    void filterKeepsOrder()
    {
        const QStringList names{"b.htm", "A.HTML", "c.gif", "modello1.htm", "x.htm.bak"};
        QCOMPARE(filterFileNames(names, QStringLiteral("*.*htm*")),
                 (QStringList{"b.htm", "A.HTML", "modello1.htm", "x.htm.bak"}));
        // With Exact and no trailing star, "A.HTML" fails on both case and length, and "x.htm.bak"
        // fails because "htm" does not end the name.
        QCOMPARE(filterFileNames(names, QStringLiteral("*.htm"), NameCase::Exact),
                 (QStringList{"b.htm", "modello1.htm"}));
        QCOMPARE(filterFileNames(names, QStringLiteral("*.*")), names);
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(LikeTest)
#include "like_test.moc"
