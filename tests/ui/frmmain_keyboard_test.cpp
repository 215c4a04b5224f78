#include <QtTest>

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "support/FirstStart.h"
#include "support/FuseDisk.h"
#include "support/ModalKeys.h"
#include "ui/MessaggiQt.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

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

// Pastes a text into a field as a person does, over what it holds.
void paste(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), text);
}

// Pastes a value the field's own rules let through but its column refuses ("abc" in a number).
void pasteRefused(QLineEdit* box)
{
    paste(box, "abc");
}

// A click where a person clicks: on the window, at the middle of `target`'s `rect`.
void clickOn(frmMain& w, QWidget* target, const QRect& rect)
{
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, target->mapTo(&w, rect.center()));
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


// The window manager's close (its close box, or its Alt+F4): a close event to the window.
void closeByWindowManager(frmMain& w)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(w.windowHandle(), &close);
}

// Chooses an item of a menu of the menu bar with the mouse, as a person does.
void chooseByMouse(frmMain& w, const QString& menu, const QString& item)
{
    auto* popup = w.findChild<QMenu*>(menu);
    clickOn(w, w.menuBar(), w.menuBar()->actionGeometry(popup->menuAction()));
    QVERIFY(QTest::qWaitFor([popup] { return popup->isVisible(); }));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(w.menuItem(item)).center());
}

// Chooses the catalogue's language `k` (1-based) in the selector beside the tabs, by mouse.
void chooseLanguageByMouse(frmMain& w, int k)
{
    // The selector's list runs its own loop: the item is clicked from there.
    QMenu* list = w.picLingua->menu();
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        if (!list->isVisible())
            return;
        pick.stop();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(list->actions().at(k - 1)).center());
    });
    pick.start(0);
    clickOn(w, w.picLingua, w.picLingua->rect());
    QVERIFY(!pick.isActive());
}

// Types into the grid's current cell as a person does: the first key opens the cell's editor.
void typeIntoCell(QTableView* grid, const QString& text)
{
    grid->setFocus(Qt::MouseFocusReason);
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

QWidget* cellEditor(QTableView* grid)
{
    return grid->indexWidget(grid->currentIndex());
}


// A small disk of its own (tmpfs) at `path`, where the test may mount one (as root); filled up on
// demand, as a stick or a disk that has no room left.
struct SmallDisk {
    QString path;
    bool mounted = false;
    explicit SmallDisk(const QString& at) : path(at)
    {
        QDir().mkpath(path);
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=8m") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    // Writes a file until no byte more fits.
    void fill() const
    {
        const int fd = ::open(QFile::encodeName(path + "/riempimento").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        const QByteArray block(64 * 1024, 'x');
        for (qsizetype size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        ::close(fd);
    }
};

// While it lives, a window that opens modally is closed (the template chooser a catalogue
// without a template opens answers Annulla).
struct ClosesModals {
    QTimer timer;
    ClosesModals()
    {
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (QWidget* m = QApplication::activeModalWidget())
                m->close();
        });
        timer.start(50);
    }
};

// A new catalogue in `folder` through File > Nuovo catalogo.
void newCatalogue(FirstStart& app, const QString& folder)
{
    QVERIFY(QDir().mkpath(folder));
    app.messaggi.folder(folder);
    const ClosesModals chooser;
    app.window->menuItem("mnuNuovo")->trigger();
    QCOMPARE(catalogState().CartellaCatalogo, folder);
}

// The program's own modal boxes shown over window as well as scripted, for the tests that answer
// them with real keys; none is shown any more once the test ends (the window closes without one).
struct ShownBoxes {
    MessaggiQt boxes;
    ScriptedMessaggi& messaggi;
    ShownBoxes(QWidget* window, ScriptedMessaggi& scripted) : boxes(window), messaggi(scripted)
    {
        messaggi.alsoShowIn(&boxes);
    }
    ~ShownBoxes() { messaggi.alsoShowIn(nullptr); }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;
};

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

    // In the two e-mail text dialogs Tab moves on, as in every other field; it types no tab.
    void tabLeavesTheEmailTexts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("e-mail di conferma") << "mnuTestoEmail";
        QTest::newRow("testo di risposta") << "mnuTestoRisposta";
    }
    void tabLeavesTheEmailTexts()
    {
        QFETCH(QString, item);
        FirstStart app;
        frmMain& w = *app.window;
        QString text;
        bool left = false;
        ModalKeys keys(w.menuItem(item), [&](QWidget* dialog) {
            auto* field = dialog->findChild<QPlainTextEdit*>();
            QVERIFY(field);
            field->setFocus(Qt::TabFocusReason);
            QVERIFY(QTest::qWaitFor([field] { return field->hasFocus(); }));
            QTest::keyClicks(field, "Grazie");
            press(Qt::Key_Tab);
            text = field->toPlainText();
            left = QApplication::focusWidget() != field;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QVERIFY(keys.shown);
        QVERIFY2(!text.contains(u'\t'), qPrintable(text));
        QVERIFY(text.contains("Grazie"));
        QVERIFY(left);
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

    // A refused price and every way out of the field, by key or by click, with real modal boxes:
    // the program lives, the refusal is said once and alone, the field keeps the focus and its
    // text, nothing is stored, no menu stays open and nothing else is done.
    void everyWayOutOfARefusedField_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        for (const char* way : {"Alt+F", "Alt+V", "Alt+M", "Alt+?"}) {
            QTest::addRow("%s, Return", way) << way << int(Qt::Key_Return);
            QTest::addRow("%s, Escape", way) << way << int(Qt::Key_Escape);
        }
        for (const char* way : {"F2", "Ctrl+Down", "File by click", "Costruisci", "Aggiorna il sito", "Aggiungi dopo",
                                "tab bar", "tree", "grid", "close"})
            QTest::addRow("%s", way) << way << int(Qt::Key_Return);
    }

    void everyWayOutOfARefusedField()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        FirstStart app;
        frmMain& w = *app.window;
        const ShownBoxes shown(&w, app.messaggi);
        w.tabGestione->setCurrentIndex(1);
        const QString department = app.clickDepartmentWithArticles();
        QVERIFY(w.gridArticoli->model()->rowCount() >= 2);
        const QVariant article = currentId(true);
        const QString everything = "SELECT group_concat(ID || '=' || IFNULL(prezzo, ''), '|') FROM articoli";
        const QString before = app.stored(everything).toString();
        QLineEdit* price = app.line("txtArticoli(4)");
        paste(price, "12.34.5");

        const std::map<QString, Qt::Key> menuKeys{{"Alt+F", Qt::Key_F}, {"Alt+V", Qt::Key_V},
                                                  {"Alt+M", Qt::Key_M}, {"Alt+?", Qt::Key_Question}};
        const auto wayOut = [&] {
            if (menuKeys.count(way)) {
                press(menuKeys.at(way), Qt::AltModifier);
            } else if (way == "F2") {
                press(Qt::Key_F2);
            } else if (way == "Ctrl+Down") {
                press(Qt::Key_Down, Qt::ControlModifier);
            } else if (way == "File by click") {
                QAction* file = w.findChild<QMenu*>("mnuFile")->menuAction();
                clickOn(w, w.menuBar(), w.menuBar()->actionGeometry(file));
            } else if (way == "Costruisci" || way == "Aggiorna il sito") {
                QWidget* button = w.imgButton[way == "Costruisci" ? 6 : 5];
                clickOn(w, button, button->rect());
            } else if (way == "Aggiungi dopo") {
                clickOn(w, w.cmdButton[3], w.cmdButton[3]->rect());
            } else if (way == "tab bar") {
                clickOn(w, w.tabGestione, w.tabGestione->tabRect(0));
            } else if (way == "tree") {
                QTreeWidgetItem* root = w.tvwCategorie->topLevelItem(0);
                clickOn(w, w.tvwCategorie->viewport(), w.tvwCategorie->visualItemRect(root));
            } else if (way == "grid") {
                const int other = w.gridArticoli->currentIndex().row() == 0 ? 1 : 0;
                clickOn(w, w.gridArticoli->viewport(),
                        w.gridArticoli->visualRect(w.gridArticoli->model()->index(other, 0)));
            } else if (way == "close") {
                w.close();
            }
        };
        const ModalKeys box(wayOut, [answer](QWidget*) { ModalKeys::press(Qt::Key(answer)); });
        QVERIFY(box.shown);
        QVERIFY(!box.leftOpen);
        QVERIFY2(box.opened.isEmpty(), qPrintable(box.opened));  // the message box, no window of a command
        for (int i = 0; i < 100; ++i)  // nothing more waits to be said
            QCoreApplication::processEvents();
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
        QVERIFY2(app.messaggi.last().text.contains("\"Prezzo\""), qPrintable(app.messaggi.last().text));
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(w.isVisible());
        // Back from the box, as a desktop activates the window again (offscreen, nothing does).
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.tabGestione->currentIndex(), 1);
        QVERIFY(price->isVisible());
        QVERIFY2(price->hasFocus(), qPrintable(focusName()));
        QCOMPARE(price->text(), "12.34.5");
        QCOMPARE(currentId(true), article);
        QCOMPARE(catalogState().dataCategorie->value("ID").toString(), department);
        QCOMPARE(app.stored(everything).toString(), before);
        if (way == "Alt+F" && answer == Qt::Key_Return)
            w.grab().save(QDir::temp().filePath("frmMain-rifiutato-altf.png"));

        // Mended, the same key opens its menu.
        if (menuKeys.count(way)) {
            FirstStart::type(price, "7,5");
            press(menuKeys.at(way), Qt::AltModifier);
            QVERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            press(Qt::Key_Escape);
            QCOMPARE(app.messaggi.shown().size(), 1);
        }
    }

    // Alt+M opens the Modifica menu of the tab shown, on each of the four tabs.
    void altMOpensTheModificaMenuOfTheTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Reparti") << 0 << "mnuReparti";
        QTest::newRow("Articoli") << 1 << "mnuArticoli";
        QTest::newRow("Sito") << 2 << "mnuSito";
        QTest::newRow("Internet") << 3 << "mnuInternet";
    }

    void altMOpensTheModificaMenuOfTheTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, menu);
        FirstStart app;
        frmMain& w = *app.window;
        app.clickDepartmentWithArticles();
        // Through the tab bar by keys, as a keyboard user gets there.
        w.tabGestione->setFocus(Qt::TabFocusReason);
        for (int i = w.tabGestione->currentIndex(); i < tab; ++i)
            press(Qt::Key_Right);
        for (int i = w.tabGestione->currentIndex(); i > tab; --i)
            press(Qt::Key_Left);
        QCOMPARE(w.tabGestione->currentIndex(), tab);
        press(Qt::Key_M, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY2(popup && popup->objectName() == menu, qPrintable(popup ? popup->objectName() : "no menu"));
        press(Qt::Key_Escape);
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // A negative number pasted into a field that takes none is refused with the field's message
    // and stays in view as it came; nothing is stored.
    void pastedNegativesAreRefused_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("query");
        QTest::newRow("Prezzo") << 1 << "txtArticoli(4)" << "Prezzo" << "SELECT group_concat(prezzo) FROM articoli";
        QTest::newRow("Peso") << 1 << "txtArticoli(9)" << "Peso" << "SELECT group_concat(IFNULL(peso, '')) FROM articoli";
        QTest::newRow("Sconto reparto") << 0 << "txtCategorie(0)" << "Sconto reparto (%)"
                                        << "SELECT group_concat(IFNULL(sconto, '')) FROM categorie";
        QTest::newRow("Max articoli") << 0 << "txtCategorie(11)" << "Max articoli / pagina"
                                      << "SELECT group_concat(IFNULL(maxarticoli, '')) FROM categorie";
        QTest::newRow("Sconto catalogo") << 0 << "txtScontoNegozio" << "Sconto catalogo"
                                         << "SELECT sconto FROM generale";
        QTest::newRow("Cambio") << 2 << "txtCambio" << "Cambio principale/secondaria"
                                << "SELECT cambio FROM generale";
        QTest::newRow("Cambio reciproco") << 2 << "txtCambio1" << "Cambio secondaria/principale"
                                          << "SELECT cambio FROM generale";
    }

    void pastedNegativesAreRefused()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, query);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        if (field == "txtScontoNegozio")  // the catalogue's own fields, under the tree's root
            app.click(w.tvwCategorie->topLevelItem(0));
        else
            app.clickDepartmentWithArticles();
        const QVariant before = app.stored(query);
        QLineEdit* box = app.line(field);
        QVERIFY(box && box->isVisible());
        paste(box, "-1");
        clickOn(w, w.tabGestione, w.tabGestione->tabRect(tab == 1 ? 0 : 1));
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
        const QString text = app.messaggi.last().text;
        QVERIFY2(text.contains("\"" + label + "\"") && text.contains("negativi"), qPrintable(text));
        QCOMPARE(w.tabGestione->currentIndex(), tab);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->text(), "-1");
        QCOMPARE(app.stored(query), before);
    }

    // Tab from a refused rate goes to its reciprocal; the refusal's box takes the focus from there
    // for a while, which is no leaving of the field: one box, one Return, the rate's field again.
    void aRefusedRateIsToldOnce()
    {
        FirstStart app;
        frmMain& w = *app.window;
        const ShownBoxes shown(&w, app.messaggi);
        w.tabGestione->setCurrentIndex(2);
        const QVariant before = app.stored("SELECT cambio FROM generale");
        paste(w.txtCambio, "-25");
        // Every box that opens is answered with Return and counted: a second one must not come.
        QList<QPointer<QWidget>> seen;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&seen] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (!seen.contains(modal))
                seen << modal;
            modal->activateWindow();
            QWidget* focus = modal->focusWidget();
            QTest::keyClick(focus ? focus : modal, Qt::Key_Return);
        });
        answer.start();
        press(Qt::Key_Tab);
        QTest::qWait(1500);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        answer.stop();
        const int boxesShown = int(seen.size());
        QCOMPARE(boxesShown, 1);
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
        QVERIFY2(app.messaggi.last().text.contains("\"Cambio principale/secondaria\""),
                 qPrintable(app.messaggi.last().text));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY2(w.txtCambio->hasFocus(), qPrintable(focusName()));
        QCOMPARE(w.txtCambio->text(), "-25");
        QCOMPARE(app.stored("SELECT cambio FROM generale"), before);
    }

    // A number reads the same typed or pasted, or the paste is refused with the two readings:
    // the keys type "." as the decimal comma, so a pasted point before three digits could mean
    // thousands as much as decimals. Every other paste has one reading, kept as it is.
    void pastedNumbersReadAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<double>("stored");  // -1: refused
        QTest::newRow("1.250 typed") << "txtArticoli(4)" << "1.250" << false << 1.25;
        QTest::newRow("1.250 pasted") << "txtArticoli(4)" << "1.250" << true << -1.0;
        QTest::newRow("1,250 pasted") << "txtArticoli(4)" << "1,250" << true << 1.25;
        QTest::newRow("1.25 pasted") << "txtArticoli(4)" << "1.25" << true << 1.25;
        QTest::newRow("1.234,50 pasted") << "txtArticoli(4)" << "1.234,50" << true << 1234.5;
        QTest::newRow("1.250.000 pasted") << "txtArticoli(4)" << "1.250.000" << true << 1250000.0;
        QTest::newRow("1.000 pasted, Sconto") << "txtCategorie(0)" << "1.000" << true << -1.0;
        QTest::newRow("12.500 pasted, Cambio") << "txtCambio" << "12.500" << true << -1.0;
        QTest::newRow("12.500 pasted, reciproco") << "txtCambio1" << "12.500" << true << -1.0;
    }

    void pastedNumbersReadAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(double, stored);
        struct Place {
            int tab;
            QString label, query;
        };
        FirstStart app;
        frmMain& w = *app.window;
        const QString department = app.clickDepartmentWithArticles();
        const QString article = currentId(true).toString();
        const std::map<QString, Place> places{
            {"txtArticoli(4)", {1, "Prezzo", "SELECT prezzo FROM articoli WHERE ID=" + article}},
            {"txtCategorie(0)", {0, "Sconto reparto (%)", "SELECT sconto FROM categorie WHERE ID='" + department + "'"}},
            {"txtCambio", {2, "Cambio principale/secondaria", "SELECT cambio FROM generale"}},
            {"txtCambio1", {2, "Cambio secondaria/principale", "SELECT cambio FROM generale"}}};
        const Place& place = places.at(field);
        w.tabGestione->setCurrentIndex(place.tab);
        const QVariant before = app.stored(place.query);
        QLineEdit* box = app.line(field);
        QVERIFY(box && box->isVisible() && box->isEnabled());
        if (pasted) {
            paste(box, text);
        } else {
            FirstStart::type(box, text);
            QCOMPARE(box->text(), QString(text).replace('.', ','));
        }
        clickOn(w, w.tabGestione, w.tabGestione->tabRect(place.tab == 1 ? 0 : 1));
        if (stored < 0) {
            QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
            QCOMPARE(w.tabGestione->currentIndex(), place.tab);
            const QString thousands = QString(text).remove('.'), decimals = QString(text).replace('.', ',');
            QCOMPARE(app.messaggi.last().text,
                     QString("Il valore del campo \"%1\" non è valido.\n\"%2\" si può leggere %3 (il punto "
                             "separa le migliaia) o %4 (il punto separa i decimali): scrivere %3 oppure %4.")
                         .arg(place.label, text, thousands, decimals));
            QVERIFY(box->hasFocus());
            QCOMPARE(box->text(), text);
            QCOMPARE(app.stored(place.query), before);
        } else {
            QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));
            QCOMPARE(app.stored(place.query).toDouble(), stored);
        }
    }

    // "Varianti articolo" by keys: the list of sets lets Tab go to the entries, so Tab and Return
    // answer OK with the article's set as it was; "Nuova" puts what is typed next into the new
    // set's name.
    void variantSetsByKeys()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString id = app.stored("SELECT ID FROM articoli WHERE codice='PU-SPA-01'").toString();
        const QString set = "SELECT opzione1 FROM articoli WHERE ID=" + id;
        QCOMPARE(app.stored(set).toInt(), 5);
        QVERIFY(app.stored("SELECT COUNT(*) FROM opzioni").toInt() >= 3);
        app.clickDepartment(app.stored("SELECT catID FROM articoli WHERE ID=" + id).toString());
        QAbstractItemModel* articles = w.gridArticoli->model();
        for (int row = 0; row < articles->rowCount(); ++row)
            if (articles->index(row, 0).data().toString() == "PU-SPA-01")
                clickOn(w, w.gridArticoli->viewport(), w.gridArticoli->visualRect(articles->index(row, 0)));
        QCOMPARE(currentId(true).toString(), id);
        const auto openSets = [&w] {
            QVERIFY2(w.cmdButton[30]->isEnabled() && w.cmdButton[30]->isVisible(), "no button");
            w.activateWindow();  // also after the dialog's first round
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.cmdButton[30]->setFocus(Qt::TabFocusReason);
            QVERIFY2(w.cmdButton[30]->hasFocus(), qPrintable(focusName()));
            press(Qt::Key_Space);
        };

        const ModalKeys tabReturn(openSets, [](QWidget* dialog) {
            auto* list = dialog->findChild<QTableWidget*>("DBGrid1");
            QCOMPARE(QApplication::focusWidget(), list);
            const int row = list->currentRow();
            ModalKeys::press(Qt::Key_Tab);
            QCOMPARE(focusName(), "txtOpzione(0)");
            QCOMPARE(list->currentRow(), row);
            dialog->grab().save(QDir::temp().filePath("frmOpzioni-tab.png"));
            ModalKeys::press(Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), list);
            for (Qt::KeyboardModifiers m : {Qt::NoModifier, Qt::ControlModifier}) {
                ModalKeys::press(Qt::Key_Tab, m);
                QCOMPARE(list->currentRow(), row);
                list->setFocus(Qt::TabFocusReason);
            }
            ModalKeys::press(Qt::Key_Tab);
            ModalKeys::press(Qt::Key_Return);
        });
        QCOMPARE(tabReturn.opened, "frmOpzioni");
        QVERIFY(!tabReturn.leftOpen);
        QCOMPARE(app.stored(set).toInt(), 5);

        const int sets = app.stored("SELECT COUNT(*) FROM opzioni").toInt();
        const ModalKeys named(openSets, [](QWidget* dialog) {
            auto* list = dialog->findChild<QTableWidget*>("DBGrid1");
            auto* add = dialog->findChild<QPushButton*>("cmdNuova");
            add->setFocus(Qt::TabFocusReason);
            ModalKeys::press(Qt::Key_Space);
            QTest::keyClicks(QApplication::focusWidget(), "Misure");
            ModalKeys::press(Qt::Key_Return);
            QCoreApplication::processEvents();  // the list takes the name once the key is handled
            QVERIFY(dialog->isVisible());
            QCOMPARE(list->currentItem()->text(), "Misure");
            ModalKeys::press(Qt::Key_Escape);
        });
        QVERIFY(!named.leftOpen);
        QCOMPARE(app.stored("SELECT COUNT(*) FROM opzioni").toInt(), sets);  // Annulla kept none
        QCOMPARE(app.stored(set).toInt(), 5);
        QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));
    }

    // What Ctrl+Z can take back ends at the save: an article's price and title edited and saved
    // (by Tab, or by Return staying in the field), then letters typed (refused by the price,
    // taken by the title), Ctrl+Z and Tab, three rounds each: the saved value stays, in the field
    // and in the catalogue.
    void undoEndsAtTheSave_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("shown");  // as the demo shop has it
        QTest::addColumn<QString>("lastKeys");  // typed in place of the last character, a round each
        QTest::addColumn<bool>("byReturn");
        for (bool byReturn : {false, true}) {
            const char* how = byReturn ? "Return" : "Tab";
            QTest::addRow("price, %s", how) << "txtArticoli(4)" << "prezzo" << "5,6557" << "123" << byReturn;
            QTest::addRow("title, %s", how) << "txtArticoli(1)" << "titolo" << "Spazzola per piatti in faggio"
                                            << "ABC" << byReturn;
        }
    }

    void undoEndsAtTheSave()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, shown);
        QFETCH(QString, lastKeys);
        QFETCH(bool, byReturn);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        const QString id = app.stored("SELECT ID FROM articoli WHERE codice='PU-SPA-01'").toString();
        app.clickDepartment(app.stored("SELECT catID FROM articoli WHERE ID=" + id).toString());
        QAbstractItemModel* articles = w.gridArticoli->model();
        for (int row = 0; row < articles->rowCount(); ++row)
            if (articles->index(row, 0).data().toString() == "PU-SPA-01")
                clickOn(w, w.gridArticoli->viewport(), w.gridArticoli->visualRect(articles->index(row, 0)));
        QCOMPARE(currentId(true).toString(), id);
        const QString query = "SELECT " + column + " FROM articoli WHERE ID=" + id;
        QLineEdit* box = app.line(field);
        QCOMPARE(box->text(), shown);
        const bool price = column == "prezzo";
        const auto storedText = [&] {
            const QVariant v = app.stored(query);
            return price ? QString::number(v.toDouble(), 'f', 4).replace('.', ',') : v.toString();
        };

        box->setFocus(Qt::MouseFocusReason);
        for (QChar key : lastKeys) {
            press(Qt::Key_End);
            press(Qt::Key_Backspace);
            QTest::keyClicks(box, QString(key));
            shown = shown.chopped(1) + key;
            if (byReturn) {
                press(Qt::Key_Return);
                QVERIFY(box->hasFocus());
            } else {
                press(Qt::Key_Tab);
                QVERIFY(!box->hasFocus());
            }
            QCOMPARE(storedText(), shown);

            if (!byReturn)
                press(Qt::Key_Backtab);
            QVERIFY2(box->hasFocus(), qPrintable(focusName()));
            QTest::keyClicks(box, "xyz");
            QVERIFY(price ? box->text() == shown : box->text().contains("xyz"));
            press(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(box->text(), shown);
            press(Qt::Key_Tab);
            QCOMPARE(storedText(), shown);
            QCOMPARE(box->text(), shown);
            press(Qt::Key_Backtab);
        }
        QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));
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

    // What is typed in a grid's cell and not yet confirmed is saved by every way the window or
    // its catalogue closes: read back from the catalogue file.
    void everyCloseSavesTheCellBeingTyped_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("article");
        for (const char* way : {"close box", "Alt+F4", "Esci by mouse", "Apri by mouse", "Nuovo catalogo", "language"})
            QTest::addRow("%s, prezzo", way) << way << true;
        for (const char* way : {"close box", "Esci by mouse", "language"})
            QTest::addRow("%s, reparto", way) << way << false;
    }

    void everyCloseSavesTheCellBeingTyped()
    {
        QFETCH(QString, way);
        QFETCH(bool, article);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(article ? 1 : 0);
        app.clickDepartmentWithArticles();
        QTableView* grid = article ? w.gridArticoli : w.gridCategorie;
        const int column = article ? 3 : 0;
        const QModelIndex cell = grid->model()->index(grid->currentIndex().row(), column);
        clickOn(w, grid->viewport(), grid->visualRect(cell));
        QCOMPARE(grid->currentIndex(), cell);
        const QString id = (article ? catalogState().dataArticoli : catalogState().dataFratelli)->value("ID").toString();
        const QString query = article ? "SELECT prezzo FROM articoli WHERE ID=" + id
                                      : "SELECT titolo FROM categorie WHERE ID='" + id + "'";
        const QVariant typed = article ? QVariant(7.5) : QVariant("Pentole e padelle");
        QVERIFY(app.stored(query) != typed);
        typeIntoCell(grid, article ? "7,50" : "Pentole e padelle");
        QVERIFY(cellEditor(grid));

        if (way == "close box") {
            closeByWindowManager(w);
        } else if (way == "Alt+F4") {
            // The key reaches the cell, whose edit goes on; the window manager that maps it sends
            // its close (offscreen, none does).
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::AltModifier);
            QVERIFY(cellEditor(grid));
            if (w.isVisible())
                closeByWindowManager(w);
        } else if (way == "Esci by mouse") {
            chooseByMouse(w, "mnuFile", "mnuEsci");
        } else if (way == "Apri by mouse") {
            app.messaggi.folder(QString());  // the chooser is cancelled
            chooseByMouse(w, "mnuFile", "mnuCambiaNegozio");
        } else if (way == "Nuovo catalogo") {
            const QString folder = QDir(app.env.root()).filePath("nuovo");
            QVERIFY(QDir().mkpath(folder));
            app.messaggi.folder(folder);
            const ClosesModals chooser;
            chooseByMouse(w, "mnuFile", "mnuNuovo");
            QVERIFY(QTest::qWaitFor([folder] { return catalogState().CartellaCatalogo == folder; }));
        } else if (way == "language") {
            chooseLanguageByMouse(w, 2);
            QCOMPARE(catalogState().LinguaCorrente, 2);
        }
        for (const auto& shown : app.messaggi.shown())
            QVERIFY2(shown.kind == ScriptedMessaggi::Kind::Folder, qPrintable(shown.text));
        if (w.isVisible()) {
            // The window stays, on its catalogue or another one: the cell is no longer being typed.
            QVERIFY(!cellEditor(grid));
            w.close();
        }
        QVERIFY(!w.isVisible());
        QVERIFY(!catalogState().dbCatalogo);
        QCOMPARE(app.stored(query), typed);
        app.discard();
    }

    // A value the cell refuses holds every close as a refused field does: the refusal said once
    // in a real box, the window and its catalogue as they were, the cell open on what was typed;
    // mended, the same way goes through and saves it.
    void aRefusedCellHoldsEveryClose_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"close box", "Esci by mouse", "language"})
            QTest::newRow(way) << way;
    }

    void aRefusedCellHoldsEveryClose()
    {
        QFETCH(QString, way);
        FirstStart app;
        frmMain& w = *app.window;
        const ShownBoxes shown(&w, app.messaggi);
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        QTableView* grid = w.gridArticoli;
        const QModelIndex cell = grid->model()->index(grid->currentIndex().row(), 3);
        clickOn(w, grid->viewport(), grid->visualRect(cell));
        const QString query = "SELECT prezzo FROM articoli WHERE ID=" + currentId(true).toString();
        const QVariant before = app.stored(query);
        typeIntoCell(grid, "-3");
        const auto wayOut = [&] {
            if (way == "close box")
                closeByWindowManager(w);
            else if (way == "Esci by mouse")
                chooseByMouse(w, "mnuFile", "mnuEsci");
            else
                chooseLanguageByMouse(w, 2);
        };
        const ModalKeys box(wayOut, [](QWidget*) { ModalKeys::press(Qt::Key_Return); });
        QVERIFY(box.shown && !box.leftOpen);
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents();
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
        QVERIFY2(app.messaggi.last().text.contains("\"prezzo\"") && app.messaggi.last().text.contains("negativi"),
                 qPrintable(app.messaggi.last().text));
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(w.isVisible() && catalogState().dbCatalogo);
        QCOMPARE(catalogState().LinguaCorrente, 1);
        QCOMPARE(app.stored(query), before);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* editor = cellEditor(grid);
        QVERIFY(editor);
        QCOMPARE(editor->property("text").toString(), "-3");
        QVERIFY2(editor->hasFocus(), qPrintable(focusName()));

        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "3");
        wayOut();
        QCOMPARE(app.messaggi.shown().size(), 1);
        if (way == "language") {
            QCOMPARE(catalogState().LinguaCorrente, 2);
            QCOMPARE(app.stored(query).toDouble(), 3.0);
            return;
        }
        QVERIFY(!w.isVisible());
        QCOMPARE(app.stored(query).toDouble(), 3.0);
        app.discard();
    }

    // "Scegli il template", by the button above the tabs or from the File menu, saves first: a
    // value refused in a field or in a grid's cell being typed is said and no chooser opens;
    // mended, the chooser opens.
    void theTemplateChooserWaitsForARefusedValue_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("cell");
        QTest::newRow("button, field") << true << false;
        QTest::newRow("button, cell") << true << true;
        QTest::newRow("File menu, cell") << false << true;
    }

    void theTemplateChooserWaitsForARefusedValue()
    {
        QFETCH(bool, button);
        QFETCH(bool, cell);
        FirstStart app;
        frmMain& w = *app.window;
        QTableView* grid = w.gridArticoli;
        QString query;
        QWidget* typedIn = w.txtCambio;
        if (cell) {
            w.tabGestione->setCurrentIndex(1);
            app.clickDepartmentWithArticles();
            const QModelIndex price = grid->model()->index(grid->currentIndex().row(), 3);
            clickOn(w, grid->viewport(), grid->visualRect(price));
            query = "SELECT template || '|' || prezzo FROM generale, articoli WHERE articoli.ID="
                    + currentId(true).toString();
            typeIntoCell(grid, "-2");
            typedIn = cellEditor(grid);
            QVERIFY(typedIn);
        } else {
            w.tabGestione->setCurrentIndex(2);
            query = "SELECT template || '|' || cambio FROM generale";
            paste(w.txtCambio, "-2");
        }
        const QVariant before = app.stored(query);
        const auto choose = [&] {
            if (button)
                clickOn(w, w.imgButton[7], w.imgButton[7]->rect());
            else
                chooseByMouse(w, "mnuFile", "mnuTemplate");
        };
        const ModalKeys refused(choose, [](QWidget*) { ModalKeys::press(Qt::Key_Escape); });
        QVERIFY2(!refused.shown, qPrintable(refused.opened));
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
        QVERIFY2(app.messaggi.last().text.contains(cell ? "\"prezzo\"" : "\"Cambio principale/secondaria\""),
                 qPrintable(app.messaggi.last().text));
        QVERIFY(typedIn->hasFocus());
        QCOMPARE(typedIn->property("text").toString(), "-2");
        QCOMPARE(app.stored(query), before);

        QTest::keyClick(typedIn, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(typedIn, "2");
        const ModalKeys chooser(choose, [](QWidget*) { ModalKeys::press(Qt::Key_Escape); });
        QCOMPARE(chooser.opened, "frmTemplate");
        QVERIFY(!chooser.leftOpen);
        QCOMPARE(app.messaggi.shown().size(), 1);
        const QString after = app.stored(query).toString();
        QCOMPARE(after.section('|', 0, 0), before.toString().section('|', 0, 0));  // Annulla
        QCOMPARE(after.section('|', 1).toDouble(), 2.0);
    }

    // The catalogue's stick pulled out while a price is being saved: the close is held. Put back
    // with the window open, the next close opens the catalogue anew and saves the price; still
    // away, the window closes naming the price, kept to be named again at the next start.
    void aStickPutBackSavesAtTheNextClose_data()
    {
        QTest::addColumn<bool>("putBack");
        QTest::newRow("put back") << true;
        QTest::newRow("still away") << false;
    }

    void aStickPutBackSavesAtTheNextClose()
    {
        QFETCH(bool, putBack);
        FirstStart app;
        FuseDisk disk(FuseDisk::Kind::ExFat);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString folder = disk.path() + "/negozio";
        newCatalogue(app, folder);
        app.messaggi.clear();
        frmMain& w = *app.window;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // A department and an article in it, saved.
        app.click(w.tvwCategorie->topLevelItem(0));
        w.menuItem("mnuAggiungiSottoreparto")->trigger();
        QLineEdit* title = app.line("txtCategorie(14)");
        FirstStart::type(title, "Pentole");
        QTest::keyClick(title, Qt::Key_Tab);
        w.tabGestione->setCurrentIndex(1);
        w.menuItem("mnuAggiungiDopoArt")->trigger();
        QLineEdit* code = app.line("txtArticoli(0)");
        QCOMPARE(QApplication::focusWidget(), code);
        QTest::keyClicks(code, "PA01");
        QLineEdit* price = app.line("txtArticoli(4)");
        FirstStart::type(price, "7,5");
        QTest::keyClick(price, Qt::Key_Tab);
        const QString id = currentId(true).toString();
        const QString query = "SELECT prezzo FROM articoli WHERE ID=" + id;
        QCOMPARE(app.stored(query).toDouble(), 7.5);
        QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join('\n')));

        QVERIFY(disk.disconnect());
        FirstStart::type(price, "9,25");
        QTest::keyClick(price, Qt::Key_Tab);
        // Told once the field is left.
        QTRY_VERIFY2_WITH_TIMEOUT(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")),
                                  60000);
        QVERIFY2(app.messaggi.last().text.contains("Non è stato possibile salvare"), qPrintable(app.messaggi.last().text));
        closeByWindowManager(w);
        QVERIFY(w.isVisible());
        QVERIFY2(app.messaggi.shown().size() == 2, qPrintable(app.messaggi.texts().join("\n--\n")));
        QVERIFY2(app.messaggi.last().text.contains("\"Prezzo\": 9,25") && app.messaggi.last().text.contains("resta aperta"),
                 qPrintable(app.messaggi.last().text));

        if (putBack)
            QVERIFY2(disk.reconnect(), qPrintable(disk.skipReason()));
        closeByWindowManager(w);
        QVERIFY(!w.isVisible());
        QVERIFY(!catalogState().dbCatalogo);
        const QString kept = orv::sys::programFolder() + "/nonsalvati.txt";
        if (putBack) {
            QVERIFY2(app.messaggi.shown().size() == 2, qPrintable(app.messaggi.texts().join("\n--\n")));
            QVERIFY(!QFileInfo::exists(kept));
            QVERIFY(!QFileInfo::exists(folder + "/catalog.mdb-journal"));
            QVERIFY(!QFileInfo::exists(folder + "/.catalog.lck"));
            orv::db::Database db;
            db.open(folder + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
            QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), "ok");
            QCOMPARE(db.scalar(query).toDouble(), 9.25);
        } else {
            QVERIFY2(app.messaggi.shown().size() == 3, qPrintable(app.messaggi.texts().join("\n--\n")));
            const QString closing = app.messaggi.last().text;
            QVERIFY2(closing.contains("\"Prezzo\": 9,25") && closing.contains("prossimo avvio"), qPrintable(closing));
            QFile file(kept);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(QString::fromUtf8(file.readAll()).contains("9,25"), qPrintable(kept));
        }
        app.discard();
    }

    // A save that fails for good (the catalogue's folder gone, the disk full) holds the first
    // close, saying what would be lost and why; the next close ends without it, naming it again.
    // The catalogue keeps its old value, sound, and no journal is left beside it.
    void aSaveFailingForGoodHoldsOnlyTheFirstClose_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("cell");
        QTest::newRow("folder removed, field") << "folder removed" << false;
        QTest::newRow("disk full, field") << "disk full" << false;
        QTest::newRow("disk full, grid cell") << "disk full" << true;
    }

    void aSaveFailingForGoodHoldsOnlyTheFirstClose()
    {
        QFETCH(QString, failure);
        QFETCH(bool, cell);
        FirstStart app;
        const SmallDisk disk(QDir(app.env.root()).filePath("chiavetta"));
        if (failure == "disk full" && !disk.mounted)
            QSKIP("no small disk: mounting a tmpfs needs root");
        const QString folder = disk.path + "/negozio";
        newCatalogue(app, folder);
        QString department;
        if (cell) {
            // A department to type in, saved; then the catalogue as the next start opens it.
            app.click(app.window->tvwCategorie->topLevelItem(0));
            app.window->menuItem("mnuAggiungiSottoreparto")->trigger();
            department = catalogState().dataCategorie->value("ID").toString();
            FirstStart::type(app.line("txtCategorie(14)"), "Pentole");
            app.click(app.window->tvwCategorie->topLevelItem(0));
            QCOMPARE(app.stored("SELECT titolo FROM categorie WHERE ID='" + department + "'").toString(), "Pentole");
            const ClosesModals chooser;
            app.reopen();
            QCOMPARE(catalogState().CartellaCatalogo, folder);
        }
        frmMain& w = *app.window;
        app.messaggi.clear();

        if (failure == "folder removed")
            QVERIFY(QDir(folder).removeRecursively());
        else
            disk.fill();
        QString typed;
        if (cell) {
            w.tabGestione->setCurrentIndex(0);
            app.clickDepartment(department);
            QTableView* grid = w.gridCategorie;
            clickOn(w, grid->viewport(), grid->visualRect(grid->currentIndex()));
            typed = "Padelle";
            typeIntoCell(grid, typed);
            QVERIFY(cellEditor(grid));
        } else {
            w.tabGestione->setCurrentIndex(2);
            typed = "ordini@esempio.it";
            FirstStart::type(w.txtEmailOrdini, typed);
        }

        closeByWindowManager(w);
        QVERIFY(w.isVisible() && catalogState().dbCatalogo);
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join("\n--\n")));
        const QString held = app.messaggi.last().text;
        QVERIFY2(held.contains(cell ? "\"titolo\": Padelle" : "\"E-mail modulo di contatto\": ordini@esempio.it")
                     && held.contains("resta aperta") && held.contains("andranno perse"),
                 qPrintable(held));

        closeByWindowManager(w);
        QVERIFY(!w.isVisible());
        QVERIFY(!catalogState().dbCatalogo);
        QVERIFY2(app.messaggi.shown().size() == 2, qPrintable(app.messaggi.texts().join("\n--\n")));
        const QString closing = app.messaggi.last().text;
        QVERIFY2(closing.contains(typed) && closing.contains("vanno perse"), qPrintable(closing));
        if (failure == "disk full") {
            QVERIFY(!QFileInfo::exists(folder + "/catalog.mdb-journal"));
            orv::db::Database db;
            db.open(folder + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
            QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), "ok");
            if (cell)
                QCOMPARE(db.scalar("SELECT titolo FROM categorie WHERE ID='" + department + "'").toString(), "Pentole");
            else
                QVERIFY(db.scalar("SELECT email_ordini FROM generale").toString() != typed);
        } else {
            QVERIFY(!QFileInfo::exists(folder));
        }
        app.discard();
    }
};

QTEST_MAIN(FrmMainKeyboardTest)
#include "frmmain_keyboard_test.moc"
