// Whole builds of the fixture catalogue with the real language steps: article rows in the pages,
// the department and home lists, the shop window, the search data in each of its three forms,
// the results page and scripts of the scripts folder, and the upload list.
#include "BuildFixture.h"

#include "generator/SiteSteps.h"
#include "store/ChooseCatalog.h"
#include "store/CopiaCartella.h"
#include "store/SiteAddress.h"
#include "support/TestFiles.h"

#include <QRegularExpression>

using namespace orv::generator;

namespace {

QStringList files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

class SiteBuildTest : public QObject {
    Q_OBJECT
private slots:
    void cgiSite()
    {
        BuildFixture f;
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);

        // Articles of the department pages: the offer price, the list of the whole department on
        // every sub-page; the article whose fuoricatalogo is Null is on the site.
        const QString p1 = f.read(f.site + "/cat001.htm");
        QVERIFY2(p1.contains("<p>1: A1 Maglia EUR 8,00</p>"), qPrintable(p1));
        QVERIFY(p1.contains("<p>2: A2 Gonna EUR 20,00</p>"));
        const QString list = "<a href=\"cat001.htm#1\">A1<BR>Maglia</a><BR>&nbsp;<BR>"
                             "<a href=\"cat001.htm#2\">A2<BR>Gonna</a><BR>&nbsp;<BR>"
                             "<a href=\"cat001_p2.htm#1\">A3<BR>Giacca</a><BR>&nbsp;<BR>";
        QVERIFY(p1.contains(list));
        QVERIFY(f.read(f.site + "/cat001_p3.htm").contains(list));
        QVERIFY(f.read(f.site + "/cat001_l2.htm").contains("<p>1: A1 Shirt EUR 8,00</p>"));
        QVERIFY(!p1.contains("Nascosto"));

        // The home page: shop window of two columns, home list of the shop-window articles.
        const QString index = f.read(f.site + "/index.htm");
        QVERIFY(index.contains("<tr>\r\n<td valign=\"top\" align=\"center\" width=\"50%\">\r\n<font size=\"2\">\r\n"
                               "<a href=\"cat001.htm#1\"></a><BR><B>Maglia</B><BR>EUR 8,00</font></td>\r\n"));
        QVERIFY(index.contains("<a href=\"cat001_p2.htm#1\"></a><BR><B>Giacca</B><BR>EUR 100,00</font></td>\r\n</tr>"));
        QVERIFY(index.contains("<div><BR><a href=\"cat001.htm#1\">A1<BR>Maglia</a><BR>&nbsp;<BR>"
                               "<a href=\"cat001_p2.htm#1\">A3<BR>Giacca</a><BR>&nbsp;<BR></div>"));
        QVERIFY(index.contains("[utente] []"));

        // Search data for the search script, one line per article in build order.
        const QStringList csv = f.read(f.scripts + "/search647C.csv").split("\r\n");
        QCOMPARE(csv.size(), 10);
        // The head line ends with the mark of the lines after it, which their word index repeats.
        const QRegularExpressionMatch head =
            QRegularExpression("^pagina,codice,titolo,sottotitolo,immagine,ricerca,marca:([0-9a-f]{16})$").match(csv.at(0));
        QVERIFY2(head.hasMatch(), qPrintable(csv.at(0)));
        QCOMPARE(csv.at(1), QString("http://www.esempio.it/negozio/cat001.htm#1,A1,Maglia,Blu,,#a1##maglia##blu#"));
        QCOMPARE(csv.at(3), QString("http://www.esempio.it/negozio/cat001_p2.htm#1,A3,Giacca,,,#a3##giacca#"));
        QCOMPARE(csv.at(8), QString("http://www.esempio.it/negozio/cat004.htm#1,D1,Pentola,,,#d1##pentola#"));
        QVERIFY(f.read(f.scripts + "/search647C_l2.csv").contains(",A1,Shirt,"));

        QCOMPARE(files(f.scripts),
                 (QStringList{"bvorder647C.pl", "bvorder647C_l2.pl", "bvsearch647C.pl", "bvsearch647C_l2.pl",
                              "prezzi647C.csv", "prezzi647C_l2.csv", "results647C.htm", "results647C_l2.htm",
                              "search647C.csv", "search647C.idx", "search647C_l2.csv", "search647C_l2.idx"}));
        // The word index beside the search data, made from what the data holds.
        const QByteArray idx = testfiles::readFile(f.scripts + "/search647C.idx");
        QVERIFY2(idx.startsWith("bvindice\t2\t" + QByteArray::number(QFileInfo(f.scripts + "/search647C.csv").size()) + '\t'
                                + head.captured(1).toLatin1() + '\t'),
                 idx.left(80));
        QVERIFY2(idx.contains("\nmaglia\t1\t"), idx.left(400));
        QVERIFY(f.read(f.scripts + "/results647C.htm").contains("<a href=\"http://www.esempio.it/negozio/index.htm\">"));
        QVERIFY(!QFile::exists(f.site + "/results.htm"));

        const QStringList entries = f.uploadEntries();
        QCOMPARE(entries.at(2), QString("<root>/script/search647C.csv"));
        QVERIFY(entries.indexOf("<root>/script/results647C.htm") > entries.indexOf("<root>/sito/thankyou.htm"));
        QVERIFY(entries.contains("<root>/script/bvsearch647C_l2.pl"));
        QVERIFY(entries.contains("<root>/script/search647C.idx"));
        QVERIFY(entries.contains("<root>/script/search647C_l2.idx"));
        QVERIFY(entries.contains("<root>/sito/bvcarrello_l2.js"));
        QVERIFY(entries.contains("<root>/sito/logo_l2.gif"));
        QVERIFY(f.uploadList().endsWith('#'));
    }

    // The template's results page written with capitals: the user's own results.htm of the site
    // folder is neither read as the merged page nor deleted.
    void resultsPageInCapitals()
    {
        BuildFixture f;
        QFile::rename(f.program + "/template/Prova/results.htm", f.program + "/template/Prova/Results.htm");
        testfiles::writeFile(f.site + "/results.htm", "mio");
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(f.read(f.site + "/results.htm"), QString("mio"));
        QVERIFY(!QFile::exists(f.site + "/Results.htm"));
        QVERIFY(f.read(f.scripts + "/results647C.htm").contains("<a href=\"http://www.esempio.it/negozio/index.htm\">"));
    }

    // The shop's address changes and the next build is cancelled halfway, its list of the
    // earlier files replaced: those of the earlier site code are gone all the same, the user's
    // file of the same form stays, and the build that finishes leaves the new code's alone.
    void earlierSiteCodeAfterACancelledBuild()
    {
        BuildFixture f;
        SiteSteps steps;
        CountingPort counting;
        QCOMPARE(f.build(steps, counting), BuildExit::Finished);
        const QStringList before = files(f.scripts);
        QVERIFY(before.contains("bvorder647C.pl") && before.contains("prezzi647C.csv")
                && before.contains("search647C_l2.csv") && before.contains("results647C.htm"));
        testfiles::writeFile(f.scripts + "/prezzi647C_l4.csv", "mio");

        f.sql("UPDATE generale SET URL = 'www.esempio.com'");
        RecordingPort cancelling;
        cancelling.cancelAt = counting.points / 2;
        QCOMPARE(f.build(steps, cancelling, false), BuildExit::Cancelled);
        QVERIFY(!f.uploadList().endsWith('#') && !f.uploadList().contains("647C"));
        const auto earlier = [](const QStringList& names) {
            QStringList found;
            for (const QString& name : names)
                if (orv::store::siteCodeOfScriptFile(name) == "647C")
                    found << name;
            return found;
        };
        QCOMPARE(earlier(files(f.scripts)), QStringList{"prezzi647C_l4.csv"});

        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QString code;
        for (const QString& name : files(f.scripts))
            if (name.startsWith("bvorder"))
                code = orv::store::siteCodeOfScriptFile(name);
        QVERIFY(!code.isEmpty() && code != "647C");
        QStringList expected = before;
        expected.replaceInStrings("647C", code);
        expected << "prezzi647C_l4.csv";
        expected.sort();
        QStringList after = files(f.scripts);
        after.sort();
        QCOMPARE(after, expected);
        QCOMPARE(f.read(f.scripts + "/prezzi647C_l4.csv"), QString("mio"));
    }

    // The catalogue folder reached otherwise after a build (the output folders its own), then the
    // shop's address changed: the build removes the earlier code's scripts, lists and search data
    // as its own, unless the folder the last list names holds another catalogue, the original of
    // a copy, whose shop may share the server's folders: then they stay, and the closing says
    // which and why.
    void earlierSiteCodeOfACatalogueReachedOtherwise_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("removed");
        QTest::newRow("renamed") << "renamed" << true;
        QTest::newRow("moved into another folder") << "moved" << true;
        QTest::newRow("restored elsewhere, the original gone") << "restored" << true;
        QTest::newRow("its first folder left without a catalogue") << "left" << true;
        QTest::newRow("opened through a symbolic link") << "link" << true;
        QTest::newRow("built through a link, opened by its own path") << "unlinked" << true;
        QTest::newRow("a copy whose original lives") << "copy" << false;
    }
    void earlierSiteCodeOfACatalogueReachedOtherwise()
    {
        QFETCH(QString, way);
        QFETCH(bool, removed);
        BuildFixture f;
        const QString first = f.catalogue;
        const auto reach = [&](const QString& folder) {
            f.close();
            QVERIFY(orv::store::writeServerPath(folder));
            f.catalogue = folder;
            f.site = folder + "/online";
            f.scripts = folder + "/scripts";
            f.open();
        };
        const auto copy = [](const QString& from, const QString& to) {
            QVERIFY(QDir().mkpath(to));
            orv::store::CopiaCartella(from, to);
            QVERIFY(QFile::exists(to + "/catalog.mdb") && QFile::exists(to + "/bvftp.dat"));
        };
        const QString link = f.env.root() + "/collegamento";
        QVERIFY(QDir().mkpath(first + "/online") && QDir().mkpath(first + "/scripts"));
        f.sql("UPDATE generale SET siteonline = '', sitescript = ''");
        if (way == "unlinked") {
            QVERIFY(QFile::link(first, link));
            reach(link);
        }
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto earlier = [](const QString& folder) {
            QStringList found;
            for (const QString& name : files(folder))
                if (orv::store::siteCodeOfScriptFile(name) == "647C")
                    found << name;
            return found;
        };
        const QStringList built = earlier(first + "/scripts");
        QCOMPARE(built.size(), 12);

        f.close();
        const QString other = f.env.root() + "/altrove/negozio";
        QVERIFY(QDir().mkpath(f.env.root() + "/altrove"));
        QString now = other;
        if (way == "renamed") {
            now = f.env.root() + "/catalogo-2026";
            QVERIFY(QDir().rename(first, now));
        } else if (way == "moved") {
            QVERIFY(QDir().rename(first, other));
        } else if (way == "restored") {
            copy(first, other);
            QVERIFY(QDir(first).removeRecursively());
        } else if (way == "left") {
            copy(first, other);
            QVERIFY(QFile::remove(first + "/catalog.mdb"));
        } else if (way == "link") {
            QVERIFY(QFile::link(first, link));
            now = link;
        } else if (way == "unlinked") {
            now = first;
        } else if (way == "copy") {
            copy(first, other);
        }
        reach(now);
        f.sql("UPDATE generale SET URL = 'www.esempio.com'");
        QCOMPARE(f.build(steps, port), BuildExit::Finished);

        QStringList after = earlier(f.scripts);
        const QStringList closing = f.ui.texts();
        const QString told = closing.filter("precedente indirizzo").join("\n");
        if (removed) {
            QCOMPARE(after, QStringList());
            QVERIFY2(told.isEmpty(), qPrintable(told));
        } else {
            QCOMPARE(after, built);
            for (const QString& name : built)
                QVERIFY2(told.contains(name), qPrintable(name + " not in: " + told));
            QVERIFY2(told.contains("restano") && told.contains("'" + first + "'")
                         && told.contains("copia"),
                     qPrintable(told));
            // The original's own files are left as they are.
            QCOMPARE(earlier(first + "/scripts"), built);
        }
        QVERIFY(closing.last().startsWith("Creazione del catalogo terminata."));
        QVERIFY(f.uploadList().endsWith('#'));
    }

    void aspSite()
    {
        BuildFixture f;
        f.sql("UPDATE generale SET serverNT = 1, searchusesCGI = 0");
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QStringList asp = f.read(f.site + "/search.csv").split("\r\n");
        QCOMPARE(asp.size(), 8 * 6 + 1);
        QCOMPARE(asp.mid(0, 6), (QStringList{"http://www.esempio.it/negozio/cat001.htm#1", "A1", "Maglia", "Blu", "",
                                             "##a1##maglia##blu##"}));
        QVERIFY(QFile::exists(f.site + "/search_l2.csv"));
        QVERIFY(QFile::exists(f.site + "/results.htm"));
        QCOMPARE(files(f.scripts), QStringList());
        QCOMPARE(f.uploadEntries().at(2), QString("<root>/sito/search.csv"));
    }

    // A shop without an order address is built, and the build says that it cannot receive
    // orders before it tells the end; a disc catalogue takes no orders and is told nothing.
    void orderAddress_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("told");
        QTest::newRow("empty") << "Prova" << "" << true;
        QTest::newRow("blanks") << "Prova" << "  " << true;
        QTest::newRow("Null") << "Prova" << QString() << true;
        QTest::newRow("set") << "Prova" << "ordini@esempio.it" << false;
        QTest::newRow("disc catalogue") << "ProvaCD" << "" << false;
    }
    void orderAddress()
    {
        QFETCH(QString, templateName);
        QFETCH(QString, address);
        QFETCH(bool, told);
        BuildFixture f(templateName);
        f.sql(QStringLiteral("UPDATE categorie SET template = 'modello1'; UPDATE generale SET email_ordini = %1")
                  .arg(address.isNull() ? QStringLiteral("NULL") : "'" + address + "'"));
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QList<ScriptedMessaggi::Shown> shown = f.ui.shown();
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.last().text.startsWith("Creazione del catalogo terminata."), qPrintable(shown.last().text));
        QStringList warnings;
        for (const ScriptedMessaggi::Shown& m : shown)
            if (m.text.contains("non può ricevere ordini"))
                warnings << m.text;
        QCOMPARE(warnings.size(), told ? 1 : 0);
        if (told)
            QVERIFY2(warnings.first().contains("\"E-mail modulo di contatto\" (scheda Sito) è vuoto"),
                     qPrintable(warnings.first()));
    }

    // A script of the catalogue's own code folder takes the place of the program's (once the owner
    // accepted it): one that reads another form of the data is named by the build, which still
    // finishes; one of the program's form is not.
    void catalogueScriptOfAnotherDataForm()
    {
        BuildFixture f;
        testfiles::writeFile(f.program + "/code/bvorder.pl", "#!/usr/bin/perl\n# formato-dati: 3\nprint 1;\n");
        QVERIFY(QDir().mkpath(f.catalogue + "/code"));
        testfiles::writeFile(f.catalogue + "/code/bvorder.pl", "#!/usr/bin/perl\n# formato-dati: 2\nprint 2;\n");
        for (const bool current : {false, true}) {
            if (current)
                testfiles::writeFile(f.catalogue + "/code/bvorder.pl", "#!/usr/bin/perl\n# formato-dati: 3\nprint 3;\n");
            SiteSteps steps;
            RecordingPort port;
            // The script is asked about (each version of it once), Yes; the result not looked at.
            f.ui.clear();
            f.ui.yes();
            f.ui.no();
            BuildOptions options;
            options.programFolder = f.program;
            options.openDocument = [](const QString&, const QString&) {};
            QCOMPARE(MakePages(f.state, f.ui, port, steps, options), BuildExit::Finished);
            QVERIFY(f.ui.shown().first().text.contains("bvorder.pl (sarà eseguito sul server e riceverà "
                                                       "gli ordini dei clienti)"));
            QStringList named;
            for (const ScriptedMessaggi::Shown& m : f.ui.shown())
                if (m.text.contains("bvorder.pl: manca la riga \"# formato-dati: 3\""))
                    named << m.text;
            QCOMPARE(named.size(), current ? 0 : 1);
            QVERIFY(f.ui.shown().last().text.startsWith("Creazione del catalogo terminata."));
        }
    }

    void offlineSite()
    {
        BuildFixture f(QStringLiteral("ProvaCD"));
        f.sql("UPDATE categorie SET template = 'modello1'");  // the disc template has one model
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QString js = f.read(f.site + "/js6.js");
        QVERIFY(js.startsWith("<!--\r\n"));
        QVERIFY2(js.contains("searchitem[0]=\"<p><a href=\\\"cat001.htm#1\\\">Maglia<\\/a> <\\/p>\\n\";\r\n"
                             "searchwords[0]=\"##a1##maglia##blu##\";\r\n"),
                 qPrintable(js));
        QVERIFY(js.contains("searchitem[7]="));
        QVERIFY(!js.contains("searchitem[8]="));
        QVERIFY(js.contains("pagina = pagina + \"<html><body>Risultati\\n\";\r\n"));
        QVERIFY(js.endsWith("document.write(pagina);\r\n}\r\n//-->\r\n\r\n"));
        QVERIFY(f.read(f.site + "/js6_l2.js").contains("Shirt"));
        QVERIFY(!QFile::exists(f.site + "/search.js"));
        QVERIFY(!f.uploadList().contains("js6") && !f.uploadList().contains("/sito/search"));
        QCOMPARE(files(f.scripts), QStringList());
    }

    // Site and scripts in one folder of the user's own files: the offline build's clean-up
    // deletes only what a build made (this one, or the one the previous list tells of).
    void offlineBuildKeepsTheUserFiles()
    {
        BuildFixture f(QStringLiteral("ProvaCD"));
        const QString docs = f.env.root() + "/documenti";
        QDir().mkpath(docs);
        f.sql("UPDATE categorie SET template = 'modello1';"
              "UPDATE generale SET siteonline = '" + docs + "', sitescript = '" + docs + "'");
        QCOMPARE(f.state.CartellaSito, docs);
        orv::generator::acceptOutputFolder(f.catalogue, docs);  // the owner's own choice
        const QStringList own{"results_2023.htm", "Results.htm", "bvorder_vecchio.pl", "bvsearch.pl",
                              "bvorder.asp", "bvsearch_mio.asp", "js6_mio.js", "js6_l3.js",
                              "search_l3.js", "lettera.doc"};
        for (const QString& name : own)
            testfiles::writeFile(docs + "/" + name, name.toUtf8());
        // Made by the previous build, as its list tells.
        testfiles::writeFile(docs + "/results647C.htm", "vecchio");
        testfiles::writeFile(docs + "/bvorder647C.pl", "vecchio");
        testfiles::writeFile(f.catalogue + "/bvftp.dat",
                             ("#" + f.catalogue + "/source.mdb#" + docs + "/results647C.htm#" + docs
                              + "/bvorder647C.pl#").toUtf8());
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        for (const QString& name : own)
            QCOMPARE(f.read(docs + "/" + name), name);
        QVERIFY(!QFile::exists(docs + "/results647C.htm"));
        QVERIFY(!QFile::exists(docs + "/bvorder647C.pl"));
        QVERIFY(!QFile::exists(docs + "/results.htm"));
        QVERIFY(f.read(docs + "/js6_l2.js").contains("Shirt"));
        QVERIFY(!QFile::exists(docs + "/search.js") && !QFile::exists(docs + "/js6_l4.js"));
    }
};

QTEST_GUILESS_MAIN(SiteBuildTest)
#include "site_build_test.moc"
