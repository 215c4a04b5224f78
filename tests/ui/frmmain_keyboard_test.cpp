#include <QtTest>

#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "support/FirstStart.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QWindow>

using orv::store::catalogState;

namespace {

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

} // namespace

class FrmMainKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    // Lists that take no typed text still let Tab through, and a letter changes nothing.
    void listsLetTabThrough_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::newRow("Modello della pagina") << 0 << "cboTemplate";
        QTest::newRow("Livelli aperti") << 2 << "cboLivelli";
        QTest::newRow("Articoli per pagina") << 2 << "cboRicArt";
    }

    void listsLetTabThrough()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        if (tab == 0)
            app.clickDepartmentWithArticles();
        auto* box = w.findChild<QComboBox*>(list);
        QVERIFY(box && box->isVisible());
        const int index = box->currentIndex();
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "z9");
        QCOMPARE(box->currentIndex(), index);
        press(Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() != box, qPrintable(focusName()));
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY(app.messaggi.shown().isEmpty());
    }
};

QTEST_MAIN(FrmMainKeyboardTest)
#include "frmmain_keyboard_test.moc"
