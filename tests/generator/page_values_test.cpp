/*
 * Checks the helpers that turn shop data into page pieces. They cover quote conversions; string
 * escaping for Perl, JavaScript and ASP; language suffixes on script addresses and page files;
 * lines of a mail-building script; search keys; HTML colours; links; and image tags. Most slots
 * are data-driven: a _data slot adds named rows, and its partner fetches the columns by name and
 * compares. The image-tag test writes real files under the home folder that TestEnv provides,
 * because CreaTagImg reads picture sizes from the folder it is given.
 */
#include "GifFile.h"
#include "generator/PageRows.h"
#include "generator/PageValues.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace orv::generator;

class PageValuesTest : public QObject {
    Q_OBJECT

private slots:
    void quotes()
    {
        // Bars in the markup become double quotes, and text without bars passes through.
        QCOMPARE(MettiVirgolette("<a href=|x|>"), QStringLiteral("<a href=\"x\">"));
        QCOMPARE(MettiVirgolette("nessuna barra"), QStringLiteral("nessuna barra"));
        // Double quotes become apostrophes.
        QCOMPARE(NoVirgolette("il \"Negozio\""), QStringLiteral("il 'Negozio'"));
        QCOMPARE(NoASPQuery("a?b=c"), QStringLiteral("a?b=c"));
    }

    // What each escaping leaves must read back as the text in its language, and nothing in it
    // may end the string or be interpolated.
    void scriptStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("perl");
        QTest::addColumn<QString>("javascript");
        QTest::addColumn<QString>("asp");
        QTest::newRow("plain") << "Negozio" << "Negozio" << "Negozio" << "Negozio";
        // Perl interpolates @ and $ inside double quotes, so both get a backslash there. The
        // JavaScript and ASP strings keep them as they are.
        QTest::newRow("at signs") << "a@b@c" << "a\\@b\\@c" << "a@b@c" << "a@b@c";
        // Perl and JavaScript double the backslash. ASP strings have no backslash escapes, so it
        // stays single.
        QTest::newRow("dollar") << "Prezzi in $ e ${\\ system(1)}" << "Prezzi in \\$ e \\${\\\\ system(1)}"
                                << "Prezzi in $ e ${\\\\ system(1)}" << "Prezzi in $ e ${\\ system(1)}";
        // ASP escapes a double quote by doubling it. Perl backslashes only the double quote, and
        // JavaScript backslashes both kinds of quote.
        QTest::newRow("quotes") << "l'\"x\"" << "l'\\\"x\\\"" << "l\\'\\\"x\\\"" << "l'\"\"x\"\"";
        QTest::newRow("trailing backslash") << "c:\\" << "c:\\\\" << "c:\\\\" << "c:\\";
        // ASP has no escapes for line ends. The string is closed, and vbCr or vbLf is joined with
        // &, so a CR LF becomes vbCr followed by vbLf.
        QTest::newRow("line ends") << "a\r\nb\nc" << "a\\r\\nb\\nc" << "a\\r\\nb\\nc"
                                 << "a\" & vbCr & \"\" & vbLf & \"b\" & vbLf & \"c";
        // JavaScript output gets a backslash before / and ! so that the text cannot close the
        // script element or open an HTML comment.
        QTest::newRow("script end") << "</script><!--" << "</script><!--" << "<\\/script><\\!--"
                                    << "</script><!--";
        // In ASP, %> is split across two joined strings so that it cannot end the server block.
        QTest::newRow("asp block end") << "50%>" << "50%>" << "50%>" << "50%\" & \">";
        // The [###] placeholder passes all three escapings unchanged, whereas MakePerl turns it
        // into an at sign.
        QTest::newRow("placeholder kept") << "[###]" << "[###]" << "[###]" << "[###]";
    }
    void scriptStrings()
    {
        QFETCH(QString, text);
        QFETCH(QString, perl);
        QFETCH(QString, javascript);
        QFETCH(QString, asp);
        QCOMPARE(escapePerl(text), perl);
        QCOMPARE(escapeJavaScript(text), javascript);
        QCOMPARE(escapeAsp(text), asp);
    }

    // The script addresses of a language: the suffix goes before the last dot of the file name,
    // never into the host or a folder.
    void scriptAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        // The suffix goes just before the last dot, so the extension stays last.
        QTest::newRow("perl") << "http://www.x.it/cgi-bin/bvsearch647C.pl" << "_l3"
                              << "http://www.x.it/cgi-bin/bvsearch647C_l3.pl";
        QTest::newRow("asp") << "bvsearch.asp" << "_l2" << "bvsearch_l2.asp";
        // An empty suffix leaves the address as it is.
        QTest::newRow("language 1") << "http://www.x.it/cgi-bin/bvsearch.pl" << ""
                                    << "http://www.x.it/cgi-bin/bvsearch.pl";
        // Only the last dot counts, so a.b.pl becomes a.b_l2.pl.
        QTest::newRow("two dots") << "http://x.it/a.b.pl" << "_l2" << "http://x.it/a.b_l2.pl";
        // Dots in the host do not count. With no dot in the last path part, the address stays
        // unchanged.
        QTest::newRow("no dot in the file name") << "http://www.x.it/cgi-bin/cerca" << "_l2"
                                                 << "http://www.x.it/cgi-bin/cerca";
        QTest::newRow("no dot at all") << "cerca" << "_l2" << "cerca";
    }
    void scriptAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, suffix);
        // QTEST fetches the "expected" column itself and compares.
        QTEST(suffixAddress(address, suffix), "expected");
    }

    void makePerl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // MakePerl escapes @ and $, turns double quotes into apostrophes, writes line ends as \r\n
        // escapes and turns [###] into an escaped at sign.
        QTest::newRow("at signs") << "info@shop.it, x@y" << "info\\@shop.it, x\\@y";
        QTest::newRow("double quote becomes apostrophe") << "Il \"Bazar\"" << "Il 'Bazar'";
        QTest::newRow("dollar") << "$nome" << "\\$nome";
        QTest::newRow("line end") << "Saluti\r\nMario" << "Saluti\\r\\nMario";
        QTest::newRow("placeholder is an at sign") << "a[###]b @" << "a\\@b \\@";
    }
    void makePerl()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MakePerl(text), expected);
    }

    void creaMail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asp");
        QTest::addColumn<QString>("expected");
        // Empty text gives no statements at all.
        QTest::newRow("empty") << "" << false << "";
        // Each line becomes one statement that appends it with \n. An empty line still gives a
        // statement holding only \n. The final CR LF ends the last line without adding an empty
        // one.
        QTest::newRow("perl") << "Grazie \"caro\"\r\n\r\nda @noi\r\n" << false
                              << "$info .= \"Grazie 'caro'\\n\";\r\n$info .= \"\\n\";\r\n"
                                 "$info .= \"da \\@noi\\n\";\r\n";
        // In ASP mode each line is appended with info = info + and ends without a semicolon.
        QTest::newRow("asp") << "riga 1\r\nriga 2" << true
                             << "info = info + \"riga 1\\n\"\r\ninfo = info + \"riga 2\\n\"\r\n";
        // A lone LF splits lines just as CR LF does.
        QTest::newRow("lone line feeds are line ends") << "a\nb" << true
                                                       << "info = info + \"a\\n\"\r\ninfo = info + \"b\\n\"\r\n";
        QTest::newRow("perl dollar") << "costo $5" << false << "$info .= \"costo \\$5\\n\";\r\n";
        // Perl mode turns [###] into an escaped at sign; ASP mode keeps it.
        QTest::newRow("perl placeholder") << "da [###]noi" << false << "$info .= \"da \\@noi\\n\";\r\n";
        QTest::newRow("asp placeholder kept") << "da [###]noi" << true << "info = info + \"da [###]noi\\n\"\r\n";
        // ASP mode keeps the backslash single and splits %>, as escapeAsp does.
        QTest::newRow("asp backslash") << "c:\\dati %>" << true
                                       << "info = info + \"c:\\dati %\" & \">\\n\"\r\n";
    }
    void creaMail()
    {
        QFETCH(QString, text);
        QFETCH(bool, asp);
        QFETCH(QString, expected);
        QCOMPARE(CreaMail(text, asp), expected);
    }

    void campoRicerca_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each word is lowercased and wrapped in # marks, with the words joined directly. Runs of
        // blanks and commas separate words.
        QTest::newRow("three words") << "Blu  Scarpe, Nuove" << "#blu##scarpe##nuove#";
        // A hyphen inside a word is dropped, so T-shirt becomes tshirt.
        QTest::newRow("blanks around") << "  Blu   T-shirt  " << "#blu##tshirt#";
        // Text with no letters or digits gives an empty key, not "##".
        QTest::newRow("punctuation only") << "---" << "";
        QTest::newRow("empty") << "" << "";
        // è is kept, and È is lowered to it, while Ä is dropped, as the next rows show.
        QTest::newRow("accented") << "Caffè" << "#caffè#";
        QTest::newRow("accented capitals") << "CAFFÈ" << "#caffè#";
        QTest::newRow("other accents dropped") << "Äpfel" << "#pfel#";
        // The apostrophe is dropped, joining l'olio into one word.
        QTest::newRow("apostrophe joins") << "l'olio" << "#lolio#";
        // A lone hyphen between blanks leaves no word behind.
        QTest::newRow("dropped between blanks") << "a - b" << "#a##b#";
        QTest::newRow("percent") << "Blu T-shirt 100%" << "#blu##tshirt##100#";
    }
    void campoRicerca()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CampoRicerca(text), expected);
    }

    void htmlColor_data()
    {
        QTest::addColumn<qint64>("colour");
        QTest::addColumn<QString>("expected");
        // The lowest byte is red, then green, then blue. So 0x123456 reads blue 12, green 34, red
        // 56, giving #563412.
        QTest::newRow("red") << qint64(255) << "#FF0000";
        QTest::newRow("black") << qint64(0) << "#000000";
        // -1 has every low byte set, giving white. A byte above blue is ignored.
        QTest::newRow("white") << qint64(-1) << "#FFFFFF";
        QTest::newRow("byte order") << qint64(0x123456) << "#563412";
        QTest::newRow("high byte ignored") << qint64(0x7F0000FF) << "#FF0000";
    }
    void htmlColor()
    {
        QFETCH(qint64, colour);
        QFETCH(QString, expected);
        QCOMPARE(HTMLColor(colour), expected);
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("expected");
        // External links get target="_blank". An empty link returns the bare text, and an empty
        // text returns nothing whatever the link.
        QTest::newRow("external") << "A1" << "scheda.htm" << true
                                  << "<a href=\"scheda.htm\" target=\"_blank\">A1</a>";
        QTest::newRow("same window") << "A1" << "scheda.htm" << false
                                     << "<a href=\"scheda.htm\">A1</a>";
        QTest::newRow("no link") << "A1" << "" << true << "A1";
        QTest::newRow("no text") << "" << "scheda.htm" << false << "";
        // Unlike MettiVirgolette, PutLink leaves a bar in the text as it is.
        QTest::newRow("bar in text stays") << "a|b" << "x.htm" << false
                                           << "<a href=\"x.htm\">a|b</a>";
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(bool, external);
        QFETCH(QString, expected);
        QCOMPARE(PutLink(text, link, external), expected);
    }

    void onClick()
    {
        // The content is wrapped in an anchor with href="#" and the script as onClick. Empty
        // content gives a null string, and an empty script returns the content alone.
        QCOMPARE(PutOnClick("<img src=\"a.jpg\">", "javascript:PopupImage('b.jpg',600,480); return false;"),
                 QStringLiteral("<a href=\"#\" onClick=\"javascript:PopupImage('b.jpg',600,480); "
                                "return false;\"><img src=\"a.jpg\"></a>"));
        QCOMPARE(PutOnClick("", "x"), QString());
        QCOMPARE(PutOnClick("t", ""), QStringLiteral("t"));
    }

    void pageFile_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        // Pages 1 and 0 get no _p part. Later pages add _pN before the language suffix.
        QTest::newRow("first") << 1 << "" << "cat001.htm";
        QTest::newRow("second") << 2 << "" << "cat001_p2.htm";
        QTest::newRow("language 2") << 1 << "_l2" << "cat001_l2.htm";
        QTest::newRow("second, language 2") << 2 << "_l2" << "cat001_p2_l2.htm";
        QTest::newRow("zero") << 0 << "" << "cat001.htm";
    }
    void pageFile()
    {
        QFETCH(int, page);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        QCOMPARE(PageFile("cat001", page, suffix), expected);
    }

    void creaTagImg()
    {
        // TestEnv provides the home folder for the template files.
        TestEnv env;
        const QString folder = env.home() + "/template/Base";
        QDir().mkpath(folder);
        // A real GIF of 30 by 12 gives height and width attributes.
        QVERIFY(writeGif(folder + "/bvxo_novita.gif", 30, 12));
        // A file with a .gif name but no picture inside gives a tag without sizes.
        QFile junk(folder + "/bvxo_offerta.gif");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("no picture");
        junk.close();
        PictureSizes sizes;
        QCOMPARE(CreaTagImg("bvxo_novita.gif", folder, sizes),
                 QStringLiteral("<img src=\"bvxo_novita.gif\" height=\"12\" width=\"30\">"));
        // The name matches whatever its case, yet src keeps the case it was given.
        QCOMPARE(CreaTagImg("BVXO_NOVITA.GIF", folder, sizes),
                 QStringLiteral("<img src=\"BVXO_NOVITA.GIF\" height=\"12\" width=\"30\">"));
        // A name with no file in the folder gives a tag without sizes.
        QCOMPARE(CreaTagImg("bvxo_novita_l2.gif", folder, sizes),
                 QStringLiteral("<img src=\"bvxo_novita_l2.gif\">"));
        QCOMPARE(CreaTagImg("bvxo_offerta.gif", folder, sizes),
                 QStringLiteral("<img src=\"bvxo_offerta.gif\">"));
        // A name with a folder part gives no sizes, even though it leads from the folder to the
        // same file.
        QCOMPARE(CreaTagImg("../Base/bvxo_novita.gif", folder, sizes),
                 QStringLiteral("<img src=\"../Base/bvxo_novita.gif\">"));
    }
};

QTEST_GUILESS_MAIN(PageValuesTest)
#include "page_values_test.moc"
