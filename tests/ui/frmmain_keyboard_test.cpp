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

QVariant currentId(bool article)
{
    const auto& cursor = article ? catalogState().dataArticoli : catalogState().dataCategorie;
    return cursor->value("ID");
}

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
    // Tab leaves the article grid without changing the article; the arrow keys move in it.
    void tabLeavesTheGrid()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        QVERIFY(w.gridArticoli->model()->rowCount() >= 2);
        const QVariant article = currentId(true);
        w.gridArticoli->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() != w.gridArticoli, qPrintable(focusName()));
        QCOMPARE(currentId(true), article);
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.gridArticoli);
        QCOMPARE(currentId(true), article);
        press(Qt::Key_Down);
        QVERIFY(currentId(true) != article);
        QCOMPARE(QApplication::focusWidget(), w.gridArticoli);
    }

    // From the code, Tab goes through every field of the article form as the screen shows them:
    // row by row, and along a row from left to right.
    void tabFollowsTheArticleForm()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        QSet<QWidget*> fields;
        for (QWidget* f : w.txtArticoli)
            fields.insert(f);
        for (QCheckBox* c : w.chkArticoli)
            fields.insert(c);
        w.txtArticoli[0]->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{w.txtArticoli[0]};
        for (int i = 0; i < 40 && !fields.isEmpty(); ++i) {
            fields.remove(QApplication::focusWidget());
            press(Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QStringList names;
        for (QWidget* v : visited)
            names << v->objectName();
        QVERIFY2(fields.isEmpty(), qPrintable(names.join(", ")));
        const auto place = [&w](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint()), widget->size()); };
        for (qsizetype i = 1; i + 1 < visited.size(); ++i) {
            const QRect a = place(visited[i - 1]), b = place(visited[i]);
            const bool sameRow = b.center().y() > a.top() && b.center().y() < a.bottom();
            const bool below = b.center().y() > a.bottom();
            QVERIFY2((sameRow && b.left() > a.left()) || (below && !sameRow),
                     qPrintable(visited[i - 1]->objectName() + " -> " + visited[i]->objectName()));
        }
        w.grab().save(QDir::temp().filePath("frmMain-articolo-tab.png"));
    }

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

    // Right after Aggiungi, what is typed goes into the new record's first field, also when the
    // focus was in the grid, and no other record changes.
    void typingAfterAddGoesIntoTheNewRecord_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("article");
        QTest::newRow("article, Dopo") << "mnuAggiungiDopoArt" << true;
        QTest::newRow("article, Prima") << "mnuAggiungiPrimaArt" << true;
        QTest::newRow("department, Dopo") << "mnuAggiungiDopoCat" << false;
        QTest::newRow("department, Prima") << "mnuAggiungiPrimaCat" << false;
        QTest::newRow("Sottoreparto") << "mnuAggiungiSottoreparto" << false;
    }

    void typingAfterAddGoesIntoTheNewRecord()
    {
        QFETCH(QString, item);
        QFETCH(bool, article);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(article ? 1 : 0);
        app.clickDepartmentWithArticles();
        const QString table = article ? "articoli" : "categorie";
        const QString column = article ? "codice" : "titolo";
        const auto everyValue = [&] {
            return app.stored("SELECT group_concat(ID || '=' || coalesce(" + column + ", ''), '|') FROM "
                              + table).toString();
        };
        const QString before = everyValue();
        const QVariant old = currentId(article);
        (article ? w.gridArticoli : w.gridCategorie)->setFocus(Qt::MouseFocusReason);

        w.menuItem(item)->trigger();
        const QVariant added = currentId(article);
        QVERIFY(added.isValid() && added != old);
        QCOMPARE(focusName(), article ? "txtArticoli(0)" : "txtCategorie(14)");
        QTest::keyClicks(QApplication::focusWidget(), "KB01");
        press(Qt::Key_Tab);
        QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));
        QCOMPARE(app.stored("SELECT " + column + " FROM " + table + " WHERE ID='" + added.toString() + "'")
                     .toString(),
                 "KB01");
        // Every record that was there before keeps its value.
        QStringList now = everyValue().split('|');
        now.removeAll(added.toString() + "=KB01");
        QCOMPARE(now.join('|'), before);
    }
};

QTEST_MAIN(FrmMainKeyboardTest)
#include "frmmain_keyboard_test.moc"
