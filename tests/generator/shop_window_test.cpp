// The home pages' shop window (table layout) and their department menu and drop-down list.
#include "generator/DepartmentPages.h"
#include "generator/ShopWindow.h"
#include "generator/SiteSteps.h"
#include "StepsFixture.h"

#include <QTest>

using namespace orv::generator;
using namespace steps;

namespace {

// Tests the home pages' shop window table and the department lists built beside it. The helpers
// build the expected HTML by hand: `cell` gives one table cell, `items` gives numbered item texts,
// and the constants wrap rows and the table. `table` calls `shopWindowTable` directly, while
// `fromTheSteps` reaches it through `SiteSteps::shopWindow` with the settings of the context. The
// visible-set tests fill `ctx.departments` with records and check both the returned `#`-delimited
// ID string and how many cancel points are passed. `dropDown` checks the menu and list texts that
// `shopWindowTexts` returns when there are no shop window items.
QString cell(int width, const QString& item)
{
    return QStringLiteral("<td valign=\"top\" align=\"center\" width=\"%1%\">\r\n<font size=\"2\">\r\n")
               .arg(width)
           + item + QStringLiteral("</font></td>\r\n");
}

// Gives "i1" to "in" in order. For n of 0 or less the loop never runs, so the list is empty.
QStringList items(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i) l << QStringLiteral("i%1").arg(i);
    return l;
}

const QString kHead = QStringLiteral(
    "<div align=\"center\"><center><table border=\"0\" cellpadding=\"4\" cellspacing=\"0\">\r\n");
const QString kTail = QStringLiteral("</table></center></div>\r\n");
const QString kTr = QStringLiteral("<tr>\r\n");
const QString kEndTr = QStringLiteral("</tr>\r\n");

} // namespace

class ShopWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The cell width is 100 divided by the column count in integer division, so three columns give
    // 33. Each row is closed as it fills, and a part-filled last row is closed once.
    void table_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("table");
        QTest::newRow("four items in three columns")
            << 4 << 3
            << kHead + kTr + cell(33, "i1") + cell(33, "i2") + cell(33, "i3") + kEndTr + kTr + cell(33, "i4")
                   + kEndTr + kTail;
        // Six items fill exactly two rows, so the table gets no empty third row.
        QTest::newRow("six items in three columns: no extra row end")
            << 6 << 3
            << kHead + kTr + cell(33, "i1") + cell(33, "i2") + cell(33, "i3") + kEndTr + kTr + cell(33, "i4")
                   + cell(33, "i5") + cell(33, "i6") + kEndTr + kTail;
        QTest::newRow("one column: a row per item")
            << 2 << 1 << kHead + kTr + cell(100, "i1") + kEndTr + kTr + cell(100, "i2") + kEndTr + kTail;
        // A column count of 0 is treated as three, so the width is 100/3 = 33.
        QTest::newRow("0 columns count as three") << 1 << 0 << kHead + kTr + cell(33, "i1") + kEndTr + kTail;
        // A column count above ten is capped at ten, so the width is 100/10 = 10.
        QTest::newRow("12 columns count as ten") << 1 << 12 << kHead + kTr + cell(10, "i1") + kEndTr + kTail;
        // With no items the head and tail are left out as well, and the result is an empty string.
        QTest::newRow("no item: empty") << 0 << 3 << QString();
    }
    void table()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        // The "center" alignment and font size 2 passed here must match what `cell` writes.
        QTEST(shopWindowTable(items(count), columns, "center", 2), "table");
    }

    // Each language's own items, through the steps.
    void fromTheSteps()
    {
        Fixture f;
        // Two columns give a width of 50. The alignment and size settings show up as the cell's
        // align and font size attributes.
        f.ctx.settings.colonneVetrina = 2;
        f.ctx.settings.vetAlign = "left";
        f.ctx.settings.vetSize = 1;
        f.ctx.lang.shopWindowItems = QStringList{"<a href=\"x.htm#1\"></a>"};
        SiteSteps steps;
        const ShopWindowTexts t = steps.shopWindow(f.ctx);
        QCOMPARE(t.vetrina, kHead + kTr
                                + "<td valign=\"top\" align=\"left\" width=\"50%\">\r\n<font size=\"1\">\r\n"
                                  "<a href=\"x.htm#1\"></a></font></td>\r\n"
                                + kEndTr + kTail);
    }

    void visibleSet_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("visibili");
        // Only departments whose level is below `livelliAperti` are visible. With 3, a and b
        // (level 1) and a1 (level 2) are in, while a11 (level 3) and x, whose level is null, are
        // out.
        QTest::newRow("L 1: none") << 1 << "#";
        QTest::newRow("L 2: the top level") << 2 << "#a#b#";
        QTest::newRow("L 3: two levels, Null level left out") << 3 << "#a#b#a1#";
    }
    void visibleSet()
    {
        QFETCH(int, levels);
        Fixture f;
        std::vector<Record> rows;
        rows.push_back(record(department({{"ID", "a"}, {"pagina", "a"}, {"livello", 1}})));
        rows.push_back(record(department({{"ID", "b"}, {"pagina", "b"}, {"livello", 1}})));
        rows.push_back(record(department({{"ID", "a1"}, {"pagina", "a1"}, {"genitore", "a"}, {"livello", 2}})));
        rows.push_back(record(department({{"ID", "x"}, {"pagina", "x"}, {"genitore", "a1"}, {"livello", QVariant()}})));
        rows.push_back(record(department({{"ID", "a11"}, {"pagina", "a11"}, {"genitore", "a1"}, {"livello", 3}})));
        f.ctx.departments.assign(std::move(rows));
        f.ctx.settings.livelliAperti = levels;
        QTEST(homeVisibleSet(f.ctx), "visibili");
    }

    // A department's visible set: the query's rows (its children, its siblings, the open levels),
    // then its ancestors; every row read is a point where the run may be cancelled.
    void departmentVisibleSet()
    {
        Fixture f;
        std::vector<Record> rows;
        rows.push_back(record(department({{"ID", "a"}, {"pagina", "a"}, {"livello", 1}})));
        rows.push_back(record(department({{"ID", "b"}, {"pagina", "b"}, {"livello", 1}})));
        rows.push_back(record(department({{"ID", "a1"}, {"pagina", "a1"}, {"genitore", "a"}, {"livello", 2}})));
        rows.push_back(record(department({{"ID", "a11"}, {"pagina", "a11"}, {"genitore", "a1"}, {"livello", 3}})));
        f.ctx.departments.assign(std::move(rows));
        f.ctx.settings.livelliAperti = 2;
        QCOMPARE(orv::generator::visibleSet(f.ctx, 3), std::optional<QString>("#a11#a#b#a1#"));
        QCOMPARE(f.port.points, 0);
        // Three rows of the query, two of the ancestors (a1 and a, which is in the set already).
        for (int i = 0; i < 5; ++i) {
            f.port.points = 0;
            f.port.cancelAfter = i;
            QVERIFY2(!orv::generator::visibleSet(f.ctx, 3), qPrintable(QString::number(i)));
            QCOMPARE(f.port.points, i + 1);
        }
        // Five points cover every row read, so a limit of 5 lets the call finish and return the
        // set.
        f.port.points = 0;
        f.port.cancelAfter = 5;
        QVERIFY(orv::generator::visibleSet(f.ctx, 3));
        QCOMPARE(f.port.points, 5);
    }

    // The drop-down list of the home pages starts with an empty, selected option and lists every
    // department, none selected.
    void dropDown()
    {
        Fixture f;
        std::vector<Record> rows;
        rows.push_back(record(department({{"ID", "a"}, {"pagina", "a"}, {"titolo", "Alfa"}})));
        rows.push_back(record(department({{"ID", "b"}, {"pagina", "b"}, {"titolo", "Beta"}})));
        f.ctx.departments.assign(std::move(rows));
        f.ctx.settings.livelliAperti = 2;
        const ShopWindowTexts t = shopWindowTexts(f.ctx);
        QVERIFY2(t.repartimenu.startsWith("<form name=\"bvReparti\">\r\n<select name=\"bvRepartiMenu\" "
                                          "onChange=\"RepGoTo()\">\r\n<option selected value=\"#\"> </option>\r\n"),
                 qPrintable(t.repartimenu));
        QVERIFY(t.repartimenu.endsWith("</option>\r\n</select>\r\n</form>"));
        // There are three options: the empty selected one, then one for each of the two
        // departments.
        QCOMPARE(t.repartimenu.count("<option"), 3);
        // "selected" appears only once, on the leading empty option, so no department option is
        // selected.
        QCOMPARE(t.repartimenu.count("selected"), 1);
        QVERIFY(t.repartimenu.contains("Alfa") && t.repartimenu.contains("Beta"));
        QVERIFY(t.reparti.contains("Alfa") && t.reparti.contains("Beta"));
        // No `shopWindowItems` are set in the context, so the shop window table is empty.
        QCOMPARE(t.vetrina, QString());
    }
};

QTEST_GUILESS_MAIN(ShopWindowTest)
#include "shop_window_test.moc"
