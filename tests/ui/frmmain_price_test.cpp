// The article's price field: typed without VAT, it shows beside it what the customer pays, as
// the built pages show it (the demo's pages: EUR 29,90 for the pan, 35,91 for the discounted
// gift, 18,00 for the book at 4 %).
#include "platform/db/RecordCursor.h"
#include "support/FirstStart.h"

#include <QLabel>
#include <QTableView>

using orv::store::catalogState;

namespace {

// Shows the article with code in the window: its department, then its row of the grid.
bool showArticle(FirstStart& app, const QString& department, const QString& code)
{
    frmMain& w = *app.window;
    app.clickDepartment(department);
    QAbstractItemModel* grid = w.gridArticoli->model();
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->index(row, 0).data().toString() == code) {
            w.gridArticoli->setCurrentIndex(grid->index(row, 0));
            return catalogState().dataArticoli->value("codice").toString() == code;
        }
    }
    return false;
}

}  // namespace

class FrmMainPriceTest : public QObject {
    Q_OBJECT

private slots:
    void customerPriceBesideThePrice_data()
    {
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("VAT 22 %") << "cat021" << "CU-PAD-01" << "Prezzo al cliente: EUR 29,90 (IVA 22% inclusa)";
        QTest::newRow("department discount") << "cat008" << "RE-COL-01"
                                             << "Prezzo al cliente: EUR 35,91 (IVA 22% inclusa)";
        QTest::newRow("VAT 4 %") << "cat023" << "RE-LIB-01" << "Prezzo al cliente: EUR 18,00 (IVA 4% inclusa)";
    }
    void customerPriceBesideThePrice()
    {
        QFETCH(QString, department);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        QVERIFY(showArticle(app, department, code));
        auto* label = w.findChild<QLabel*>("lblPrezzoCliente");
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), shown);
        // The field's own label says what is typed in it.
        bool said = false;
        for (QLabel* l : w.findChildren<QLabel*>())
            said = said || (l->text() == "Prezzo (IVA esclusa):" && l->isVisible());
        QVERIFY(said);
    }

    void customerPriceFollowsTheTyping()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        QVERIFY(showArticle(app, "cat021", "CU-PAD-01"));
        auto* label = w.findChild<QLabel*>("lblPrezzoCliente");
        QVERIFY(label);
        FirstStart::type(app.line("txtArticoli(4)"), "10");
        QCOMPARE(label->text(), "Prezzo al cliente: EUR 12,20 (IVA 22% inclusa)");
        FirstStart::type(app.line("txtArticoli(4)"), "1234,5");
        QCOMPARE(label->text(), "Prezzo al cliente: EUR 1.506,09 (IVA 22% inclusa)");
        w.grab().save(QDir::temp().filePath("frmMain-prezzo.png"));
        // No price, no customer's price.
        FirstStart::type(app.line("txtArticoli(4)"), "");
        QCOMPARE(label->text(), QString());
        FirstStart::type(app.line("txtArticoli(4)"), "24,5082");
        QCOMPARE(label->text(), "Prezzo al cliente: EUR 29,90 (IVA 22% inclusa)");
        // Another article shows its own.
        QVERIFY(showArticle(app, "cat023", "RE-LIB-01"));
        QCOMPARE(label->text(), "Prezzo al cliente: EUR 18,00 (IVA 4% inclusa)");
    }
};

QTEST_MAIN(FrmMainPriceTest)
#include "frmmain_price_test.moc"
