/*
 * Tests insertBefore and insertAfter on vectors of OrderedRow. Each data row gives the ordinamento
 * values before the insert, the current index, the side, the expected index of the new row and all
 * the values afterwards. rowsOf numbers the rows with keys 1, 2, 3… in list order. The inserted
 * row gets key 99, which marks it, and checking that the other keys still rise shows that no
 * existing row changed place. The rows cover values with a gap, collisions that force renumbering,
 * the first and last positions, an empty list, no current row and tied values.
 */
#include "editing/Ordering.h"

#include <QtTest>

using namespace orv::editing;

namespace {

// Gives row i key i+1 and the i-th value: {100, 105} becomes {1, 100}, {2, 105}. The lists used
// here are short, so the keys stay well below the marker 99.
std::vector<OrderedRow> rowsOf(const QList<int>& values)
{
    std::vector<OrderedRow> rows;
    for (int i = 0; i < values.size(); ++i)
        rows.push_back({i + 1, values[i]});
    return rows;
}

// Reads ordinamento in vector order, for comparing with the after column.
QList<int> valuesOf(const std::vector<OrderedRow>& rows)
{
    QList<int> out;
    for (const OrderedRow& r : rows)
        out << int(r.ordinamento);
    return out;
}

}  // namespace

class OrderingTest : public QObject {
    Q_OBJECT

private slots:
    // Worked examples. "after, gap": 100, 105, 110 with current 1 places the new row at index 2
    // with 106. "after, collision": 1, 2, 3, 50 after index 1 has no gap, so the new row takes 3
    // and every follower is renumbered in sequence (3→4, 50→5). "before the first at 1": {1} gives
    // the new row 0. With no current row, an insert after appends with the last value + 1, and
    // into an empty list the new row gets 1.
    void insert_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("current");  // -1: no current row
        QTest::addColumn<bool>("insertBefore");
        QTest::addColumn<int>("newIndex");
        QTest::addColumn<QList<int>>("after");  // the new row included, in order
        QTest::newRow("after, gap") << QList<int>{100, 105, 110} << 1 << false << 2
                                    << QList<int>{100, 105, 106, 110};
        QTest::newRow("before, gap") << QList<int>{100, 105, 110} << 1 << true << 1
                                     << QList<int>{100, 104, 105, 110};
        QTest::newRow("after, next gap") << QList<int>{100, 105, 106, 110} << 2 << false << 3
                                         << QList<int>{100, 105, 106, 107, 110};
        QTest::newRow("after, collision renumbers all followers")
            << QList<int>{1, 2, 3, 50} << 1 << false << 2 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("before, collision moves the current row up")
            << QList<int>{1, 2, 3, 4} << 2 << true << 2 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("before the first") << QList<int>{100, 105} << 0 << true << 0
                                          << QList<int>{99, 100, 105};
        QTest::newRow("before the first at 1") << QList<int>{1} << 0 << true << 0
                                               << QList<int>{0, 1};
        QTest::newRow("after the last") << QList<int>{100, 105} << 1 << false << 2
                                        << QList<int>{100, 105, 106};
        QTest::newRow("after, no rows") << QList<int>{} << -1 << false << 0 << QList<int>{1};
        QTest::newRow("before, no rows") << QList<int>{} << -1 << true << 0 << QList<int>{1};
        QTest::newRow("after, no current row") << QList<int>{3, 7} << -1 << false << 2
                                               << QList<int>{3, 7, 8};
        QTest::newRow("before, tie") << QList<int>{5, 5} << 1 << true << 1
                                     << QList<int>{5, 6, 7};
        QTest::newRow("after, tie") << QList<int>{5, 5} << 0 << false << 1
                                    << QList<int>{5, 6, 7};
    }
    void insert()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, current);
        QFETCH(bool, insertBefore);
        QFETCH(int, newIndex);
        QFETCH(QList<int>, after);
        std::vector<OrderedRow> rows = rowsOf(before);
        // 99 is the key given to the new row. The returned value is the index where it landed.
        const int index = insertBefore ? orv::editing::insertBefore(rows, current, 99)
                                       : orv::editing::insertAfter(rows, current, 99);
        QCOMPARE(index, newIndex);
        QCOMPARE(rows[size_t(index)].key, 99);
        QCOMPARE(valuesOf(rows), after);
        // The other rows keep their order.
        qint64 last = 0;
        for (const OrderedRow& r : rows) {
            if (r.key == 99)
                continue;
            QVERIFY(r.key > last);
            last = r.key;
        }
    }
};

QTEST_GUILESS_MAIN(OrderingTest)
#include "ordering_test.moc"
