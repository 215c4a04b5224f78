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

#include <functional>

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

// Pastes a value the field's own rules let through but its column refuses ("abc" in a number).
void pasteRefused(QLineEdit* box)
{
    box->setFocus();
    box->selectAll();
    QApplication::clipboard()->setText("abc");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), "abc");
}

// The objectName of the dialog `act` opened modally (closed at once), empty when none.
QString modalOpenedBy(const std::function<void()>& act)
{
    QString opened;
    QTimer::singleShot(0, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    act();
    QCoreApplication::processEvents();
    return opened;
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

    // A click on another tab with a refused value in the field is held like a click on another
    // record: the tab stays, the refusal is said once, the focus stays in the field; mended, the
    // click changes the tab.
    void aRefusedValueHoldsTheTabBar()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(0);
        const QString department = app.clickDepartmentWithArticles();
        QLineEdit* discount = app.line("txtCategorie(0)");
        pasteRefused(discount);
        const QPoint articles = w.tabGestione->mapTo(&w, w.tabGestione->tabRect(1).center());
        QWindow* window = w.windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, articles);
        QTest::mouseRelease(window, Qt::LeftButton, {}, articles);
        QCOMPARE(w.tabGestione->currentIndex(), 0);
        QVERIFY(discount->isVisible() && discount->hasFocus());
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY2(app.messaggi.last().text.contains("\"Sconto reparto (%)\""), qPrintable(app.messaggi.last().text));
        w.grab().save(QDir::temp().filePath("frmMain-rifiutato-scheda.png"));

        FirstStart::type(discount, "5");
        QTest::mouseClick(window, Qt::LeftButton, {}, articles);
        QCOMPARE(w.tabGestione->currentIndex(), 1);
        QCOMPARE(app.messaggi.shown().size(), 1);
        QCOMPARE(app.stored("SELECT sconto FROM categorie WHERE ID='" + department + "'").toDouble(), 5.0);
    }

    // "Costruisci il catalogo", from the menu or the button above the tabs, with a refused price
    // says so and builds nothing; mended, it builds.
    void theBuildWaitsForARefusedValue()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        const QString id = currentId(true).toString();
        const double before = app.stored("SELECT prezzo FROM articoli WHERE ID=" + id).toDouble();
        QLineEdit* price = app.line("txtArticoli(4)");
        pasteRefused(price);
        const auto menu = [&w] { w.menuItem("mnuCostruisci")->trigger(); };
        QWidget* button = w.findChild<QWidget*>("imgButton(6)");
        const QPoint onButton = button->mapTo(&w, button->rect().center());
        const auto click = [&] { QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, onButton); };
        QCOMPARE(modalOpenedBy(menu), QString());
        QCOMPARE(modalOpenedBy(click), QString());
        QCOMPARE(app.messaggi.shown().size(), 2);
        for (const auto& shown : app.messaggi.shown())
            QVERIFY2(shown.text.contains("\"Prezzo\""), qPrintable(shown.text));
        QVERIFY(price->hasFocus());
        QCOMPARE(app.stored("SELECT prezzo FROM articoli WHERE ID=" + id).toDouble(), before);

        FirstStart::type(price, "1250");
        QCOMPARE(modalOpenedBy(click), "frmElabora");
        QCOMPARE(app.stored("SELECT prezzo FROM articoli WHERE ID=" + id).toDouble(), 1250.0);
    }

    // Typed into the price fields, "." is the decimal comma and a second separator is not taken;
    // a value with more decimals than an amount keeps (four) is refused, naming the field, and
    // the move waits.
    void amountsKeepFourDecimals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");  // -1: refused
        QTest::newRow("1.250,00") << "txtArticoli(4)" << "Prezzo" << "prezzo" << "1.250,00" << "1,25000" << -1.0;
        QTest::newRow("five decimals, offer") << "txtArticoli(6)" << "Prezzo in offerta" << "offertaprezzo"
                                              << "0.00001" << "0,00001" << -1.0;
        QTest::newRow("four decimals") << "txtArticoli(4)" << "Prezzo" << "prezzo" << "7.1234" << "7,1234" << 7.1234;
        QTest::newRow("thousands by the star") << "txtArticoli(4)" << "Prezzo" << "prezzo" << "12*" << "12000"
                                               << 12000.0;
    }

    void amountsKeepFourDecimals()
    {
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString department = app.clickDepartmentWithArticles();
        const QString id = currentId(true).toString();
        const QString query = "SELECT " + column + " FROM articoli WHERE ID=" + id;
        const double before = app.stored(query).toDouble();
        QLineEdit* box = app.line(field);
        FirstStart::type(box, typed);
        QCOMPARE(box->text(), shown);
        // Another department clicked through the window, as a person's click arrives.
        QTreeWidgetItem* root = w.tvwCategorie->topLevelItem(0);
        const QPoint at = w.tvwCategorie->viewport()->mapTo(&w, w.tvwCategorie->visualItemRect(root).center());
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at);
        if (stored < 0) {
            QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
            const QString text = app.messaggi.last().text;
            QVERIFY2(text.contains("\"" + label + "\"") && text.contains("4 decimali"), qPrintable(text));
            QCOMPARE(catalogState().dataCategorie->value("ID").toString(), department);
            QVERIFY(box->hasFocus());
            QCOMPARE(app.stored(query).toDouble(), before);
            w.grab().save(QDir::temp().filePath(QString("frmMain-decimali-%1.png").arg(QTest::currentDataTag())
                                                    .replace(' ', '-').replace(',', "")));
        } else {
            QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));
            QCOMPARE(app.stored(query).toDouble(), stored);
        }
    }
};

QTEST_MAIN(FrmMainKeyboardTest)
#include "frmmain_keyboard_test.moc"
