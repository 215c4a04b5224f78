/*
 * Data-driven Qt tests of DepartmentTree. Rows are fed through addRow in load order, and each case
 * checks the resulting parent links, the espansione flag, the warning count and the text from
 * treeWarningText. The shape helper flattens a tree into "parent>child" strings, so a whole tree
 * can be compared in one QCOMPARE. Further cases check the counter text from testoContatore. The
 * last case opens a fixture catalogue through ApriCatalogo, switches the category data to language
 * 2, and reloads with CaricaAlbero to see the titles follow that language.
 */
#include "platform/db/RecordCursor.h"
#include "store/DepartmentTree.h"
#include "store/OpenCatalog.h"

#include "support/StoreFixture.h"

#include <QtTest>

#include <memory>

using namespace orv::store;

namespace {

// Each row as "parent id>id" ("" for the root), in order of addition.
QStringList shape(const DepartmentTree& tree)
{
    QStringList out;
    for (const auto& node : tree.nodes())
        out << (node.parent < 0 ? QString() : tree.nodes()[node.parent].id) + '>' + node.id;
    return out;
}

}  // namespace

class DepartmentTreeTest : public QObject {
    Q_OBJECT

private slots:
    void rowsHangUnderTheirParents_data()
    {
        QTest::addColumn<QStringList>("rows");  // "id,genitore" with "NULL" for NULL
        QTest::addColumn<QStringList>("shape");
        QTest::addColumn<bool>("espansione");
        QTest::addColumn<int>("warnings");
        // A "###" genitore yields a root with no warnings and leaves espansione true, whereas the
        // lone NULL row below leaves it false.
        QTest::newRow("top level") << QStringList{"a,###", "b,###"} << QStringList{">a", ">b"}
                                   << true << 0;
        QTest::newRow("NULL parent") << QStringList{"a,NULL"} << QStringList{">a"} << false << 0;
        // Genitore "A" finds id "a", so parent keys are matched without regard to letter case.
        QTest::newRow("child, key letter case") << QStringList{"a,###", "b,A"}
                                                << QStringList{">a", "a>b"} << true << 0;
        // b's unknown genitore x makes b a root with one warning, yet c still hangs under b, so a
        // bad link is not carried down to the children.
        QTest::newRow("missing parent") << QStringList{"a,###", "b,x", "c,b"}
                                        << QStringList{">a", ">b", "b>c"} << true << 1;
        // A genitore that only arrives later is not linked back: c stays a root and one warning is
        // counted.
        QTest::newRow("parent after child") << QStringList{"c,b", "b,###"}
                                            << QStringList{">c", ">b"} << true << 1;
        // An empty genitore is neither "###" nor NULL, so the row becomes a root and counts as a
        // warning.
        QTest::newRow("empty parent") << QStringList{"a,"} << QStringList{">a"} << true << 1;
        // The second key differs only in case, so that row is dropped, leaving one node and one
        // warning.
        QTest::newRow("repeated key") << QStringList{"a,###", "A,###"} << QStringList{">a"}
                                      << true << 1;
    }
    void rowsHangUnderTheirParents()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, shape);
        QFETCH(bool, espansione);
        QFETCH(int, warnings);
        DepartmentTree tree;
        for (const QString& row : rows) {
            const QStringList parts = row.split(',');
            // The text "NULL" is turned into a null QVariant, since a QStringList cell cannot hold
            // one; "t" shows up quoted in the warning text.
            tree.addRow(parts[0], "t", parts[1] == "NULL" ? QVariant() : QVariant(parts[1]));
        }
        QCOMPARE(::shape(tree), shape);
        QCOMPARE(tree.espansione(), espansione);
        QCOMPARE(tree.warnings().size(), warnings);
        // The warning text is empty exactly when no warnings were counted.
        QCOMPARE(treeWarningText(tree).isEmpty(), warnings == 0);
        // Every node must also appear in its parent's children, or in topLevel for a root, so the
        // index links and the child lists agree.
        for (int i = 0; i < tree.nodes().size(); ++i) {
            const int parent = tree.nodes()[i].parent;
            QVERIFY((parent < 0 ? tree.topLevel() : tree.nodes()[parent].children).contains(i));
        }
    }

    // A genitore that exists but comes later is told as what it is, never as missing.
    void misplacedParentsAreExplained_data()
    {
        QTest::addColumn<QStringList>("rows");  // "id,genitore" in load order
        QTest::addColumn<QString>("told");
        QTest::newRow("missing") << QStringList{"a,x"} << "\"t\" (a): il reparto superiore \"x\" non esiste";
        QTest::newRow("two in a cycle") << QStringList{"a,B", "b,a"}
                                        << "\"t\" (a): i reparti \"a\", \"b\" formano un ciclo";
        // Each row names a parent loaded later; the single warning lists the cycle as its genitore
        // chain is followed from a: a, then c, then b.
        QTest::newRow("three in a cycle, each loaded late")
            << QStringList{"a,c", "b,a", "c,b"} << "\"t\" (a): i reparti \"a\", \"c\", \"b\" formano un ciclo";
        QTest::newRow("its own parent") << QStringList{"a,a"} << "\"t\" (a): il reparto superiore indicato è il reparto stesso";
        // Only the start of the message is given, since the check uses contains.
        QTest::newRow("parent on a deeper level") << QStringList{"c,b", "b,###"}
                                                  << "\"t\" (c): il reparto superiore \"b\" ha un livello";
    }
    void misplacedParentsAreExplained()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, told);
        DepartmentTree tree;
        for (const QString& row : rows)
            tree.addRow(row.section(',', 0, 0), "t", row.section(',', 1));
        QCOMPARE(tree.warnings().size(), 1);
        QVERIFY2(treeWarningText(tree).contains(told), qPrintable(treeWarningText(tree)));
    }

    void counterText_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("text");
        // A shown value of -1 prints only the total; any other value prints "shown / total", even
        // when both are zero.
        QTest::newRow("root") << 12 << -1 << " Articoli:  12";
        QTest::newRow("department") << 12 << 3 << " Articoli:  3 / 12";
        QTest::newRow("empty") << 0 << 0 << " Articoli:  0 / 0";
    }
    void counterText()
    {
        QFETCH(int, total);
        QFETCH(int, shown);
        QFETCH(QString, text);
        QCOMPARE(testoContatore(total, shown), text);
    }

    void cloneShowsTheCursorsLanguage()
    {
        StoreFixture f;
        const QString folder = f.makeCatalogue("shop");
        // Two categories, the second with a NULL titolo_l2, so language 2 has no title for it.
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "UPDATE generale SET template='T1';"
            "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo, titolo_l2) VALUES "
            "('cat001', '###', 1, 100, 'Vini', 'Wines'), ('cat002', 'cat001', 2, 105, 'Rossi', "
            "NULL);"));
        f.window.answerTemplate(QString());
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(ApriCatalogo(), 1);
        // Opening the catalogue builds the tree once, as counted by the fixture window.
        QCOMPARE(f.window.trees, 1);

        catalogState().dataCategorie->setLanguage(2);
        QVERIFY(catalogState().dataCategorie->refresh());
        const DepartmentTree tree = CaricaAlbero(0);
        // Reloading after the language switch gives the window a second tree.
        QCOMPARE(f.window.trees, 2);
        QCOMPARE(tree.nodes().size(), 2);
        QCOMPARE(tree.nodes()[0].title, QStringLiteral("Wines"));
        // The NULL second-language title comes out as the placeholder text.
        QCOMPARE(tree.nodes()[1].title, QStringLiteral("(senza nome)"));
        QCOMPARE(tree.nodes()[0].children, QList<int>{1});
    }
};

QTEST_GUILESS_MAIN(DepartmentTreeTest)
#include "departmenttree_test.moc"
