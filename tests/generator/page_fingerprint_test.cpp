// Rebuilds that skip the department pages whose inputs did not change: each kind of input changed
// once through the program's editing and opening paths rewrites exactly the pages that show it,
// and the output equals a build from scratch; a deleted or edited page is made again; a cancelled
// rebuild never leaves a page taken for current that is not.
#include "BuildFixture.h"
#include "ForwardingSteps.h"
#include "support/TestFiles.h"

#include "generator/PageFingerprint.h"
#include "generator/SiteSteps.h"
#include "platform/db/RecordCursor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

using namespace orv::generator;

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// A file put in place anew gets another inode; one written in place another time.
struct FileId {
    quint64 inode = 0;
    qint64 modified = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

QMap<QString, FileId> ids(const QStringList& folders, const QString& root)
{
    QMap<QString, FileId> result;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) == 0)
                result.insert(QDir(root).relativeFilePath(path),
                              {quint64(st.st_ino),
                               qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
        }
    }
    return result;
}

QStringList rewritten(const QMap<QString, FileId>& before, const QMap<QString, FileId>& after)
{
    QStringList names;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            names << it.key();
    return names;
}

// Edits the current row of a cursor as the window's bound fields do.
void editRow(orv::db::RecordCursor& cursor, const QString& column, const QVariant& value)
{
    cursor.edit();
    cursor.setValue(column, value);
    cursor.update();
}

// Makes the article of the department whose code is given the cursor's current row.
void findArticle(BuildFixture& f, const char* department, const char* code)
{
    f.state.dataArticoli->setCondition("catID=?", {department});
    QVERIFY(f.state.dataArticoli->refresh());
    QVERIFY(f.state.dataArticoli->findFirst("codice", code));
}

void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::Append), qPrintable(path));
    f.write(bytes);
}

// Replaces the first occurrence of what in a text file.
void replaceIn(const QString& path, const QByteArray& what, const QByteArray& with)
{
    QByteArray bytes = readFile(path);
    QVERIFY2(bytes.contains(what), qPrintable(path));
    bytes.replace(bytes.indexOf(what), what.size(), with);
    writeFile(path, bytes);
}

// Runs edit on the file and puts its modification time back, to the nanosecond.
void keepingTime(const QString& path, const std::function<void()>& edit)
{
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    edit();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

using Change = std::function<void(BuildFixture&)>;

// The site's steps, counting the article rows they make.
class CountingSteps : public ForwardingSteps {
public:
    int rows = 0;

    void articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article) override
    {
        ++rows;
        ForwardingSteps::articleRow(ctx, page, article);
    }
};

}  // namespace

class PageFingerprintTest : public QObject {
    Q_OBJECT

    // The site, the scripts and the upload list, by path.
    static QMap<QString, QByteArray> output(const BuildFixture& f)
    {
        QMap<QString, QByteArray> all;
        for (const QString& folder : {f.site, f.scripts}) {
            const auto files = testfiles::tree(folder);
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                all.insert(folder + '/' + it.key(), it.value());
        }
        all.insert("bvftp.dat", BuildFixture::withoutStamp(QString::fromUtf8(readFile(f.catalogue + "/bvftp.dat")))
                                    .toUtf8());
        return all;
    }

    // What a build from scratch makes of the catalogue as it stands: empty output folders, no
    // store of fingerprints.
    static QMap<QString, QByteArray> fromScratch(BuildFixture& f, SiteSteps& steps)
    {
        BuildFixture::emptyFolders({f.site, f.scripts});
        QFile::remove(f.catalogue + '/' + PageFingerprints::fileName());
        RecordingPort port;
        if (f.build(steps, port) != BuildExit::Finished)
            return {};
        return output(f);
    }

    QMap<QString, FileId> idsOf(const BuildFixture& f) { return ids({f.site, f.scripts}, f.env.root()); }

private slots:
    void changedInputRewritesItsPages_data()
    {
        QTest::addColumn<Change>("setUp");  // before the first build; may be empty
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");

        const QStringList modello1{"sito/cat001.htm",    "sito/cat001_p2.htm",    "sito/cat001_p3.htm",
                                   "sito/cat002.htm",    "sito/cat004.htm",       "sito/cat001_l2.htm",
                                   "sito/cat001_p2_l2.htm", "sito/cat001_p3_l2.htm", "sito/cat002_l2.htm",
                                   "sito/cat004_l2.htm"};
        const auto findDepartment = [](BuildFixture& f, const char* id) {
            QVERIFY(f.state.dataCategorie->findFirst("ID", id));
        };

        QTest::newRow("template page model") << Change() << Change([](BuildFixture& f) {
            appendTo(f.program + "/template/Prova/modello1.htm", "<!-- nuovo -->\r\n");
        }) << modello1;
        // Department D shows the shop's name, a value every page row shares.
        QTest::newRow("shared page value") << Change([=](BuildFixture& f) {
            findDepartment(f, "D");
            editRow(*f.state.dataCategorie, "template", "modello3");
        }) << Change([](BuildFixture& f) {
            editRow(*f.state.dataGenerale, "titolo", "Bottega Nuova");
        }) << QStringList{"sito/cat004.htm", "sito/index.htm", "script/bvorder647C.pl"};
        QTest::newRow("department row") << Change() << Change([=](BuildFixture& f) {
            findDepartment(f, "B");
            editRow(*f.state.dataCategorie, "descrizione", "Tutto per la casa");
            // Its English description is empty: the Italian one stands in on the English page.
        }) << QStringList{"sito/cat002.htm", "sito/cat002_l2.htm"};
        QTest::newRow("article price") << Change() << Change([](BuildFixture& f) {
            findArticle(f, "B", "B1");
            editRow(*f.state.dataArticoli, "prezzo", 41.5);
        }) << QStringList{"sito/cat002.htm", "sito/cat002_l2.htm", "script/prezzi647C.csv",
                          "script/prezzi647C_l2.csv"};
        // Written by another program while the catalogue was closed: the catalogue's own
        // triggers count it.
        QTest::newRow("article price written by another program") << Change() << Change([](BuildFixture& f) {
            f.sql("UPDATE articoli SET prezzo = 41.5 WHERE catID = 'B' AND codice = 'B1'");
        }) << QStringList{"sito/cat002.htm", "sito/cat002_l2.htm", "script/prezzi647C.csv",
                          "script/prezzi647C_l2.csv"};
        // The catalogue put back from a copy and changed as many times since: its version has
        // the number the last build read, but not its data.
        QTest::newRow("catalogue put back from a copy") << Change() << Change([](BuildFixture& f) {
            f.close();
            const QString copy = f.catalogue + "/../catalog-copia.mdb";
            QVERIFY(QFile::copy(f.mdb(), copy));
            f.open();
            findArticle(f, "B", "B1");
            editRow(*f.state.dataArticoli, "prezzo", 41.5);
            SiteSteps steps;
            RecordingPort port;
            QCOMPARE(f.build(steps, port), BuildExit::Finished);
            f.close();
            QVERIFY(QFile::remove(f.mdb()));
            QVERIFY(QFile::rename(copy, f.mdb()));
            f.open();
            findArticle(f, "D", "D1");
            editRow(*f.state.dataArticoli, "titolo_l2", "Stockpot");
        }) << QStringList{"sito/cat002.htm", "sito/cat002_l2.htm", "sito/cat004_l2.htm", "script/prezzi647C.csv",
                          "script/prezzi647C_l2.csv", "script/search647C_l2.csv", "script/search647C_l2.idx"};
        QTest::newRow("department name in the menus") << Change() << Change([=](BuildFixture& f) {
            findDepartment(f, "D");
            editRow(*f.state.dataCategorie, "titolo", "Pentolame");
        }) << QStringList{"sito/cat001.htm", "sito/cat001_p2.htm", "sito/cat001_p3.htm", "sito/cat002.htm",
                          "sito/cat003.htm", "sito/cat004.htm", "sito/index.htm"};
        // Department C's model has no language text.
        QTest::newRow("language module") << Change() << Change([](BuildFixture& f) {
            replaceIn(f.program + "/languages/Inglese.lng", "\r\nWelcome", "\r\nHello");
        }) << QStringList{"sito/cat001_l2.htm", "sito/cat001_p2_l2.htm", "sito/cat001_p3_l2.htm",
                          "sito/cat002_l2.htm", "sito/cat004_l2.htm"};
        QTest::newRow("settings column") << Change() << Change([](BuildFixture& f) {
            editRow(*f.state.dataGenerale, "elenco_codice", 0);
        }) << QStringList{"sito/cat001.htm",    "sito/cat001_p2.htm",    "sito/cat001_p3.htm",
                          "sito/cat002.htm",    "sito/cat003.htm",       "sito/cat004.htm",
                          "sito/cat001_l2.htm", "sito/cat001_p2_l2.htm", "sito/cat001_p3_l2.htm",
                          "sito/cat002_l2.htm", "sito/cat003_l2.htm",    "sito/cat004_l2.htm",
                          "sito/index.htm",     "sito/index_l2.htm"};
        // Department A's articles with the model that shows variants and badges: A1 takes its
        // variants from set 2 and is new.
        const Change articlesShown = [=](BuildFixture& f) {
            findDepartment(f, "A");
            editRow(*f.state.dataCategorie, "template", "modello3");
        };
        QTest::newRow("variant set") << articlesShown << Change([](BuildFixture& f) {
            QVERIFY(f.state.dataOpzioni->findFirst("ID", 2));
            editRow(*f.state.dataOpzioni, "prezzo2", 4);
        }) << QStringList{"sito/cat001.htm", "sito/cat001_l2.htm", "script/prezzi647C.csv",
                          "script/prezzi647C_l2.csv"};
        QTest::newRow("article moved to another department") << Change() << Change([=](BuildFixture& f) {
            findArticle(f, "B", "B1");
            editRow(*f.state.dataArticoli, "catID", "C");
        }) << QStringList{"sito/cat002.htm", "sito/cat002_l2.htm", "sito/cat003.htm", "sito/cat003_l2.htm",
                          "script/search647C.csv", "script/search647C_l2.csv", "script/search647C.idx",
                          "script/search647C_l2.idx", "script/prezzi647C.csv", "script/prezzi647C_l2.csv"};
        QTest::newRow("article taken out of the catalogue") << Change() << Change([=](BuildFixture& f) {
            findArticle(f, "C", "C1");
            editRow(*f.state.dataArticoli, "fuoricatalogo", 1);
        }) << QStringList{"sito/cat003.htm", "sito/cat003_l2.htm", "script/search647C.csv",
                          "script/search647C_l2.csv", "script/search647C.idx", "script/search647C_l2.idx",
                          "script/prezzi647C.csv", "script/prezzi647C_l2.csv"};
        QTest::newRow("article text of the second language") << Change() << Change([=](BuildFixture& f) {
            findArticle(f, "D", "D1");
            editRow(*f.state.dataArticoli, "titolo_l2", "Stockpot");
        }) << QStringList{"sito/cat004_l2.htm", "script/search647C_l2.csv", "script/search647C_l2.idx",
                          "script/prezzi647C_l2.csv"};
        // The badge is measured in the template; the second language's is not in the template's
        // folder and has no size.
        QTest::newRow("badge picture") << articlesShown << Change([](BuildFixture& f) {
            const QString badge = f.program + "/template/Prova/bvxo_novita.gif";
            QFile::remove(badge);
            QVERIFY(QFile::copy(f.program + "/languages/Italiano.gif", badge));
        }) << QStringList{"sito/bvxo_novita.gif", "sito/bvxo_novita_l2.gif", "sito/cat001.htm"};
        // The second language's pages link to the first with its flag, measured.
        QTest::newRow("language flag") << Change() << Change([](BuildFixture& f) {
            const QString flag = f.program + "/languages/Italiano.gif";
            QFile::remove(flag);
            QVERIFY(QFile::copy(f.program + "/template/Prova/bvxo_novita.gif", flag));
        }) << QStringList{"sito/cat001_l2.htm", "sito/cat001_p2_l2.htm", "sito/cat001_p3_l2.htm",
                          "sito/cat002_l2.htm", "sito/cat004_l2.htm", "sito/index_l2.htm",
                          "sito/info_l2.htm", "sito/bvxo_Italiano.gif"};
        QTest::newRow("picture size") << Change() << Change([=](BuildFixture& f) {
            findDepartment(f, "A");
            editRow(*f.state.dataCategorie, "imgX0", 125);
        }) << QStringList{"sito/cat001.htm", "sito/cat001_p2.htm", "sito/cat001_p3.htm",
                          "sito/cat001_l2.htm", "sito/cat001_p2_l2.htm", "sito/cat001_p3_l2.htm"};
    }

    void changedInputRewritesItsPages()
    {
        QFETCH(Change, setUp);
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        BuildFixture f;
        if (setUp)
            setUp(f);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QVERIFY(QFileInfo::exists(f.catalogue + '/' + PageFingerprints::fileName()));
        const auto first = idsOf(f);
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(rewritten(first, idsOf(f)), QStringList());

        change(f);
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QStringList pages = rewritten(first, idsOf(f));
        expected.sort();
        pages.sort();
        QCOMPARE(pages.join(' '), expected.join(' '));

        const auto incremental = output(f);
        QCOMPARE(incremental, fromScratch(f, steps));
        // The store is the catalogue's own: never in the site nor in the upload list.
        QVERIFY(!incremental.value("bvftp.dat").contains(PageFingerprints::fileName().toUtf8()));
    }

    // A rebuild makes the article rows of the departments whose inputs changed, and of those
    // whose pages, search data or price list are no longer as the last build left them; the
    // others are carried over, and the output is always that of a build from scratch. With several threads
    // the articles of a department that looks unchanged are only digested ahead, and read when
    // it cannot be carried over after all.
    void rowsOfUnchangedDepartmentsAreCarriedOver_data()
    {
        QTest::addColumn<QByteArray>("threads");
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("rows");
        const Change nothing = [](BuildFixture&) {};
        const Change onePrice = [](BuildFixture& f) {
            findArticle(f, "A", "A4");
            editRow(*f.state.dataArticoli, "prezzo", 6);
        };
        // The articles' digest holds every language's columns: both languages make the rows.
        const Change secondLanguageText = [](BuildFixture& f) {
            findArticle(f, "A", "A4");
            editRow(*f.state.dataArticoli, "titolo_l2", "Lamp");
        };
        const Change pageDeleted = [](BuildFixture& f) {
            QVERIFY(QFile::remove(f.site + "/cat001_p2_l2.htm"));
        };
        // Records copied from a changed file would be wrong: the language's rows are all made.
        // The same of the order script's price list, whose lines go beside the search records.
        const auto scriptFileEdited = [](const QString& name) -> Change {
            return [name](BuildFixture& f) {
                const QString path = f.scripts + "/" + name;
                QByteArray bytes = readFile(path);
                QVERIFY(bytes.contains("Lampada"));
                writeFile(path, bytes.replace("Lampada", "Lampara"));
            };
        };
        const auto scriptFileMissing = [](const QString& name) -> Change {
            return [name](BuildFixture& f) { QVERIFY(QFile::remove(f.scripts + "/" + name)); };
        };
        const Change searchDataEdited = scriptFileEdited("search647C.csv");
        const Change searchDataMissing = scriptFileMissing("search647C_l2.csv");
        const Change priceListEdited = scriptFileEdited("prezzi647C.csv");
        const Change priceListMissing = scriptFileMissing("prezzi647C_l2.csv");
        for (const char* threads : {"1", "8"}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s threads", name, threads) << QByteArray(threads);
            };
            row("nothing") << nothing << 0;
            row("one price") << onePrice << 2 * 5;
            row("a text of the second language") << secondLanguageText << 2 * 5;
            row("a page deleted") << pageDeleted << 5;
            row("search data edited") << searchDataEdited << 8;
            row("search data missing") << searchDataMissing << 8;
            row("price list edited") << priceListEdited << 8;
            row("price list missing") << priceListMissing << 8;
        }
    }

    void rowsOfUnchangedDepartmentsAreCarriedOver()
    {
        QFETCH(QByteArray, threads);
        QFETCH(Change, change);
        QFETCH(int, rows);
        const BuildThreads count(threads);
        BuildFixture f;
        CountingSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(steps.rows, 2 * 8);
        change(f);
        steps.rows = 0;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(steps.rows, rows);
        const auto incremental = output(f);
        SiteSteps site;
        QCOMPARE(incremental, fromScratch(f, site));
    }

    // What one build stores, a build with another number of threads finds current.
    void storeHoldsWhateverTheThreads()
    {
        BuildFixture f;
        CountingSteps steps;
        RecordingPort port;
        const std::pair<const char*, int> builds[] = {{"8", 2 * 8}, {"1", 0}, {"8", 0}};
        for (const auto& [threads, rows] : builds) {
            const BuildThreads count(threads);
            steps.rows = 0;
            QCOMPARE(f.build(steps, port), BuildExit::Finished);
            QCOMPARE(steps.rows, rows);
        }
    }

    void editedOrMissingPageIsMadeAgain_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("deleted") << Change([](BuildFixture& f) { QFile::remove(f.site + "/cat002.htm"); });
        QTest::newRow("longer") << Change([](BuildFixture& f) { appendTo(f.site + "/cat002.htm", "x"); });
        QTest::newRow("same size, another time") << Change([](BuildFixture& f) {
            const QString path = f.site + "/cat002.htm";
            QByteArray bytes = readFile(path);
            bytes[0] = bytes[0] == 'x' ? 'y' : 'x';
            writeFile(path, bytes);
        });
        // A store that cannot be read holds nothing: even pages edited with their size and time
        // kept are merged again.
        QTest::newRow("damaged store") << Change([](BuildFixture& f) {
            const QString store = f.catalogue + '/' + PageFingerprints::fileName();
            writeFile(store, readFile(store).chopped(10));
            for (const QString& name : QDir(f.site).entryList({"cat*.htm"})) {
                const QString path = f.site + '/' + name;
                QByteArray page = readFile(path);
                page[0] = '#';
                keepingTime(path, [&] { writeFile(path, page); });
            }
        });
    }

    void editedOrMissingPageIsMadeAgain()
    {
        QFETCH(Change, change);
        BuildFixture f;
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto built = output(f);
        change(f);
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(output(f), built);
    }

    // A page found current keeps the size and time it was found with: edited after that, while
    // the same build goes on, it is made again by the next build.
    void pageEditedDuringARebuildIsMadeAgain()
    {
        BuildFixture f;
        SiteSteps steps;
        CountingPort counting;
        QCOMPARE(f.build(steps, counting), BuildExit::Finished);
        const auto built = output(f);
        struct EditingPort : CountingPort {
            int at = 0;
            QString page;
            bool cancelRequested() override
            {
                if (++points == at)
                    appendTo(page, "x");
                return false;
            }
        } editing;
        editing.at = counting.points;
        editing.page = f.site + "/cat002.htm";
        QCOMPARE(f.build(steps, editing), BuildExit::Finished);
        QCOMPARE(editing.points, counting.points);
        QVERIFY(readFile(editing.page).endsWith('x'));
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QCOMPARE(output(f), built);
    }

    void rebuildKeepsCancelPointsAndLeavesNoStalePageAfterACancel()
    {
        BuildFixture f;
        SiteSteps steps;
        RecordingPort port;
        CountingPort full;
        QCOMPARE(f.build(steps, full), BuildExit::Finished);
        // The rebuild that leaves every page out has the full build's cancel points and progress.
        CountingPort counting;
        QCOMPARE(f.build(steps, counting), BuildExit::Finished);
        const int points = counting.points;
        QCOMPARE(points, full.points);
        QCOMPARE(counting.labels, full.labels);
        QVERIFY(points > 20);

        findArticle(f, "A", "A3");
        if (QTest::currentTestFailed())
            return;
        for (int i = 1; i <= points; i += 3) {
            // Every round changes the price, so the cancelled build has pages to rewrite.
            editRow(*f.state.dataArticoli, "prezzo", 100 + i);
            RecordingPort cancelling;
            cancelling.cancelAt = i;
            QCOMPARE(f.build(steps, cancelling, false), BuildExit::Cancelled);
            QCOMPARE(f.build(steps, port), BuildExit::Finished);
            const auto rebuilt = output(f);
            const auto scratch = fromScratch(f, steps);
            QStringList differ;
            for (const QString& path : (rebuilt.keys() + scratch.keys()))
                if (rebuilt.value(path) != scratch.value(path) && !differ.contains(path))
                    differ << path;
            QVERIFY2(differ.isEmpty(), qPrintable(QString::number(i) + ": " + differ.join(' ')));
        }
    }
};

QTEST_MAIN(PageFingerprintTest)
#include "page_fingerprint_test.moc"
