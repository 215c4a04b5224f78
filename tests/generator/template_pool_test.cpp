// The template pool: which files are plain files, the rewriting of references with the language
// tag, and the pool of a language (template, override folder, scripts).
#include "BuildFixture.h"

#include "generator/TemplatePool.h"
#include "platform/fs/Fs.h"

using namespace orv::generator;

namespace {

// Creates the parent folders first, so a file under a folder that does not exist yet (such as the
// Inglese override folder) can be written. Truncate replaces any earlier content. If the open
// fails, QVERIFY marks the test failed and returns only from this helper.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// This tag is what ReplaceString puts before the last dot of a referenced name. The expected
// strings below are built around it.
const QString kTag = QStringLiteral("<<1-IDlingua>>");

}  // namespace

class TemplatePoolTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a file name with whether CanCopy treats it as a plain file. JS6.JS and
    // Bvxo_note.txt are copied while js6.js and bvxo_note.txt are not, so those exclusions match
    // only the exact lower-case spelling, unlike the page suffixes.
    void canCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copied");
        for (const char* n : {"JS6.JS", "Bvxo_note.txt", "js12.js", "bvxo_menu.ini", "bvxo_novita.gif",
                              "logo.gif", "stile.css"})
            QTest::newRow(n) << n << true;
        // Pages in any letter case are merged, never copied raw over their merged output.
        for (const char* n : {"INDEX.HTM", "Info.Html", "js6.js", "page.html", "form.asp", "x.pl",
                              "style.epg", "bvxo_col_3.gif", "bvxo_note.txt", "bvxo_preview.jpg"})
            QTest::newRow(n) << n << false;
    }
    void canCopy()
    {
        QFETCH(QString, name);
        QFETCH(bool, copied);
        QCOMPARE(CanCopy(name), copied);
    }

    // A reference is rewritten only when it is enclosed by quotes, by apostrophes, or by "="
    // followed by ">" or a blank. The name matches in any letter case and is written back in the
    // case given. subSpace also matches the %20 form of blanks. results makes the reference
    // absolute.
    void replaceString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("subSpace");
        QTest::addColumn<bool>("results");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letter case") << "href=\"Prodotti.HTM\"" << "prodotti.htm" << false << false
                                     << "href=\"prodotti" + kTag + ".htm\"";
        QTest::newRow("= and >") << "src=logo.gif>" << "logo.gif" << false << false
                                 << "src=logo" + kTag + ".gif>";
        QTest::newRow("= and blank") << "src=logo.gif border" << "logo.gif" << false << false
                                     << "src=logo" + kTag + ".gif border";
        QTest::newRow("apostrophes") << "x='a.js' " << "a.js" << false << false << "x='a" + kTag + ".js' ";
        // url(...) is not a delimiter, and "img/logo.gif" has a folder before the name, so neither
        // reference matches and the text comes back unchanged.
        QTest::newRow("no delimiters") << "url(index.htm) \"img/logo.gif\"" << "index.htm" << false << false
                                       << "url(index.htm) \"img/logo.gif\"";
        // Every occurrence is rewritten, not only the first.
        QTest::newRow("twice") << "\"a.gif\"\"a.gif\"" << "a.gif" << false << false
                               << "\"a" + kTag + ".gif\"\"a" + kTag + ".gif\"";
        // The tag goes before the last dot, where the suffix of the published copy goes.
        QTest::newRow("two dots") << "\"logo.small.gif\"" << "logo.small.gif" << false << false
                                  << "\"logo.small" + kTag + ".gif\"";
        // A name without a dot has no place for the tag, so the reference stays as written.
        QTest::newRow("no dot") << "\"README\"" << "README" << false << false << "\"README\"";
        // With subSpace, the blank form and the %20 form both get the tag, and each keeps its own
        // spelling of the blank.
        QTest::newRow("blanks") << "\"my page.htm\" \"my%20page.htm\"" << "my page.htm" << true << false
                                << "\"my page" + kTag + ".htm\" \"my%20page" + kTag + ".htm\"";
        // Without subSpace, "my%20page.htm" is not taken as "my page.htm".
        QTest::newRow("blanks without subSpace") << "\"my%20page.htm\"" << "my page.htm" << false << false
                                                 << "\"my%20page.htm\"";
        // With results, the address passed as the last argument is joined to the tagged name with
        // a slash.
        QTest::newRow("results") << "\"x.gif\"" << "x.gif" << false << true
                                 << "\"http://www.esempio.it/negozio/x" + kTag + ".gif\"";
    }
    void replaceString()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, subSpace);
        QFETCH(bool, results);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceString(text, name, subSpace, results, "http://www.esempio.it/negozio"), expected);
    }

    // Builds the pool twice in one context, first for language 1 with an empty suffix and then for
    // "_l2", and at the end removes it. The fixture supplies the program and catalogue folders.
    // The files written here add a template file that must not be pooled, an override file, a
    // catalogue script and a stale temp file.
    void poolOfALanguage()
    {
        BuildFixture f;
        RecordingPort port;
        BuildContext ctx(f.state, f.ui, port);
        ctx.programFolder = f.program;
        ctx.catalogueFolder = f.catalogue;
        ctx.templateFolder = f.program + "/template/Prova";
        ctx.settings.urlSito = "http://www.esempio.it/negozio";
        write(ctx.templateFolder + "/_cdrom.dat", "x");
        // The override folder of the second language. Its file is expected only in the "_l2" pool.
        write(ctx.templateFolder + "/Inglese/nuovo.txt", "nuovo");
        // The catalogue's copy of a script the program also ships. The CRLF content lets the test
        // tell the two copies apart.
        write(f.catalogue + "/code/bvcarrello.js", "// del catalogo\r\n");
        // A leftover in tmp, expected to be gone once the pool is created.
        write(f.catalogue + "/tmp/vecchio.txt", "x");

        CreaPool(ctx, QString());
        // Pages go under the catalogue's tmp/1 and scripts under tmp/2.
        QCOMPARE(ctx.poolFolder, f.catalogue + "/tmp/1");
        QCOMPARE(ctx.poolScriptFolder, f.catalogue + "/tmp/2");
        QVERIFY(!QFile::exists(f.catalogue + "/tmp/vecchio.txt"));
        QVERIFY(!QFile::exists(ctx.poolFolder + "/_cdrom.dat"));
        QVERIFY(!QFile::exists(ctx.poolFolder + "/nuovo.txt"));
        // Language 1: the pages stay as in the template, the results page gets addresses.
        QCOMPARE(BuildFixture::read(ctx.poolFolder + "/index.htm"),
                 BuildFixture::read(ctx.templateFolder + "/index.htm"));
        QVERIFY(BuildFixture::read(ctx.poolFolder + "/results.htm")
                    .contains("<a href=\"http://www.esempio.it/negozio/index" + kTag + ".htm\">"));
        // The catalogue's scripts win over the program's.
        QCOMPARE(BuildFixture::read(ctx.poolScriptFolder + "/bvcarrello.js"), QString("// del catalogo\r\n"));
        // The script folder holds exactly these four files and nothing else.
        QCOMPARE(orv::fs::names(ctx.poolScriptFolder, orv::fs::Filter::Files),
                 (QStringList{"bvcarrello.js", "bvorder.pl", "bvsearch.asp", "bvsearch.pl"}));

        // The same context is reused. The new suffix turns on the override folder and the
        // rewriting of references.
        CreaPool(ctx, "_l2");
        // The override folder's files replace and add; references carry the tag.
        QCOMPARE(BuildFixture::read(ctx.poolFolder + "/nuovo.txt"), QString("nuovo"));
        // bvxo_menu.ini passes CanCopy, so it reaches the pool as a plain copy.
        QVERIFY(QFile::exists(ctx.poolFolder + "/bvxo_menu.ini"));
        const QString index = BuildFixture::read(ctx.poolFolder + "/index.htm");
        QVERIFY(index.contains("href=\"stile" + kTag + ".css\""));
        QVERIFY(index.contains("<a href=\"info" + kTag + ".htm\">"));
        QVERIFY(index.contains("<img src=\"logo" + kTag + ".gif\">"));
        QVERIFY(BuildFixture::read(ctx.poolFolder + "/modello1.htm")
                    .contains("<script src=\"bvcarrello" + kTag + ".js\">"));
        // Scripts in the pool are rewritten too: the data file name they refer to gains the tag.
        QVERIFY(BuildFixture::read(ctx.poolScriptFolder + "/bvsearch.asp").contains("search" + kTag + ".csv"));

        // Takes the catalogue folder rather than the context, and deletes the whole tmp tree.
        RemovePool(f.catalogue);
        QVERIFY(!QFileInfo::exists(f.catalogue + "/tmp"));
    }
};

QTEST_GUILESS_MAIN(TemplatePoolTest)
#include "template_pool_test.moc"
