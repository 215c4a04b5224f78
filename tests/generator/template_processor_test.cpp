/*
 * Tests the page merger: RipristinaTag's repair of escaped brackets, MettiSuffisso,
 * TemplateProcessor::merge and MakeFile's writing of output files. Before every test, init
 * rebuilds the page and article tables and the language and personal tag tables. setPage then
 * fills the single page row and addArticles the article rows. A processor built on these tables
 * sees changes made to them after its construction, and later tests rely on that. Expand 0 merges
 * a whole file, while -1 repeats the BV_START/BV_END block once per article row.
 */
#include "generator/Make.h"
#include "generator/TagTexts.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace orv::generator;

namespace {

using testfiles::writeFile;

// Every name passed to setPage must be one of these columns, because set fails on an unknown
// column. password is the column the merger never publishes.
const QStringList kPageColumns = {"titolo", "elenco", "alias", "nulla", "password",
                                  "IDlingua", "ricerca"};
// addArticles fills only codice and titolo, so descrizione stays Null unless a test sets it.
const QStringList kArticleColumns = {"codice", "titolo", "descrizione"};

// "name=value" pairs into the page row (a missing pair leaves the column Null).
void setPage(ScratchPages& db, const QStringList& values)
{
    // clear followed by addRow makes row 0 the only page row. With an empty list the row exists
    // but every column is Null.
    db.categoria.clear();
    const int row = db.categoria.addRow();
    for (const QString& pair : values) {
        // The split is at the first "=", so a value may itself contain "=".
        const qsizetype eq = pair.indexOf(u'=');
        QVERIFY(db.categoria.set(row, pair.left(eq), pair.mid(eq + 1)));
    }
}

// Rows are numbered from 1, giving codice A1, A2… and titolo T1, T2…, the values the block rows
// expect.
void addArticles(ScratchPages& db, int count)
{
    for (int i = 1; i <= count; ++i) {
        const int row = db.articoli.addRow();
        db.articoli.set(row, "codice", QStringLiteral("A%1").arg(i));
        db.articoli.set(row, "titolo", QStringLiteral("T%1").arg(i));
    }
}

} // namespace

class TemplateProcessorTest : public QObject {
    Q_OBJECT

    ScratchPages db;
    TagTable lingua;
    TagTable personal;

    // The language entries are built to probe the passes. apre ends with an unclosed "<<5-" so it
    // joins the template text after it. amp ends with half an escaped bracket. con_firma holds a
    // personal tag both raw and escaped. esc holds only an escaped personal tag, and con_saluto
    // puts a language tag inside a personal text.
    void resetTables()
    {
        // A fresh PageTable has no rows. pageRowMissing relies on this by never calling setPage.
        db.categoria = PageTable(kPageColumns);
        db.articoli = PageTable(kArticleColumns);
        lingua.clear();
        lingua.openEntry("<<4-saluto>>");
        lingua.addLine("Ciao");
        lingua.openEntry("<<4-con_pagina>>");
        lingua.addLine("vedi <<1-titolo>>");
        lingua.openEntry("<<4-con_firma>>");
        lingua.addLine("da <<5-firma>>, &lt;&lt;5-firma&gt;&gt;");
        lingua.openEntry("<<4-apre>>");
        lingua.addLine("x<<5-");
        lingua.openEntry("<<4-amp>>");
        lingua.addLine("a&lt;");
        personal.clear();
        personal.openEntry("<<5-firma>>");
        personal.addLine("Mario");
        personal.openEntry("<<5-esc>>");
        personal.addLine("&lt;&lt;5-firma&gt;&gt;");
        personal.openEntry("<<5-con_saluto>>");
        personal.addLine("<<4-saluto>> a tutti");
    }

private slots:
    // Qt runs init before each test function, so entries added in one test, as in
    // selfReferencingPersonalTagsEnd, never reach the next.
    void init() { resetTables(); }

    // A bracket is repaired only as a pair in the same direction. The accepted pairs are two
    // entities, two percent forms (hex in any case), or a literal bracket with either form. An
    // entity paired with a percent form is not repaired, and neither is an upper-case entity or a
    // lone &gt;.
    void ripristinaTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lt lt") << "&lt;&lt;1-x&gt;&gt;" << "<<1-x>>";
        QTest::newRow("mixed lt") << "<&lt;1-x&gt;>" << "<<1-x>>";
        QTest::newRow("mixed lt 2") << "&lt;<1-x>&gt;" << "<<1-x>>";
        QTest::newRow("percent any case") << "%3c%3C1-x%3E%3e" << "<<1-x>>";
        QTest::newRow("percent mixed") << "<%3c1-x%3e>" << "<<1-x>>";
        QTest::newRow("percent mixed 2") << "%3C<1-x>%3E" << "<<1-x>>";
        QTest::newRow("upper-case entity not repaired") << "&LT;&LT;" << "&LT;&LT;";
        QTest::newRow("not a tag") << "a &lt;&lt; b" << "a << b";
        // The first two entities pair into "<<", and the third then pairs with the "<" before it,
        // giving three brackets.
        QTest::newRow("three") << "&lt;&lt;&lt;" << "<<<";
        QTest::newRow("single entity stays") << "a &gt; b &nbsp;" << "a &gt; b &nbsp;";
        // Only the %3C%3C pair is repaired. The leading &lt; does not pair with the brackets that
        // repair produced.
        QTest::newRow("form made by a later form stays") << "&lt;%3C%3C" << "&lt;<<";
        QTest::newRow("plain") << "nothing here" << "nothing here";
    }
    void ripristinaTag()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RipristinaTag(text), expected);
    }

    // The suffix goes before the last dot of the whole string. A name without a dot, or an empty
    // suffix, comes back unchanged.
    void mettiSuffisso_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page") << "index.htm" << "_l2" << "index_l2.htm";
        QTest::newRow("two dots") << "a.b.htm" << "_l2" << "a.b_l2.htm";
        QTest::newRow("no dot") << "noext" << "_l2" << "noext";
        // The last dot lies in the folder "x.y", so the suffix lands there.
        QTest::newRow("dot in folder") << "C:\\x.y\\noext" << "_l2" << "C:\\x_l2.y\\noext";
        QTest::newRow("empty suffix") << "index.htm" << "" << "index.htm";
    }
    void mettiSuffisso()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        QCOMPARE(MettiSuffisso(name, suffix), expected);
    }

    // One merge of the whole file (expand 0) against the page row.
    void wholeFile_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QString>("expected");
        const QStringList t{"titolo=Scarpe"};
        QTest::newRow("column") << "<<1-titolo>>" << "x.htm" << t << "Scarpe";
        QTest::newRow("column any case") << "<<1-TITOLO>>" << "x.htm" << t << "Scarpe";
        // An unknown column leaves the tag as written, with no error.
        QTest::newRow("no such column") << "<<1-nonexistent>>" << "x.htm" << t
                                        << "<<1-nonexistent>>";
        QTest::newRow("null value") << "[<<1-nulla>>]" << "x.htm" << t << "[]";
        // The page counter gives 0 outside a block, while the article counter is not replaced
        // there.
        QTest::newRow("counter") << "<<1-/COUNTER/>>" << "x.htm" << t << "0";
        QTest::newRow("article counter outside block") << "<<2-/COUNTER/>>" << "x.htm" << t
                                                       << "<<2-/COUNTER/>>";
        // A value equal to its own tag is left as it is, with no error. It would begin at the
        // value's first character, which is never merged.
        QTest::newRow("value is its own tag")
            << "<<1-elenco>>" << "x.htm" << QStringList{"elenco=<<1-elenco>>"} << "<<1-elenco>>";
        // A value is merged again from its second character only, so "x<<1-titolo>>" becomes "xT".
        // The next row shows that a tag at the very start stays.
        QTest::newRow("tag in value after first character")
            << "<<1-alias>>" << "x.htm" << QStringList{"titolo=T", "alias=x<<1-titolo>>"} << "xT";
        QTest::newRow("tag at start of value stays")
            << "<<1-alias>>" << "x.htm" << QStringList{"titolo=T", "alias=<<1-titolo>>"}
            << "<<1-titolo>>";
        QTest::newRow("escaped brackets") << "&lt;&lt;1-titolo&gt;&gt;" << "x.htm" << t << "Scarpe";
        QTest::newRow("percent brackets") << "%3c%3C1-titolo%3E%3e" << "x.htm" << t << "Scarpe";
        // The opener nearest the ">>" forms the tag, and the earlier "<<1-x" stays as text.
        QTest::newRow("tag inside an unknown name")
            << "<<1-x<<1-titolo>>" << "x.htm" << t << "<<1-xScarpe";
        // The password column merges to empty whatever the letter case of its tag.
        QTest::newRow("password never published")
            << "[<<1-password>>|<<1-PASSWORD>>]" << "x.htm" << QStringList{"password=segreta"}
            << "[|]";
        QTest::newRow("language text") << "<<4-saluto>>" << "x.htm" << t << "Ciao";
        // Language tag names are matched case-sensitively, unlike column names.
        QTest::newRow("language tag case counts") << "<<4-Saluto>>" << "x.htm" << t
                                                  << "<<4-Saluto>>";
        QTest::newRow("language tag missing") << "<<4-assente>>" << "x.htm" << t
                                              << "<<4-assente>>";
        QTest::newRow("personal tag") << "<<5-firma>>" << "x.htm" << t << "Mario";
        // Group 3 is replaced only when the file name is exactly results.htm, with or without a
        // folder. The match is case-sensitive.
        QTest::newRow("group 3 outside results page") << "<<3-titolo>>" << "index.htm" << t
                                                      << "<<3-titolo>>";
        QTest::newRow("group 3 in results page") << "<<3-titolo>>" << "/p/results.htm" << t
                                                 << "Scarpe";
        QTest::newRow("group 3 name is exact") << "<<3-titolo>>" << "Results.htm" << t
                                               << "<<3-titolo>>";
        // Passes run 1, 4, 5, 3: a page value may hold a language tag, not the other way round.
        QTest::newRow("language tag in page value")
            << "<<1-alias>>" << "x.htm" << QStringList{"alias=di' <<4-saluto>>"} << "di' Ciao";
        // The page tag stays because pass 1 is over when pass 4 inserts this text.
        QTest::newRow("page tag in language text") << "<<4-con_pagina>>" << "x.htm" << t
                                                   << "vedi <<1-titolo>>";
        // Personal tags inside language text are replaced, both the raw one and the escaped one.
        QTest::newRow("personal tag in language text") << "<<4-con_firma>>" << "x.htm" << t
                                                       << "da Mario, Mario";
        // Pass 4 is over when pass 5 runs, so the language tag stays.
        QTest::newRow("language tag in personal text") << "<<5-con_saluto>>" << "x.htm" << t
                                                       << "<<4-saluto>> a tutti";
        // The U+FDD0 characters already in the template come out unchanged around the merged
        // value.
        QTest::newRow("template holding the slot mark")
            << QString(QChar(0xFDD0)) + "<<1-titolo>>" + QChar(0xFDD0) << "x.htm" << t
            << QString(QChar(0xFDD0)) + "Scarpe" + QChar(0xFDD0);
        // The escaped tag in the value is repaired before pass 4 and then replaced.
        QTest::newRow("escaped tag in page value repaired by a later pass")
            << "<<1-alias>>" << "x.htm" << QStringList{"alias=&lt;&lt;4-saluto&gt;&gt;"} << "Ciao";
        // Each opener's name runs to the same far ">>": every one but the last stays as written.
        QTest::newRow("openers before one far end")
            << QString("<<1-").repeated(3) + "titolo>> <<4-" + QString("<<4-").repeated(2)
                   + "saluto>>"
            << "x.htm" << t << "<<1-<<1-Scarpe <<4-<<4-Ciao";
        // Inside a value the same rule holds, after its unmerged first character "x".
        QTest::newRow("openers before one far end in a value")
            << "<<1-alias>>" << "x.htm"
            << QStringList{"titolo=T", "alias=x" + QString("<<1-").repeated(3) + "titolo>>"}
            << "x<<1-<<1-T";
        // Names of 500 characters are longer than any tag name, so both tags stay as written with
        // no error.
        QTest::newRow("name longer than any tag")
            << "<<1-" + QString(500, u'x') + ">><<5-" + QString(500, u'y') + ">>" << "x.htm" << t
            << "<<1-" + QString(500, u'x') + ">><<5-" + QString(500, u'y') + ">>";
        // Every pass repairs the whole text first; a language or personal text joins the
        // template text around it, a page value never does.
        QTest::newRow("template repaired before every pass")
            << "&lt;%3C%3C4-saluto>>" << "x.htm" << t << "<Ciao";
        // Pass 4 inserts "x<<5-" before "firma>>", making "x<<5-firma>>", which pass 5 turns into
        // xMario.
        QTest::newRow("language text joins the template text")
            << "<<4-apre>>firma>>" << "x.htm" << t << "xMario";
        // Pass 4 gives "a&lt;&lt;5-firma>>". The repair before pass 5 makes "a<<5-firma>>", which
        // becomes aMario.
        QTest::newRow("escaped bracket across a language text's end")
            << "<<4-amp>>&lt;5-firma>>" << "x.htm" << t << "aMario";
        // Nothing repairs text inserted by pass 5, so the escaped tag stays.
        QTest::newRow("text of the last pass not repaired")
            << "<<5-esc>>" << "x.htm" << t << "&lt;&lt;5-firma&gt;&gt;";
        // The value's "&lt;" and the template's "&lt;" are not repaired into a pair, so both stay
        // escaped.
        QTest::newRow("page value apart from the template text")
            << "<<1-alias>>&lt;4-saluto>>" << "x.htm" << QStringList{"alias=x&lt;"}
            << "x&lt;&lt;4-saluto>>";
        // With expand 0 the block markers are copied verbatim.
        QTest::newRow("block markers kept when not expanding")
            << "a<BV_START>b<BV_END>c" << "x.htm" << t << "a<BV_START>b<BV_END>c";
    }
    void wholeFile()
    {
        QFETCH(QString, input);
        QFETCH(QString, name);
        QFETCH(QStringList, page);
        QFETCH(QString, expected);
        setPage(db, page);
        TemplateProcessor tp(db, lingua, personal);
        // The file name matters here only for the group 3 rows.
        const MergeResult r = tp.merge(input, name, 0);
        QVERIFY2(r.ok(), qPrintable(r.errorDescription + r.message));
        QCOMPARE(r.text, expected);
    }

    // With an empty personal table, group 5 tags stay as written rather than failing.
    void personalTagsOffLeaveTagsInPlace()
    {
        setPage(db, {});
        TagTable none;
        TemplateProcessor tp(db, lingua, none);
        QCOMPARE(tp.merge("<<5-firma>>", "x.htm", 0).text, QStringLiteral("<<5-firma>>"));
    }

    // A value that names its own tag again cannot make the merge run away.
    void selfReferenceEnds_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<int>("error");
        QTest::newRow("page value") << "<<1-titolo>>" << QStringList{"titolo=x<<1-titolo>>"}
                                    << int(kErrNestingTooDeep);
        QTest::newRow("two page values")
            << "<<1-titolo>>" << QStringList{"titolo=x<<1-alias>>", "alias=y<<1-titolo>>"}
            << int(kErrNestingTooDeep);
        // An opener with no ">>" anywhere after it is an error, not text. Contrast
        // "<<1-x<<1-titolo>>", where a later ">>" exists.
        QTest::newRow("opener without end") << "a <<1-titolo" << QStringList{}
                                            << int(kErrInvalidCall);
        // The tags of an earlier pass are gone when a later pass looks for the ">>".
        QTest::newRow("opener closed only by an earlier tag")
            << "<<5-x<<1-titolo>>" << QStringList{"titolo=T"} << int(kErrInvalidCall);
        // The ">>" inserted with the value does not close the template's opener.
        QTest::newRow("opener closed only inside a page value")
            << "<<5-x<<1-titolo>>" << QStringList{"titolo=y>>"} << int(kErrInvalidCall);
    }
    void selfReferenceEnds()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, page);
        QFETCH(int, error);
        setPage(db, page);
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.merge(input, "x.htm", 0);
        QCOMPARE(r.status, MergeResult::Status::RuntimeError);
        QCOMPARE(r.errorNumber, error);
    }

    // Many plain tags side by side are no nesting: past the bound the failure says there are too
    // many, and the self-reference above still says too deep.
    void tooManyPlainTagsAreNotCalledNested()
    {
        // The same error number covers both limits, and only the description tells them apart.
        setPage(db, {});
        TemplateProcessor tp(db, lingua, personal);
        QString input;
        // i runs from 0 to 100000 inclusive, which gives 100,001 tags, one past the bound the
        // message names.
        for (int i = 0; i <= 100000; ++i)
            input += QStringLiteral("<<4-saluto>> ");
        const MergeResult many = tp.merge(input, "x.htm", 0);
        QCOMPARE(many.errorNumber, int(kErrNestingTooDeep));
        QVERIFY2(many.errorDescription.startsWith("Troppi tag da sostituire (più di 100.000 nella stessa pagina)"),
                 qPrintable(many.errorDescription));
        QVERIFY(!many.errorDescription.contains("annidati"));
        // A value that names its own tag gives the same number but a description about nesting
        // levels.
        setPage(db, {"titolo=x<<1-titolo>>"});
        const MergeResult deep = TemplateProcessor(db, lingua, personal).merge("<<1-titolo>>", "x.htm", 0);
        QVERIFY2(deep.errorDescription.startsWith("Troppi livelli di tag annidati"), qPrintable(deep.errorDescription));
    }

    // Thousands of tags, of every kind the passes tell apart (texts that join the text after
    // them, escaped brackets, openers before a far end, values with tags of their own), merge
    // to what each piece merges to alone, in the template and in a value.
    void manyTagsMergeAsEachAlone()
    {
        // alias holds a page tag after its first character, and password is set so that the
        // "[<<1-password>>]" piece checks it stays hidden.
        setPage(db, {"titolo=Scarpe", "alias=x<<1-titolo>>", "password=segreta"});
        const QStringList pieces = {
            "<<1-titolo>>", "<<4-saluto>>", "<<4-apre>>firma>>", "<<4-amp>>&lt;5-firma>>",
            "<<5-con_saluto>>", "<<1-alias>>", "<<1-nonexistent>>", "<<1-<<1-<<1-titolo>>",
            "&lt;&lt;1-titolo&gt;&gt;", "<<4-con_pagina>>", "[<<1-password>>]", "<<5-esc>>",
            "<<4-<<4-saluto>>", "<<1-/COUNTER/>>", "plain text",
        };
        // Each piece is merged alone to get its expected text. Both strings use the same " | "
        // separator so the pieces stay apart.
        QString joined, expected;
        {
            TemplateProcessor tp(db, lingua, personal);
            for (const QString& piece : pieces) {
                const MergeResult r = tp.merge(piece, "x.htm", 0);
                QVERIFY2(r.ok(), qPrintable(piece + ": " + r.errorDescription));
                joined += piece + " | ";
                expected += r.text + " | ";
            }
        }
        // 15 pieces times 4000 copies gives 60,000 pieces in one page.
        const int copies = 4000;  // some 60,000 tags
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult many = tp.merge(joined.repeated(copies), "x.htm", 0);
        QVERIFY2(many.ok(), qPrintable(many.errorDescription));
        QCOMPARE(many.text.size(), expected.size() * copies);
        QVERIFY(many.text == expected.repeated(copies));

        // The same tags in a page value: merged on its own, after its first character.
        setPage(db, {"titolo=Scarpe", "alias=x<<1-titolo>>", "password=segreta", "elenco=>" + joined});
        const QString one = TemplateProcessor(db, lingua, personal).merge("<<1-elenco>>", "x.htm", 0).text;
        QVERIFY(one.startsWith('>'));
        setPage(db, {"titolo=Scarpe", "alias=x<<1-titolo>>", "password=segreta",
                     "elenco=>" + joined.repeated(copies)});
        const MergeResult value = TemplateProcessor(db, lingua, personal).merge("<<1-elenco>>", "x.htm", 0);
        QVERIFY2(value.ok(), qPrintable(value.errorDescription));
        // The large value must merge to the same first ">" followed by the rest of one repeated
        // copies times.
        QVERIFY(value.text == ">" + one.mid(1).repeated(copies));
    }

    // The two personal entries are added after init, and each names the other. The merge stops
    // with the nesting error, just as for page values.
    void selfReferencingPersonalTagsEnd()
    {
        setPage(db, {});
        personal.openEntry("<<5-a>>");
        personal.addLine("x<<5-b>>");
        personal.openEntry("<<5-b>>");
        personal.addLine("y<<5-a>>");
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.merge("<<5-a>>", "x.htm", 0);
        QCOMPARE(r.errorNumber, int(kErrNestingTooDeep));
    }

    // With one article row the block is merged, and the unclosed article tag is an error. The "no
    // rows" block row shows the same text passing when the block is empty.
    void articleTagWithoutEnd()
    {
        setPage(db, {});
        addArticles(db, 1);
        TemplateProcessor tp(db, lingua, personal);
        QCOMPARE(tp.merge("<BV_START><<2-codice<BV_END>", "m.htm", -1).errorNumber,
                 int(kErrInvalidCall));
    }

    void pageRowMissing()
    {
        TemplateProcessor tp(db, lingua, personal);
        QCOMPARE(tp.merge("<<1-titolo>>", "x.htm", 0).errorNumber, int(kErrNoCurrentRecord));
        // A tag that reads no column needs no row.
        QCOMPARE(tp.merge("<<1-nonexistent>>", "x.htm", 0).text, QStringLiteral("<<1-nonexistent>>"));
    }

    // A value equal to this sentinel ends the merge with Silent status and no message.
    void errorSentinel()
    {
        setPage(db, {"titolo=###ERROR###"});
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.merge("<<1-titolo>>", "x.htm", 0);
        QCOMPARE(r.status, MergeResult::Status::Silent);
        QVERIFY(r.message.isEmpty());
    }

    // The meta line is inserted before <title> (in any case) only for names ending in .htm or
    // .html. Scripts, pages without a title and names such as .htm_tmp come back unchanged.
    void generatorTag_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("inserted");
        QTest::newRow("htm") << "modello1.htm" << "<html><TITLE>x</TITLE>" << true;
        QTest::newRow("HTML, lower-case title") << "PAGE.HTML" << "<head><title>x" << true;
        QTest::newRow("script") << "cart.js" << "<title>" << false;
        QTest::newRow("no title") << "index.htm" << "<html>" << false;
        QTest::newRow("first merge output") << "cat001.htm_tmp" << "<title>" << false;
    }
    void generatorTag()
    {
        QFETCH(QString, name);
        QFETCH(QString, input);
        QFETCH(bool, inserted);
        setPage(db, {});
        TemplateProcessor tp(db, lingua, personal);
        const QString tag = QStringLiteral("<meta name=\"generator\" content=\"Brenvalo 2.0.2\">");
        const QString out = tp.merge(input, name, 0).text;
        if (!inserted) {
            QCOMPARE(out, input);
            return;
        }
        const qsizetype title = out.indexOf("<title>", 0, Qt::CaseInsensitive);
        // The meta line and its CRLF must sit directly before the title: they are tag.size() + 2
        // characters ending where the title starts.
        QCOMPARE(out.mid(title - tag.size() - 2, tag.size() + 2), tag + "\r\n");
        // Merging the output again does not insert it a second time.
        QCOMPARE(tp.merge(out, name, 0).text, out);
    }

    // Each copy of the block starts with an anchor numbered from 1. With columns above 1 the
    // copies go into a table. Each cell's width is 100 / columns, and the last column takes the
    // rest: with 3 columns that is 33, 33 and 34.
    void block_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");
        const QString cell = "<table border=0 width=100%><tr><td valign=top><a name=%1></a>x"
                             "</td></tr></table>";
        // With 0 or 1 column the copies are simply joined, with no table.
        QTest::newRow("one column") << "A<BV_START>x<BV_END>B" << 3 << 1
                                    << "A<a name=1></a>x<a name=2></a>x<a name=3></a>xB";
        QTest::newRow("markers in any case") << "A<bv_start>x<Bv_End>B" << 1 << 0
                                             << "A<a name=1></a>xB";
        // Inside the block the article counter is the row number. Article column names match in
        // any case, and an unknown article column stays. Page tags are still replaced.
        QTest::newRow("article tags")
            << "<BV_START>[<<2-/COUNTER/>> <<2-CODICE>> <<2-nonexistent>> <<1-titolo>>]<BV_END>"
            << 2 << 1
            << "<a name=1></a>[1 A1 <<2-nonexistent>> Pagina]<a name=2></a>[2 A2 "
               "<<2-nonexistent>> Pagina]";
        // Three rows in two columns: the table row closes after two cells, and the last row holds
        // one cell with no padding.
        QTest::newRow("two columns, three rows")
            << "<BV_START>x<BV_END>" << 3 << 2
            << "<table border=0><tr><td valign=top width=50%>" + cell.arg(1)
                   + "</td><td valign=top width=50%>" + cell.arg(2)
                   + "</td></tr><tr><td valign=top width=50%>" + cell.arg(3)
                   + "</td></tr></table>";
        QTest::newRow("three columns")
            << "<BV_START>x<BV_END>" << 3 << 3
            << "<table border=0><tr><td valign=top width=33%>" + cell.arg(1)
                   + "</td><td valign=top width=33%>" + cell.arg(2)
                   + "</td><td valign=top width=34%>" + cell.arg(3) + "</td></tr></table>";
        QTest::newRow("columns without rows") << "A<BV_START>x<BV_END>B" << 0 << 2
                                              << "A<table border=0></tr></table>B";
        // With no rows the block vanishes, leaving only the text around it.
        QTest::newRow("no rows") << "A<BV_START>x<BV_END>B" << 0 << 1 << "AB";
        // With no rows the unclosed article tag is never merged, so there is no error.
        QTest::newRow("article tag without end, no rows")
            << "A<BV_START><<2-codice<BV_END>B" << 0 << 1 << "AB";
    }
    void block()
    {
        QFETCH(QString, input);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, expected);
        setPage(db, {"titolo=Pagina"});
        addArticles(db, rows);
        MergeSettings s;
        // affiancati sets how many copies sit side by side.
        s.affiancati = columns;
        TemplateProcessor tp(db, lingua, personal, s);
        const MergeResult r = tp.merge(input, "modello1.htm", -1);
        QVERIFY2(r.ok(), qPrintable(r.errorDescription + r.message));
        QCOMPARE(r.text, expected);
    }

    // Row 0's value is merged from its second character, so its article tag is replaced. In row
    // 1's value the page and language tags stay, because passes 1 and 4 are over.
    void articleValues()
    {
        setPage(db, {"titolo=P"});
        addArticles(db, 2);
        db.articoli.set(0, "descrizione", "vedi <<2-codice>>");  // its own group, after the start
        db.articoli.set(1, "descrizione", "<<1-titolo>> <<4-saluto>>");  // earlier passes are over
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.merge("<BV_START><<2-descrizione>>|<BV_END>", "m.htm", -1);
        QCOMPARE(r.text, QStringLiteral("<a name=1></a>vedi A1|<a name=2></a><<1-titolo>> "
                                        "<<4-saluto>>|"));
        // The second merge of the page, as the department pages get, expands them.
        QCOMPARE(tp.merge(r.text, "cat001.htm_tmp", 0).text,
                 QStringLiteral("<a name=1></a>vedi A1|<a name=2></a>P Ciao|"));
    }

    // A page value placed inside the block is merged per row, so its article tag takes each row's
    // code.
    void pageValueInBlockSeesArticleTags()
    {
        setPage(db, {"alias=[<<2-codice>>]"});
        addArticles(db, 2);
        TemplateProcessor tp(db, lingua, personal);
        QCOMPARE(tp.merge("<BV_START><<1-alias>><BV_END>", "m.htm", -1).text,
                 QStringLiteral("<a name=1></a>[A1]<a name=2></a>[A2]"));
    }

    void markerFaults_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("no start") << "x<BV_END>" << "Il file 'm.htm' non contiene il tag <BV_START>";
        QTest::newRow("two starts") << "<BV_START><bv_start><BV_END>"
                                    << "Il file 'm.htm' contiene più di un tag <BV_START>";
        QTest::newRow("no end") << "<BV_START>x" << "Il file 'm.htm' non contiene il tag <BV_END>";
        QTest::newRow("two ends") << "<BV_START><BV_END><BV_END>"
                                  << "Il file 'm.htm' contiene più di un tag <BV_END>";
        QTest::newRow("end first") << "<BV_END>x<BV_START>"
                                   << "Nel file 'm.htm' il tag <BV_END> precede il tag <BV_START>";
        // Markers that a value brings do not count: only the template's own text has structure.
        QTest::newRow("marker in a value") << "<<1-alias>>x<BV_END>"
                                           << "Il file 'm.htm' non contiene il tag <BV_START>";
    }
    void markerFaults()
    {
        QFETCH(QString, input);
        QFETCH(QString, message);
        // alias holds a start marker for the "marker in a value" row. The messages are compared
        // verbatim, with status Reported.
        setPage(db, {"alias=<BV_START>"});
        addArticles(db, 1);
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.merge(input, "m.htm", -1);
        QCOMPARE(r.status, MergeResult::Status::Reported);
        QCOMPARE(r.message, message);
    }

    // The message names only the file, not its folder, and no output is created.
    void makeFileMissingInput()
    {
        TestEnv env;
        setPage(db, {});
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.MakeFile(env.root() + "/modello7.htm", env.root() + "/out.htm", -1);
        QCOMPARE(r.status, MergeResult::Status::Reported);
        QCOMPARE(r.message, QStringLiteral("Il file modello7.htm non è presente nel template "
                                           "selezionato.\rSelezionare un altro template per il "
                                           "sito o un altro modello per i reparti."));
        QVERIFY(!QFile::exists(env.root() + "/out.htm"));
    }

    // A block without an end is Reported, and nothing is written.
    void makeFileFaultyBlockWritesNothing()
    {
        TestEnv env;
        setPage(db, {});
        writeFile(env.root() + "/m.htm", "<BV_START>");
        TemplateProcessor tp(db, lingua, personal);
        QCOMPARE(tp.MakeFile(env.root() + "/m.htm", env.root() + "/out.htm", -1).status,
                 MergeResult::Status::Reported);
        QVERIFY(!QFile::exists(env.root() + "/out.htm"));
    }

    // The output is the merged text followed by CRLF. soloFileModificati is on by default, since
    // the test turns it off only at the end. While it is on, MakeFile sets written only when the
    // content differs.
    void makeFileWritesOnlyChanges()
    {
        TestEnv env;
        const QString in = env.root() + "/m.htm", out = env.root() + "/cat001.htm";
        writeFile(in, "<<1-titolo>>");
        setPage(db, {"titolo=Uno"});
        TemplateProcessor tp(db, lingua, personal);
        MergeResult r = tp.MakeFile(in, out, 0);
        QVERIFY(r.ok() && r.written);
        QCOMPARE(testfiles::readFile(out), QByteArray("Uno\r\n"));

        // Same content: untouched, its time kept.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        {
            // Moves the modification time back an hour, so that any rewrite would change it.
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        r = tp.MakeFile(in, out, 0);
        QVERIFY(r.ok() && !r.written);
        QCOMPARE(QFileInfo(out).lastModified(), old);

        // Extra line ends of the old file do not count as a change.
        writeFile(out, "Uno\r\n\r\n\r\n");
        QVERIFY(!tp.MakeFile(in, out, 0).written);

        // The table changes after tp was built, and tp sees the new value.
        db.categoria.set(0, "titolo", "Due");
        QVERIFY(tp.MakeFile(in, out, 0).written);
        QCOMPARE(testfiles::readFile(out), QByteArray("Due\r\n"));

        // Without the only-changes switch every merge writes.
        tp.settings().soloFileModificati = false;
        QVERIFY(tp.MakeFile(in, out, 0).written);
    }

    // A folder sits where the new text would be written beside the page, so writeMergedText fails,
    // fills error and leaves the old content.
    void writeThatFailsKeepsTheOldFile()
    {
        TestEnv env;
        const QString out = env.root() + "/cat001.htm";
        writeFile(out, "Uno\r\n");
        // The new text cannot be written beside the page: the old page stays whole.
        QVERIFY(QDir().mkpath(out + ".orvanta-new"));
        QString error;
        QVERIFY(!writeMergedText(out, "Due", orv::text::Encoding::Utf8, true, true, nullptr, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(testfiles::readFile(out), QByteArray("Uno\r\n"));
    }

    // An empty merge is written every time, even when the file already holds the same text. The
    // file then holds only CRLF.
    void makeFileEmptyTextIsAlwaysWritten()
    {
        TestEnv env;
        const QString in = env.root() + "/m.htm", out = env.root() + "/o.htm";
        writeFile(in, "<<1-nulla>>");
        setPage(db, {});
        TemplateProcessor tp(db, lingua, personal);
        QVERIFY(tp.MakeFile(in, out, 0).written);
        QVERIFY(tp.MakeFile(in, out, 0).written);
        QCOMPARE(testfiles::readFile(out), QByteArray("\r\n"));
    }

    // MakeFile keeps the parsed template per input, so the second call still merges v1 even though
    // the file changed. The call with Reuse::Once reads the file again.
    void makeFileKeepsParsedTemplate()
    {
        TestEnv env;
        const QString in = env.root() + "/m.htm", out = env.root() + "/o.htm";
        writeFile(in, "v1 <<1-titolo>>");
        setPage(db, {"titolo=A"});
        TemplateProcessor tp(db, lingua, personal);
        QVERIFY(tp.MakeFile(in, out, 0).ok());
        writeFile(in, "v2 <<1-titolo>>");
        db.categoria.set(0, "titolo", "B");
        QVERIFY(tp.MakeFile(in, out, 0).ok());
        QCOMPARE(testfiles::readFile(out), QByteArray("v1 B\r\n"));
        QVERIFY(tp.MakeFile(in, out, 0, TemplateProcessor::Reuse::Once).ok());
        QCOMPARE(testfiles::readFile(out), QByteArray("v2 B\r\n"));
    }

    // The output keeps the template's encoding. € becomes the single byte 0x80, and Ω, which has
    // no byte in that encoding, becomes the character reference &#937;.
    void makeFileKeepsTheTemplateEncoding()
    {
        TestEnv env;
        const QString in = env.root() + "/m.htm", out = env.root() + "/o.htm";
        writeFile(in, "Citt\xE0 <<1-titolo>>");  // Windows-1252
        setPage(db, {QString::fromUtf8("titolo=€ Ω")});
        TemplateProcessor tp(db, lingua, personal);
        QVERIFY(tp.MakeFile(in, out, 0).ok());
        QCOMPARE(testfiles::readFile(out), QByteArray("Citt\xE0 \x80 &#937;\r\n"));
    }

    // MakeFile creates no missing folder. The failed write gives RuntimeError with kErrFileAccess.
    void makeFileUnwritableOutput()
    {
        TestEnv env;
        const QString in = env.root() + "/m.htm";
        writeFile(in, "x");
        setPage(db, {});
        TemplateProcessor tp(db, lingua, personal);
        const MergeResult r = tp.MakeFile(in, env.root() + "/missing/o.htm", 0);
        QCOMPARE(r.status, MergeResult::Status::RuntimeError);
        QCOMPARE(r.errorNumber, int(kErrFileAccess));
    }
};

QTEST_GUILESS_MAIN(TemplateProcessorTest)
#include "template_processor_test.moc"
