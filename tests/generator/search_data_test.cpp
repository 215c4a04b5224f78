// Search data of a language in its three forms (CGI lines, ASP lines, offline JavaScript), the
// offline search helpers, and the files the language steps write with their upload-list entries.
#include "generator/JavaSearch.h"
#include "generator/SearchData.h"
#include "generator/SiteSteps.h"
#include "StepsFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace orv::generator;
using namespace steps;

namespace {

// Builds a SearchValues in the order of the CGI columns (page, code, title, subtitle, picture,
// words), so each data row reads like the line it should produce.
SearchValues sv(const QString& page, const QString& codice, const QString& titolo,
                const QString& sottotitolo, const QString& picture, const QString& words)
{
    return SearchValues{page, codice, titolo, sottotitolo, picture, words};
}

// An absolute page address with an anchor; the offline rows expect it cut to "cat001.htm#3" once
// it is made relative.
const QString kPage = QStringLiteral("http://h.example/f/cat001.htm#3");
// A picture tag full of double quotes, which the CGI line must double and enclose.
const QString kTag = QStringLiteral("<img border=\"0\" src=\"http://h.example/f/t.jpg\" width=\"80\" height=\"60\">");

} // namespace

// Lets QTest::addColumn and QFETCH carry SearchValues as a column type.
Q_DECLARE_METATYPE(SearchValues)

class SearchDataTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs the six values with the one CGI line expected from them: the fields are
    // joined by commas and the line ends with CR LF; a field holding a comma or a double quote is
    // enclosed in quotes, with each inner quote doubled.
    void cgiLine_data()
    {
        QTest::addColumn<SearchValues>("v");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << sv(kPage, "A1", "Blu", "Cotone", "", "#a1##blu#")
                               << kPage + ",A1,Blu,Cotone,,#a1##blu#\r\n";
        QTest::newRow("comma and quote in the title")
            << sv(kPage, "A1", "Tazza \"Caffè\", grande", "", "", "")
            << kPage + ",A1,\"Tazza \"\"Caffè\"\", grande\",,,\r\n";
        // The tag has quotes and spaces but no comma, and it still comes out enclosed, with every
        // inner quote doubled.
        QTest::newRow("picture always enclosed")
            << sv(kPage, "A1", "", "", kTag, "")
            << kPage + ",A1,,,\"<img border=\"\"0\"\" src=\"\"http://h.example/f/t.jpg\"\" width=\"\"80\"\" "
                       "height=\"\"60\"\">\",\r\n";
        // CR LF counts as a single line end: "A\r\n1" gives "A 1", with one space and not two.
        QTest::newRow("line ends inside fields become blanks")
            << sv(kPage, "A\r\n1", "Blu\nT-shirt", "x\ry", "", "#a1#")
            << kPage + ",A 1,Blu T-shirt,x y,,#a1#\r\n";
        // The enclosing rule covers the page field too, not only the text fields.
        QTest::newRow("a page address with a comma is enclosed")
            << sv("http://h.example/a,b/p.htm", "A1", "", "", "", "")
            << "\"http://h.example/a,b/p.htm\",A1,,,,\r\n";
    }
    void cgiLine()
    {
        QFETCH(SearchValues, v);
        QTEST(cgiSearchLine(v), "line");
    }

    // The ASP form has six CR LF lines, one per value, written raw with no quoting; only the words
    // get one extra '#' at each end, so "#a1##blu#" becomes "##a1##blu##".
    void aspLines_data()
    {
        QTest::addColumn<SearchValues>("v");
        QTest::addColumn<QString>("lines");
        QTest::newRow("six lines, words between double marks")
            << sv(kPage, "A1", "Tazza \"x\", y", "Cotone", kTag, "#a1##blu#")
            << kPage + "\r\nA1\r\nTazza \"x\", y\r\nCotone\r\n" + kTag + "\r\n##a1##blu##\r\n";
        // Empty words give an empty sixth line, not a bare "##".
        QTest::newRow("no words: an empty last line")
            << sv(kPage, "", "", "", "", "") << kPage + "\r\n\r\n\r\n\r\n\r\n\r\n";
        // Each kind of line end becomes one space, so a value can never push the record past six
        // lines.
        QTest::newRow("line ends never add a line")
            << sv(kPage, "A1", "a\r\nb\nc\rd", "", "", "") << kPage + "\r\nA1\r\na b c d\r\n\r\n\r\n\r\n";
    }
    void aspLines()
    {
        QFETCH(SearchValues, v);
        QTEST(aspSearchLines(v), "lines");
    }

    // The block is a results template whose <<3-ric_...>> tags are replaced by the values; the
    // record is the pair of JavaScript assignments for item 4.
    void offlineRecord_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<SearchValues>("v");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QString>("record");
        // Traced: the block "<b><<3-ric_titolo>></b>\r\n<<3-ric_codice>>" with title Blu and code
        // A1 gives "<b>Blu<\/b>\nA1\n": each line of the block ends with an escaped \n, and "</"
        // becomes "<\/".
        QTest::newRow("two lines")
            << "<b><<3-ric_titolo>></b>\r\n<<3-ric_codice>>" << sv(kPage, "A1", "Blu", "", "", "#a1##blu#")
            << false << "searchitem[4]=\"<b>Blu<\\/b>\\nA1\\n\";\r\nsearchwords[4]=\"##a1##blu##\";\r\n";
        // The tag names match in any letter case; with csv true the picture tag is also made
        // relative, so the host and folders are dropped from its src.
        QTest::newRow("page and picture made relative, any letter case of the tags")
            << "<a href=\"<<3-RIC_PAGINA>>\"><<3-ric_foto>></a>" << sv(kPage, "", "", "", kTag, "") << true
            << "searchitem[4]=\"<a href=\\\"cat001.htm#3\\\"><img border=\\\"0\\\" src=\\\"t.jpg\\\" "
               "width=\\\"80\\\" height=\\\"60\\\"><\\/a>\\n\";\r\nsearchwords[4]=\"\";\r\n";
        // Inside a value, a quote becomes \", a backslash becomes \\, a lone LF becomes \n, and
        // "</script>" cannot close the script because its "</" is escaped.
        QTest::newRow("quotes, backslashes and lone line ends of a value")
            << "<<3-ric_sottotitolo>>" << sv(kPage, "", "", "a\"b\\c\nd</script>", "", "") << false
            << "searchitem[4]=\"a\\\"b\\\\c\\nd<\\/script>\\n\";\r\nsearchwords[4]=\"\";\r\n";
        // An empty picture leaves nothing between the brackets.
        QTest::newRow("no picture") << "[<<3-ric_foto>>]" << sv(kPage, "", "", "", "", "") << true
                                    << "searchitem[4]=\"[]\\n\";\r\nsearchwords[4]=\"\";\r\n";
    }
    void offlineRecord()
    {
        QFETCH(QString, block);
        QFETCH(SearchValues, v);
        QFETCH(bool, csv);
        // The entry is built from the block first, then wrapped as record number 4 together with
        // the words, which gain one '#' at each end as in the ASP form.
        QTEST(offlineSearchRecord(4, offlineResultsEntry(block, v, csv), v.words), "record");
    }

    // The flag picks the value of the method input, "any" for true and "all" for false; the head
    // has exactly 24 CR LF pairs, so adding or dropping a line of it fails here.
    void offlineHeadAndTail()
    {
        const QString any = offlineSearchHead(true);
        QVERIFY(any.startsWith("<!--\r\nsearchresults=\"\";\r\n"));
        QVERIFY(any.contains("name=\"method\" value=\"any\">');\r\n"));
        QVERIFY(offlineSearchHead(false).contains("name=\"method\" value=\"all\">');\r\n"));
        // The head's script drops a leading ",#.*" (four characters) from each search term.
        QVERIFY(any.contains("\r\n    if (termini[i].substring(0,4) == \",#.*\") {\r\n"
                             "        termini[i]=termini[i].substring(4, termini[i].length);\r\n"));
        QVERIFY(any.endsWith("searchitem = new Array();\r\nsearchwords = new Array();\r\n"));
        QCOMPARE(any.count("\r\n"), 24);

        // The heading's quotes are escaped in the tail, and the page text is turned into one
        // "pagina = pagina + ..." statement per line, in the same form CreaRigheJava makes.
        const QString tail = offlineSearchTail("Trovati \"x\"", "<p>a</p>\r\n", "");
        QVERIFY(tail.startsWith("for (t=0; t < searchwords.length; t++) {\r\n    if (searchall == true) {\r\n"));
        QVERIFY(tail.contains("        searchresults = searchresults + searchitem[t] + \"\\n\";\r\n"));
        QVERIFY(tail.contains("searchresults = searchresults + \"<FONT FACE=Arial SIZE=2>Trovati \\\"x\\\": \" "
                              "+ artFound + \"</FONT>\";\r\npagina = \"\";\r\n\r\n"
                              "pagina = pagina + \"<p>a<\\/p>\\n\";\r\n\r\n"
                              "pagina = pagina + searchresults;\r\n\r\nbver = navigator.appName;\r\n"));
        QVERIFY(tail.endsWith("document.write(pagina);\r\n}\r\n//-->\r\n"));
    }

    // The markers match in any letter case; an end marker found only before the start does not
    // count.
    void separaBlocco_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("inside");
        QTest::addColumn<QString>("after");
        QTest::newRow("lower case") << "a<bv_start>b<bv_end>c" << "a" << "b" << "c";
        QTest::newRow("capitals") << "a<BV_START>b<Bv_End>c" << "a" << "b" << "c";
        // With no end marker, "before" still gets the text up to the start marker, while the other
        // two come back empty.
        QTest::newRow("no end") << "a<bv_start>b" << "a" << "" << "";
        QTest::newRow("end only before the start") << "x<bv_end>a<bv_start>b" << "x<bv_end>a" << "" << "";
        // With no markers at all, even "before" is empty rather than the whole text.
        QTest::newRow("no markers") << "abc" << "" << "" << "";
    }
    void separaBlocco()
    {
        QFETCH(QString, text);
        // The outputs start as "old" so the rows prove that SeparaBlocco sets all three, even when
        // the result is empty.
        QString before = "old", inside = "old", after = "old";
        SeparaBlocco(text, before, inside, after);
        QTEST(before, "before");
        QTEST(inside, "inside");
        QTEST(after, "after");
    }

    // With statements false the whole text becomes one escaped body with \n after each line; with
    // statements true each line becomes its own CR LF-ended "pagina = pagina + ..." statement.
    void creaRigheJava_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("statements");
        QTest::addColumn<QString>("js");
        QTest::newRow("quotes and backslash") << "<a href=\"x\">a\\b</a>" << false
                                              << "<a href=\\\"x\\\">a\\\\b<\\/a>\\n";
        QTest::newRow("three lines, one body") << "a\r\nb\r\nc" << false << "a\\nb\\nc\\n";
        // A final line end does not create an empty last line: "a\r\nb\r\n" gives exactly two
        // statements.
        QTest::newRow("a final line end makes no line") << "a\r\nb\r\n" << true
            << "pagina = pagina + \"a\\n\";\r\npagina = pagina + \"b\\n\";\r\n";
        QTest::newRow("lone line ends split too") << "a\nb\rc" << false << "a\\nb\\nc\\n";
        // Empty text gives empty output, not a lone "\n".
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("empty line inside") << "a\r\n\r\nb" << false << "a\\n\\nb\\n";
    }
    void creaRigheJava()
    {
        QFETCH(QString, text);
        QFETCH(bool, statements);
        QTEST(CreaRigheJava(text, statements), "js");
    }

    void linkRelativo_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("relative");
        QTest::newRow("page with anchor") << "http://h/f/p.htm#3" << "p.htm#3";
        QTest::newRow("CSV picture tag")
            << "\"<img border=\"\"0\"\" src=\"\"http://h/x.jpg\"\">\"" << "<img border=\"0\" src=\"x.jpg\">";
        QTest::newRow("secure page") << "https://h/f/p.htm#3" << "p.htm#3";
        QTest::newRow("secure CSV picture tag")
            << "\"<img src=\"\"https://h/f/x.jpg\"\">\"" << "<img src=\"x.jpg\">";
        QTest::newRow("ends with a slash") << "x http://h/f/" << "x ";
        // Text with no address comes back unchanged, even its doubled quotes.
        QTest::newRow("no address, doubled quotes kept") << "a\"\"b" << "a\"\"b";
        QTest::newRow("letter case of the scheme counts") << "HTTP://h/p.htm" << "HTTP://h/p.htm";
        QTest::newRow("empty") << "" << "";
    }
    void linkRelativo()
    {
        QFETCH(QString, link);
        QTEST(LinkRelativo(link), "relative");
    }

    // Only a lower-case "_cdrom.dat" marks the folder; on a case-sensitive file system
    // "_CDROM.DAT" is a different file and is not enough; a missing folder gives false.
    void isTemplateCD()
    {
        TestEnv env;
        const QString t = env.root() + "/t";
        QDir().mkpath(t);
        QVERIFY(!IsTemplateCD(t));
        QVERIFY(writeFile(t + "/_CDROM.DAT", ""));
        QVERIFY(!IsTemplateCD(t));
        QVERIFY(writeFile(t + "/_cdrom.dat", ""));
        QVERIFY(IsTemplateCD(t));
        QVERIFY(!IsTemplateCD(env.root() + "/missing"));
    }

    // The CGI file of a language, as the search script reads it: the shipped script's test data
    // was written in this form.
    void cgiFileAsTheScriptReadsIt()
    {
        // Four articles are written across three departments, and the file must match the first
        // five lines (head plus four) of the shipped test data.
        Fixture f;
        SiteSteps steps;
        steps.beginSearchData(f.ctx);
        const Record dep = record(department());
        QString list;
        // The number before the list is the counter that becomes the article's anchor, here "#1".
        DepartmentPage page{dep, "cat001.htm", f.ctx.settings.urlSito + "/cat001.htm", 10, 1, list};
        steps.articleRow(f.ctx, page, record(article({{"titolo", "Blu T-shirt 100%"},
                                                      {"sottotitolo", "Cotone biologico"},
                                                      {"immagine2", "t1.jpg"}, {"imgX2", 80}, {"imgY2", 60}})));
        // The second article on the same page is given anchor "#2".
        page.counter = 2;
        steps.articleRow(f.ctx, page, record(article({{"codice", "A2"}, {"titolo", "Maglia rossa"},
                                                      {"sottotitolo", "Lana merino"}})));
        const Record dep2 = record(department({{"ID", "cat002"}, {"pagina", "cat002"}, {"maxarticoli", 1}}));
        DepartmentPage page2{dep2, "cat002.htm", f.ctx.settings.urlSito + "/cat002.htm", 1, 1, list};
        steps.articleRow(f.ctx, page2, record(article({{"codice", "B7"}, {"titolo", "Tazza \"Caffè\", grande"},
                                                       {"sottotitolo", "Ceramica"}, {"immagine2", "tazza.jpg"}})));
        const Record dep3 = record(department({{"ID", "cat003"}, {"pagina", "cat003"}}));
        DepartmentPage page3{dep3, "cat003.htm", f.ctx.settings.urlSito + "/cat003.htm", 10, 1, list};
        // The '&' and "$arg1" in the title must come out byte for byte as they appear in the
        // shipped data.
        steps.articleRow(f.ctx, page3, record(article({{"codice", "C3"}, {"titolo", "Quaderno A5 & penna $arg1"},
                                                       {"sottotitolo", "Carta riciclata"}})));
        steps.endSearchData(f.ctx);

        const QString path = f.ctx.scriptFolder + "/search33E.csv";
        const QStringList expected =
            readFile(QStringLiteral(ORV_TEST_DATA_DIR "/scripts/search33E.csv")).split("\r\n").mid(0, 5);
        // The head line ends with the mark of the lines after it, for their word index.
        QStringList lines = readFile(path).split("\r\n");
        // The head line must be the shipped head followed by ",marca:" and 16 lower-case hex
        // digits; it is then replaced by the shipped head, so the rest can be compared exactly.
        QVERIFY2(QRegularExpression("^" + expected[0] + ",marca:[0-9a-f]{16}$").match(lines.value(0)).hasMatch(),
                 qPrintable(lines.value(0)));
        lines[0] = expected[0];
        // The file ends in CR LF after its last line; the split and mid(0, 5) drop that end, so it
        // is added back here.
        QCOMPARE(lines.join("\r\n"), expected.join("\r\n") + "\r\n");
        // The upload list holds the scratch path, then the CGI file, each preceded by '#'.
        QCOMPARE(f.uploads(), "#" + f.ctx.scratchPath + "#" + path);
    }

    // The ASP file per language in the site folder, entered in the upload list before its rows.
    void aspFiles()
    {
        Fixture f;
        // Both settings are set; with them the data goes to the site folder as ASP lines and no
        // CGI file is made, as the last check shows.
        f.ctx.settings.windowsServer = true;
        f.ctx.settings.aspSearch = true;
        SiteSteps steps;
        QStringList paths;
        for (int n : {1, 2}) {
            f.language(n);
            steps.beginSearchData(f.ctx);
            const Record dep = record(department());
            QString list;
            DepartmentPage page{dep, "cat001.htm", f.ctx.settings.urlSito + "/cat001.htm", 1, 1, list};
            // The code's CR LF becomes one space; the expected words "##a1##" show the code gives
            // the only word and "---" adds none.
            steps.articleRow(f.ctx, page, record(article({{"codice", "A\r\n1"}, {"titolo", "---"}})));
            steps.endSearchData(f.ctx);
            paths << f.ctx.siteFolder + (n == 1 ? "/search.csv" : "/search_l2.csv");
            QCOMPARE(readFile(paths.last()), f.ctx.settings.urlSito + "/cat001.htm\r\nA 1\r\n---\r\n\r\n\r\n##a1##\r\n");
        }
        // Both languages' files are in the upload list, in language order.
        QCOMPARE(f.uploads(), "#" + f.ctx.scratchPath + "#" + paths.join("#"));
        QVERIFY(!QFile::exists(f.ctx.scriptFolder + "/search33E.csv"));
    }

    // The offline file: head, one record per article, tail; never in the upload list.
    void offlineFiles()
    {
        Fixture f;
        f.ctx.offline = true;
        // With the operator "0" the head is the "all" form, offlineSearchHead(false), as the first
        // check below shows.
        f.ctx.settings.operatoreRicerca = "0";
        SiteSteps steps;
        for (int n : {1, 2}) {
            f.language(n);
            f.ctx.lang.resultsBlock = "<b><<3-ric_titolo>></b> <<3-ric_pagina>>";
            steps.beginSearchData(f.ctx);
            const Record dep = record(department());
            QString list;
            // For language 1 PageFile gives "cat001_p2.htm" and for language 2 "cat001_p2_l2.htm";
            // counter 3 gives the anchor "#3".
            DepartmentPage page{dep, PageFile("cat001", 2, f.ctx.lang.suffix),
                                f.ctx.settings.urlSito + "/" + PageFile("cat001", 2, f.ctx.lang.suffix), 10, 3, list};
            steps.articleRow(f.ctx, page, record(article()));
            page.counter = 4;
            // A code of "%" and a title of "!" give an empty words string in the second record.
            steps.articleRow(f.ctx, page, record(article({{"codice", "%"}, {"titolo", "!"}})));
            steps.endSearchData(f.ctx);

            const QString js = readFile(f.ctx.siteFolder + (n == 1 ? "/search.js" : "/search_l2.js"));
            const QString file = n == 1 ? "cat001_p2.htm" : "cat001_p2_l2.htm";
            // The head is followed by a blank line before the records start at index 0.
            QVERIFY(js.startsWith(offlineSearchHead(false) + "\r\n"));
            QVERIFY(js.contains("searchwords = new Array();\r\n\r\nsearchitem[0]=\"<b>Blu<\\/b> " + file
                                + "#3\\n\";\r\nsearchwords[0]=\"##a1##blu##\";\r\nsearchitem[1]=\"<b>!<\\/b> " + file
                                + "#4\\n\";\r\nsearchwords[1]=\"\";\r\nfor (t=0;"));
            QVERIFY(js.endsWith(offlineSearchTail("Articoli trovati", "", "") + "\r\n"));
            // The language counts the records it wrote, two here.
            QCOMPARE(f.ctx.lang.offlineItems, 2);
        }
        // Only the scratch path is listed; offline search files are never uploaded.
        QCOMPARE(f.uploads(), "#" + f.ctx.scratchPath);
    }

    // The data is compared with the file already there as it is written: a file with the same
    // bytes is not touched (same inode, no temporary file left); any difference, wherever it
    // is, gives the new bytes, put in place by a rename.
    void searchDataFileWrittenOnlyWhenDifferent_data()
    {
        QTest::addColumn<QByteArray>("old");  // null: no file there
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("written");
        QString base;
        // The text grows past 300000 characters and includes non-ASCII letters, so its UTF-8 bytes
        // outnumber its characters and the comparison runs over many writes.
        for (int i = 0; base.size() < 300000; ++i)
            base += QStringLiteral("riga %1,àè\r\n").arg(i);
        const QByteArray bytes = base.toUtf8();
        QString early = base, late = base;
        // A change at character 10 tests a difference found early; the change three characters
        // from the end tests one found late.
        early[10] = u'X';
        late[late.size() - 3] = u'X';
        QTest::newRow("same bytes") << bytes << base << false;
        QTest::newRow("differs near the start") << bytes << early << true;
        QTest::newRow("differs near the end") << bytes << late << true;
        QTest::newRow("old one longer") << bytes + "x" << base << true;
        QTest::newRow("new one longer") << bytes << base + "x" << true;
        QTest::newRow("no file there") << QByteArray() << base << true;
        // An empty file and no data count as equal, so nothing is written.
        QTest::newRow("both empty") << QByteArray("") << QString() << false;
        // Empty data against a non-empty file counts as a change: the file is replaced by an empty
        // one.
        QTest::newRow("new one empty") << bytes << QString() << true;
    }
    void searchDataFileWrittenOnlyWhenDifferent()
    {
        QFETCH(QByteArray, old);
        QFETCH(QString, data);
        QFETCH(bool, written);
        TestEnv env;
        const QString path = env.root() + "/search.csv";
        if (!old.isNull())
            testfiles::writeFile(path, old);
        // With no file there, the struct stays zeroed, which differs from the inode of the file
        // the rename creates.
        struct stat before{};
        ::stat(QFile::encodeName(path).constData(), &before);
        SearchDataFile file;
        file.open(path, orv::text::Encoding::Utf8);
        // Writing in 7000-character pieces makes the comparison with the old bytes run across
        // separate write calls.
        for (qsizetype i = 0; i < data.size(); i += 7000)
            file.write(data.mid(i, 7000));
        // close reports whether it put new bytes in place.
        QCOMPARE(file.close(), written);
        QCOMPARE(testfiles::readFile(path), data.toUtf8());
        struct stat after{};
        ::stat(QFile::encodeName(path).constData(), &after);
        // The inode stays the same exactly when nothing was written; a write gives a new inode
        // through the rename.
        QCOMPARE(after.st_ino == before.st_ino, !written);
        // The only file left in the folder is the target, so no temporary file remains.
        QCOMPARE(QDir(env.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"search.csv"});
    }

    // Compared with another file (the js6 file an offline search file becomes): when equal,
    // nothing is written and a search file left by an earlier build goes; a dropped file leaves
    // the old one whole.
    void searchDataFileComparedWithAnotherFile()
    {
        TestEnv env;
        const QString target = env.root() + "/search.js", other = env.root() + "/js6.js";
        testfiles::writeFile(other, "uguale");
        testfiles::writeFile(target, "rimasto");
        SearchDataFile file;
        // The third argument names the file to compare with instead of the target.
        file.open(target, orv::text::Encoding::Utf8, other);
        file.write("uguale");
        // The data equals the other file, so close returns false, deletes the target left from
        // before, and leaves the other file as it was.
        QVERIFY(!file.close());
        QVERIFY(!QFile::exists(target));
        QCOMPARE(testfiles::readFile(other), QByteArray("uguale"));

        // The same object is opened again after close.
        file.open(target, orv::text::Encoding::Utf8, other);
        file.write("diverso");
        QVERIFY(file.close());
        QCOMPARE(testfiles::readFile(target), QByteArray("diverso"));

        file.open(target, orv::text::Encoding::Utf8, other);
        file.write("altro");
        // After discard the target keeps its earlier bytes, and no temporary file is left behind.
        file.discard();
        QCOMPARE(testfiles::readFile(target), QByteArray("diverso"));
        QCOMPARE(QDir(env.root()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"js6.js", "search.js"}));
    }

    // What was written after a position is dropped, whether the data still equals the old file
    // there or already differs: the file ends as if it had never been written.
    void rewoundFileEndsWithoutTheDroppedPart_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("rest");
        // Old is "uno\r\ntre\r\n"; here the kept text plus the rest is only "uno\r\n", so the file
        // must be cut short even though the dropped part matched the old file.
        QTest::newRow("dropped part equal to the old file") << "uno\r\n" << "tre\r\n" << "";
        QTest::newRow("dropped part differs") << "uno\r\n" << "XXX\r\n" << "tre\r\n";
        QTest::newRow("differs before") << "uno!\r\n" << "due\r\n" << "tre\r\n";
        // The kept text already equals the whole old file, and the dropped part runs past its end;
        // the result equals the old file.
        QTest::newRow("longer than the old file") << "uno\r\ntre\r\n" << "due\r\n" << "";
    }
    void rewoundFileEndsWithoutTheDroppedPart()
    {
        QFETCH(QString, kept);
        QFETCH(QString, dropped);
        QFETCH(QString, rest);
        TestEnv env;
        const QString path = env.root() + "/prezzi.csv";
        const QByteArray old = "uno\r\ntre\r\n";
        testfiles::writeFile(path, old);
        SearchDataFile file;
        file.open(path, orv::text::Encoding::Utf8);
        file.write(kept);
        // The position is counted in encoded bytes, as the next check shows.
        const qint64 at = file.position();
        file.write(dropped);
        QCOMPARE(file.position(), at + dropped.toUtf8().size());
        file.rewind(at);
        QCOMPARE(file.position(), at);
        file.write(rest);
        file.close();
        QCOMPARE(testfiles::readFile(path), (kept + rest).toUtf8());
    }

    // A file that cannot be made stops the build as a run-time failure.
    void searchFileThatCannotBeMade()
    {
        Fixture f;
        // A script folder that does not exist makes the CGI file impossible to create.
        f.ctx.scriptFolder = f.root + "/missing";
        SiteSteps steps;
        QVERIFY_THROWS_EXCEPTION(BuildError, steps.beginSearchData(f.ctx));
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(SearchDataTest)
#include "search_data_test.moc"
