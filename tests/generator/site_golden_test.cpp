// Whole builds of the fixture catalogue (with golden.sql: a department of offers, discounts and
// variant sets) compared with reviewed golden files: every file of the site and scripts folders
// in both languages and the upload list, for a CGI server, a Windows server with ASP search,
// prices with VAT included, and an offline template. A second build leaves every page untouched;
// a cancel at any point of a real build leaves the upload list without its final "#". Builds with
// one thread and with eight give the same bytes, for these and for the demo shop.
//
// ORV_REGENERATE_GOLDEN=1 writes the golden files (tests/data/generator/golden/<case>.txt) anew
// from the build instead of comparing; review them before committing.
#include "BuildFixture.h"
#include "ForwardingSteps.h"
#include "e2e/DemoSite.h"

#include "generator/SiteSteps.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>

using namespace orv::generator;

namespace {

const QString kGolden = QStringLiteral(ORV_TEST_DATA_DIR "/generator/golden/");

// A file's text with its line ends shown: CR LF as a line break, a lone CR or LF as <CR>, <LF>.
QString shown(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\x01"));
    text.replace(QLatin1Char('\r'), QStringLiteral("<CR>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<LF>\n"));
    text.replace(QLatin1Char('\x01'), QLatin1Char('\n'));
    return text;
}

// Every file of the output folders whose name matches filter (all when empty), then the upload
// list one entry a line.
QString render(const BuildFixture& f, const QString& filter = {})
{
    QString out;
    for (const auto& [label, folder] : {std::pair{QStringLiteral("sito"), f.site},
                                        std::pair{QStringLiteral("script"), f.scripts}}) {
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            if (!filter.isEmpty() && !QDir::match(filter, name))
                continue;
            out += QStringLiteral("=== ") + label + QLatin1Char('/') + name + QLatin1Char('\n');
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(name));
            const QByteArray bytes = file.readAll();
            const QString suffix = QFileInfo(name).suffix().toLower();
            if (suffix == QLatin1String("gif") || suffix == QLatin1String("jpg") || suffix == QLatin1String("idx"))
                out += QStringLiteral("(%1 bytes, md5 %2)\n")
                           .arg(bytes.size())
                           .arg(QString::fromLatin1(
                               QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
            else
                out += shown(QString::fromUtf8(bytes)) + QLatin1Char('\n');
        }
    }
    out += QStringLiteral("=== bvftp.dat\n") + f.uploadEntries().join(QLatin1Char('\n')) + QLatin1Char('\n');
    // A build that did not end: the files it made, in the journal of its list.
    QString journal = BuildFixture::read(UploadList::journalPath(f.catalogue + QStringLiteral("/bvftp.dat")));
    if (!f.uploadList().endsWith(QLatin1Char('#')) && !journal.isEmpty())
        out += journal.replace(f.env.root(), QStringLiteral("<root>")).split(QLatin1Char('#')).join(QLatin1Char('\n'));
    return out;
}

void compareWithGolden(const QString& actual, const QString& name)
{
    const QString path = kGolden + name + QStringLiteral(".txt");
    if (qEnvironmentVariableIsSet("ORV_REGENERATE_GOLDEN")) {
        QDir().mkpath(kGolden);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        QSKIP("golden file written");
    }
    QFile in(path);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(path + " is missing"));
    const QStringList expected = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    const QStringList lines = actual.split(QLatin1Char('\n'));
    for (int i = 0; i < std::min(expected.size(), lines.size()); ++i)
        QVERIFY2(lines.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("%1.txt line %2:\n  got:      %3\n  expected: %4")
                                .arg(name).arg(i + 1).arg(lines.at(i), expected.at(i))));
    QCOMPARE(lines.size(), expected.size());
}

void addGoldenData(BuildFixture& f)
{
    QFile sql(QStringLiteral(ORV_TEST_DATA_DIR "/generator/golden.sql"));
    QVERIFY(sql.open(QIODevice::ReadOnly));
    f.sql(QString::fromUtf8(sql.readAll()));
}

// Empties the output folders and drops the upload list, for a build from nothing.
void clearOutput(const BuildFixture& f)
{
    BuildFixture::emptyFolders({f.site, f.scripts});
    QFile::remove(f.catalogue + QStringLiteral("/bvftp.dat"));
}

// A build from nothing with the given thread count; the whole output with the upload list.
QString buildWithThreads(BuildFixture& f, const QByteArray& threads, RecordingPort& port,
                         BuildExit expected, LanguageSteps* given = nullptr)
{
    clearOutput(f);
    const BuildThreads count(threads);
    SiteSteps steps;
    const BuildExit exit = f.build(given ? *given : steps, port, expected == BuildExit::Finished);
    // What a failure under load needs to be told apart: the end, the point and what was said.
    if (exit != expected)
        qFatal("unexpected end %d (expected %d) of a build with %s threads, cancel at %d, %d points: %s", int(exit),
               int(expected), threads.constData(), port.cancelAt, port.points,
               qPrintable(f.ui.texts().join(QStringLiteral(" | "))));
    return render(f);
}

// Builds again over the output there, as a rebuild goes; the output rendered.
QString rebuiltWithThreads(BuildFixture& f, const QByteArray& threads, LanguageSteps& steps)
{
    const BuildThreads count(threads);
    RecordingPort port;
    const BuildExit exit = f.build(steps, port);
    if (exit != BuildExit::Finished)
        qFatal("unexpected end of a rebuild with %s threads", threads.constData());
    return render(f);
}

// Gives department E 300 articles over three sub-pages (more than one batch of article values
// made ahead on the workers); article noPrice, when not 0, has no price.
void addLargeDepartment(BuildFixture& f, int noPrice = 0)
{
    f.sql(QStringLiteral(
              "UPDATE categorie SET maxarticoli = 100 WHERE ID = 'E';"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
              "INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, sottotitolo, "
              "prezzo, offertaprezzo, offerta, novita, opzione1, inelenco, fuoricatalogo) "
              "SELECT 'E', 100 + i, 'L' || i, 'Lungo ' || i, 'Long ' || i, 'n. ' || i, "
              "CASE WHEN i = %1 THEN NULL ELSE i END, i / 2, i % 3 = 0, i % 5 = 0, "
              "CASE WHEN i % 4 = 0 THEN 2 ELSE 1 END, i % 7 = 0, 0 FROM n")
              .arg(noPrice));
}

// The demo shop as the first start makes it, built from nothing with the given thread count:
// every file below its site and scripts folders (pictures by their bytes) and the upload list.
QString demoBuiltWith(DemoSite& demo, const QByteArray& threads)
{
    BuildFixture::emptyFolders({demo.site, demo.scripts});
    QFile::remove(demo.program + QStringLiteral("/bvftp.dat"));
    const bool built = [&] {
        const BuildThreads count(threads);
        return demo.build();
    }();
    if (!built || demo.exit != BuildExit::Finished)
        qFatal("the demo shop was not built with %s threads", threads.constData());
    QString out;
    for (const QString& folder : {demo.site, demo.scripts}) {
        for (const QString& name : DemoSite::files(folder)) {
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(name));
            out += QStringLiteral("=== ") + name + QLatin1Char('\n')
                   + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex())
                   + QLatin1Char('\n');
        }
    }
    return out + QStringLiteral("=== bvftp.dat\n") + BuildFixture::withoutStamp(DemoSite::read(demo.program + QStringLiteral("/bvftp.dat")));
}

}  // namespace

class SiteGoldenTest : public QObject {
    Q_OBJECT
private slots:
    void golden_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("filter");
        QTest::newRow("cgi") << "Prova" << "" << "";
        QTest::newRow("asp") << "Prova" << "UPDATE generale SET serverNT = 1, searchusesCGI = 0" << "";
        QTest::newRow("vat") << "Prova" << "UPDATE generale SET ivacompresa = 1, usa_cambio = 0" << "cat005*";
        QTest::newRow("offline") << "ProvaCD" << "UPDATE categorie SET template = 'modello1'" << "";
    }
    void golden()
    {
        QFETCH(QString, templateName);
        QFETCH(QString, sql);
        QFETCH(QString, filter);
        BuildFixture f(templateName);
        addGoldenData(f);
        if (!sql.isEmpty())
            f.sql(sql);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        // The completion question, after the warning of the model's tag that names no column.
        QStringList said = f.ui.texts();
        said.removeIf([](const QString& t) { return t.contains(QStringLiteral("tag sconosciuti")); });
        QCOMPARE(said.size(), 1);
        compareWithGolden(render(f, filter), QString::fromLatin1(QTest::currentDataTag()));
    }

    // Pages written by worker threads: the same bytes and the same upload list as with one.
    void threadsGiveTheSameSite_data() { golden_data(); }
    void threadsGiveTheSameSite()
    {
        QFETCH(QString, templateName);
        QFETCH(QString, sql);
        BuildFixture f(templateName);
        addGoldenData(f);
        if (!sql.isEmpty())
            f.sql(sql);
        RecordingPort one, eight;
        const QString single = buildWithThreads(f, "1", one, BuildExit::Finished);
        const QString parallel = buildWithThreads(f, "8", eight, BuildExit::Finished);
        QVERIFY(single.contains(QStringLiteral("cat001")));
        QCOMPARE(parallel, single);
        QCOMPARE(eight.labels, one.labels);
    }

    // A page whose second merge fails on a worker (a department's article list longer than a
    // page may hold): the same report, and nothing on disk after that page, as with one thread.
    void threadsStopAtTheSameFailedPage_data()
    {
        QTest::addColumn<QString>("department");
        QTest::newRow("first, three sub-pages") << "A";
        QTest::newRow("middle") << "E";
        QTest::newRow("last") << "D";
    }
    void threadsStopAtTheSameFailedPage()
    {
        QFETCH(QString, department);
        // The real steps, with the list made too long in one department.
        struct LongList : ForwardingSteps {
            QString department;
            void articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article) override
            {
                ForwardingSteps::articleRow(ctx, page, article);
                if (page.department.text(QStringLiteral("ID")) == department && page.counter == 1)
                    page.articleList += QString(32 * 1024 * 1024, QLatin1Char('x'));
            }
        } steps;
        steps.department = department;
        BuildFixture f;
        addGoldenData(f);
        RecordingPort one, eight;
        const QString single = buildWithThreads(f, "1", one, BuildExit::RuntimeError, &steps);
        const QStringList singleMessages = f.ui.texts();
        const QString parallel = buildWithThreads(f, "8", eight, BuildExit::RuntimeError, &steps);
        QCOMPARE(singleMessages.size(), 1);
        QVERIFY(singleMessages.first().startsWith(QStringLiteral("Una o più pagine dei reparti")));
        QCOMPARE(f.ui.texts(), singleMessages);
        QVERIFY(!single.endsWith(QStringLiteral("#\n")));
        QCOMPARE(parallel, single);
    }

    // The second language is built beside the first and played back in its turn: a failure that
    // only it meets ends the build with the messages, progress, cancel points, list and files of
    // a build of one language after the other.
    void languageBesideFailsAsInTurn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<BuildExit>("exit");
        QTest::addColumn<QString>("message");
        // A failure met on a page writer's worker is reported a few rows later.
        QTest::addColumn<bool>("sameProgress");
        QTest::newRow("page model of the second language")
            << "model" << BuildExit::MergeFailed << "/modello1.htm' contiene più di un tag" << true;
        QTest::newRow("list too long in the second language")
            << "list" << BuildExit::RuntimeError << "Una o più pagine dei reparti" << false;
    }
    void languageBesideFailsAsInTurn()
    {
        QFETCH(QString, fault);
        QFETCH(BuildExit, exit);
        QFETCH(QString, message);
        QFETCH(bool, sameProgress);
        struct LongList : ForwardingSteps {
            bool longList = false;
            std::unique_ptr<LanguageSteps> another() override
            {
                auto steps = std::make_unique<LongList>();
                steps->longList = longList;
                return steps;
            }
            void articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article) override
            {
                ForwardingSteps::articleRow(ctx, page, article);
                if (longList && ctx.lang.number == 2 && page.department.text(QStringLiteral("ID")) == u"E"
                    && page.counter == 1)
                    page.articleList += QString(32 * 1024 * 1024, QLatin1Char('x'));
            }
        } steps;
        steps.longList = fault == u"list";
        BuildFixture f;
        addGoldenData(f);
        if (fault == u"model") {
            // The language's own copy of the model, with two start markers.
            QFile model(f.program + QStringLiteral("/template/Prova/Inglese/modello1.htm"));
            QVERIFY(model.open(QIODevice::WriteOnly));
            model.write("<html><body><<1-titolo>><bv_start><<2-titolo>><bv_end><bv_start></body></html>\r\n");
        }
        CountingPort one, eight;
        const QString single = buildWithThreads(f, "1", one, exit, &steps);
        const QStringList singleMessages = f.ui.texts();
        const QString parallel = buildWithThreads(f, "8", eight, exit, &steps);
        QVERIFY2(!singleMessages.isEmpty() && singleMessages.first().contains(message),
                 qPrintable(singleMessages.join(u'|')));
        // The template's own file is named, never the build's copy of it.
        if (fault == u"model")
            QVERIFY2(singleMessages.first().startsWith("Il file '" + f.program + "/template/Prova/Inglese/modello1.htm'"),
                     qPrintable(singleMessages.first()));
        // The first language was finished and listed whole.
        QVERIFY(single.contains(QStringLiteral("<root>/sito/stile.css")));
        QVERIFY(!single.endsWith(QStringLiteral("#\n")));
        // The language beside has a template pool folder of its own (left, as the pool is, by a
        // build that did not finish), which a message names.
        QVERIFY(QFileInfo::exists(f.catalogue + QStringLiteral("/tmp/_l2/1")));
        QStringList messages = f.ui.texts();
        messages.replaceInStrings(QStringLiteral("/tmp/_l2/1/"), QStringLiteral("/tmp/1/"));
        QCOMPARE(messages, singleMessages);
        QCOMPARE(parallel, single);
        if (sameProgress) {
            QCOMPARE(eight.labels, one.labels);
            QCOMPARE(eight.points, one.points);
        }
    }

    // A file two languages write under the same name (a script of the code folder other than the
    // order and search scripts, a template file without an extension or named with the second
    // language's suffix) ends as the last
    // language leaves it, also when the second language reaches it before the first: a rebuild
    // over a one-thread build gives the same bytes.
    void outputSharedByTheLanguages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::newRow("script") << "code/bvcomune.pl" << "script";
        QTest::newRow("file without extension") << "template/Prova/LEGGIMI" << "sito";
        QTest::newRow("file named for the second language") << "template/Prova/stile_l2.css" << "sito";
    }
    void outputSharedByTheLanguages()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        // The first language comes to its service pages only after the second one's are made.
        struct Shared {
            std::mutex mutex;
            std::condition_variable changed;
            bool beside = false, secondDone = false;
        };
        struct Ordered : ForwardingSteps {
            std::shared_ptr<Shared> shared = std::make_shared<Shared>();
            bool second = false;
            ~Ordered() override
            {
                if (second) {
                    std::lock_guard lock(shared->mutex);
                    shared->secondDone = true;
                    shared->changed.notify_all();
                }
            }
            std::unique_ptr<LanguageSteps> another() override
            {
                auto steps = std::make_unique<Ordered>();
                steps->shared = shared;
                steps->second = true;
                std::lock_guard lock(shared->mutex);
                shared->beside = true;
                return steps;
            }
            StepResult servicePages(BuildContext& ctx) override
            {
                if (!second) {
                    std::unique_lock lock(shared->mutex);
                    if (shared->beside)
                        shared->changed.wait_for(lock, std::chrono::seconds(20), [this] { return shared->secondDone; });
                    return ForwardingSteps::servicePages(ctx);
                }
                const StepResult r = ForwardingSteps::servicePages(ctx);
                std::lock_guard lock(shared->mutex);
                shared->secondDone = true;
                shared->changed.notify_all();
                return r;
            }
        };
        BuildFixture f;
        addGoldenData(f);
        const QString name = QFileInfo(file).fileName();
        const auto write = [](const QString& path, const QByteArray& text) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text);
        };
        if (file.startsWith(u"code/")) {
            write(f.program + u'/' + file, "# <<4-benvenuto>>\r\n");
        } else if (name == u"LEGGIMI") {
            write(f.program + u'/' + file, "primo\r\n");
            write(f.program + QStringLiteral("/template/Prova/Inglese/") + name, "secondo, più lungo\r\n");
        } else {
            write(f.program + u'/' + file, "/* del primo */\r\n");
        }
        Ordered first;
        RecordingPort one;
        const QString single = buildWithThreads(f, "1", one, BuildExit::Finished, &first);
        QVERIFY2(single.contains(QStringLiteral("=== ") + folder + u'/' + name), qPrintable(single));
        Ordered again;
        QCOMPARE(rebuiltWithThreads(f, "8", again), single);
    }

    // A department whose page is named as another department's page in the second language
    // ("zeta_l2" beside "zeta"): every language writes that file, the last one wins, as in turn.
    void departmentPageSharedByTheLanguages()
    {
        BuildFixture f;
        addGoldenData(f);
        f.sql(QStringLiteral(
            "INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, "
            "template, maxarticoli, iva, sconto) VALUES "
            "('Z', 'zeta', '###', 1, -10, 'Zeta', 'Zeta two', 'modello1', 20, 20, 0), "
            "('Y', 'zeta_l2', '###', 1, 1000, 'Ipsilon', 'Ipsilon two', 'modello1', 20, 20, 0)"));
        RecordingPort one;
        const QString single = buildWithThreads(f, "1", one, BuildExit::Finished);
        QVERIFY(single.contains(QStringLiteral("=== sito/zeta_l2.htm")));
        SiteSteps steps;
        QCOMPARE(rebuiltWithThreads(f, "8", steps), single);
    }

    // A file of the second language that cannot take its place (a folder stands there) ends the
    // build as when the languages are built in turn: a copied file is listed all the same, a
    // page or a script stops the build with the same report.
    void languageBesideFileCannotTakeItsPlace_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<BuildExit>("exit");
        QTest::newRow("copied file") << "sito/stile_l2.css" << BuildExit::Finished;
        QTest::newRow("merged page") << "sito/index_l2.htm" << BuildExit::RuntimeError;
        QTest::newRow("department page") << "sito/cat002_l2.htm" << BuildExit::RuntimeError;
        QTest::newRow("served results page") << "script/results647C_l2.htm" << BuildExit::RuntimeError;
        QTest::newRow("script") << "script/bvorder647C_l2.pl" << BuildExit::RuntimeError;
    }
    void languageBesideFileCannotTakeItsPlace()
    {
        QFETCH(QString, blocked);
        QFETCH(BuildExit, exit);
        BuildFixture f;
        addGoldenData(f);
        const QString folder = f.site.section(u'/', 0, -2) + u'/' + blocked;
        QStringList results;
        for (const QByteArray threads : {"1", "8"}) {
            clearOutput(f);
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/dentro")));
            SiteSteps steps;
            RecordingPort port;
            const BuildExit got = [&] {
                const BuildThreads count(threads);
                return f.build(steps, port, exit == BuildExit::Finished);
            }();
            QCOMPARE(got, exit);
            results << f.ui.texts().join(u'|') + QStringLiteral("\n") + render(f);
        }
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(results.at(1), results.at(0));
    }

    // A department of 300 articles; with an article of no price in the second batch of values
    // made ahead, the same report at the same article. The menus, the path texts and the
    // articles of a department are made a few departments ahead of its rows: the same site,
    // messages, progress and cancel points, also when a department's ancestor is missing (the
    // failure comes at its rows).
    void threadsGiveTheSameBuild_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("noPrice");  // -1: no large department
        QTest::addColumn<BuildExit>("exit");
        QTest::addColumn<QString>("finishedOnly");  // in the output of a finished build only
        QTest::newRow("large department") << "" << 0 << BuildExit::Finished << "Lungo 299";
        QTest::newRow("article 270 without a price") << "" << 270 << BuildExit::Refused << "Lungo 299";
        QTest::newRow("path in the titles")
            << "UPDATE generale SET vis_percrep = 1" << -1 << BuildExit::Finished << "cat003";
        // A department whose genitore has no row stands under the root, as the opening shows it.
        QTest::newRow("missing ancestor")
            << "UPDATE categorie SET genitore = 'Z' WHERE ID = 'C'" << -1 << BuildExit::Finished << "cat003";
        QTest::newRow("missing ancestor, path in the titles")
            << "UPDATE categorie SET genitore = 'Z' WHERE ID = 'C'; UPDATE generale SET vis_percrep = 1"
            << -1 << BuildExit::Finished << "cat003";
    }
    void threadsGiveTheSameBuild()
    {
        QFETCH(QString, sql);
        QFETCH(int, noPrice);
        QFETCH(BuildExit, exit);
        QFETCH(QString, finishedOnly);
        BuildFixture f;
        addGoldenData(f);
        if (noPrice >= 0)
            addLargeDepartment(f, noPrice);
        if (!sql.isEmpty())
            f.sql(sql);
        CountingPort one, eight;
        const QString single = buildWithThreads(f, "1", one, exit);
        const QStringList singleMessages = f.ui.texts();
        const QString parallel = buildWithThreads(f, "8", eight, exit);
        QVERIFY(single.contains(finishedOnly) == (exit == BuildExit::Finished));
        QCOMPARE(f.ui.texts(), singleMessages);
        QCOMPARE(parallel, single);
        QCOMPARE(eight.labels, one.labels);
        QCOMPARE(eight.points, one.points);
    }

    void threadsGiveTheSameDemoShop()
    {
        DemoSite demo({});
        QVERIFY(demo.ready());
        const QString single = demoBuiltWith(demo, "1");
        const QString parallel = demoBuiltWith(demo, "8");
        QVERIFY(single.contains(QStringLiteral("index.htm")));
        QVERIFY(single.endsWith(QLatin1Char('#')));
        QCOMPARE(parallel, single);
    }

    // A parallel build cancelled at any point leaves what a one-thread build leaves when it is
    // cancelled there or a little earlier (the pages the workers had not begun): never a
    // half-written page, nor a page of a department whose entries are not in the list.
    void parallelCancelLeavesAOneThreadState()
    {
        BuildFixture f;
        addGoldenData(f);
        CountingPort counting;
        buildWithThreads(f, "1", counting, BuildExit::Finished);
        QStringList single;
        for (int i = 1; i <= counting.points; ++i) {
            RecordingPort port;
            port.cancelAt = i;
            single << buildWithThreads(f, "1", port, BuildExit::Cancelled);
        }
        for (int i = 1; i <= counting.points; ++i) {
            RecordingPort port;
            port.cancelAt = i;
            const QString parallel = buildWithThreads(f, "8", port, BuildExit::Cancelled);
            QVERIFY2(single.mid(0, i).contains(parallel), qPrintable(QString::number(i)));
        }
    }

    void secondBuildLeavesPagesUntouched()
    {
        BuildFixture f;
        addGoldenData(f);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto site = BuildFixture::times(f.site);
        const auto scripts = BuildFixture::times(f.scripts);
        QTest::qSleep(1100);
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto site2 = BuildFixture::times(f.site);
        const auto scripts2 = BuildFixture::times(f.scripts);
        QCOMPARE(site2.keys(), site.keys());
        QCOMPARE(scripts2.keys(), scripts.keys());
        for (auto it = site.cbegin(); it != site.cend(); ++it)
            QVERIFY2(site2.value(it.key()) == it.value(), qPrintable(it.key()));
        for (auto it = scripts.cbegin(); it != scripts.cend(); ++it)
            QVERIFY2(scripts2.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    static QMap<QString, QByteArray> searchFiles(const BuildFixture& f)
    {
        QMap<QString, QByteArray> result;
        for (const QString& folder : {f.site, f.scripts}) {
            QDirIterator it(folder, {"search*", ".search*"}, QDir::Files | QDir::Hidden);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly))
                    result.insert(it.fileName(), file.readAll());
            }
        }
        return result;
    }

    // With eight threads; in the catalogue with a department of 300 articles at every 5th point.
    void cancelAtEveryPoint_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("step");
        QTest::newRow("golden") << false << 1;
        QTest::newRow("300-article department") << true << 5;
    }
    void cancelAtEveryPoint()
    {
        QFETCH(bool, large);
        QFETCH(int, step);
        BuildFixture f;
        addGoldenData(f);
        if (large)
            addLargeDepartment(f);
        const BuildThreads count("8");
        SiteSteps steps;
        CountingPort counting;
        QCOMPARE(f.build(steps, counting), BuildExit::Finished);
        const QStringList full = f.uploadEntries();
        const QMap<QString, QByteArray> searchData = searchFiles(f);
        QVERIFY(!searchData.isEmpty());
        bool replaced = false;
        for (int i = 1; i <= counting.points; i += step) {
            const QString before = f.uploadList();
            RecordingPort port;
            port.cancelAt = i;
            QCOMPARE(f.build(steps, port, false), BuildExit::Cancelled);
            QVERIFY(f.ui.shown().isEmpty());
            // Before its first page the previous list stays as it was.
            if (!replaced && f.uploadList() == before) {
                QCOMPARE(f.uploadEntries(), full);
            } else {
                replaced = true;
                QVERIFY2(!f.uploadList().endsWith('#'), qPrintable(QString::number(i)));
                const QStringList entries = f.uploadEntries();
                QCOMPARE(entries, full.mid(0, entries.size()));
            }
            // A cancelled build never leaves half-written search data.
            QCOMPARE(searchFiles(f), searchData);
        }
        QVERIFY(replaced);
        // The next build after a cancel completes the list again.
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(f.uploadEntries(), full);
    }
};

QTEST_GUILESS_MAIN(SiteGoldenTest)
#include "site_golden_test.moc"
