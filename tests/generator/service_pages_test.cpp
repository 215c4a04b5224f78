// The end of a language: template pages over the home row with their language links, the results
// page served from the scripts folder with absolute links, scripts named with the site code, the
// template's plain files, and their upload-list entries.
#include "generator/OrderPrices.h"
#include "generator/ServicePages.h"
#include "generator/SiteSteps.h"
#include "StepsFixture.h"

#include <QTest>

using namespace orv::generator;
using namespace steps;

namespace {

const QString kUrl = QStringLiteral("http://www.bottega.example/negozio");

struct Template {
    Fixture f;
    explicit Template(int language = 2)
    {
        f.language(language);
        const QByteArray links = "[<<1-lingua1>>|<<1-lingua2>>|<<1-lingua3>>]";
        pool("index.htm", "<html><head><title>x</title></head><body>" + links + "</body></html>");
        pool("info.html", links);
        pool("thankyou.htm", links);
        pool("modello1.htm", "<BV_START>x<BV_END>");
        pool("results.htm", "<a href=\"cerca.htm\"><<3-ric_pagina>></a><a href=\"<<3-ric_pagina>>\">"
                            "</a><bv_start><<3-ric_titolo>><bv_end>" + links);
        for (const char* s : {"bvorder.pl", "bvsearch.pl", "extra.pl", "bvcarrello.js", "bvsearch.asp"})
            script(s, "<<1-IDnegozio>>");
        for (const char* p : {"logo.gif", "bvxo_col_1.gif", "bvxo_note.txt", "bvxo_preview.jpg", "js1.js",
                              "style.epg", "bvxo_menu.ini", "stile.css"})
            pool(p, p);
        PageTable& home = f.scratch.categoria;
        const int row = home.addRow();
        home.set(row, "ric_pagina", "$arg1");
        home.set(row, "ric_titolo", "$arg3");
        home.set(row, "IDnegozio", f.ctx.lang.siteCode);
    }
    void pool(const QString& name, const QByteArray& text)
    {
        QVERIFY(writeFile(f.ctx.poolFolder + "/" + name, text));
    }
    void script(const QString& name, const QByteArray& text)
    {
        QVERIFY(writeFile(f.ctx.poolScriptFolder + "/" + name, text));
    }
    QString site(const QString& name) { return f.ctx.siteFolder + "/" + name; }
    QString scripts(const QString& name) { return f.ctx.scriptFolder + "/" + name; }
    StepResult run()
    {
        SiteSteps steps;
        return steps.servicePages(f.ctx);
    }
    // The upload-list entries after the scratch path.
    QStringList entries()
    {
        QStringList e = f.uploads().split('#');
        return e.mid(2);
    }
};

QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class ServicePagesTest : public QObject {
    Q_OBJECT

private slots:
    // Language 2 of two, CGI search on a Unix server.
    void pagesScriptsAndFiles()
    {
        Template t;
        QCOMPARE(t.run(), StepResult::Done);

        QCOMPARE(names(t.f.ctx.siteFolder),
                 (QStringList{"bvcarrello_l2.js", "bvsearch_l2.asp", "bvxo_menu_l2.ini", "index_l2.htm",
                              "info_l2.html", "logo_l2.gif", "stile_l2.css", "thankyou_l2.htm"}));
        QCOMPARE(names(t.f.ctx.scriptFolder),
                 (QStringList{"bvorder33E_l2.pl", "bvsearch33E_l2.pl", "extra.pl", "prezzi33E_l2.csv",
                              "results33E_l2.htm"}));
        // A Perl script ends its lines in LF alone: a server runs it as it was sent.
        QCOMPARE(readFile(t.scripts("bvsearch33E_l2.pl")), QStringLiteral("33E_l2\n"));

        QCOMPARE(t.entries(),
                 (QStringList{t.site("index_l2.htm"), t.site("info_l2.html"), t.site("results_l2.htm"),
                              t.site("thankyou_l2.htm"),
                              t.scripts("results33E_l2.htm"), t.site("bvcarrello_l2.js"),
                              t.scripts("bvorder33E_l2.pl"), t.scripts("prezzi33E_l2.csv"),
                              t.scripts("bvsearch33E_l2.pl"), t.scripts("extra.pl"),
                              t.site("bvsearch_l2.asp"), t.site("bvxo_menu_l2.ini"), t.site("logo_l2.gif"),
                              t.site("stile_l2.css")}));
    }

    // Links to the same page in the other languages; none on the results and thank-you pages.
    void languageLinks()
    {
        Template t;
        QCOMPARE(t.run(), StepResult::Done);
        QCOMPARE(readFile(t.site("info_l2.html")), QStringLiteral("[<a href=\"info.html\">Italiano</a>||]\r\n"));
        QCOMPARE(readFile(t.site("thankyou_l2.htm")), QStringLiteral("[||]\r\n"));
        QVERIFY(readFile(t.scripts("results33E_l2.htm")).endsWith("[||]\r\n\r\n"));

        Template one(1);
        QCOMPARE(one.run(), StepResult::Done);
        QVERIFY(readFile(one.site("index.htm")).contains("[|<a href=\"index_l2.htm\">Inglese</a>|]"));
    }

    // The results page in the scripts folder: absolute links, the search script's placeholders
    // kept, one more line end after the merged page's own; the site copy removed.
    void resultsForTheScript()
    {
        Template t;
        QCOMPARE(t.run(), StepResult::Done);
        QCOMPARE(readFile(t.scripts("results33E_l2.htm")),
                 "<a href=\"" + kUrl + "/cerca.htm\">$arg1</a><a href=\"$arg1\"></a><bv_start>$arg3<bv_end>[||]\r\n\r\n");
        QVERIFY(!QFile::exists(t.site("results_l2.htm")));
    }

    // A Windows server: no order script; with the ASP search neither the search script nor the
    // served results page, and the results page stays in the site folder.
    void windowsServer_data()
    {
        QTest::addColumn<bool>("asp");
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<bool>("siteResults");
        QTest::newRow("CGI search") << false << QStringList{"bvsearch33E_l2.pl", "extra.pl", "results33E_l2.htm"}
                                    << false;
        QTest::newRow("ASP search") << true << QStringList{"extra.pl"} << true;
    }
    void windowsServer()
    {
        QFETCH(bool, asp);
        Template t;
        t.f.ctx.settings.windowsServer = true;
        t.f.ctx.settings.aspSearch = asp;
        QCOMPARE(t.run(), StepResult::Done);
        QTEST(names(t.f.ctx.scriptFolder), "scripts");
        QTEST(QFile::exists(t.site("results_l2.htm")), "siteResults");
        QVERIFY(QFile::exists(t.site("bvsearch_l2.asp")));
    }

    // A plain file that cannot be copied is listed all the same.
    void failedCopyListed()
    {
        Template t;
        QVERIFY(QDir().mkpath(t.site("logo_l2.gif") + "/inside"));
        QCOMPARE(t.run(), StepResult::Done);
        QVERIFY(t.entries().contains(t.site("logo_l2.gif")));
        QVERIFY(QFileInfo(t.site("logo_l2.gif")).isDir());
    }

    void cancel()
    {
        Template t;
        t.f.port.cancelAfter = 2;
        QCOMPARE(t.run(), StepResult::Cancelled);
        QCOMPARE(names(t.f.ctx.siteFolder), (QStringList{"index_l2.htm", "info_l2.html"}));
        QCOMPARE(t.entries(), (QStringList{t.site("index_l2.htm"), t.site("info_l2.html")}));
    }

    void mergeFailure()
    {
        Template t;
        t.pool("info.html", "###ERROR###");
        QCOMPARE(t.run(), StepResult::MergeFailed);
        QCOMPARE(t.entries(), QStringList{t.site("index_l2.htm")});
    }

    // The order script's price list goes beside it, with its entry, and is rewritten only when it
    // changes; an offline catalogue keeps no order script and gets none.
    void orderPriceList()
    {
        Template t;
        QCOMPARE(t.run(), StepResult::Done);
        const QString list = t.scripts("prezzi33E_l2.csv");
        // The head tells how many languages the shop has; the last line that the list is whole.
        QCOMPARE(readFile(list), QStringLiteral("prezzi\t3\t%1\r\nfine\r\n").arg(t.f.state.NumLingue));
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        QFile f(list);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(t.run(), StepResult::Done);
        QCOMPARE(QFileInfo(list).lastModified(), old);

        Template offline;
        offline.f.ctx.offline = true;
        QCOMPARE(offline.run(), StepResult::Done);
        QVERIFY(!QFile::exists(offline.scripts("prezzi33E_l2.csv")));
        QVERIFY(!offline.entries().contains(offline.scripts("prezzi33E_l2.csv")));
    }

    // The list names articles by what their page shows, as the cart reads it from the page.
    void orderPriceTexts_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "A1" << "A1";
        QTest::newRow("blanks run together") << "  Tazza \t grande\r\n blu " << "Tazza grande blu";
        QTest::newRow("markup out") << "<b>Tazza</b> <i>blu</i>" << "Tazza blu";
        QTest::newRow("entities") << "Caff&egrave; &amp; t&#232; &lt;3&gt; &#x41;&nbsp;B" << "Caffè & tè <3> A B";
        QTest::newRow("a lone sign is text") << "2 < 3 & 4 > 1" << "2 < 3 & 4 > 1";
        QTest::newRow("unknown reference is text") << "&bogus; &#xZZ;" << "&bogus; &#xZZ;";
        QTest::newRow("tabs never reach the list") << "a\tb" << "a b";
        // As a browser reads them: every named reference, the legacy ones without ";", the
        // numeric ones with their replacements, comments and quoted ">" out, script text kept.
        QTest::newRow("any named reference") << "Calice&trade; rosso" << "Calice\u2122 rosso";
        QTest::newRow("two characters") << "&NotEqualTilde;" << "\u2242\u0338";
        QTest::newRow("legacy names without semicolon")
            << "&copy 2024 &notit; &ampx" << "\u00a9 2024 \u00acit; &x";
        QTest::newRow("names are exact") << "&Amp; &AMP;" << "&Amp; &";
        QTest::newRow("numeric replacements")
            << "&#0;|&#x110000;|&#xD800;|&#128;|&#x9D;|&#65|&#x1F600;"
            << QString::fromUtf8("\xef\xbf\xbd|\xef\xbf\xbd|\xef\xbf\xbd|\xe2\x82\xac|\xc2\x9d|A|"
                                 "\xf0\x9f\x98\x80");
        QTest::newRow("quoted > and comments")
            << "<a title=\"x>y\">Tazza</a> <!-- a > b --> <!--> blu<?x>" << "Tazza blu";
        QTest::newRow("text of script and style kept, not read")
            << "<style>b{}</style>Tazza<script>1 &lt; 2</script>" << "b{}Tazza1 &lt; 2";
        QTest::newRow("a tag the text ends in is dropped") << "Tazza <b class=\"x" << "Tazza";
        QTest::newRow("the blanks of the pages' scripts")
            << "a\u2003b\uFEFFc\u0085d" << "a b c\u0085d";
        // The order script takes no control character in what the cart posts.
        QTest::newRow("control characters out")
            << QStringLiteral("A&#x1;B&#127;C\u0002D \u0007 E") << "ABCD E";
        QTest::newRow("a referenced blank") << "A&#xFEFF;B" << "A B";
    }
    void orderPriceTexts()
    {
        QFETCH(QString, html);
        QFETCH(QString, shown);
        QCOMPARE(shownText(html), shown);
    }

    // The offline results page around its block reaches the tail of the search file.
    void offlineResultsFrame()
    {
        Template t;
        t.f.ctx.offline = true;
        t.pool("results.htm", "<p>top</p>\r\n<bv_start>[<<3-ric_titolo>>]<bv_end>\r\n<p>end</p>");
        SiteSteps steps;
        t.f.ctx.lang.resultsBlock = "[<<3-ric_titolo>>]";
        steps.beginSearchData(t.f.ctx);
        QCOMPARE(steps.servicePages(t.f.ctx), StepResult::Done);
        steps.endSearchData(t.f.ctx);
        QVERIFY(readFile(t.site("search_l2.js"))
                    .contains("pagina = pagina + \"<p>top<\\/p>\\n\";\r\n\r\npagina = pagina + searchresults;\r\n"
                              "pagina = pagina + \"\\n\";\r\npagina = pagina + \"<p>end<\\/p>\\n\";\r\n\r\n"));
    }

    void absoluteLinks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        const QString u = kUrl + "/";
        QTest::newRow("href") << "<a href=\"scheda.htm\">" << "<a href=\"" + u + "scheda.htm\">";
        QTest::newRow("opener in any case, value as written")
            << "<A Href=\"Scheda.htm\">" << "<A Href=\"" + u + "Scheda.htm\">";
        QTest::newRow("src, lowsrc, background")
            << "<img src=\"a.gif\" lowsrc=\"b.gif\"><body background=\"c.gif\">"
            << "<img src=\"" + u + "a.gif\" lowsrc=\"" + u + "b.gif\"><body background=\"" + u + "c.gif\">";
        QTest::newRow("kept prefixes in any case")
            << "<a href=\"HTTP://x\"><a href=\"MAILTO:a@b\"><a href=\"JavaScript:f()\">"
            << "<a href=\"HTTP://x\"><a href=\"MAILTO:a@b\"><a href=\"JavaScript:f()\">";
        QTest::newRow("secure address kept, file-transfer address not")
            << "<a href=\"https://x\"><a href=\"HTTPS://z\"><a href=\"ftp://y\">"
            << "<a href=\"https://x\"><a href=\"HTTPS://z\"><a href=\"" + u + "ftp://y\">";
        QTest::newRow("anchor and empty value") << "<a href=\"#top\"><a href=\"\">"
                                                << "<a href=\"" + u + "#top\"><a href=\"" + u + "\">";
        QTest::newRow("tags and placeholders kept") << "<a href=\"<<1-x>>.htm\"><a href=\"$arg1\">"
                                                    << "<a href=\"<<1-x>>.htm\"><a href=\"$arg1\">";
        QTest::newRow("single quotes, no quotes, blanks unchanged")
            << "<a href='a.htm'><a href=b.htm><a href = \"c.htm\">"
            << "<a href='a.htm'><a href=b.htm><a href = \"c.htm\">";
        QTest::newRow("no closing quote") << "<a href=\"x.htm" << "<a href=\"x.htm";
        QTest::newRow("changed and kept values in turn")
            << "<a href=\"a.htm\"><a href=\"http://x\"><img src=\"b.gif\"><a href=\"$arg2\">"
               "<a href=\"c.htm\">x"
            << "<a href=\"" + u + "a.htm\"><a href=\"http://x\"><img src=\"" + u
                   + "b.gif\"><a href=\"$arg2\"><a href=\"" + u + "c.htm\">x";
        QTest::newRow("department list first: every option")
            << "<select name=\"bvRepartiMenu\"><option value=\"a.htm\"></select>"
               "<select name=\"altro\"><option value=\"b.htm\"></select>"
            << "<select name=\"bvRepartiMenu\"><option value=\"" + u + "a.htm\"></select>"
               "<select name=\"altro\"><option value=\"" + u + "b.htm\"></select>";
        QTest::newRow("another list first: no option")
            << "<select name=\"altro\"><option value=\"b.htm\"></select>"
               "<select name=\"bvRepartiMenu\"><option value=\"a.htm\"></select>"
            << "<select name=\"altro\"><option value=\"b.htm\"></select>"
               "<select name=\"bvRepartiMenu\"><option value=\"a.htm\"></select>";
        QTest::newRow("list name compared exactly")
            << "<select name=\"bvrepartimenu\"><option value=\"a.htm\">"
            << "<select name=\"bvrepartimenu\"><option value=\"a.htm\">";
    }
    void absoluteLinks()
    {
        QFETCH(QString, html);
        QTEST(makeLinksAbsolute(html, kUrl), "expected");
    }

    void missingPageGivesALineEnd()
    {
        TestEnv env;
        const QString out = env.root() + "/out.htm";
        MakeAbsolute(env.root() + "/missing.htm", out, kUrl);
        QCOMPARE(readFile(out), QStringLiteral("\r\n"));
    }

    // An unchanged copy keeps its file and time, so the upload does not send it again.
    void unchangedCopyUntouched()
    {
        TestEnv env;
        const QString in = env.root() + "/in.htm", out = env.root() + "/out.htm";
        QVERIFY(writeFile(in, "<a href=\"x.htm\">"));
        MakeAbsolute(in, out, kUrl);
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
        f.close();
        MakeAbsolute(in, out, kUrl);
        QCOMPARE(QFileInfo(out).lastModified(), old);
        QCOMPARE(readFile(out), "<a href=\"" + kUrl + "/x.htm\">\r\n");
    }

    // A language built beside an earlier one reads back a file waiting for its turn while the
    // build's thread may put it in place: the new text is read, and a copy equal to it is not
    // written again.
    void readBackWhileItTakesItsPlace_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("results page read") << "read";
        QTest::newRow("served copy compared") << "copy";
        QTest::newRow("merged page compared") << "merge";
    }
    void readBackWhileItTakesItsPlace()
    {
        QFETCH(QString, what);
        // The waiting file takes its place right after current() names it.
        struct PlacedMeanwhile final : FileStaging {
            QHash<QString, QString> waiting, kept;
            QString current(const QString& target) override
            {
                const QString temp = waiting.take(target);
                if (temp.isEmpty())
                    return target;
                QFile::remove(target);
                QFile::rename(temp, target);
                return temp;
            }
            QString newName(const QString& target) override { return target + QStringLiteral(".orvanta-new2"); }
            void keep(const QString& target, const QString& temp, PlaceFailure) override { kept.insert(target, temp); }
            void remove(const QString&) override {}
        } staging;
        TestEnv env;
        const QString results = env.root() + "/results.htm", out = env.root() + "/out.htm";
        const QString made = "<a href=\"" + kUrl + "/nuovo.htm\">";
        if (what == u"read") {
            QVERIFY(writeFile(results, "<a href=\"vecchio.htm\">"));
            QVERIFY(writeFile(results + ".orvanta-new", "<a href=\"nuovo.htm\">"));
            staging.waiting.insert(results, results + ".orvanta-new");
            MakeAbsolute(results, out, kUrl, &staging);
            QCOMPARE(readFile(staging.kept.value(out)), made + "\r\n");
        } else {
            QVERIFY(writeFile(out, "<a href=\"vecchio.htm\">\r\n"));
            QVERIFY(writeFile(out + ".orvanta-new", (made + "\r\n").toUtf8()));
            staging.waiting.insert(out, out + ".orvanta-new");
            if (what == u"copy") {
                AbsoluteOutput(out, made, orv::text::Encoding::Utf8, &staging);
            } else {
                bool written = true;
                QVERIFY(writeMergedText(out, made, orv::text::Encoding::Utf8, true, true, &written, nullptr,
                                        &staging));
                QVERIFY(!written);
            }
            QVERIFY(staging.kept.isEmpty());
            QVERIFY(!QFileInfo::exists(out + ".orvanta-new2"));
            QCOMPARE(readFile(out), made + "\r\n");
        }
    }
};

QTEST_GUILESS_MAIN(ServicePagesTest)
#include "service_pages_test.moc"
