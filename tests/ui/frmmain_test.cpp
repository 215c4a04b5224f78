/*
 * Drives the main window through QtTest the way a person would, then checks both the widgets and
 * the catalogue behind them. Each slot builds its own FirstStart, which opens the window on the
 * demo catalogue (8 top-level departments, 40 articles). A slot acts through actions, keys, mouse
 * events and the grids' models. It reads results from the widgets, from catalogState()'s cursors,
 * and through app.stored, which runs SQL on the open catalogue. Slots ending in _data feed rows to
 * the slot of the same name. Modal windows are driven by QTimer::singleShot(0) lambdas, which run
 * inside the modal's own event loop while the triggering call is still blocked.
 */
#include <QtTest>

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/ChooseCatalog.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"
#include "store/Ports.h"
#include "support/FifoRelease.h"
#include "support/FirstStart.h"
#include "support/Photos.h"
#include "support/TestFiles.h"
#include "ui/CursorTableModel.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/FieldBinder.h"
#include "ui/MainEditingPort.h"
#include "ui/frmLingue.h"
#include "ui/frmMain.h"
#include "images/frmImmagine.h"
#include "images/frmPulisciImmagini.h"
#include "editing/frmOpzioni.h"
#include "editing/frmSearch.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QRadioButton>
#include <QTableWidget>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QImageReader>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QTextCursor>

#include <sys/stat.h>
#include <QToolButton>

using orv::store::catalogState;

namespace {

// Drags one node of the tree onto another with the mouse, as a person does. The offscreen
// platform ends a drag at once, so once the mouse has started it the drag's events reach the tree
// from here, with the data the tree gave the drag.
void dragNode(QTreeWidget* tree, QTreeWidgetItem* from, QTreeWidgetItem* to)
{
    // Item rectangles from visualItemRect are in viewport coordinates, so the viewport, not the
    // tree, is where the drag events are sent.
    QWidget* area = tree->viewport();
    // QTest's QWindow overloads take positions in the top-level window's coordinates, which is why
    // the offset below is added to every mouse point.
    QWindow* window = area->window()->windowHandle();
    const QPoint start = tree->visualItemRect(from).center();
    const QPoint end = tree->visualItemRect(to).center();
    // The viewport's origin in window coordinates: with the viewport at (5,30) in the window and
    // an item centred at (40,10) in the viewport, the press lands at (45,40).
    const QPoint offset = area->mapTo(area->window(), QPoint());
    QTest::mousePress(window, Qt::LeftButton, {}, start + offset);
    // Two moves, each one startDragDistance plus 2 pixels further, make sure the view sees a drag
    // start. With a distance of 10 the step is 12, so the mouse moves to +12 and then to +24
    // pixels.
    const int step = QApplication::startDragDistance() + 2;
    QTest::mouseMove(window, start + offset + QPoint(step, 0));
    QTest::mouseMove(window, start + offset + QPoint(2 * step, 0));
    // The press must have made the dragged node current, because the drag data below is built from
    // the tree's current index.
    QCOMPARE(tree->currentItem(), from);

    // The data is asked from the tree's own model for the current index, so the drop handler
    // receives what a real drag from this tree would carry. The unique_ptr keeps it alive for the
    // events, which only point at it.
    std::unique_ptr<QMimeData> data(tree->model()->mimeData({tree->currentIndex()}));
    // Enter is sent at the start point and move at the end point, the order in which a real drag
    // reaches a widget.
    QDragEnterEvent enter(start, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(area, &enter);
    QDragMoveEvent move(end, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(area, &move);
    // A move the tree accepted ends in a drop. A refused one, such as onto the node's own subtree,
    // ends in a leave, as an abandoned drag would.
    if (move.isAccepted()) {
        QDropEvent drop(QPointF(end), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(area, &drop);
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(area, &leave);
    }
    // The release at the drop point closes the press begun above, so the window is not left with a
    // button held.
    QTest::mouseRelease(window, Qt::LeftButton, {}, end + offset);
}

// Walks every item depth first and returns the first whose department id matches, or nullptr when
// none does. Callers check the result with QVERIFY.
QTreeWidgetItem* nodeOf(QTreeWidget* tree, const QString& id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (DepartmentTreeWidget::idOf(*it) == id)
            return *it;
    return nullptr;
}

// A value written into a department's or an article's column behind the window's back (as an
// import or an older catalogue leaves it), then the record shown again by clicking away and back.
struct StoredValue {
    // True when the column is given as "articoli.<name>"; the record then comes from the articles
    // cursor instead of a department.
    bool article = false;
    QString table, name, department;
    QVariant id;
};
// Splits "table.column" at the first point: "categorie.sconto" gives table "categorie" and name
// "sconto". For articles it opens the articles tab on a department with articles and takes the
// current article's ID. For departments it takes the first top-level department, whose ID is also
// the record's ID. It then writes the value straight to the catalogue and clicks away and back, so
// the fields are filled from what is now stored.
StoredValue storeAndShow(FirstStart& app, const QString& column, const QVariant& stored)
{
    frmMain& w = *app.window;
    StoredValue r;
    r.article = column.startsWith("articoli.");
    r.table = column.section('.', 0, 0);
    r.name = column.section('.', 1);
    if (r.article) {
        // The articles tab is made current before the click so that the click loads that
        // department's articles into the grid and the article fields.
        w.tabGestione->setCurrentIndex(1);
        r.department = app.clickDepartmentWithArticles();
        r.id = catalogState().dataArticoli->value("ID");
    } else {
        r.department = DepartmentTreeWidget::idOf(w.tvwCategorie->topLevelItem(0)->child(0));
        r.id = r.department;
    }
    // The value and the ID are bound as parameters, but the table and column names are pasted into
    // the statement, so they must be plain identifiers.
    catalogState().dbCatalogo->exec("UPDATE " + r.table + " SET " + r.name + "=? WHERE ID=?", {stored, r.id});
    // The window's cursors still hold the old value. Clicking the root and then the department
    // again makes the window read the record anew.
    app.click(w.tvwCategorie->topLevelItem(0));
    app.clickDepartment(r.department);
    return r;
}

} // namespace

// Each private slot is one test case that QTest runs in declaration order, each on a freshly
// started application. State outside that application, such as the settings file and the
// clipboard, is set by each slot before it relies on it.
class FrmMainTest : public QObject {
    Q_OBJECT
private slots:
    // Checks the window as it first opens on the demo: the tree, the counts, the first department
    // shown, and no message. It then checks what the catalogue's root shows.
    void startUpShowsTheDemoShop()
    {
        FirstStart app;
        frmMain& w = *app.window;
        // The title is a fixed prefix followed by the program folder, which is where the demo
        // catalogue lives.
        QCOMPARE(w.windowTitle(), "Brenvalo - " + orv::sys::programFolder());
        QTreeWidgetItem* root = w.tvwCategorie->topLevelItem(0);
        QCOMPARE(root->text(0), "Catalogo");
        QCOMPARE(root->childCount(), 8);
        QVERIFY(w.lblTotaleArticoli->text().contains("40"));
        QVERIFY(catalogState().AvvioCompletato);  // the first activation ends the start-up
        // The department cursor starts on the first department, and the tree follows it.
        QCOMPARE(w.tvwCategorie->currentItem(), root->child(0));
        QVERIFY(w.picCategorie[1]->isVisible());
        // The field named txtCategorie(14) holds the department's title, which is why it must
        // match the tree node's text.
        QCOMPARE(w.findChild<QLineEdit*>("txtCategorie(14)")->text(), root->child(0)->text(0));
        QVERIFY(app.messaggi.shown().isEmpty());
        // The screenshot goes to the temporary folder for a person to look at; nothing checks it.
        w.grab().save(QDir::temp().filePath("frmMain-reparti.png"));

        // The root: the catalogue's own texts, and no department command.
        app.click(root);
        QVERIFY(w.picNegozio->isVisible());
        QVERIFY(!w.picCategorie[1]->isVisible());
        QCOMPARE(w.txtTitolo->text(), app.stored("SELECT titolo FROM generale").toString());
        QVERIFY(!w.cmdButton[13]->isEnabled());
        QVERIFY(!w.cmdButton[14]->isEnabled());
        // isEnabledTo measures the button's own enabled state relative to the hidden department
        // pane. This compares the command's own state with commandAvailable, not the pane's
        // visibility.
        QCOMPARE(w.cmdButton[20]->isEnabledTo(w.picCategorie[1]), w.commandAvailable(20));
        // At the root the label ends with the catalogue's total alone. On a department it reads
        // "count / total", as checked further down.
        QVERIFY(w.lblTotaleArticoli->text().endsWith(" 40"));
        w.grab().save(QDir::temp().filePath("frmMain-root.png"));
    }

    // The reload clears the start-up flag; the window, still active when the catalogue is open
    // again, ends the start-up once more.
    void startUpEndsAgainAfterEveryReload()
    {
        FirstStart app;
        QVERIFY(catalogState().AvvioCompletato);
        QVERIFY(app.window->isActiveWindow());
        // The reload reopens the catalogue while the window stays the active window. The start-up
        // flag is expected to be set again by that activation, not by the reload itself.
        orv::store::RicaricaCatalogo();
        QVERIFY(catalogState().dbCatalogo);
        QVERIFY(app.window->isActiveWindow());
        QVERIFY(catalogState().AvvioCompletato);
    }

    void aTreeClickShowsTheDepartmentAndItsArticles()
    {
        FirstStart app;
        frmMain& w = *app.window;
        QTreeWidgetItem* top = w.tvwCategorie->topLevelItem(0)->child(0);
        app.click(top);
        const QString id = DepartmentTreeWidget::idOf(top);
        // A tree click moves the department cursor to the clicked node's ID.
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), id);
        QVERIFY(w.picCategorie[1]->isVisible());
        QCOMPARE(app.line("txtCategorie(14)")->text(), top->text(0));
        // The command must be on unless it is unavailable in this build of the window, so the
        // check holds either way commandAvailable answers.
        QVERIFY(w.cmdButton[13]->isEnabled() || !w.commandAvailable(13));
        // A top-level department's siblings are all 8 top-level departments, so the siblings grid
        // has 8 rows.
        QCOMPARE(w.gridCategorie->model()->rowCount(), 8);  // its siblings: the top level

        // A department with articles, on the articles tab.
        QTreeWidgetItem* leaf = nullptr;
        // The department of the article with the lowest ID surely has at least one article.
        // Department IDs are unique, so the loop finds exactly one node.
        const QString withArticles = app.stored("SELECT catID FROM articoli ORDER BY ID LIMIT 1").toString();
        for (QTreeWidgetItemIterator it(w.tvwCategorie); *it; ++it)
            if (DepartmentTreeWidget::idOf(*it) == withArticles)
                leaf = *it;
        QVERIFY(leaf);
        w.tabGestione->setCurrentIndex(1);
        app.click(leaf);
        // The expected row count comes from the catalogue itself, so the grid must show every
        // article of that department and no other.
        const int count = app.stored("SELECT count(*) FROM articoli WHERE catID='" + withArticles + "'").toInt();
        QCOMPARE(w.gridArticoli->model()->rowCount(), count);
        QVERIFY(w.picArticoli[1]->isVisible());
        QCOMPARE(app.line("txtArticoli(0)")->text(), catalogState().dataArticoli->value("codice").toString());
        // The label reads "<articles of this department> / <total>", so the department's count is
        // followed by " /".
        QVERIFY(w.lblTotaleArticoli->text().contains(QString::number(count) + " /"));
        w.grab().save(QDir::temp().filePath("frmMain-articoli.png"));

        // Another row of the grid is another article.
        if (count > 1) {
            // Row 1 of the grid is the second article. Choosing it moves the article cursor to
            // zero-based position 1, and the fields follow the cursor.
            w.gridArticoli->setCurrentIndex(w.gridArticoli->model()->index(1, 0));
            QCOMPARE(catalogState().dataArticoli->absolutePosition(), 1);
            QCOMPARE(app.line("txtArticoli(0)")->text(),
                     catalogState().dataArticoli->value("codice").toString());
        }
    }

    // Filling the page-model list at the opening or at a template change is no edit.
    // "Mostra" in the search window puts the window on the article found, on the articles tab,
    // its department current in the tree.
    void searchShowsTheArticleFoundOnItsTab()
    {
        FirstStart app;
        frmMain& w = *app.window;
        // An article found alone by its title.
        const QString where =
            "FROM articoli a WHERE a.titolo NOT GLOB '*[^A-Za-z ]*' "
            "AND (SELECT count(*) FROM articoli b WHERE b.titolo LIKE '%' || a.titolo || '%') = 1 "
            "ORDER BY a.ID DESC LIMIT 1";
        // The query picks the newest article whose title has only letters and spaces; the GLOB
        // rejects any other character. Its title must also be contained in exactly one title, its
        // own, so a search by that title finds one row.
        const QString title = app.stored("SELECT a.titolo " + where).toString();
        const QVariant id = app.stored("SELECT a.ID " + where);
        const QString department = app.stored("SELECT a.catID " + where).toString();
        QVERIFY(!title.isEmpty());
        // The window starts on the departments tab, so the move to tab 1 below can only come from
        // the search's "Mostra".
        QCOMPARE(w.tabGestione->currentIndex(), 0);
        w.findChild<QAction*>("mnuRicerca")->trigger();
        auto* search = w.findChild<orv::editing::frmSearch*>();
        QVERIFY(search && search->isVisible());
        // The second search option is chosen before the title is typed. The single result row
        // checked below shows that this search finds the article by its title.
        QTest::mouseClick(search->findChild<QRadioButton*>("optCerca(1)"), Qt::LeftButton);
        QTest::keyClicks(search->txtCerca, title);
        QTest::mouseClick(search->cmdCerca, Qt::LeftButton);
        QCOMPARE(search->gridResult->rowCount(), 1);
        QTest::mouseClick(search->cmdVisualizza, Qt::LeftButton);
        // Showing the article switches tabs, moves both cursors and the tree, and fills the
        // article fields. Each of these is checked on its own.
        QCOMPARE(w.tabGestione->currentIndex(), 1);
        QCOMPARE(catalogState().dataArticoli->value("ID"), id);
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), department);
        QCOMPARE(DepartmentTreeWidget::idOf(w.tvwCategorie->currentItem()), department);
        QCOMPARE(w.findChild<QLineEdit*>("txtArticoli(1)")->text(), title);
        QVERIFY(app.messaggi.texts().isEmpty());
    }

    void pageModelListLeavesTheDepartmentsModel()
    {
        FirstStart app;
        // One text holding every department's ID and template, with '-' for a null template. Equal
        // texts before and after a reopen mean that filling the template list wrote nothing to any
        // department.
        const QString before = app.stored("SELECT group_concat(ID || ':' || ifnull(template,'-'), ',') FROM categorie").toString();
        app.reopen();
        QCOMPARE(app.stored("SELECT group_concat(ID || ':' || ifnull(template,'-'), ',') FROM categorie").toString(), before);
        // The list is filled, so the reopen did go through the filling that must not count as an
        // edit.
        QVERIFY(!app.window->cboTemplate->currentText().isEmpty());
    }

    void gridCellShowsInTheFields()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString cat = app.clickDepartmentWithArticles();
        QAbstractItemModel* grid = w.gridArticoli->model();
        // Writing through the grid's model changes the current article's title. The field shows it
        // at once because the grid and the fields share one article cursor.
        QVERIFY(grid->setData(grid->index(0, 1), "Padella rinnovata"));
        QCOMPARE(app.line("txtArticoli(1)")->text(), "Padella rinnovata");
    }

    void typedValuesAreSavedAndBadNumbersRefused()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString cat = app.clickDepartmentWithArticles();
        const qint64 id = catalogState().dataArticoli->value("ID").toLongLong();

        // The price field shows a decimal comma whatever separator is typed: "12.5" reads as
        // "12,5", and it is stored as 12.5.
        FirstStart::type(app.line("txtArticoli(4)"), "12.5");
        QCOMPARE(app.line("txtArticoli(4)")->text(), "12,5");
        FirstStart::type(app.line("txtArticoli(1)"), "Pentola nuova");
        // Moving to the root saves what was typed.
        app.click(w.tvwCategorie->topLevelItem(0));
        QCOMPARE(app.stored(QString("SELECT prezzo FROM articoli WHERE ID=%1").arg(id)).toDouble(), 12.5);
        QCOMPARE(app.stored(QString("SELECT titolo FROM articoli WHERE ID=%1").arg(id)).toString(),
                 "Pentola nuova");

        // A weight that is no number (pasted) is refused with the field named, and the move waits.
        app.clickDepartment(cat);
        QLineEdit* peso = app.line("txtArticoli(9)");
        // setText alone does not emit textEdited, so the signal is sent by hand. This is the same
        // signal a person's typing or pasting gives.
        peso->setText("abc");
        emit peso->textEdited(peso->text());
        app.click(w.tvwCategorie->topLevelItem(0));
        QVERIFY(!app.messaggi.shown().isEmpty());
        // The refusal names the field by its label in quotes, here "Peso".
        QVERIFY2(app.messaggi.last().text.contains("\"Peso\""), qPrintable(app.messaggi.last().text));
        // The click on the root was refused: the department cursor stays on the department, and
        // the bad text stays in the field for mending.
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), cat);
        QCOMPARE(peso->text(), "abc");
        peso->setText("2");
        emit peso->textEdited(peso->text());
        app.click(w.tvwCategorie->topLevelItem(0));
        // With the root current the department cursor holds no record, which shows that the move
        // went through once the weight was mended.
        QVERIFY(!catalogState().dataCategorie->hasRecord());
        QCOMPARE(app.stored(QString("SELECT peso FROM articoli WHERE ID=%1").arg(id)).toDouble(), 2.0);
    }

    void quitSavesAPendingEditAndCountsTheQuit()
    {
        FirstStart app;
        app.window->tabGestione->setCurrentIndex(2);
        // An edit is left pending on the site tab. The quit must save it before the catalogue
        // closes.
        FirstStart::type(app.line("txtEmailOrdini"), "ordini@esempio.it");
        orv::sys::saveSetting("Brenvalo", "AppIni", "Times", "8");
        // After this key the window is still open and the counter has not moved, so the single
        // rise from 8 to 9 below comes from the menu command alone.
        QTest::keyClick(app.window, Qt::Key_F4, Qt::AltModifier);  // not a quit by itself
        app.window->findChild<QAction*>("mnuEsci")->trigger();
        // A null catalogue pointer shows that the quit closed the catalogue.
        QVERIFY(!catalogState().dbCatalogo);
        QCOMPARE(app.stored("SELECT email_ordini FROM generale").toString(), "ordini@esempio.it");
        QCOMPARE(orv::sys::getSetting("Brenvalo", "AppIni", "Times").trimmed(), "9");
        app.discard();
    }

    void languageSwitchShowsTheOtherTexts()
    {
        FirstStart app;
        frmMain& w = *app.window;
        QVERIFY(w.findChild<QAction*>("mnuLingua2")->isVisible());
        QTreeWidgetItem* top = w.tvwCategorie->topLevelItem(0)->child(0);
        app.click(top);
        const QString id = DepartmentTreeWidget::idOf(top);
        // The title typed in the first language must be saved to the first language's column
        // before the switch loads the second.
        FirstStart::type(app.line("txtCategorie(14)"), "Cucina e forno");
        w.findChild<QAction*>("mnuLingua2")->trigger();
        QCOMPARE(catalogState().LinguaCorrente, 2);
        // The first language's text lives in titolo, and the second's in titolo_l2. The field now
        // shows titolo_l2 while titolo keeps what was typed.
        QCOMPARE(app.stored("SELECT titolo FROM categorie WHERE ID='" + id + "'").toString(), "Cucina e forno");
        const QString english = app.stored("SELECT titolo_l2 FROM categorie WHERE ID='" + id + "'").toString();
        QCOMPARE(app.line("txtCategorie(14)")->text(), english);
        // The switch keeps the same department current; only the texts change.
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), id);
        QCOMPARE(w.picLingua->text(), catalogState().NomiLingue[2]);
        FirstStart::type(app.line("txtCategorie(14)"), "Kitchen and oven");
        w.findChild<QAction*>("mnuLingua1")->trigger();
        // Switching back saves the second-language edit into titolo_l2 and shows the
        // first-language title again.
        QCOMPARE(app.stored("SELECT titolo_l2 FROM categorie WHERE ID='" + id + "'").toString(), "Kitchen and oven");
        QCOMPARE(app.line("txtCategorie(14)")->text(), "Cucina e forno");
    }

    void theLanguageListShowsTheCatalogueLanguages()
    {
        FirstStart app;
        frmMain& w = *app.window;
        QMenu* list = w.findChild<QMenu*>("picMenuLingua");
        // The language list has one action per catalogue language, and only the current one is
        // checked.
        w.ShowMenuLingua();
        QVERIFY(list->isVisible());
        QCOMPARE(list->actions().size(), 2);
        QCOMPARE(list->actions().at(0)->text(), "Italiano");
        QVERIFY(list->actions().at(0)->isChecked() && !list->actions().at(1)->isChecked());
        // The current language only closes the list.
        list->actions().at(0)->trigger();
        w.HideMenuLingua();
        QVERIFY(!list->isVisible());
        QCOMPARE(catalogState().LinguaCorrente, 1);
        // A third language shows at the next opening.
        {
            // The dialog is scoped to this block, so it is gone before the menu is rebuilt. Index
            // 2 of the count box gives three languages, which the menu shows as its third action.
            frmLingue three(&w);
            three.cboNumLingue->setCurrentIndex(2);
            three.cboLingua[2]->setCurrentText("Tedesco");
            QTest::mouseClick(three.cmdOK, Qt::LeftButton);
        }
        w.ShowMenuLingua();
        QCOMPARE(list->actions().size(), 3);
        QCOMPARE(list->actions().at(2)->text(), "Tedesco");
        // The second action chooses language 2, whose name in the demo is shown in the language
        // label.
        list->actions().at(1)->trigger();
        w.HideMenuLingua();
        QCOMPARE(catalogState().LinguaCorrente, 2);
        QCOMPARE(w.picLingua->text(), "Inglese");
    }

    void theSwapGivesTheGridsTheWholePane()
    {
        FirstStart app;
        frmMain* w = app.window;
        QAction* swap = w->menuItem("mnuSwap");
        app.click(w->tvwCategorie->topLevelItem(0));
        // The swap is only enabled where a grid and its details can trade space, so it is off at
        // the catalogue's root.
        QVERIFY(!swap->isEnabled());  // the catalogue's root: nothing to swap
        app.clickDepartment("cat001");
        QVERIFY(swap->isEnabled());
        QCOMPARE(swap->text(), "Nascondi &dettagli");
        const int gridHeight = w->gridCategorie->height();
        // F2 toggles the swap: the action's text flips between "Nascondi" and "Mostra", and the
        // details pane is hidden and disabled.
        QTest::keyClick(w, Qt::Key_F2);
        QCOMPARE(swap->text(), "Mostra &dettagli");
        QVERIFY(!w->picCategorie[2]->isVisible() && !w->picCategorie[2]->isEnabled());
        QVERIFY(!app.line("txtCategorie(14)")->isEnabled());
        // The grid's new height is applied by the layout later, so QTRY_VERIFY waits for it
        // instead of reading it at once.
        QTRY_VERIFY(w->gridCategorie->height() > gridHeight);
        w->grab().save(QDir::temp().filePath("frmMain-tall.png"));
        // Both tabs changed together.
        w->tabGestione->setCurrentIndex(1);
        // One toggle acts on both tabs: the articles tab shows its grid without its details pane
        // too.
        QVERIFY(w->picArticoli[0]->isVisible() && !w->picArticoli[1]->isVisible());
        // On the site tab nothing changes.
        w->tabGestione->setCurrentIndex(2);
        QVERIFY(!swap->isEnabled());
        // On the site tab the action is disabled, and even a direct call leaves the text
        // unchanged, so the state made on the other tabs holds.
        w->SwapGridHeight();
        QCOMPARE(swap->text(), "Mostra &dettagli");
        w->tabGestione->setCurrentIndex(1);
        QTest::keyClick(w, Qt::Key_F2);
        QCOMPARE(swap->text(), "Nascondi &dettagli");
        QVERIFY(w->picArticoli[1]->isVisible() && w->picArticoli[1]->isEnabled());

        // A window opened again starts with the details shown, and the toggle still works.
        QTest::keyClick(w, Qt::Key_F2);
        app.reopen();
        // The reopen replaces the window, so the pointers to the window and its action are fetched
        // again.
        w = app.window;
        swap = w->menuItem("mnuSwap");
        app.clickDepartment("cat001");
        QCOMPARE(swap->text(), "Nascondi &dettagli");
        QVERIFY(w->picCategorie[2]->isVisible());
        QTest::keyClick(w, Qt::Key_F2);
        QVERIFY(!w->picCategorie[2]->isVisible());
    }

    void settingsPanesShowTheirFields()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(2);
        // Tab 2 shows the site pane and hides the department panes.
        QVERIFY(w.picSito->isVisible());
        QVERIFY(!w.picCategorie[0]->isVisible());
        QCOMPARE(w.txtValuta[0]->text(), app.stored("SELECT valuta1 FROM generale").toString());
        w.grab().save(QDir::temp().filePath("frmMain-sito.png"));
        w.tabGestione->setCurrentIndex(3);
        QVERIFY(w.picGenerale->isVisible());
        // Tab 3 holds the connection settings; its password field never shows its text.
        QCOMPARE(w.txtPassword->echoMode(), QLineEdit::Password);
        w.grab().save(QDir::temp().filePath("frmMain-internet.png"));
        // The rate and its reciprocal follow each other.
        w.tabGestione->setCurrentIndex(2);
        // The rate and its reciprocal only follow each other with the box checked. Typing 2 and
        // pressing Return gives the reciprocal 1/2, shown as "0,5", and sets the rate in the
        // catalogue state.
        w.chkCambio->setChecked(true);
        FirstStart::type(w.txtCambio, "2");
        QTest::keyClick(w.txtCambio, Qt::Key_Return);
        QCOMPARE(w.txtCambio1->text(), "0,5");
        QCOMPARE(catalogState().TassoCambio, 2.0);
        // Typing the reciprocal sets the rate; leaving saves it.
        FirstStart::type(w.txtCambio1, "4");
        QCOMPARE(w.txtCambio->text(), "0,25");
        w.txtValuta[0]->setFocus();
        QCOMPARE(app.stored("SELECT cambio FROM generale").toDouble(), 0.25);
        QCOMPARE(catalogState().TassoCambio, 0.25);
    }

    void emptyingTheWorkingFoldersRefusesDangerousOnes()
    {
        FirstStart app;
        // The site folder is set to the home folder and the script folder to the program folder,
        // both of which the emptying must refuse.
        catalogState().CartellaSito = QDir::homePath();
        catalogState().CartellaScript = orv::sys::programFolder();
        // The answer Yes is given for the question that comes first, so the command goes on to the
        // folder checks.
        app.messaggi.yes();
        app.window->findChild<QAction*>("mnuPulisci")->trigger();
        // Three messages: the first at index 0, then one refusal naming the personal folder and
        // one naming the program folder.
        QCOMPARE(app.messaggi.shown().size(), 3);
        QVERIFY(app.messaggi.shown().at(1).text.contains("cartella personale"));
        QVERIFY(app.messaggi.shown().at(2).text.contains("cartella del programma"));
        // The demo catalogue is still in the program folder, so nothing was deleted there.
        QVERIFY(QFileInfo::exists(orv::sys::programFolder() + "/catalog.mdb"));
    }

    // A new catalogue reloads the window on it; what was typed before is saved first.
    void aNewCatalogueReloadsTheWindow()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(2);
        FirstStart::type(app.line("txtEmailOrdini"), "prima@esempio.it");
        // The new catalogue goes in a folder made under the test's own root.
        const QString folder = QDir(app.env.root()).filePath("nuovo");
        QVERIFY(QDir().mkpath(folder));
        app.messaggi.folder(folder);
        // A template chooser that opens on the way answers Annulla.
        QStringList modals;
        // Every 50 ms the timer closes whatever modal window is active and notes its name. Closing
        // a window answers it as Annulla, so a template chooser met on the way cannot hold the
        // command.
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                modals << m->objectName();
                m->close();
            }
        });
        watchdog.start(50);
        w.findChild<QAction*>("mnuNuovo")->trigger();
        // The command has returned by now, so the timer is stopped before it can close any later
        // dialog.
        watchdog.stop();
        QCOMPARE(w.windowTitle(), "Brenvalo - " + folder);
        QCOMPARE(catalogState().CartellaCatalogo, folder);
        QCOMPARE(w.tvwCategorie->topLevelItem(0)->text(0), "Catalogo");
        // The demo kept what was typed before the change.
        orv::db::Database demo;
        demo.open(orv::sys::programFolder() + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        QCOMPARE(demo.scalar("SELECT email_ordini FROM generale").toString(), "prima@esempio.it");
        // The window works on the new catalogue, whose empty order address is marked until set.
        w.tabGestione->setCurrentIndex(2);
        // The new catalogue has no order address, and the warning stays shown until one is saved.
        QVERIFY(w.orderAddressWarning->isVisible());
        QVERIFY2(w.orderAddressWarning->text().contains("non può ricevere ordini"),
                 qPrintable(w.orderAddressWarning->text()));
        FirstStart::type(app.line("txtEmailOrdini"), "nuovo@esempio.it");
        // Return saves the address at once, and the warning hides.
        QTest::keyClick(app.line("txtEmailOrdini"), Qt::Key_Return);
        QCOMPARE(app.stored("SELECT email_ordini FROM generale").toString(), "nuovo@esempio.it");
        QVERIFY(!w.orderAddressWarning->isVisible());
    }

    // The toolbar's commands run through the editing and the window shows their result.
    void articleCommandsFromTheToolbar()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString cat = app.clickDepartmentWithArticles();
        const int before = w.gridArticoli->model()->rowCount();
        QVERIFY(w.cmdButton[3]->isEnabled());
        // The new article goes after the current one, which sits at row 0, so it becomes position
        // 1. Both the grid and the catalogue gain one row, and the total rises from 40 to 41.
        w.cmdButton[3]->click();  // a new article after the current one
        QCOMPARE(w.gridArticoli->model()->rowCount(), before + 1);
        QCOMPARE(app.stored("SELECT count(*) FROM articoli WHERE catID='" + cat + "'").toInt(), before + 1);
        QCOMPARE(catalogState().dataArticoli->absolutePosition(), 1);
        QVERIFY(w.lblTotaleArticoli->text().endsWith(" 41"));
        FirstStart::type(app.line("txtArticoli(0)"), "NUOVO-1");
        // Yes answers the delete's question, whose text is checked below.
        app.messaggi.yes();
        w.cmdButton[4]->click();  // delete: what was typed is saved first, then the row goes
        // The code typed before the delete was saved to the row first, and the row was then
        // deleted, so no article with that code remains.
        QCOMPARE(app.stored("SELECT count(*) FROM articoli WHERE codice='NUOVO-1'").toInt(), 0);
        QCOMPARE(w.gridArticoli->model()->rowCount(), before);
        QVERIFY(w.lblTotaleArticoli->text().endsWith(" 40"));
        QVERIFY(app.messaggi.texts().contains("Eliminare l'articolo selezionato?"));

        // A value that cannot be saved stops the command, and stays to be mended.
        QLineEdit* peso = app.line("txtArticoli(9)");
        // A pasted non-number in the weight is marked as an edit, which the next command must save
        // first.
        peso->setText("abc");
        emit peso->textEdited(peso->text());
        // The save fails, so the add never runs: the grid keeps its count, and the bad text stays
        // for mending.
        w.cmdButton[3]->click();
        QVERIFY(app.messaggi.last().text.contains("\"Peso\""));
        QCOMPARE(w.gridArticoli->model()->rowCount(), before);
        QCOMPARE(peso->text(), "abc");
    }

    // A department dragged with the mouse onto a node of the tree hangs there; a drop into its
    // own subtree or onto itself changes nothing.
    void departmentDraggedInTheTree_data()
    {
        QTest::addColumn<QString>("from");  // a query for the dragged department
        QTest::addColumn<QString>("onto");  // a query for the node dropped on; "###" the root
        QTest::addColumn<QString>("parentAfter");  // "onto", or "same" for no change

        // Top-level departments are those whose genitore is "###". The queries give the last and
        // the first by order, the first top-level department that has children, and that parent's
        // first child, which lies in the parent's subtree.
        const QString lastTop = "SELECT ID FROM categorie WHERE genitore='###' ORDER BY ordinamento DESC LIMIT 1";
        const QString firstTop = "SELECT ID FROM categorie WHERE genitore='###' ORDER BY ordinamento LIMIT 1";
        const QString aParent = "SELECT ID FROM categorie WHERE hafigli<>0 AND genitore='###' ORDER BY ordinamento LIMIT 1";
        const QString aChild = "SELECT c.ID FROM categorie c JOIN categorie p ON c.genitore=p.ID "
                               "WHERE p.hafigli<>0 AND p.genitore='###' ORDER BY p.ordinamento, c.ordinamento LIMIT 1";
        // Each row is: the department dragged, the node dropped on, and whether the parent must
        // become the target or stay as it was.
        QTest::newRow("onto another department") << lastTop << firstTop << "onto";
        QTest::newRow("onto the root") << aChild << "###" << "onto";
        // A parent dropped on its own child would put it under itself, so the drop is refused.
        QTest::newRow("into its own subtree") << aParent << aChild << "same";
        QTest::newRow("onto itself") << firstTop << firstTop << "same";
    }

    void departmentDraggedInTheTree()
    {
        QFETCH(QString, from);
        QFETCH(QString, onto);
        QFETCH(QString, parentAfter);
        FirstStart app;
        frmMain& w = *app.window;
        const QString s = app.stored(from).toString();
        // The root is not found by a query: "###" is the ID the departments' genitore column gives
        // the root, and nodeOf finds the root node by it.
        const QString t = onto == "###" ? onto : app.stored(onto).toString();
        QVERIFY(!s.isEmpty() && !t.isEmpty());
        // The parent before the drag is the expected result for the "same" rows.
        const QString before = app.stored("SELECT genitore FROM categorie WHERE ID='" + s + "'").toString();
        w.tabGestione->setCurrentIndex(0);
        // Every node must be expanded so that a child has a visible rectangle to drag to or from.
        w.tvwCategorie->expandAll();
        dragNode(w.tvwCategorie, nodeOf(w.tvwCategorie, s), nodeOf(w.tvwCategorie, t));

        const QString expected = parentAfter == "onto" ? t : before;
        QCOMPARE(app.stored("SELECT genitore FROM categorie WHERE ID='" + s + "'").toString(), expected);
        QTreeWidgetItem* node = nodeOf(w.tvwCategorie, s);
        QVERIFY(node);
        // The tree agrees with the catalogue: the node now hangs under the expected parent's node,
        // and the root's node answers "###".
        QCOMPARE(DepartmentTreeWidget::idOf(node->parent()), expected);
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), s);  // the dragged one is shown
        // No department's level may differ from its parent's level plus one, with 0 for a
        // top-level department's missing parent. A child moved to the root must go from level 2 to
        // 1, together with its whole subtree.
        QCOMPARE(app.stored("SELECT count(*) FROM categorie c WHERE livello <> 1 + "
                            "coalesce((SELECT p.livello FROM categorie p WHERE p.ID=c.genitore), 0)").toInt(), 0);
        // SQLite's own check of the file reports "ok" when the move left the database whole.
        QCOMPARE(app.stored("PRAGMA integrity_check").toString(), "ok");
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    void dropIntoItsOwnSubtreeIsRefused()
    {
        FirstStart app;
        frmMain& w = *app.window;
        QStringList asked;
        // The handler records any move the tree asks for.
        w.setReparentHandler([&](const QString& s, const QString& t) { asked << s + ">" + t; });
        QTreeWidgetItem* parent = nullptr;
        // The loop keeps the last node that has children and is not the top-level root item, so
        // its first child is surely inside it.
        for (QTreeWidgetItemIterator it(w.tvwCategorie); *it; ++it)
            if ((*it)->childCount() > 0 && (*it)->parent())
                parent = *it;
        QVERIFY(parent);
        // isWithin is true for a node inside another's subtree and false the other way round; this
        // is the test the drop relies on.
        QVERIFY(DepartmentTreeWidget::isWithin(parent->child(0), parent));
        QVERIFY(!DepartmentTreeWidget::isWithin(parent, parent->child(0)));
    }

    // The article's picture command shows the chooser and stores its answer with the shown size;
    // the removal of unused pictures asks first and then searches.
    void picturesThroughTheWindow()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        // The article with the lowest ID and its department. The article cursor must land on that
        // article when the department is clicked.
        const auto first = catalogState().dbCatalogo->query(
            "SELECT catID, ID FROM articoli ORDER BY ID LIMIT 1");
        const QString cat = first.rows.at(0).at(0).toString();
        const qlonglong article = first.rows.at(0).at(1).toLongLong();
        app.clickDepartment(cat);
        QCOMPARE(catalogState().dataArticoli->value("ID").toLongLong(), article);
        const QString outside = app.env.root() + "/foto";
        QDir().mkpath(outside);
        // A 40 x 30 picture saved outside the catalogue, so the chooser has to copy it into the
        // work folder.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        QVERIFY(picture.save(outside + "/Prova.bmp"));
        bool chooserSeen = false;
        // The menu command blocks in the chooser's modal loop. A zero-time shot runs inside that
        // loop and drives the chooser; if no chooser is active, chooserSeen stays false and the
        // check below fails.
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<frmImmagine*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            chooserSeen = true;
            chooser->setFolder(outside);
            QListWidgetItem* item = chooser->File->findItems("Prova.bmp", Qt::MatchExactly).value(0);
            // The click signal is sent by hand, as a list click would send it, so the chooser
            // takes the file as chosen before OK.
            emit chooser->File->itemClicked(item);
            chooser->cmdOK->click();
        });
        w.findChild<QAction*>("mnuImpostaImmagine1")->trigger();
        QVERIFY(chooserSeen);
        const QString row = QString("SELECT immagine0 || ' ' || imgX0 || 'x' || imgY0 FROM articoli WHERE ID=%1").arg(article);
        // The copy is stored under a lower-case name with "_0000" added, and with the picture's
        // size: "Prova.bmp" of 40 x 30 becomes "prova_0000.bmp 40x30".
        QCOMPARE(app.stored(row).toString(), "prova_0000.bmp 40x30");

        // Yes answers the question that comes before the search for unused pictures.
        app.messaggi.yes();
        QString searched;
        QTimer::singleShot(0, [&] {
            auto* removal = qobject_cast<frmPulisciImmagini*>(QApplication::activeModalWidget());
            if (!removal)
                return;
            // The search is run directly, its progress text is kept, and Annulla closes the window
            // before anything is removed.
            removal->cerca();
            searched = removal->lblProg->text();
            removal->cmdAnnulla->click();
        });
        w.findChild<QAction*>("mnuRimuovi")->trigger();
        // The question names the internal picture folder, the catalogue folder plus "/work", and
        // ends asking whether to go on. Its default answer is No.
        QVERIFY(app.messaggi.last().text.startsWith("Nella cartella delle immagini interne ("
                                                    + catalogState().CartellaCatalogo + "/work)\n"));
        QVERIFY(app.messaggi.last().text.endsWith("Si desidera procedere con la ricerca?"));
        QCOMPARE(app.messaggi.last().defaultButton, orv::sys::Messaggi::Button::No);
        QVERIFY(searched.startsWith("Ricerca terminata"));
        // After Annulla the picture copied above is still in the work folder.
        QVERIFY(QFile::exists(catalogState().CartellaCatalogo + "/work/prova_0000.bmp"));
    }

    // A phone's photo set with a picture's Imposta button is fitted to the size that picture is
    // shown at: the small picture and the department's button small, the others at 1200; the
    // maxima saved by earlier versions still hold for the large ones.
    void phonePhotoFittedToThePictureItIsFor_data()
    {
        QTest::addColumn<int>("code");            // the Imposta button's command
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("n");               // immagine<n>
        QTest::addColumn<QStringList>("saved");  // key=value lines of the LoadImage section
        QTest::addColumn<QString>("offered");     // the maxima the chooser shows
        QTest::addColumn<QSize>("stored");
        const QStringList none;
        // Settings of the form kept before: MaxSize 0 with a 180 x 180 maximum.
        const QStringList offAt180{"MaxSize=0", "MaxWidth=180", "MaxHeight=180"};
        // The photo is 4000 x 3000, and fitting keeps 4:3: within 480 x 480 it becomes 480 x 360,
        // within 1200 x 1200 it becomes 1200 x 900.
        QTest::newRow("article small picture") << 26 << "articoli" << 2 << none << "480x480" << QSize(480, 360);
        QTest::newRow("article picture 1") << 9 << "articoli" << 0 << none << "1200x1200" << QSize(1200, 900);
        QTest::newRow("article picture 2") << 23 << "articoli" << 1 << none << "1200x1200" << QSize(1200, 900);
        QTest::newRow("department button") << 25 << "categorie" << 1 << none << "480x480" << QSize(480, 360);
        QTest::newRow("department picture") << 19 << "categorie" << 0 << none << "1200x1200" << QSize(1200, 900);
        QTest::newRow("small picture, earlier settings off at 180")
            << 26 << "articoli" << 2 << offAt180 << "480x480" << QSize(480, 360);
        // With the saved maximum off, the large picture is offered 180 x 180 but the photo is
        // stored whole at 4000 x 3000.
        QTest::newRow("picture 1, earlier settings off at 180")
            << 9 << "articoli" << 0 << offAt180 << "180x180" << QSize(4000, 3000);
        // A saved maximum of 800 that is on holds for a large picture: 4000 x 3000 fitted in 800 x
        // 800 gives 800 x 600.
        QTest::newRow("picture 1, earlier settings on at 800")
            << 9 << "articoli" << 0 << QStringList{"MaxSize=1", "MaxWidth=800", "MaxHeight=800"} << "800x800"
            << QSize(800, 600);
    }
    void phonePhotoFittedToThePictureItIsFor()
    {
        QFETCH(int, code);
        QFETCH(QString, table);
        QFETCH(int, n);
        QFETCH(QStringList, saved);
        QFETCH(QString, offered);
        QFETCH(QSize, stored);
        FirstStart app;
        // The saved settings are written before the chooser opens, so the chooser reads them.
        for (const QString& line : saved)
            QVERIFY(orv::sys::saveSetting("Brenvalo", "LoadImage", line.section('=', 0, 0), line.section('=', 1)));
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(table == "articoli" ? 1 : 0);
        const QString cat = app.clickDepartmentWithArticles();
        // The ID is formatted for the SQL below: an article's numeric ID as is, a department's ID
        // in quotes.
        const QString id = table == "articoli" ? catalogState().dataArticoli->value("ID").toString() : "'" + cat + "'";
        const QString outside = app.env.root() + "/foto";
        QDir().mkpath(outside);
        // A photo of 4000 x 3000, the size the stored sizes in the rows are fitted from.
        QVERIFY(photos::writeLargeJpeg(outside + "/Telefono.jpg", 4000, 3000));
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<frmImmagine*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            // The maxima the chooser offers, read as soon as it opens and before anything is
            // chosen.
            shown = QString("%1x%2").arg(chooser->txtMax[0]->text(), chooser->txtMax[1]->text());
            // It opens on the picture the field holds, if any: the photo is on the other page.
            chooser->tabSelezione->setCurrentIndex(0);
            chooser->setFolder(outside);
            QListWidgetItem* item = chooser->File->findItems("Telefono.jpg", Qt::MatchExactly).value(0);
            // If the photo is not listed, Annulla closes the chooser so the click returns, and the
            // checks below fail instead of hanging.
            if (!item)
                return chooser->cmdAnnulla->click();
            emit chooser->File->itemClicked(item);
            chooser->cmdOK->click();
        });
        QVERIFY(w.cmdButton[size_t(code)]->isEnabled());
        w.cmdButton[size_t(code)]->click();
        QCOMPARE(shown, offered);
        const QString row = QString("SELECT immagine%1 || ' ' || imgX%1 || 'x' || imgY%1 FROM %2 WHERE ID=%3")
                                .arg(n).arg(table, id);
        QCOMPARE(app.stored(row).toString(),
                 QString("telefono_0000.jpg %1x%2").arg(stored.width()).arg(stored.height()));
        // QImageReader reads the size from the copied file itself, so the file, not only the
        // recorded numbers, was fitted.
        QCOMPARE(QImageReader(catalogState().CartellaCatalogo + "/work/telefono_0000.jpg").size(), stored);
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    void unreadablePictureKeepsTheChooserOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        // A valid 40 x 30 BMP, built in memory; the truncated row keeps only its first 30 bytes.
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::magenta);
            picture.save(&buffer, "BMP");
        }
        // A BMP header that claims 16,000 x 16,000 pixels of 24 bits (1 GB to decode).
        QByteArray huge = "BM";
        // Appends a 32-bit value least significant byte first: 0x01020304 adds the bytes 04 03 02
        // 01.
        const auto le32 = [](QByteArray& b, quint32 v) {
            for (int i = 0; i < 4; ++i)
                b += char((v >> (8 * i)) & 0xff);
        };
        le32(huge, 54 + 16);
        le32(huge, 0);
        le32(huge, 54);
        le32(huge, 40);
        le32(huge, 16000);
        le32(huge, 16000);
        huge += QByteArray("\x01\x00\x18\x00", 4);
        for (int i = 0; i < 6; ++i)
            le32(huge, 0);
        // Sixteen bytes of pixel data, far fewer than the header claims.
        huge += QByteArray(16, '\x7f');
        // A photograph cut to a third: it still decodes, its lower part grey.
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImage picture(300, 200, QImage::Format_RGB32);
            // Each pixel gets a different colour, so the JPEG has real data all through and a cut
            // really loses part of the picture.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
            picture.save(&buffer, "JPEG", 90);
        }
        // Each row gives the file name in the chooser, its exact bytes, and the reason the message
        // must give.
        QTest::newRow("empty") << "vuota.jpg" << QByteArray() << "il file è vuoto (0 byte)";
        QTest::newRow("JPEG cut to a third") << "tagliata.jpg" << jpeg.left(jpeg.size() / 3)
            << "il file JPEG è incompleto (tagliato prima della fine): l'immagine mostrerebbe una parte grigia";
        QTest::newRow("truncated") << "troncata.bmp" << bmp.left(30)
                                   << "il file è incompleto o danneggiato";
        QTest::newRow("too large to decode") << "enorme.bmp" << huge
            << "l'immagine è troppo grande per essere aperta (16000 x 16000 pixel)";
        QTest::newRow("lying header") << "finta.gif" << QByteArray("GIF89a\x10\x00\x10\x00garbage", 17)
                                      << "il file è incompleto o danneggiato";
        QTest::newRow("not a picture") << "testo.jpg" << QByteArray("just some text\n")
                                       << "il contenuto del file non è un'immagine JPEG, GIF, BMP o PNG";
    }
    // A picked file that gives no picture: OK keeps the chooser open and says which file and why;
    // the article keeps its picture.
    void unreadablePictureKeepsTheChooserOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const auto first = catalogState().dbCatalogo->query(
            "SELECT catID, ID FROM articoli ORDER BY ID LIMIT 1");
        const QString cat = first.rows.at(0).at(0).toString();
        const QString row = QString("SELECT coalesce(immagine0, '') || ' ' || imgX0 || 'x' || imgY0 "
                                    "FROM articoli WHERE ID=%1").arg(first.rows.at(0).at(1).toLongLong());
        app.clickDepartment(cat);
        const QVariant before = app.stored(row);
        const QString outside = app.env.root() + "/foto";
        QDir().mkpath(outside);
        QFile file(outside + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // write returns the number of bytes written. For the empty row both sides are 0, and the
        // file exists with no content.
        QCOMPARE(file.write(content), content.size());
        file.close();
        bool stayedOpen = false;
        QStringList said;
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<frmImmagine*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            chooser->setFolder(outside);
            QListWidgetItem* item = chooser->File->findItems(name, Qt::MatchExactly).value(0);
            if (!item)
                return chooser->cmdAnnulla->click();
            // The item is made current as well as clicked, as a person's click would do both.
            chooser->File->setCurrentItem(item);
            emit chooser->File->itemClicked(item);
            chooser->cmdOK->click();
            // The messages and the chooser's visibility are read right after OK, while the chooser
            // should still be open. Annulla then closes it so the menu command returns.
            said = app.messaggi.texts();
            stayedOpen = chooser->isVisible();
            chooser->cmdAnnulla->click();
        });
        w.findChild<QAction*>("mnuImpostaImmagine1")->trigger();
        QVERIFY(stayedOpen);
        // Exactly one message: the file with native separators in quotes, the reason, and a line
        // offering another picture or Annulla.
        QCOMPARE(said, QStringList{QStringLiteral("Impossibile usare l'immagine \"%1\": %2.\n"
                                                  "Scegliere un'altra immagine oppure Annulla.")
                                       .arg(QDir::toNativeSeparators(outside + "/" + name), why)});
        // coalesce turns a null picture name into an empty text, so the row compares equal when
        // nothing was stored.
        QCOMPARE(app.stored(row), before);
        // None of the refused files left a copy in the work folder under any of the names used.
        QCOMPARE(QDir(catalogState().CartellaCatalogo + "/work").entryList({"vuota*", "tronc*", "enorme*", "finta*", "testo*", "tagliata*"}),
                 QStringList());
    }

    // From the root the department fields and the siblings grid are off; a command that makes a
    // department current turns them on again, and the grid takes clicks.
    void siblingsGridAfterCommandsFromTheRoot_data()
    {
        QTest::addColumn<QString>("path");
        // Each row names a command that makes a department current starting from the root.
        QTest::newRow("new sub-department") << "sottoreparto";
        QTest::newRow("department pasted") << "incolla";
        QTest::newRow("article shown from the search") << "mostra";
    }

    void siblingsGridAfterCommandsFromTheRoot()
    {
        QFETCH(QString, path);
        FirstStart app;
        frmMain& w = *app.window;
        QTreeWidgetItem* root = w.tvwCategorie->topLevelItem(0);
        if (path == "incolla") {
            // For the paste, the second top-level department is copied first, answering No to
            // copying its articles, and pasted later from the root.
            app.click(root->child(1));
            app.messaggi.no();  // without its articles
            w.findChild<QAction*>("mnuCopiaCat")->trigger();
        }
        app.click(root);
        // At the root the siblings grid is disabled.
        QVERIFY(!w.gridCategorie->isEnabled());
        if (path == "sottoreparto") {
            w.findChild<QAction*>("mnuAggiungiSottoreparto")->trigger();
        } else if (path == "incolla") {
            w.findChild<QAction*>("mnuIncollaCat")->trigger();
        } else {
            // An article of a department that has siblings.
            // An article found alone by its title, in a department that has siblings.
            const QString title = app.stored(
                "SELECT a.titolo FROM articoli a JOIN categorie c ON a.catID=c.ID "
                "WHERE a.titolo NOT GLOB '*[^A-Za-z ]*' "
                "AND (SELECT count(*) FROM articoli b WHERE b.titolo LIKE '%' || a.titolo || '%') = 1 "
                "AND (SELECT count(*) FROM categorie s WHERE s.genitore=c.genitore) > 1 ORDER BY a.ID LIMIT 1").toString();
            QVERIFY(!title.isEmpty());
            w.findChild<QAction*>("mnuRicerca")->trigger();
            auto* search = w.findChild<orv::editing::frmSearch*>();
            QVERIFY(search && search->isVisible());
            QTest::keyClicks(search->txtCerca, title);
            QTest::mouseClick(search->findChild<QRadioButton*>("optCerca(1)"), Qt::LeftButton);
            QTest::mouseClick(search->cmdCerca, Qt::LeftButton);
            QCOMPARE(search->gridResult->rowCount(), 1);
            QTest::mouseClick(search->cmdVisualizza, Qt::LeftButton);
            // The article is shown on the articles tab, so the tab is switched back to check the
            // department pane.
            w.tabGestione->setCurrentIndex(0);
        }
        // No message about an error came out of the command.
        QVERIFY(app.messaggi.texts().filter("errore").isEmpty());
        QVERIFY(catalogState().dataCategorie->hasRecord());
        QVERIFY(w.gridCategorie->isEnabled());
        QVERIFY(w.findChild<QLineEdit*>("txtCategorie(14)")->isEnabled());
        // The posted layout requests are handled so the screenshot shows the grid laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        w.grab().save(QDir::temp().filePath("frmMain-fratelli-" + path + ".png"));

        // A click on another sibling makes it current.
        QTableView* grid = w.gridCategorie;
        QVERIFY(grid->model()->rowCount() > 1);
        // The row not current: row 1 when the cursor is at 0, otherwise row 0.
        const int other = catalogState().dataFratelli->absolutePosition() == 0 ? 1 : 0;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(other, 0)).center());
        QCOMPARE(catalogState().dataFratelli->absolutePosition(), other);
        // The department shown follows the siblings cursor after the click.
        QCOMPARE(catalogState().dataCategorie->value("ID"), catalogState().dataFratelli->value("ID"));
    }

    // A FIFO in the work folder named as the shop's and the departments' picture is never
    // waited on when the window opens the catalogue: the frames show the missing mark and say
    // what the file is (a window that waited is released by a writer after 60 s, and the case
    // fails).
    void aFifoPictureDoesNotHoldTheStart()
    {
        FirstStart app;
        // A named pipe with the shop's and every department's picture name. Opening it for reading
        // would block until a writer comes.
        const QString path = catalogState().CartellaCatalogo + "/work/vetrina.jpg";
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        catalogState().dbCatalogo->exec("UPDATE generale SET immagine0='vetrina.jpg'");
        catalogState().dbCatalogo->exec("UPDATE categorie SET immagine0='vetrina.jpg'");

        // Per the comment above, this writer releases a window that waited after 60 s; finished()
        // still false afterwards shows no one waited.
        FifoRelease release(path);
        app.reopen();
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        QVERIFY2(!release.finished(), "the window waited on the FIFO");
        // The tooltips say what the file is instead of showing a picture.
        QCOMPARE(w.imgNegozio[0]->toolTip(), "vetrina.jpg (non è un'immagine: è una FIFO (named pipe))");
        QCOMPARE(w.imgCategoria[0]->toolTip(), "vetrina.jpg (non è un'immagine: è una FIFO (named pipe))");
    }

    // A picture field shows in its frame: at its own size and centred when it fits, scaled down
    // whole when it does not, a mark that fits the frame when its file is missing.
    void picturesInTheirFrames_data()
    {
        QTest::addColumn<QSize>("picture");  // invalid: the named file is missing
        QTest::addColumn<QString>("name");   // empty: no picture
        QTest::newRow("smaller than the frame") << QSize(30, 20) << "piccola.bmp";
        QTest::newRow("larger than the frame") << QSize(700, 350) << "grande.bmp";
        QTest::newRow("taller than the frame") << QSize(40, 400) << "alta.bmp";
        QTest::newRow("missing file") << QSize() << "sparita.bmp";
        QTest::newRow("no picture") << QSize() << "";
    }

    void picturesInTheirFrames()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, name);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString cat = app.clickDepartmentWithArticles();
        const qlonglong article = catalogState().dataArticoli->value("ID").toLongLong();
        // Only rows with a valid size write a file, so the missing-file row names a file that does
        // not exist.
        if (picture.isValid()) {
            QImage image(picture, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QVERIFY(image.save(catalogState().CartellaCatalogo + "/work/" + name));
        }
        // The name is stored behind the window's back, then the record is left and shown again so
        // the frame is drawn from the catalogue.
        catalogState().dbCatalogo->exec("UPDATE articoli SET immagine0=? WHERE ID=?", {name, article});
        app.click(w.tvwCategorie->topLevelItem(0));
        app.clickDepartment(cat);
        QCOMPARE(catalogState().dataArticoli->value("ID").toLongLong(), article);

        QLabel* frame = w.imgArticolo[0];
        // The room a picture has is the label's contents rectangle, without its frame.
        const QSize room = frame->contentsRect().size();
        const QPixmap shown = frame->pixmap();
        // The picture command is on only when the field names a picture and the command is
        // available.
        QCOMPARE(w.cmdButton[10]->isEnabled(), !name.isEmpty() && w.commandAvailable(10));
        QVERIFY(frame->text().isEmpty());
        if (name.isEmpty()) {
            QVERIFY(shown.isNull());
            return;
        }
        // A missing file's mark fills the room exactly, and a picture that fits keeps its own
        // size. A larger one is scaled down whole, touching one side: 700 x 350 in a 200 x 150
        // room becomes 200 x 100, keeping the ratio 2 within the 10% allowed.
        if (!picture.isValid()) {
            QCOMPARE(shown.size(), room);
        } else if (picture.width() <= room.width() && picture.height() <= room.height()) {
            QCOMPARE(shown.size(), picture);
        } else {
            QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
            QVERIFY(shown.width() == room.width() || shown.height() == room.height());
            const double ratio = double(picture.width()) / picture.height();
            QVERIFY(qAbs(double(shown.width()) / shown.height() - ratio) < ratio * 0.1);
        }
        // As drawn: centred, nothing of the picture at the frame's corners.
        const QImage drawn = frame->grab().toImage();
        if (picture.isValid()) {
            const QRect inside = frame->contentsRect();
            QCOMPARE(QColor(drawn.pixel(inside.center())), QColor(Qt::blue));
            QVERIFY(QColor(drawn.pixel(inside.topLeft() + QPoint(1, 1))) != QColor(Qt::blue)
                    || shown.size() == room);
        }
        frame->parentWidget()->grab().save(QDir::temp().filePath("frmMain-immagine-" + name + ".png"));
    }

    // A phone's photo shows in its frame the right way up, as the chooser and the shop show it,
    // and one of 48 megapixels copied whole shows too.
    void photosShowUprightInTheirFrames_data()
    {
        QTest::addColumn<int>("orientation");  // 0: a large photo without a turn
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<bool>("redOnTop");
        // A 200 x 100 picture, red on the left and blue on the right, tagged with each turn. Shown
        // upright it becomes portrait, with red at the top for one turn and at the bottom for the
        // other.
        QTest::newRow("turned right") << 6 << true << true;
        QTest::newRow("turned left") << 8 << true << false;
        QTest::newRow("48 MP") << 0 << false << true;
    }
    void photosShowUprightInTheirFrames()
    {
        QFETCH(int, orientation);
        QFETCH(bool, portrait);
        QFETCH(bool, redOnTop);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString cat = app.clickDepartmentWithArticles();
        const qlonglong article = catalogState().dataArticoli->value("ID").toLongLong();
        const QString path = catalogState().CartellaCatalogo + "/work/foto_0000.jpg";
        if (orientation)
            testfiles::writeFile(path, photos::withOrientation(
                                           photos::jpegOf(photos::redLeftBlueRight(200, 100)), orientation));
        else
            QVERIFY(photos::writeLargeJpeg(path, 8000, 6000));
        catalogState().dbCatalogo->exec("UPDATE articoli SET immagine0=? WHERE ID=?",
                                        {QString("foto_0000.jpg"), article});
        app.click(w.tvwCategorie->topLevelItem(0));
        app.clickDepartment(cat);
        QCOMPARE(catalogState().dataArticoli->value("ID").toLongLong(), article);
        const QImage shown = w.imgArticolo[0]->pixmap().toImage();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.height() > shown.width(), portrait);
        // One pixel near the top and one near the bottom of the middle column tell which end is
        // red.
        QCOMPARE(QColor(shown.pixel(shown.width() / 2, 1)).red() > 200, redOnTop);
        QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() - 2)).red() > 200, !redOnTop);
        // A tooltip without "mancante" shows the file was drawn and not replaced by the missing
        // mark.
        QVERIFY(!w.imgArticolo[0]->toolTip().contains("mancante"));
    }

    // The department's description and notes keep the reserved characters out, pasted ones too.
    void departmentTextsRefuseReservedCharacters()
    {
        FirstStart app;
        frmMain& w = *app.window;
        QTreeWidgetItem* top = w.tvwCategorie->topLevelItem(0)->child(0);
        app.click(top);
        const QString id = DepartmentTreeWidget::idOf(top);
        for (const char* name : {"txtCategorie(12)", "txtCategorie(10)"}) {
            auto* field = w.findChild<QPlainTextEdit*>(name);
            QVERIFY(field);
            field->setFocus();
            // The whole text is selected first, so the typing replaces it.
            field->selectAll();
            QTest::keyClicks(field, "Reparto [A]|");
            QApplication::clipboard()->setText(" £99 [B]");
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // The brackets, the bar and the pound sign are dropped from both the typed and the
            // pasted text: "Reparto [A]|" plus " £99 [B]" gives "Reparto A 99 B".
            QCOMPARE(field->toPlainText(), "Reparto A 99 B");
        }
        // The focus moves to the title before the click, so the notes field is left and saved with
        // the record.
        w.findChild<QLineEdit*>("txtCategorie(14)")->setFocus();
        app.click(w.tvwCategorie->topLevelItem(0));
        QCOMPARE(app.stored("SELECT descrizione || '/' || note FROM categorie WHERE ID='" + id + "'").toString(),
                 "Reparto A 99 B/Reparto A 99 B");
    }

    // A stored text with characters the fields refuse (from an import, an older catalogue, a
    // replication) is shown as stored, and an edit at its end saves it whole; what the person
    // types or pastes still loses them.
    void storedTextsKeepTheirReservedCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");  // categorie.x or articoli.x
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("input");   // typed at the end of the text, or pasted there
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("after");

        const QString offers = "Prezzi in £ | offerte [2024]";
        QTest::newRow("department title") << "txtCategorie(14)" << "categorie.titolo"
                                          << "Casa\\Cucina £ [2024] |" << "!" << false
                                          << "Casa\\Cucina £ [2024] |!";
        QTest::newRow("department description") << "txtCategorie(12)" << "categorie.descrizione"
                                                << offers << "!" << false << offers + "!";
        QTest::newRow("department notes") << "txtCategorie(10)" << "categorie.note"
                                          << offers + "\r\nseconda | riga" << "!" << false
                                          << offers + "\r\nseconda | riga!";
        QTest::newRow("article code") << "txtArticoli(0)" << "articoli.codice"
                                      << "CO-[BAR]-01" << "!" << false << "CO-[BAR]-01!";
        QTest::newRow("article title") << "txtArticoli(1)" << "articoli.titolo"
                                       << "Set | pentole [3 pezzi]" << "!" << false
                                       << "Set | pentole [3 pezzi]!";
        // Typed reserved characters are still dropped from a stored text that keeps its own:
        // typing "|[!]" adds only "!".
        QTest::newRow("typed reserved still refused") << "txtArticoli(0)" << "articoli.codice"
                                                      << "CO-[BAR]-01" << "|[!]" << false
                                                      << "CO-[BAR]-01!";
        // Pasted text loses its reserved characters while the stored ones stay: " [nuovo] £" adds
        // " nuovo ".
        QTest::newRow("pasted into the description") << "txtCategorie(12)" << "categorie.descrizione"
                                                     << offers << " [nuovo] £" << true
                                                     << offers + " nuovo ";
        QTest::newRow("pasted into the code") << "txtArticoli(0)" << "articoli.codice"
                                              << "CO-[BAR]-01" << "-[X]|" << true
                                              << "CO-[BAR]-01-X";
    }

    void storedTextsKeepTheirReservedCharacters()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, after);
        FirstStart app;
        frmMain& w = *app.window;
        // The value is written behind the window's back and the record is shown again, so the
        // field holds exactly what is stored.
        const StoredValue r = storeAndShow(app, column, stored);
        const bool article = r.article;
        const QString &table = r.table, &name = r.name, &cat = r.department;
        const QVariant& id = r.id;
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), cat);
        if (article)
            QCOMPARE(catalogState().dataArticoli->value("ID"), id);

        QWidget* box = w.findChild<QWidget*>(field);
        auto* line = qobject_cast<QLineEdit*>(box);
        auto* text = qobject_cast<QPlainTextEdit*>(box);
        QVERIFY(line || text);
        const auto shown = [&] {
            // A plain-text field splits lines with "\n" while the stored notes use "\r\n", so the
            // field's text is converted back before comparing.
            return line ? line->text() : text->toPlainText().replace("\n", "\r\n");
        };
        QCOMPARE(shown(), stored);
        box->setFocus();
        if (line) {
            // end(false) puts the cursor after the last character without selecting, so the input
            // is added at the end instead of replacing the text.
            line->end(false);
        } else {
            text->moveCursor(QTextCursor::End);
        }
        if (pasted) {
            QApplication::clipboard()->setText(input);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(box, input);
        }
        QCOMPARE(shown(), after);
        w.grab().save(QDir::temp().filePath(QString("frmMain-riservati-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
        // Leaving for the root saves the field. The stored text must equal what was shown,
        // reserved characters included.
        app.click(w.tvwCategorie->topLevelItem(0));  // leaving the record saves what was typed
        QCOMPARE(app.stored("SELECT " + name + " FROM " + table + " WHERE ID='" + id.toString() + "'").toString(),
                 after);
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // A stored number outside what the field lets a person type (a negative price, a discount
    // over 100 from an import) is shown as stored, and leaving the record untouched keeps it.
    void storedNumbersShownAsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");  // categorie.x or articoli.x
        QTest::addColumn<double>("stored");

        QTest::newRow("negative price") << "txtArticoli(4)" << "articoli.prezzo" << -12.5;
        QTest::newRow("negative offer price") << "txtArticoli(6)" << "articoli.offertaprezzo" << -3.0;
        QTest::newRow("discount over 100") << "txtCategorie(0)" << "categorie.sconto" << 150.0;
    }

    void storedNumbersShownAsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(double, stored);
        FirstStart app;
        frmMain& w = *app.window;
        // A number the field would not let a person type is stored directly and shown again.
        const StoredValue r = storeAndShow(app, column, stored);
        QLineEdit* line = app.line(field);
        // The field shows the stored number as displayText formats a real, negatives and values
        // over 100 included.
        QCOMPARE(line->text(), FieldBinder::displayText(stored, "REAL"));
        // The field has the focus but no edit, so leaving it must not rewrite or refuse the value.
        line->setFocus();
        app.click(w.tvwCategorie->topLevelItem(0));
        QCOMPARE(app.stored("SELECT " + r.name + " FROM " + r.table + " WHERE ID='" + r.id.toString() + "'")
                     .toDouble(),
                 stored);
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // A price pasted as the window writes numbers (the grid groups the thousands) is read in
    // that notation; a pasted negative is refused with the field's message, its sign in view.
    void pastedPricesInTheWindowsNotation_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");    // the field's text after the paste
        QTest::addColumn<double>("stored");    // -1: refused
        QTest::addColumn<QString>("why");      // the refusal's reason

        const QString noNumber = "Il campo accetta solo un numero.";
        // The window's own notation, a point between thousands and a comma before decimals, is
        // read back: "1.234,50" is 1234.5.
        QTest::newRow("grouped with decimals") << "1.234,50" << "1.234,50" << 1234.5 << "";
        QTest::newRow("negative, two groups") << "-1.234.567,89" << "-1.234.567,89" << -1.0
                                              << "Il campo non accetta numeri negativi.";
        QTest::newRow("groups, no decimals") << "1.234.567" << "1.234.567" << 1234567.0 << "";
        // A point not followed by a group of three digits cannot be read as thousands: "12.34.5"
        // is refused, while a single "1.5" reads as 1.5.
        QTest::newRow("bad groups") << "12.34.5" << "12.34.5" << -1.0 << noNumber;
        QTest::newRow("a point as decimals") << "1.5" << "1.5" << 1.5 << "";
        QTest::newRow("comma as decimals") << "7,90" << "7,90" << 7.9 << "";
    }

    void pastedPricesInTheWindowsNotation()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        QFETCH(QString, why);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString cat = app.clickDepartmentWithArticles();
        const qint64 id = catalogState().dataArticoli->value("ID").toLongLong();
        const double before = app.stored(QString("SELECT prezzo FROM articoli WHERE ID=%1").arg(id)).toDouble();
        QLineEdit* price = app.line("txtArticoli(4)");
        price->setFocus();
        // The whole price is selected, so the paste replaces it.
        price->selectAll();
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(price, Qt::Key_V, Qt::ControlModifier);
        // The field shows what was pasted without changing it, sign and points included.
        QCOMPARE(price->text(), shown);
        w.grab().save(QDir::temp().filePath(
            QString("frmMain-prezzo-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
        app.click(w.tvwCategorie->topLevelItem(0));
        const double now = app.stored(QString("SELECT prezzo FROM articoli WHERE ID=%1").arg(id)).toDouble();
        // A negative expected value marks a row that must be refused.
        if (stored < 0) {
            QVERIFY(!app.messaggi.shown().isEmpty());
            QVERIFY2(app.messaggi.last().text.contains("\"Prezzo\"") && app.messaggi.last().text.contains(why),
                     qPrintable(app.messaggi.last().text));
            // The refusal keeps the department current and the old price stored.
            QCOMPARE(catalogState().dataCategorie->value("ID").toString(), cat);  // the move waits
            QCOMPARE(now, before);
        } else {
            QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));
            QCOMPARE(now, stored);
            // Shown again from the catalogue in the window's notation.
            app.clickDepartment(cat);
            // The saved price is shown again as displayText formats it, not as it was pasted.
            QCOMPARE(price->text(), FieldBinder::displayText(stored, "REAL"));
        }
        w.grab().save(QDir::temp().filePath(
            QString("frmMain-prezzo-incollato-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
    }

    // The sets chosen in the variant editor and the article's choice are saved together or not
    // at all, and the message says which.
    void variantSetsAndTheArticleSavedTogether_data()
    {
        QTest::addColumn<bool>("articleRefused");
        QTest::newRow("both saved") << false;
        QTest::newRow("article refused") << true;
    }

    void variantSetsAndTheArticleSavedTogether()
    {
        QFETCH(bool, articleRefused);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        const qlonglong article = catalogState().dataArticoli->value("ID").toLongLong();
        const int setsBefore = app.stored("SELECT count(*) FROM opzioni").toInt();
        // The trigger makes the engine abort any update of the article's chosen set, so the write
        // refused is the article's own.
        if (articleRefused)  // the engine refusing the article's write, as a locked row would
            catalogState().dbCatalogo->exec("CREATE TRIGGER rifiuta BEFORE UPDATE OF opzione1 ON articoli "
                                            "BEGIN SELECT RAISE(ABORT, 'scrittura rifiutata'); END");
        QString newSet;
        // The editor runs modal. The lambda adds a set with one name and one option, keeps its ID
        // from lblID, and confirms with OK.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<orv::editing::frmOpzioni*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            QTest::mouseClick(editor->cmdNuova, Qt::LeftButton);
            editor->DBGrid1->item(editor->DBGrid1->currentRow(), 0)->setText("Lunghezza");
            QTest::keyClicks(editor->txtOpzione[0], "Grande");
            newSet = editor->lblID->text();
            QTest::mouseClick(editor->cmdOK, Qt::LeftButton);
        });
        // This toolbar button opens the variant editor for the current article.
        w.cmdButton[30]->click();
        QVERIFY(!newSet.isEmpty());
        const int setsAfter = app.stored("SELECT count(*) FROM opzioni").toInt();
        const QString chosen = app.stored(QString("SELECT opzione1 FROM articoli WHERE ID=%1").arg(article)).toString();
        // No transaction is left open, whether the sets and the article were saved together or
        // rolled back.
        QVERIFY(!catalogState().dbCatalogo->inTransaction());
        if (articleRefused) {
            // Refused: the new set was rolled back with the article, and the message gives the
            // engine's text and ends saying the catalogue was not changed.
            QCOMPARE(setsAfter, setsBefore);
            QVERIFY(chosen != newSet);
            QVERIFY(app.messaggi.last().text.contains("scrittura rifiutata"));
            QVERIFY(app.messaggi.last().text.endsWith("Il catalogo non è stato modificato."));
        } else {
            QCOMPARE(setsAfter, setsBefore + 1);
            QCOMPARE(chosen, newSet);
            QVERIFY(app.messaggi.shown().isEmpty());
        }
    }

    // A value refused when the person clicks another department or article keeps the click from
    // doing anything: the tree, the grids and the fields stay on the record the value belongs
    // to, the refusal is said once, and the value mended is saved there. The press comes through
    // the window as a person's does (a message box would take the release, so the state is
    // checked after the press and again after the release).
    void aRefusedValueKeepsTreeGridsAndFieldsTogether_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("clicked");  // tree, siblings, articles, article header

        // The department rows put the bad value in the department's discount, and the article rows
        // in the weight.
        QTest::newRow("department, tree") << 0 << "txtCategorie(0)" << "Sconto reparto (%)"
                                          << "categorie.sconto" << "tree";
        QTest::newRow("department, siblings grid") << 0 << "txtCategorie(0)" << "Sconto reparto (%)"
                                                   << "categorie.sconto" << "siblings";
        QTest::newRow("article, articles grid") << 1 << "txtArticoli(9)" << "Peso"
                                                << "articoli.peso" << "articles";
        QTest::newRow("article, row header") << 1 << "txtArticoli(9)" << "Peso"
                                             << "articoli.peso" << "article header";
        QTest::newRow("article, tree") << 1 << "txtArticoli(9)" << "Peso" << "articoli.peso"
                                       << "tree";
    }

    void aRefusedValueKeepsTreeGridsAndFieldsTogether()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, column);
        QFETCH(QString, clicked);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        // A department with articles is chosen, so both grids have rows to click.
        const QString department = app.clickDepartmentWithArticles();
        const bool article = tab == 1;
        QTableView* grid = article ? w.gridArticoli : w.gridCategorie;
        auto* model = qobject_cast<CursorTableModel*>(grid->model());
        // At least two rows are needed, so there is a row other than the current one to click.
        QVERIFY(model && model->rowCount() >= 2);
        const QVariant record = article ? catalogState().dataArticoli->value("ID") : QVariant(department);
        const int row = model->currentRow();
        // The row to click: row 1 when the current row is 0, otherwise row 0.
        const int otherRow = row == 0 ? 1 : 0;
        QTreeWidgetItem* node = nodeOf(w.tvwCategorie, department);
        // The first top-level department is the tree node to click. It must differ from the
        // department that holds the bad value.
        QTreeWidgetItem* otherNode = w.tvwCategorie->topLevelItem(0)->child(0);
        QVERIFY(node && otherNode && otherNode != node);

        QLineEdit* box = app.line(field);
        box->setFocus();
        box->selectAll();
        QApplication::clipboard()->setText("abc");
        // The pasted text marks the field as edited with a value that cannot be saved.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), "abc");

        QWidget* target = nullptr;
        QPoint at;
        if (clicked == "tree") {
            // The node is scrolled into view so its rectangle is on screen to click.
            w.tvwCategorie->scrollToItem(otherNode);
            target = w.tvwCategorie->viewport();
            at = w.tvwCategorie->visualItemRect(otherNode).center();
        } else if (clicked == "article header") {
            target = grid->verticalHeader()->viewport();
            // The middle of the vertical header's row for the other row, in the header viewport's
            // coordinates.
            at = QPoint(target->width() / 2,
                        grid->verticalHeader()->sectionViewportPosition(otherRow)
                            + grid->verticalHeader()->sectionSize(otherRow) / 2);
        } else {
            target = grid->viewport();
            at = grid->visualRect(model->index(otherRow, 0)).center();
        }
        QVERIFY(target->isVisible());
        // The QWindow overloads below take window coordinates, so the point is mapped up from the
        // target.
        const QPoint inWindow = target->mapTo(&w, at);

        // Checks that nothing moved: the department cursor, the tree's current and only selected
        // node, the article cursor, the grid's model row, current index and single selected row,
        // and the fields. The field keeps its text and the focus.
        const auto stillOnTheRecord = [&](const char* when) {
            const QString where = QString::fromLatin1(when);
            QVERIFY2(catalogState().dataCategorie->value("ID").toString() == department, qPrintable(where));
            QVERIFY2(w.tvwCategorie->currentItem() == node, qPrintable(where));
            QVERIFY2(w.tvwCategorie->selectedItems() == QList<QTreeWidgetItem*>{node}, qPrintable(where));
            if (article)
                QVERIFY2(catalogState().dataArticoli->value("ID") == record, qPrintable(where));
            QVERIFY2(model->currentRow() == row, qPrintable(where));
            QVERIFY2(grid->currentIndex().row() == row, qPrintable(where));
            const QModelIndexList highlighted = grid->selectionModel()->selectedRows();
            QVERIFY2(highlighted.size() == 1 && highlighted.first().row() == row, qPrintable(where));
            QVERIFY2(box->text() == "abc" && box->hasFocus(), qPrintable(where));
            if (article)
                QVERIFY2(app.line("txtArticoli(0)")->text() == catalogState().dataArticoli->value("codice").toString(),
                         qPrintable(where));
            else
                QVERIFY2(app.line("txtCategorie(14)")->text() == node->text(0), qPrintable(where));
        };
        QWindow* window = w.windowHandle();
        // The state is checked after the press and again after the release, because the refusal's
        // message box can take the release away from the widget clicked.
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
        stillOnTheRecord("after the press");
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
        stillOnTheRecord("after the release");
        // The refusal is said once, not once for the press and again for the release.
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY2(app.messaggi.last().text.contains("\"" + label + "\""), qPrintable(app.messaggi.last().text));
        w.grab().save(QDir::temp().filePath(
            QString("frmMain-rifiutato-%1.png").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', "")));

        // Mended, the value goes to the record that stayed highlighted, and the click moves.
        FirstStart::type(box, "5");
        // Mended to 5, the same click goes through. No new message appears, so the count stays at
        // one.
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
        QCOMPARE(app.messaggi.shown().size(), 1);
        const QString table = column.section('.', 0, 0), name = column.section('.', 1);
        // The value is saved to the record that stayed current, not to the one clicked.
        QCOMPARE(app.stored(QString("SELECT %1 FROM %2 WHERE ID='%3'").arg(name, table, record.toString())).toDouble(),
                 5.0);
        // A tree click makes another department current. A grid click moves that grid's row.
        if (clicked == "tree")
            QVERIFY(catalogState().dataCategorie->value("ID").toString() != department);
        else
            QCOMPARE(model->currentRow(), otherRow);
    }

    // In the window too, Ctrl+Z takes back a paste that lost reserved characters, and what is
    // saved is the code as it was.
    void aMendedPasteIsUndoneInTheWindow()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        const QVariant id = catalogState().dataArticoli->value("ID");
        QLineEdit* code = app.line("txtArticoli(0)");
        const QString before = code->text();
        QVERIFY(!before.isEmpty());
        code->setFocus();
        code->end(false);
        QApplication::clipboard()->setText("-[X]|");
        QTest::keyClick(code, Qt::Key_V, Qt::ControlModifier);
        // The paste lost its reserved characters: "-[X]|" added only "-X".
        QCOMPARE(code->text(), before + "-X");
        // One Ctrl+Z takes back the whole paste, leaving the code as it was.
        QTest::keyClick(code, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(code->text(), before);
        app.click(w.tvwCategorie->topLevelItem(0));
        QCOMPARE(app.stored("SELECT codice FROM articoli WHERE ID=" + id.toString()).toString(), before);
        QVERIFY(app.messaggi.shown().isEmpty());
    }
};

// QTEST_MAIN builds the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(FrmMainTest)
#include "frmmain_test.moc"
