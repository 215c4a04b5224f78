/*
 * Tests choosing a template against a catalogue built by StoreFixture. Before each test, init
 * creates a fixture with a "shop" catalogue whose settings name T1, creates the folders T1 and T2
 * holding empty model files, and opens the catalogue, so every test starts with T1 loaded. The
 * fixture's window is given the answer the chooser should return, and it records the chooser's
 * current entries and the models listed; the fixture's ui records the messages shown. cleanup
 * drops the fixture after each test.
 */
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/OpenCatalog.h"
#include "store/TemplateChoice.h"

#include "support/StoreFixture.h"

#include <QFile>
#include <QtTest>

#include <memory>

using namespace orv::store;

class TemplateChoiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

    // The helper creates home/template/<name> and an empty file for each entry. If QVERIFY fails
    // here, it only returns from this helper; the calling test carries on.
    void makeTemplate(const QString& name, const QStringList& files)
    {
        const QString dir = QDir(f->home()).filePath("template/" + name);
        QDir().mkpath(dir);
        for (const QString& file : files) {
            QFile out(QDir(dir).filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
    }

    // The name is read from the settings loaded into memory, not from the database file.
    QString storedTemplate() const
    {
        return catalogState().dataGenerale->value("template").toString();
    }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        const QString folder = f->makeCatalogue("shop");
        makeTemplate("T1", {"modello1.htm", "modello2.htm"});
        makeTemplate("T2", {"modello3.htm"});
        catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET template='T1'");
        catalogState().CartellaCatalogo = folder;
        // The open must succeed, and ApriCatalogo reports success as 1, before any test relies on
        // T1 being loaded.
        QCOMPARE(ApriCatalogo(), 1);
    }
    void cleanup() { f.reset(); }

    // Only "modello*.htm" files are listed, matched in any letter case, without their extension,
    // sorted by name ignoring case, and cut to 50 characters. An empty list is still a successful
    // load.
    void modelsListed_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("models");
        const QString longName = "modello" + QString(50, u'x');
        QTest::newRow("two") << QStringList{"modello2.htm", "modello1.htm"}
                             << QStringList{"modello1", "modello2"};
        QTest::newRow("letter case, name order")
            << QStringList{"modello2.htm", "Modello10.HTM", "modello1.htm", "index.htm"}
            << QStringList{"modello1", "Modello10", "modello2"};
        QTest::newRow("cut to 50") << QStringList{longName + ".htm"}
                                   << QStringList{longName.left(50)};
        QTest::newRow("none") << QStringList{"index.htm"} << QStringList{};
    }
    void modelsListed()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, models);
        makeTemplate("Listed", files);
        catalogState().CartellaTemplate = QStringLiteral("template\\Listed");
        // The stale entry proves that CaricaModelli replaces the list rather than adding to it.
        f->window.pageModels = QStringList{"stale"};
        QVERIFY(CaricaModelli());
        QCOMPARE(f->window.pageModels, models);
        QVERIFY(hasPageModels(catalogState().CartellaTemplate) == !models.isEmpty());
    }

    void missingTemplateFolderEmptiesTheList()
    {
        catalogState().CartellaTemplate = QStringLiteral("template\\Gone");
        // A missing template folder makes the load fail and leaves the list empty, not stale.
        QVERIFY(!CaricaModelli());
        QVERIFY(f->window.pageModels.isEmpty());
    }

    void cancelChangesNothing()
    {
        // An empty answer acts as a cancel: T1 was offered as the current choice, and nothing
        // stored or loaded changes.
        f->window.answerTemplate(QString());
        QVERIFY(!ScegliTemplate());
        QCOMPARE(f->window.chooserCurrents, QStringList{"T1"});
        QCOMPARE(storedTemplate(), QStringLiteral("T1"));
        QCOMPARE(catalogState().CartellaTemplate, QStringLiteral("template\\T1"));
        QCOMPARE(f->window.pageModels, (QStringList{"modello1", "modello2"}));
    }

    void choiceIsStored_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("models");
        QTest::newRow("another") << "T2" << QStringList{"modello3"};
        QTest::newRow("the same again") << "T1" << QStringList{"modello1", "modello2"};
    }
    void choiceIsStored()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, models);
        f->window.pageModels.clear();
        f->window.answerTemplate(answer);
        QVERIFY(ScegliTemplate());
        QCOMPARE(storedTemplate(), answer);
        // The choice has to reach both the settings in memory and the generale row in the
        // database.
        QCOMPARE(catalogState().dbCatalogo->scalar("SELECT template FROM generale").toString(),
                 answer);
        QCOMPARE(catalogState().CartellaTemplate, "template\\" + answer);
        QCOMPARE(f->window.pageModels, models);
        QVERIFY(f->ui.shown().isEmpty());
    }

    void nameThatIsAPathRefused_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("parent") << "..";
        QTest::newRow("slash") << "T1/../../x";
        QTest::newRow("backslash") << "..\\x";
    }
    // Any answer that is not the name of a single folder is refused with this exact message. The
    // stored template stays T1.
    void nameThatIsAPathRefused()
    {
        QFETCH(QString, answer);
        f->window.answerTemplate(answer);
        QVERIFY(!ScegliTemplate());
        QCOMPARE(f->ui.texts(),
                 QStringList{"Il nome del template \"" + answer + "\" non è valido: deve essere "
                             "il nome di una sola cartella della cartella template."});
        QCOMPARE(storedTemplate(), QStringLiteral("T1"));
        QCOMPARE(catalogState().CartellaTemplate, QStringLiteral("template\\T1"));
    }
};

QTEST_GUILESS_MAIN(TemplateChoiceTest)
#include "templatechoice_test.moc"
