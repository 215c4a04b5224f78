// The build run with plain language steps: its exits and what each leaves of the upload list,
// every cancel point, the department pages and their sub-pages, the refusal of output folders
// and names that would reach outside the site, and files left untouched by a second build.
#include "BuildFixture.h"
#include "StubSteps.h"
#include "support/TestFiles.h"

#include "generator/DepartmentPages.h"
#include "platform/sys/SystemServices.h"

#include <csignal>
#include <sys/resource.h>

using namespace orv::generator;

namespace {

using testfiles::writeFile;

// Entries of the upload list after a finished build, with the test root written as "<root>". The
// list is split on '#', so the empty first and last entries stand for its leading '#' and the
// closing '#' that only a finished run writes. Between them come the source database, the first
// language's search file and pages, the second language's (suffix "_l2"), then the copied
// pictures. The first two entries, "" and the database, are all that a run cut short leaves in the
// list itself.
const QStringList kFullList{
    QString(),
    "<root>/catalogo/source.mdb",
    "<root>/script/search647C.csv",
    "<root>/sito/cat001.htm",
    "<root>/sito/cat001_p2.htm",
    "<root>/sito/cat001_p3.htm",
    "<root>/sito/cat002.htm",
    "<root>/sito/cat003.htm",
    "<root>/sito/cat004.htm",
    "<root>/sito/index.htm",
    "<root>/sito/info.htm",
    "<root>/sito/results.htm",
    "<root>/sito/thankyou.htm",
    "<root>/script/search647C_l2.csv",
    "<root>/sito/cat001_l2.htm",
    "<root>/sito/cat001_p2_l2.htm",
    "<root>/sito/cat001_p3_l2.htm",
    "<root>/sito/cat002_l2.htm",
    "<root>/sito/cat003_l2.htm",
    "<root>/sito/cat004_l2.htm",
    "<root>/sito/index_l2.htm",
    "<root>/sito/info_l2.htm",
    "<root>/sito/results_l2.htm",
    "<root>/sito/thankyou_l2.htm",
    "<root>/sito/foto.jpg",
    "<root>/sito/bvxo_Italiano.gif",
    QString(),
};

// $HOME pointed at a folder of the test for its lifetime.
struct HomeFolder {
    // Folder that HOME points at while this object lives; the tests build home-relative output
    // folders from it.
    QString path;
    // Read by the default initializer, which runs before the constructor body replaces HOME, so
    // this holds the value from before the test.
    QByteArray old = qgetenv("HOME");
    explicit HomeFolder(const QString& p) : path(p)
    {
        // Created first so that the folder-refusal checks compare against a home that exists on
        // disk.
        QDir().mkpath(path);
        qputenv("HOME", path.toUtf8());
    }
    // Puts the earlier HOME back when the object leaves scope, so the next test sees the
    // environment it started with.
    ~HomeFolder() { qputenv("HOME", old); }
};

// Closing paragraph added to merge and run-time failure messages; %1 is filled with the site
// folder. Its lines are split by '\r' alone, and mergeFailure checks that the last message holds
// no '\n'.
const QString kMergeFailure =
    "In seguito agli errori verificatisi, il contenuto della cartella '%1'\r"
    "potrebbe essere corrotto: evitare di trasferirne il contenuto online.\r"
    "Risolvere il problema, ricostruire il catalogo e solo successivamente aggiornare il sito.\r";

}  // namespace

// Drives MakePages through BuildFixture with StubSteps in place of the real language steps. Each
// test gets a new fixture, then checks the BuildExit, the messages recorded by f.ui, the progress
// port, the upload list and its journal, and the files in the site and scripts folders.
class MakePagesTest : public QObject {
    Q_OBJECT
private slots:
    // The whole run. The fixture's model holds an unknown tag, so exactly two messages appear: the
    // warning, then the Yes/No completion question with Yes as default.
    void finishedBuild()
    {
        BuildFixture f;
        // A picture in the work folder, so that the list ends with the copied foto.jpg entry and
        // the copy can be compared byte for byte.
        writeFile(f.catalogue + "/work/foto.jpg", "jpeg");
        StubSteps steps;
        RecordingPort port;
        // Finished is returned only after both languages are built, each between one "begin n" and
        // one "end n" call, as steps.calls shows below.
        QCOMPARE(f.build(steps, port), BuildExit::Finished);

        QCOMPARE(f.uploadEntries(), kFullList);
        // The list is one line: entries are joined by '#' with no line breaks.
        QVERIFY(!f.uploadList().contains('\r') && !f.uploadList().contains('\n'));
        // The fixture's model holds a tag that names no column: told once, before the question.
        QCOMPARE(f.ui.shown().size(), 2);
        QCOMPARE(f.ui.shown().first().text,
                 "Il catalogo è stato costruito, ma il template contiene tag sconosciuti, rimasti come "
                 "testo nelle pagine:\r\n<<1-nessuna>> (modello1.htm)\r\nControllare che siano "
                 "scritti correttamente nei file indicati.");
        QCOMPARE(f.ui.last().kind, ScriptedMessaggi::Kind::YesNo);
        QCOMPARE(f.ui.last().defaultButton, orv::sys::Messaggi::Button::Yes);
        // The progress port is hidden by the end of the run. Its scale is 30000 units and the last
        // value equals it, so the bar ends full.
        QVERIFY(port.hidden);
        QCOMPARE(port.maximum, 30000.0f);
        QCOMPARE(port.value, 30000.0f);
        QCOMPARE(port.labels.last(), QString("Lingua 2: Reparti 4/4 Articoli 8/8"));
        QCOMPARE(steps.calls, (QStringList{"begin 1", "end 1", "begin 2", "end 2"}));
        // The question was answered "no" inside the fixture, so nothing was opened.
        QVERIFY(f.opened.isEmpty());

        // No first-merge file, pool or scratch database is left behind.
        for (const QString& name : BuildFixture::times(f.site).keys())
            QVERIFY2(!name.endsWith("_tmp"), qPrintable(name));
        // The scratch folders and the database copy beside the catalogue are removed after a
        // finished run. cancelAtEveryPoint shows that a cancelled run leaves tmp.
        QVERIFY(!QFileInfo::exists(f.catalogue + "/tmp"));
        QVERIFY(!QFileInfo::exists(f.catalogue + "/source.mdb"));
        QCOMPARE(BuildFixture::read(f.site + "/foto.jpg"), QString("jpeg"));
    }

    // Department A has five shown articles at two per sub-page, giving cat001, cat001_p2 and
    // cat001_p3. On the middle page, the current number is bold and the other two are links.
    void departmentPages()
    {
        BuildFixture f;
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QString p2 = BuildFixture::read(f.site + "/cat001_p2.htm");
        // The navigation of the middle sub-page, its two articles, and the list of all five
        // articles on the site (A2's Null fuoricatalogo counts as false, A6 is left out).
        QVERIFY(p2.contains("<p><a href=\"cat001.htm\">1</a> - <B>2</B> - <a href=\"cat001_p3.htm\">3</a></p>"));
        // Anchors restart at 1 on each sub-page, so A3 is "cat001_p2.htm#1", not "#3".
        QVERIFY(p2.contains("<a name=1></a><p>1: A3 Giacca 100</p>\r\n<a name=2></a><p>2: A4 Sciarpa 5</p>"));
        QVERIFY(p2.contains("<div><a href=\"cat001.htm#1\">A1</a><a href=\"cat001.htm#2\">A2</a>"
                            "<a href=\"cat001_p2.htm#1\">A3</a><a href=\"cat001_p2.htm#2\">A4</a>"
                            "<a href=\"cat001_p3.htm#1\">A5</a></div>"));
        // A6 is filtered out of both the page rows and the site-wide list. A2, whose fuoricatalogo
        // is Null, stays in.
        QVERIFY(!p2.contains("A6"));
        QVERIFY(p2.contains("<p><img border=\"0\" src=\"abiti.jpg\" width=\"120\" height=\"90\"></p>"));
        // The language link points at the same sub-page of the other language, with "_l2" after
        // the sub-page suffix.
        QVERIFY(p2.contains("<p><a href=\"cat001_p2_l2.htm\">Inglese</a></p>"));
        QVERIFY(p2.contains("<p>Riga 1<BR>Riga 2</p>"));
        // Escaped brackets, a language text, a personal tag and a tag that names no column.
        QVERIFY(p2.contains("<p>Benvenuti La Bottega di Prova  <<1-nessuna>></p>"));

        // The second language's page of the deepest department: each ancestor becomes a link in
        // the title, using the "_l2" page names.
        const QString pots = BuildFixture::read(f.site + "/cat004_l2.htm");
        // Path of ancestors in the title, the language's own script name, the flag link.
        QVERIFY(pots.contains("<TITLE><font size=\"1\"><a href=\"cat002_l2.htm\">Home</a>&nbsp;&gt;&nbsp;</font>"
                              "<font size=\"1\"><a href=\"cat003_l2.htm\">Kitchen</a>&nbsp;&gt;&nbsp;</font>Pots</TITLE>"));
        QVERIFY(pots.contains("<script src=\"bvcarrello_l2.js\"></script>"));
        // The flag link from a second-language page leads back to the first language's page of the
        // same department.
        QVERIFY(pots.contains("<p><a href=\"cat004.htm\"><img src=\"bvxo_Italiano.gif\" height=\"16\" width=\"24\" border=\"0\"></a></p>"));
        QVERIFY(pots.contains("<p>Welcome La Bottega di Prova _l2 <<1-nessuna>></p>"));

        // A department without articles gets one page without navigation.
        const QString casa = BuildFixture::read(f.site + "/cat002.htm");
        // An empty navigation paragraph is still written, directly followed by the article list.
        QVERIFY(casa.contains("<p></p>\r\n<div>"));
        QVERIFY(casa.contains("<p>1: B1 Lampada 40</p>"));
    }

    // The department picture: a Null height is written as an empty value, a height of 0 as 0,
    // no width leaves both out.
    void departmentPicture_data()
    {
        // Values put into the categorie row of the department whose picture is abiti.jpg.
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("tag");
        QTest::newRow("both") << "imgX0 = 120, imgY0 = 90" << "<img border=\"0\" src=\"abiti.jpg\" width=\"120\" height=\"90\">";
        QTest::newRow("Null height") << "imgX0 = 120, imgY0 = NULL" << "<img border=\"0\" src=\"abiti.jpg\" width=\"120\" height=\"\">";
        QTest::newRow("height 0") << "imgX0 = 120, imgY0 = 0" << "<img border=\"0\" src=\"abiti.jpg\" width=\"120\" height=\"0\">";
        // With a width of 0 or Null, both attributes are dropped, whatever the height.
        QTest::newRow("width 0") << "imgX0 = 0, imgY0 = 90" << "<img border=\"0\" src=\"abiti.jpg\">";
        QTest::newRow("Null width") << "imgX0 = NULL, imgY0 = 90" << "<img border=\"0\" src=\"abiti.jpg\">";
    }
    void departmentPicture()
    {
        QFETCH(QString, sizes);
        QFETCH(QString, tag);
        BuildFixture f;
        // The build reads this picture from the catalogue row, and only cat001.htm is checked.
        f.sql("UPDATE categorie SET " + sizes + " WHERE immagine0 = 'abiti.jpg'");
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QString page = BuildFixture::read(f.site + "/cat001.htm");
        QVERIFY2(page.contains("<p>" + tag + "</p>"), qPrintable(page));
    }

    // Page colours read from the template's swatches.
    void templateColours()
    {
        BuildFixture f;
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        // Swatch 0 of the top-left pixel; swatch 2 missing keeps the box colour; language 2's
        // own swatch 0 wins there, and swatch 4 colours the fixed menu's titles.
        QVERIFY(BuildFixture::read(f.site + "/index.htm")
                    .contains("bgcolor=\"#112233\" link=\"#FFFFFF\" text=\"#C0C0C0\" vlink=\"#0000FF\""));
        // Language 2 has its own swatch 0, so its home page uses #445566 and not the first
        // language's #112233.
        QVERIFY(BuildFixture::read(f.site + "/index_l2.htm").contains("bgcolor=\"#445566\""));
        QVERIFY(BuildFixture::read(f.site + "/index.htm").contains("<font color=\"#CC0000\">Casa</font>"));
    }

    // The account tags on the home page.
    void passwordIsNoPageValue()
    {
        BuildFixture f;
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QString index = BuildFixture::read(f.site + "/index.htm");
        // The first bracket holds the user name. The second bracket, the password's place, stays
        // empty, and "segreta" is found nowhere on the page.
        QVERIFY(index.contains("<p>[utente] [] http://www.esempio.it/negozio/payerr.htm"));
        QVERIFY(!index.contains("segreta"));
    }

    // Unchanged output is not rewritten: file times are compared before and after a second build
    // of the same catalogue.
    void secondBuildLeavesFilesUntouched()
    {
        BuildFixture f;
        writeFile(f.catalogue + "/work/foto.jpg", "jpeg");
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto site = BuildFixture::times(f.site);
        const auto scripts = BuildFixture::times(f.scripts);
        // A pause of over a second, so a rewritten file would show a later time even where times
        // are kept in whole seconds.
        QTest::qSleep(1100);
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(BuildFixture::times(f.site), site);
        QCOMPARE(BuildFixture::times(f.scripts), scripts);

        // A changed title rewrites the pages that show it, and only those.
        f.sql("UPDATE categorie SET titolo = 'Cucine' WHERE ID = 'C'");
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto after = BuildFixture::times(f.site);
        QVERIFY(after["cat003.htm"] != site["cat003.htm"]);
        QVERIFY(after["cat001.htm"] != site["cat001.htm"]);  // its menu lists Cucina
        // The second language shows its own title for C, so its pages keep their old time. So does
        // the copied picture.
        QCOMPARE(after["cat001_l2.htm"], site["cat001_l2.htm"]);
        QCOMPARE(after["foto.jpg"], site["foto.jpg"]);
    }

    // One counted run gives the number of cancel points. The test then cancels at each point from
    // 1 to that number and checks what each cancelled run leaves behind.
    void cancelAtEveryPoint()
    {
        BuildFixture f;
        writeFile(f.catalogue + "/work/foto.jpg", "jpeg");
        StubSteps steps;
        CountingPort counting;
        QCOMPARE(f.build(steps, counting), BuildExit::Finished);
        const int points = counting.points;
        const QStringList full = f.uploadEntries();
        // A floor on the count, so a lost set of cancel points cannot pass unnoticed.
        QVERIFY(points > 40);

        const QString journal = orv::generator::UploadList::journalPath(f.catalogue + "/bvftp.dat");
        for (int i = 1; i <= points; ++i) {
            RecordingPort port;
            port.cancelAt = i;
            // Every cancelled run returns Cancelled with no message shown. The port is hidden even
            // when cancelled at the first point.
            QCOMPARE(f.build(steps, port, false), BuildExit::Cancelled);
            QVERIFY(port.hidden);
            QVERIFY2(f.ui.shown().isEmpty(), qPrintable(QString::number(i)));
            // From its start the run's list says it did not end, wherever it was cancelled; the
            // files made so far are in its journal, in the order of the whole list.
            QVERIFY2(!f.uploadList().endsWith('#'), qPrintable(QString::number(i)));
            // The list holds only its opening two entries, "" and the database (see kFullList), so
            // it never ends in '#'.
            QCOMPARE(f.uploadEntries(), full.mid(0, 2));
            // The journal records the files finished so far. Read back with "<root>" in place of
            // the root, it must be a prefix of the full list that holds at least the database and
            // never the closing entry.
            const QStringList entries = BuildFixture::read(journal).replace(f.env.root(), "<root>").split('#');
            QVERIFY(entries.size() >= 2 && entries.size() < full.size());
            QCOMPARE(entries, full.mid(0, entries.size()));
        }
        // The last run, cancelled at the final point, has a journal with more than three '#', so
        // files were logged before the cancel.
        QVERIFY(BuildFixture::read(journal).count('#') > 3);

        // Cancelled during the articles of a department: its sub-pages exist as first-merge files.
        RecordingPort port;
        // Cancelled inside department A: the page built from modello1.htm is still in tmp/1,
        // waiting to be merged.
        port.cancelAt = 4;  // before department A, its first sub-page, navigation 1, 2
        QCOMPARE(f.build(steps, port, false), BuildExit::Cancelled);
        QVERIFY(QFileInfo::exists(f.catalogue + "/tmp/1/modello1.htm"));
    }

    // The second language's module is removed, so the run stops before writing anything.
    void missingLanguageModule()
    {
        BuildFixture f;
        QFile::remove(f.program + "/languages/Inglese.lng");
        // An earlier list, "#old#", which must survive untouched.
        writeFile(f.catalogue + "/bvftp.dat", "#old#");
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::MissingModules);
        QCOMPARE(f.ui.texts(),
                 QStringList{"I seguenti moduli linguistici non sono stati trovati:\r\n\r\nInglese\r\n\r\n"
                             "Per costruire il catalogo è necessario installare i moduli linguistici mancanti,\r\n"
                             "oppure cambiare le lingue selezionate (menu \"File/Configura lingue\")"});
        QCOMPARE(f.ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        // The old list is kept and the site stays empty, so a refusal before the run does not
        // start a new list.
        QCOMPARE(f.uploadList(), QString("#old#"));
        QVERIFY(BuildFixture::times(f.site).isEmpty());
        QVERIFY(port.hidden);
    }

    // Output folders inside the catalogue, inside work, under the program folder or under home are
    // accepted. Compare refusesOutputFoldersHoldingTheCatalogue, which refuses those folders
    // themselves and their parents.
    void acceptsOutputFoldersBesideTheCatalogue_data()
    {
        QTest::addColumn<QString>("site");
        QTest::newRow("in the catalogue") << "<cat>/online";
        QTest::newRow("in work") << "<cat>/work/sito";
        QTest::newRow("in the program folder") << "<program>/demo/online";
        QTest::newRow("in the home folder") << "<home>/Documenti/sito";
    }
    void acceptsOutputFoldersBesideTheCatalogue()
    {
        QFETCH(QString, site);
        BuildFixture f;
        // A home below the test root, so "<home>" rows never touch the real home folder.
        const HomeFolder home(f.env.root() + "/utenti/mario");
        site.replace("<home>", home.path).replace("<cat>", f.catalogue).replace("<program>", f.program);
        QDir().mkpath(site);
        // An empty string from refuseOutputFolder means the folder is accepted.
        QVERIFY(refuseOutputFolder(site, "del sito", f.catalogue, f.program).isEmpty());
    }

    void missingOutputFolder_data()
    {
        QTest::addColumn<bool>("siteMissing");
        QTest::newRow("site") << true;
        QTest::newRow("scripts") << false;
    }
    // A missing site or scripts folder is found after the run has started, unlike the refusals.
    void missingOutputFolder()
    {
        QFETCH(bool, siteMissing);
        BuildFixture f;
        const QString missing = siteMissing ? f.site : f.scripts;
        QDir(missing).removeRecursively();
        writeFile(f.catalogue + "/bvftp.dat", "#old#");
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::MissingFolder);
        QCOMPARE(f.ui.texts(), QStringList{"La cartella di lavoro '" + missing + "' non esiste: \r\n"
                                           "selezionare un'altra cartella e ripetere l'operazione"});
        // Nothing was built, but the run had started: its list says that it did not end.
        QCOMPARE(f.uploadList(), "#" + f.catalogue + "/source.mdb");
    }

    // Folders that equal, hold or overlap the catalogue, work, tmp, code, the program and its
    // template and language folders, the filesystem root, home or home's parent are refused. Two
    // of the rows set the scripts folder instead of the site folder.
    void refusesOutputFoldersHoldingTheCatalogue_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("asScripts");
        QTest::newRow("catalogue") << "<cat>" << false;
        QTest::newRow("work") << "<cat>/work" << false;
        QTest::newRow("tmp") << "<cat>/tmp" << false;
        QTest::newRow("code") << "<cat>/code" << false;
        QTest::newRow("in tmp") << "<cat>/tmp/1" << false;
        QTest::newRow("template") << "<program>/template/Prova" << false;
        QTest::newRow("languages") << "<program>/languages" << false;
        QTest::newRow("program") << "<program>" << false;
        QTest::newRow("parent") << "<root>" << false;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("scripts in work") << "<cat>/work" << true;
        QTest::newRow("program as scripts") << "<program>" << true;
        QTest::newRow("home") << "<home>" << false;
        QTest::newRow("home as scripts") << "<home>" << true;
        QTest::newRow("parent of home") << "<root>/utenti" << false;
    }
    void refusesOutputFoldersHoldingTheCatalogue()
    {
        QFETCH(QString, site);
        QFETCH(bool, asScripts);
        BuildFixture f;
        const HomeFolder home(f.env.root() + "/utenti/mario");
        // "<root>" is replaced last, after the placeholders whose values lie under it.
        site.replace("<home>", home.path).replace("<cat>", f.catalogue).replace("<program>", f.program)
            .replace("<root>", f.env.root());
        QDir().mkpath(site);
        // A work picture and an old list, both checked below to show the refusal touched neither.
        writeFile(f.catalogue + "/work/foto.jpg", "jpeg");
        writeFile(f.catalogue + "/bvftp.dat", "#old#");
        (asScripts ? f.state.CartellaScript : f.state.CartellaSito) = site;
        StubSteps steps;
        RecordingPort port;
        // Refused with one message, naming the folder kind and the path as given.
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        QCOMPARE(f.ui.shown().size(), 1);
        QVERIFY(f.ui.last().text.startsWith(QString(asScripts ? "La cartella degli script '" : "La cartella del sito '")
                                            + site + "' non può essere usata"));
        QCOMPARE(f.uploadList(), QString("#old#"));
        QCOMPARE(BuildFixture::read(f.catalogue + "/work/foto.jpg"), QString("jpeg"));
        QVERIFY(port.hidden);
    }

    // Names from the catalogue, the language settings or the template folder that are not plain
    // file names are refused, and each message names the owner of the bad value.
    void refusesNamesThatAreNoFileNames_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("templateFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("page") << "UPDATE categorie SET pagina = '../fuori' WHERE ID = 'B'" << "" << ""
                              << "Il reparto 'Casa' ha un nome di pagina non valido: '../fuori'.";
        QTest::newRow("empty page") << "UPDATE categorie SET pagina = NULL WHERE ID = 'B'" << "" << ""
                                    << "Il reparto 'Casa' ha un nome di pagina non valido: ''.";
        QTest::newRow("blank page") << "UPDATE categorie SET pagina = '   ' WHERE ID = 'B'" << "" << ""
                                    << "Il reparto 'Casa' ha un nome di pagina non valido: '   '.";
        // 240 bytes in UTF-8 with "_l2.htm" and the suffix of the file written beside the old one.
        QTest::newRow("page too long in bytes")
            << "UPDATE categorie SET pagina = '" + QString(120, QChar(0xE8)) + "' WHERE ID = 'B'" << "" << ""
            << "Il reparto 'Casa' ha un nome di pagina troppo lungo: '" + QString(120, QChar(0xE8)) + "'.";
        // Path parts are refused for pictures too, whether the name leads up the tree or into a
        // sub-folder.
        QTest::newRow("article picture") << "UPDATE articoli SET immagine0 = '../../etc/passwd' WHERE codice = 'A2'"
                                         << "" << ""
                                         << "L'articolo 'A2' (Gonna) ha un nome di immagine non valido: "
                                            "'../../etc/passwd'.";
        QTest::newRow("article picture in a sub-folder")
            << "UPDATE articoli SET immagine2 = 'foto/a.jpg' WHERE codice = 'D1'" << "" << ""
            << "L'articolo 'D1' (Pentola) ha un nome di immagine non valido: 'foto/a.jpg'.";
        // Picture sizes must also be plain values: text that could close the attribute is refused.
        QTest::newRow("article picture size") << "UPDATE articoli SET imgX1 = '10\" onload=\"x' WHERE codice = 'A1'"
                                              << "" << ""
                                              << "L'articolo 'A1' (Maglia) ha una dimensione di immagine non "
                                                 "valida: '10\" onload=\"x'.";
        QTest::newRow("department button in language 2")
            << "UPDATE categorie SET immagine1_l2 = '..' WHERE ID = 'C'" << "" << ""
            << "Il reparto 'Cucina' ha un nome di immagine non valido: '..'.";
        // The shop settings' own pictures are checked the same way.
        QTest::newRow("logo") << "UPDATE generale SET immagine1 = 'logo.gif\" onload=\"x'" << "" << ""
                              << "Le impostazioni del negozio hanno un nome di immagine non valido: "
                                 "'logo.gif\" onload=\"x'.";
        // The page model may not lead out of the template either.
        QTest::newRow("model") << "UPDATE categorie SET template = 'modello/../../x' WHERE ID = 'B'" << ""
                               << "" << "Il reparto 'Casa' usa un modello di pagina non valido: 'modello/../../x'.";
        QTest::newRow("language") << "" << "../Inglese" << ""
                                  << "Il nome della lingua '../Inglese' non è valido";
        QTest::newRow("template") << "" << "" << "template\\..\\..\\x"
                                  << "Il template del sito 'template\\..\\..\\x' non è valido";
        // The opening finds no template name without the settings' row: the row is named.
        QTest::newRow("no settings row") << "DELETE FROM generale" << "" << "(nessuno)"
                                         << "Il catalogo non contiene le impostazioni del negozio (la "
                                            "tabella \"generale\" è vuota)";
        // A setting every page repeats, of megabytes: refused before a page is written.
        QTest::newRow("8 MB shop e-mail") << "UPDATE generale SET email = replace(hex(zeroblob(4194304)), '0', 'a')" << "" << ""
                                          << "Le impostazioni del negozio hanno un valore troppo lungo nel "
                                             "campo \"email\": 8.388.608 caratteri, al massimo 10.000.";
        QTest::newRow("no template chosen") << "" << "" << "(nessuno)"
                                            << "Non è stato scelto un template per il sito.";
    }
    void refusesNamesThatAreNoFileNames()
    {
        QFETCH(QString, sql);
        QFETCH(QString, language);
        QFETCH(QString, templateFolder);
        QFETCH(QString, message);
        // "(nessuno)" marks two things: the chooser is answered with an empty name, and
        // CartellaTemplate is cleared.
        BuildFixture f;
        // An opening that finds no template name offers the chooser: the owner closes it.
        if (templateFolder == "(nessuno)")
            f.store.window.answerTemplate("");
        if (!sql.isEmpty())
            f.sql(sql);
        if (!language.isEmpty())
            f.state.NomiLingue[2] = language;
        if (!templateFolder.isEmpty())
            f.state.CartellaTemplate = templateFolder == "(nessuno)" ? QString() : templateFolder;
        StubSteps steps;
        RecordingPort port;
        // Refusal comes before the run starts: one message, no list, no journal and no site file.
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        QCOMPARE(f.ui.shown().size(), 1);
        QVERIFY2(f.ui.last().text.startsWith(message), qPrintable(f.ui.last().text));
        // Unlike missingOutputFolder, which starts the list, these refusals create no bvftp.dat at
        // all.
        QVERIFY(!QFileInfo::exists(f.catalogue + "/bvftp.dat"));
        QVERIFY(!QFileInfo::exists(orv::generator::UploadList::journalPath(f.catalogue + "/bvftp.dat")));
        QVERIFY(BuildFixture::times(f.site).isEmpty());
    }

    // Department A has three sub-pages: its longest name is the third one in language 2,
    // "_p3_l2.htm", while it is written beside the old file.
    void longestPageName_data()
    {
        // Rows of a page-name length in 'a' characters and whether the build should finish.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("built");
        // 233 'a' plus "_p3_l2.htm" is 243 characters and is accepted; 234 gives 244 and is
        // refused. The "page too long in bytes" row refuses only 120 characters, so the limit
        // counts UTF-8 bytes, not characters.
        QTest::newRow("fits") << 233 << true;
        QTest::newRow("one byte too many") << 234 << false;
    }
    void longestPageName()
    {
        QFETCH(int, length);
        QFETCH(bool, built);
        BuildFixture f;
        const QString stem(length, QLatin1Char('a'));
        f.sql("UPDATE categorie SET pagina = '" + stem + "' WHERE ID = 'A'");
        StubSteps steps;
        RecordingPort port;
        // A name too long is refused before any page is written, so the site stays empty.
        QCOMPARE(f.build(steps, port, built), built ? BuildExit::Finished : BuildExit::Refused);
        QCOMPARE(QFileInfo::exists(f.site + "/" + stem + "_p3_l2.htm"), built);
        if (!built) {
            QVERIFY(f.ui.last().text.startsWith("Il reparto 'Abbigliamento' ha un nome di pagina troppo lungo"));
            QVERIFY(BuildFixture::times(f.site).isEmpty());
        }
    }

    // A work picture that cannot be copied leaves the site's copy of the previous build, and the
    // build fails naming it and why.
    void failedCopyKeepsTheOldFile()
    {
        BuildFixture f;
        // 200000 bytes, above the 100000-byte limit set below, so the copy into the site fails
        // partway.
        writeFile(f.catalogue + "/work/foto.jpg", QByteArray(200000, 'x'));
        // The site's copy from an earlier build, which must survive.
        writeFile(f.site + "/foto.jpg", "vecchia");
        StubSteps steps;
        RecordingPort port;
        // Files beyond 100000 bytes cannot be written during the build (root too).
        struct FileSizeLimit {
            rlimit old{};
            void (*handler)(int);
            // SIGXFSZ is ignored, so a write beyond the limit fails with an error instead of
            // ending the test process.
            FileSizeLimit() : handler(std::signal(SIGXFSZ, SIG_IGN))
            {
                getrlimit(RLIMIT_FSIZE, &old);
                rlimit lower = old;
                // Only the soft limit is lowered, so the destructor can raise it back to the saved
                // value.
                lower.rlim_cur = 100000;
                setrlimit(RLIMIT_FSIZE, &lower);
            }
            // Restores the limit and the earlier signal handler when the inner block ends, before
            // the results are read.
            ~FileSizeLimit()
            {
                setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, handler);
            }
        };
        {
            FileSizeLimit limit;
            // Inside its own block, so the file-size limit is lifted before the site files are
            // read.
            QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        }
        const QString text = f.ui.texts().join('\n');
        // The message joins the target path and the system's reason for the failed write.
        QVERIFY2(text.contains(f.site + "/foto.jpg: file troppo grande per il disco"), qPrintable(text));
        QCOMPARE(BuildFixture::read(f.site + "/foto.jpg"), QString("vecchia"));
        // No half copy is left beside it.
        QCOMPARE(QDir(f.site).entryList({"*foto*", ".*"}, QDir::Files | QDir::Hidden), QStringList{"foto.jpg"});
    }

    // Department B asks for modello9.htm, which the template lacks. Department A, built first, is
    // merged; the run then stops.
    void mergeFailure()
    {
        BuildFixture f;
        f.sql("UPDATE categorie SET template = 'modello9' WHERE ID = 'B'");
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::MergeFailed);
        QCOMPARE(f.ui.texts(),
                 (QStringList{"Il file modello9.htm non è presente nel template selezionato.\r"
                              "Selezionare un altro template per il sito o un altro modello per i reparti.",
                              kMergeFailure.arg(f.site)}));
        QVERIFY(!f.ui.texts().last().contains('\n'));
        // The list is not closed. Its journal ends with A's last sub-page, the last file finished
        // before the failure.
        QVERIFY(!f.uploadList().endsWith('#'));
        QVERIFY(BuildFixture::read(orv::generator::UploadList::journalPath(f.catalogue + "/bvftp.dat"))
                    .endsWith("/sito/cat001_p3.htm"));
        // The steps get "close" even when the run fails.
        QCOMPARE(steps.calls.last(), QString("close"));
        // The finished department's pages stay.
        QVERIFY(QFileInfo::exists(f.site + "/cat001_p3.htm"));
    }

    // An error thrown from inside the steps is shown with its number and text, followed by the
    // template hint and kMergeFailure.
    void runtimeError()
    {
        BuildFixture f;
        StubSteps steps;
        // The engine's failure where no catalogue leads to one.
        steps.atArticleRow = [] {
            throw orv::generator::BuildError(3021, QStringLiteral("Nessun record corrente."));
        };
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        QCOMPARE(f.ui.texts(),
                 QStringList{"Si è verificato un errore imprevisto:\r\n3021 Nessun record corrente.\r\n\r\n"
                             "E' possibile che il template utilizzato contenga errori di progettazione: "
                             "provare ad utilizzare un altro template.\r\n\r\n"
                             + kMergeFailure.arg(f.site)});
        // The list stays unclosed and the port hidden, as after a cancel.
        QVERIFY(!f.uploadList().endsWith('#'));
        QVERIFY(port.hidden);
    }

    // A department whose genitore names no department: the opening puts it under the root and
    // says so, and the build makes its pages there, with the department below it, and finishes.
    void parentWithoutARowBuiltUnderTheRoot()
    {
        BuildFixture f;
        // The department's message comes from the opening, when f.sql reloads the catalogue, not
        // from the build.
        f.sql("UPDATE categorie SET genitore = 'Z' WHERE ID = 'C'");
        QCOMPARE(f.ui.texts().filter("messi sotto la radice del catalogo").size(), 1);
        QVERIFY2(f.ui.texts().join('\n').contains("\"Cucina\" (C)"), qPrintable(f.ui.texts().join('\n')));
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        // No message containing "errore" appears during the build itself.
        QVERIFY2(f.ui.texts().filter("errore").isEmpty(), qPrintable(f.ui.texts().join('\n')));
        for (const char* page : {"cat001.htm", "cat003.htm", "cat004.htm"})
            QVERIFY2(QFileInfo::exists(f.site + "/" + page), page);
        QVERIFY(f.uploadList().endsWith('#'));
        // Its path is the root's: the department below it names it as its one ancestor.
        QVERIFY(BuildFixture::read(f.site + "/cat004.htm").contains("cat003.htm"));
    }

    // A run that ends with an error before its first page: the previous list has given way to
    // the run's, which says that it did not end, so the upload takes the earlier build's site for
    // no current one.
    void errorBeforeTheFirstPage_data()
    {
        // The run-time error is thrown by beginSearchData, before the first page is written.
        QTest::addColumn<bool>("merge");  // a merge failure of the first page; else a run-time error
        QTest::newRow("run-time error") << false;
        QTest::newRow("merge failure") << true;
    }
    void errorBeforeTheFirstPage()
    {
        QFETCH(bool, merge);
        struct Throwing : StubSteps {
            void beginSearchData(BuildContext&) override
            {
                throw BuildError(75, "Errore di accesso al percorso/file");
            }
        } throwing;
        StubSteps plain;
        BuildFixture f;
        if (merge)
            f.sql("UPDATE categorie SET template = 'modello9' WHERE ID = 'A'");
        // An earlier finished list that names a site page, which the run must replace.
        writeFile(f.catalogue + "/bvftp.dat", "#old#" + f.site.toUtf8() + "/cat001.htm#");
        RecordingPort port;
        QCOMPARE(f.build(merge ? plain : throwing, port, false),
                 merge ? BuildExit::MergeFailed : BuildExit::RuntimeError);
        // The old entries are gone. The list is just the opening "#<catalogue>/source.mdb",
        // unclosed, and the site holds no file.
        QCOMPARE(f.uploadList(), "#" + f.catalogue + "/source.mdb");
        QVERIFY(BuildFixture::times(f.site).isEmpty());
        // A file that cannot be written is not laid at the template's door.
        if (!merge)
            QVERIFY2(!f.ui.texts().join('\n').contains("template"), qPrintable(f.ui.texts().join('\n')));
    }

    // kTextTooLong with no huge catalogue value leads to the text about too many articles per
    // page.
    void textTooLong()
    {
        // A page text beyond what a page may hold: the too-many-articles text.
        struct Throwing : StubSteps {
            void articleRow(BuildContext&, DepartmentPage&, const Record&) override
            {
                throw BuildError(BuildError::kTextTooLong, "Spazio di stringa esaurito");
            }
        } steps;
        BuildFixture f;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        QCOMPARE(f.ui.texts(),
                 QStringList{"Una o più pagine dei reparti contengono troppi articoli:\r\n"
                             "impostare un valore più basso (e diverso da zero) nel campo\r\n"
                             "\"Max articoli/pagina\" nella scheda \"Reparti\"\r\n\r\n"
                             + kMergeFailure.arg(f.site)});
        // "close" still comes last after this failure.
        QCOMPARE(steps.calls.last(), QString("close"));
    }

    // The same failure with a value of megabytes in the catalogue (an article's code, the shop's
    // e-mail): that value is named, not the number of articles.
    void textTooLongNamesAHugeValue_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named");
        // hex(zeroblob(1048576)) gives 2,097,152 '0' characters, which replace turns into 'a'. The
        // message quotes only the first 40 characters of the code, and gives the full length.
        QTest::newRow("article code") << "UPDATE articoli SET codice = replace(hex(zeroblob(1048576)), '0', 'a') "
                                         "WHERE codice = 'A1'"
                                      << "L'articolo '" + QString(40, 'a') + "' ha nel campo \"codice\" un "
                                         "valore di 2.097.152 caratteri";
        // A department's text of the same 2,097,152 characters is named by its ID, 'A'.
        QTest::newRow("department text") << "UPDATE categorie SET descrizione = replace(hex(zeroblob(1048576)), '0', 'b') "
                                            "WHERE ID = 'A'"
                                         << "Il reparto 'A' ha nel campo \"descrizione\" un valore di 2.097.152 caratteri";
    }
    void textTooLongNamesAHugeValue()
    {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        struct Throwing : StubSteps {
            void articleRow(BuildContext&, DepartmentPage&, const Record&) override
            {
                throw BuildError(BuildError::kTextTooLong, "Spazio di stringa esaurito");
            }
        } steps;
        BuildFixture f;
        f.sql(sql);
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        QCOMPARE(f.ui.texts(),
                 QStringList{"Una o più pagine supererebbero la dimensione massima di una pagina:\r\n" + named
                             + ", che va in ogni pagina che lo mostra.\r\nAccorciare quel valore e ripetere "
                               "l'operazione.\r\n\r\n"
                             + kMergeFailure.arg(f.site)});
    }

    // With no department and no article, there is no progress label. Progress still goes from 0 to
    // a one-unit maximum, and both home pages are written.
    void catalogueWithoutDepartments()
    {
        BuildFixture f;
        f.sql("DELETE FROM categorie; DELETE FROM articoli");
        StubSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(port.maximum, 1.0f);
        QCOMPARE(port.value, 1.0f);
        QVERIFY(port.labels.isEmpty());
        QVERIFY(QFileInfo::exists(f.site + "/index.htm"));
        QVERIFY(QFileInfo::exists(f.site + "/index_l2.htm"));
    }

    // The completion question answered yes: openDocument gets the site folder and "index.htm".
    void completionQuestionOpensTheHomePage()
    {
        BuildFixture f;
        StubSteps steps;
        RecordingPort port;
        f.ui.clear();
        f.ui.yes();
        BuildOptions options;
        options.programFolder = f.program;
        QStringList opened;
        options.openDocument = [&](const QString& name, const QString& folder) {
            // Checked inside the call: the progress port is already hidden when the page is
            // opened.
            QVERIFY(port.hidden);
            opened << folder + "/" + name;
        };
        QCOMPARE(MakePages(f.state, f.ui, port, steps, options), BuildExit::Finished);
        QCOMPARE(opened, QStringList{f.site + "/index.htm"});
    }

    // Without a stand-in the home page goes to the desktop; when it does not open, the person is
    // told which file.
    void homePageThatDoesNotOpenIsReported_data()
    {
        QTest::addColumn<bool>("desktopOpens");
        QTest::newRow("opens") << true;
        QTest::newRow("does not open") << false;
    }

    void homePageThatDoesNotOpenIsReported()
    {
        QFETCH(bool, desktopOpens);
        BuildFixture f;
        StubSteps steps;
        RecordingPort port;
        f.ui.clear();
        f.ui.yes();
        QList<QUrl> asked;
        // The opener records each URL and reports success or failure from the row.
        orv::sys::setDocumentOpener([&](const QUrl& url) {
            asked << url;
            return desktopOpens;
        });
        BuildOptions options;
        options.programFolder = f.program;
        const BuildExit exit = MakePages(f.state, f.ui, port, steps, options);
        // Reset before any check, so a failed comparison cannot leave the recording opener for
        // later tests.
        orv::sys::setDocumentOpener({});
        QCOMPARE(exit, BuildExit::Finished);
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first(), QUrl::fromLocalFile(f.site + "/index.htm"));
        // The fixture's unknown tag is told first.
        if (desktopOpens) {
            // The unknown-tag warning and the question. A failed open adds a third message that
            // names the file.
            QCOMPARE(f.ui.shown().size(), 2);  // and the completion question
        } else {
            QCOMPARE(f.ui.shown().size(), 3);
            QCOMPARE(f.ui.last().text, "Impossibile aprire il file:\n" + f.site + "/index.htm");
        }
    }

    // readRunSettings on the fixture's settings row, one field changed per row.
    void runSettings_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("columns");
        QTest::addColumn<float>("discount");
        QTest::addColumn<int>("levels");
        QTest::addColumn<float>("shippingVat");
        QTest::newRow("defaults") << "" << 2 << 1.0f << 2 << 0.2f;
        // Column counts of 0 or Null give 3. 11 is cut down to 10.
        QTest::newRow("0 columns") << "UPDATE generale SET colonnevetrina = '0'" << 3 << 1.0f << 2 << 0.2f;
        QTest::newRow("Null columns") << "UPDATE generale SET colonnevetrina = NULL" << 3 << 1.0f << 2 << 0.2f;
        QTest::newRow("1 column") << "UPDATE generale SET colonnevetrina = '1'" << 1 << 1.0f << 2 << 0.2f;
        QTest::newRow("10 columns") << "UPDATE generale SET colonnevetrina = '10'" << 10 << 1.0f << 2 << 0.2f;
        QTest::newRow("11 columns") << "UPDATE generale SET colonnevetrina = '11'" << 10 << 1.0f << 2 << 0.2f;
        // The discount becomes a price factor: 25 gives 0.75 and 100 gives 0. Values below 0,
        // above 100 or not numbers give 1.0, no discount.
        QTest::newRow("discount 25") << "UPDATE generale SET sconto = 25" << 2 << 0.75f << 2 << 0.2f;
        QTest::newRow("discount 100") << "UPDATE generale SET sconto = 100" << 2 << 0.0f << 2 << 0.2f;
        QTest::newRow("discount -5") << "UPDATE generale SET sconto = -5" << 2 << 1.0f << 2 << 0.2f;
        QTest::newRow("discount 120") << "UPDATE generale SET sconto = 120" << 2 << 1.0f << 2 << 0.2f;
        QTest::newRow("discount abc") << "UPDATE generale SET sconto = 'abc'" << 2 << 1.0f << 2 << 0.2f;
        // The rows show the stored value plus one: '3' gives 4, and an empty value gives 1.
        QTest::newRow("levels 3") << "UPDATE generale SET livelliaperti = '3'" << 2 << 1.0f << 4 << 0.2f;
        QTest::newRow("levels empty") << "UPDATE generale SET livelliaperti = ''" << 2 << 1.0f << 1 << 0.2f;
        // Shipping VAT 21 becomes 0.21. Text that is not a number gives 0, and the fixture's own
        // value gives 0.2.
        QTest::newRow("shipping 21") << "UPDATE pagamento SET ivaspese = '21'" << 2 << 1.0f << 2 << 0.21f;
        QTest::newRow("shipping text") << "UPDATE pagamento SET ivaspese = 'x'" << 2 << 1.0f << 2 << 0.0f;
    }
    void runSettings()
    {
        QFETCH(QString, sql);
        QFETCH(int, columns);
        QFETCH(float, discount);
        QFETCH(int, levels);
        QFETCH(float, shippingVat);
        BuildFixture f;
        if (!sql.isEmpty())
            f.sql(sql);
        const RunSettings s = readRunSettings(f.state);
        QCOMPARE(s.colonneVetrina, columns);
        QCOMPARE(s.scontoNegozio, discount);
        QCOMPARE(s.livelliAperti, levels);
        QCOMPARE(s.ivaSpese, shippingVat);
        QCOMPARE(s.urlSito, QString("http://www.esempio.it/negozio"));
        QCOMPARE(s.username, QString("utente"));
        QVERIFY(!s.aspSearch);
    }

    // Sub-pages for n articles at m per page, rounded up, with at least one page: 0 gives 1, 20
    // gives 2, 21 gives 3.
    void subPages_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("p");
        QTest::newRow("none") << 0 << 10 << 1;
        QTest::newRow("10 of 10") << 10 << 10 << 1;
        QTest::newRow("11 of 10") << 11 << 10 << 2;
        QTest::newRow("20 of 10") << 20 << 10 << 2;
        QTest::newRow("21 of 10") << 21 << 10 << 3;
        // If 0 and -3 share one fallback, 201 splitting into two pages and 200 fitting on one pins
        // it at 200 per page.
        QTest::newRow("m 0") << 201 << 0 << 2;
        QTest::newRow("m -3") << 200 << -3 << 1;
    }
    void subPages()
    {
        QFETCH(int, n);
        QFETCH(int, m);
        QFETCH(int, p);
        QCOMPARE(subPageCount(n, m), p);
    }

    // Model names that pageModel takes or replaces with modello1.htm.
    void models_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("model");
        QTest::newRow("modello3") << QVariant("modello3") << "modello3.htm";
        QTest::newRow("Null") << QVariant() << "modello1.htm";
        // Only the lowercase "modello" form is taken. A capital letter, another name or Null falls
        // back to modello1.htm.
        QTest::newRow("Modello3") << QVariant("Modello3") << "modello1.htm";
        QTest::newRow("pagina") << QVariant("pagina") << "modello1.htm";
    }
    void models()
    {
        QFETCH(QVariant, name);
        QFETCH(QString, model);
        QCOMPARE(pageModel(name), model);
    }
};

// These tests need no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(MakePagesTest)
#include "make_pages_test.moc"
