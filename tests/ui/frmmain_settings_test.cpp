// The catalogue window's settings tabs, its keys and its ways out, as a person meets them: the
// labels, the derived fields nobody can type over, "Avanzate...", the template guide item, the
// per-language marks, F1 on every tab, Ctrl+Up/Down in the grids and the close box.
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "platform/sys/SystemServices.h"
#include "support/FirstStart.h"
#include "support/TestFiles.h"
#include "upload/frmFirewall.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using orv::store::catalogState;

namespace {

// What names a control on screen: a button's own text, otherwise the label whose buddy it is.
QString caption(QWidget* window, QWidget* control)
{
    // A button names itself, so its own text wins even when some label also has it as buddy.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    // Otherwise the window's QLabels are searched for one whose buddy is this control, and the
    // first match in findChildren order gives the caption.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label->text();
    // When nothing names the control, this placeholder makes the QTEST comparison fail with a
    // readable value instead of an empty string.
    return "<no label>";
}

// Collects the documents the program hands to the desktop, launching nothing.
struct Opened {
    // Each URL handed to the opener, in the order asked for; repeated opens are all kept, so a
    // comparison against a one-item list also catches a second open.
    QList<QUrl> urls;
    Opened()
    {
        // The lambda returns true, so the program sees each open succeed although nothing is
        // launched.
        orv::sys::setDocumentOpener([this](const QUrl& url) {
            urls << url;
            return true;
        });
    }
    // Installing an empty opener on destruction ends the capture; the lambda holds this, so it
    // must not be called after the object is gone.
    ~Opened() { orv::sys::setDocumentOpener({}); }
};

}  // namespace

// Each slot builds its own FirstStart, so no test row reuses the window or catalogue of another.
class FrmMainSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void labels_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        // Named page indices of tabGestione; the departments rows below use 0 directly.
        const int sito = 2, internet = 3;
        // Two different controls share the caption "Cartella del catalogo:", so rows are keyed by
        // object name and only the caption is compared.
        QTest::newRow("host") << internet << "txtHost" << "Nome Host o indirizzo IP:";
        QTest::newRow("user") << internet << "txtUsername" << "Username:";
        QTest::newRow("password") << internet << "txtPassword" << "Password:";
        QTest::newRow("ftp folder") << internet << "txtFolderFTP" << "Cartella del catalogo:";
        QTest::newRow("ftp cgi folder") << internet << "txtFolderCGI" << "Cartella script CGI:";
        QTest::newRow("windows server") << internet << "chkNT" << "Server Windows NT / 2000";
        QTest::newRow("advanced") << internet << "cmdAvanzate" << "Avanzate...";
        QTest::newRow("site folder") << internet << "txtCartella" << "Cartella del catalogo:";
        QTest::newRow("full address") << internet << "txtURLNegozio" << "URL completa del catalogo:";
        QTest::newRow("script folder") << internet << "txtCGI" << "Cartella degli script:";
        QTest::newRow("search script") << internet << "txtCGIsearch" << "Script di ricerca:";
        QTest::newRow("order script") << internet << "txtCGIOrdine" << "Script invio richiesta informazioni:";
        QTest::newRow("use cgi") << internet << "chkSearchCGI" << "Usa CGI";
        QTest::newRow("perl info") << internet << "cmdInfoPerl" << "Informazioni...";
        // Names such as txtKeywords(0) are object names as they stand, found with findChild.
        QTest::newRow("keywords") << sito << "txtKeywords(0)" << "Keywords:";
        QTest::newRow("content") << sito << "txtKeywords(1)" << "Contenuto del sito:";
        QTest::newRow("main currency") << sito << "txtValuta(0)" << "Valuta principale:";
        QTest::newRow("second currency") << sito << "chkCambio" << "Valuta secondaria:";
        QTest::newRow("rate") << sito << "txtCambio" << "Cambio principale/secondaria:";
        QTest::newRow("reciprocal") << sito << "txtCambio1" << "Cambio secondaria/principale:";
        QTest::newRow("notation") << sito << "cboNotazione" << "Notazione:";
        QTest::newRow("per page") << sito << "cboRicArt" << "Articoli per pagina:";
        // Radio buttons and check boxes are QAbstractButtons, so caption returns their own text,
        // not a buddy label's.
        QTest::newRow("all terms") << sito << "optRicerca(0)" << "Tutti i termini (AND)";
        QTest::newRow("any term") << sito << "optRicerca(1)" << "Almeno un termine (OR)";
        QTest::newRow("shop window") << sito << "cmdVetrina" << "Impostazioni vetrina...";
        // The catalogue's own texts, on the departments tab with the root selected.
        QTest::newRow("main e-mail") << 0 << "txtEmail" << "E-mail principale per contatti:";
        QTest::newRow("page texts") << 0 << "tabTesti" << "Testi:";
        QTest::newRow("shop discount") << 0 << "txtScontoNegozio" << "Sconto catalogo:";
    }
    void labels()
    {
        QFETCH(int, tab);
        QFETCH(QString, control);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        // On the departments tab the first top-level item is clicked first; the catalogue's texts
        // only appear for it, and the isVisible check below would fail otherwise.
        if (tab == 0)
            app.click(w.tvwCategorie->topLevelItem(0));
        QWidget* c = w.findChild<QWidget*>(control);
        QVERIFY(c);
        QVERIFY(c->isVisible());
        // QTEST compares the caption with the current row's "text" column.
        QTEST(caption(&w, c), "text");
    }

    // The addresses the window derives are grey, read-only and out of the tab order: typing
    // over them changes nothing, and the next change of the site address derives them again.
    void derivedFieldsAreLocked()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        // The site address and script folder are typed first so the derived fields have something
        // to derive; an empty one fails with the field's name.
        FirstStart::type(w.txtURL, "www.a.it");
        FirstStart::type(w.txtCGI, "cgi-bin");
        w.txtCGI->setFocus();
        w.grab().save(QDir::temp().filePath("frmMain-internet-locked.png"));
        for (QLineEdit* f : {w.txtURLNegozio, w.txtCGIsearch, w.txtCGIOrdine}) {
            const QString derived = f->text();
            QVERIFY2(!derived.isEmpty(), qPrintable(f->objectName()));
            QVERIFY(f->isReadOnly());
            QVERIFY(!(f->focusPolicy() & Qt::TabFocus));
            // Grey is checked as the edit's Base colour being equal to its Window colour.
            QCOMPARE(f->palette().color(QPalette::Base), f->palette().color(QPalette::Window));
            // A click, typed letters and a backspace go through real events; the text read before
            // them must still be there after.
            QTest::mouseClick(f, Qt::LeftButton);
            QTest::keyClicks(f, "rotto");
            QTest::keyClick(f, Qt::Key_Backspace);
            QCOMPARE(f->text(), derived);
        }
        // The pending edits must be written before the database is read; the stored CGIsearch then
        // equals what the locked field shows.
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT CGIsearch FROM generale").toString(), w.txtCGIsearch->text());

        // Tab from the script folder never lands on a locked field.
        w.txtCGI->setFocus();
        QStringList visited;
        // Six Tab presses from txtCGI, each sent to whichever widget has the focus at that moment
        // and recording where the focus lands next.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        for (const char* locked : {"txtURLNegozio", "txtCGIsearch", "txtCGIOrdine"})
            QVERIFY2(!visited.contains(locked), qPrintable(visited.join(", ")));
    }

    // "Avanzate..." opens the advanced FTP settings as the menu item does; OK stores them.
    void advancedSettingsFromButtonAndMenu_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("Avanzate...") << true;
        QTest::newRow("Impostazioni avanzate...") << false;
    }
    void advancedSettingsFromButtonAndMenu()
    {
        QFETCH(bool, button);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        QString seen;
        // The dialog is modal, so the click or trigger below returns only once it closes; this
        // zero-delay timer runs inside the dialog's event loop, types the port and presses OK.
        QTimer::singleShot(0, &w, [&] {
            auto* dialog = qobject_cast<frmFirewall*>(QApplication::activeModalWidget());
            // With some other modal widget active nothing is filled, seen stays empty and the
            // title comparison fails.
            if (!dialog)
                return;
            seen = dialog->windowTitle();
            FirstStart::type(dialog->findChild<QLineEdit*>("txtFTPport"), "2121");
            dialog->findChild<QPushButton*>("cmdOK")->click();
        });
        if (button)
            QTest::mouseClick(w.cmdAvanzate, Qt::LeftButton);
        else
            w.menuItem("mnuAvanzate")->trigger();
        QCOMPARE(seen, "Brenvalo FTP - Impostazioni avanzate");
        // OK writes the advanced settings to firewall.net in the catalogue folder; the port line
        // ends with CR LF.
        QVERIFY(testfiles::readFile(catalogState().CartellaCatalogo + "/firewall.net").contains("FPRT: 2121\r\n"));
        // Neither way of opening the dialog may show a message.
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // The template guide item is there only with one of its files, and prefers the pdf.
    void templateGuideItem_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("opens");  // "" when the item is hidden
        QTest::newRow("neither") << QStringList{} << "";
        QTest::newRow("rtf") << QStringList{"template_catalogo.rtf"} << "template_catalogo.rtf";
        QTest::newRow("pdf") << QStringList{"template_catalogo.pdf"} << "template_catalogo.pdf";
        // With both files present the pdf is the one opened.
        QTest::newRow("both") << QStringList{"template_catalogo.rtf", "template_catalogo.pdf"}
                              << "template_catalogo.pdf";
    }
    void templateGuideItem()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, opens);
        FirstStart app;
        const QString program = orv::sys::programFolder();
        // The rtf is removed so that each row starts with none of the guide's files except those
        // it lists and writes next.
        QFile::remove(program + "/template_catalogo.rtf");
        for (const QString& f : files)
            testfiles::writeFile(program + "/" + f, "guida");
        // The checks below are made on the window reopened after the files changed.
        app.reopen();
        QAction* item = app.window->menuItem("mnuGuidaTemplate");
        // Rows with an empty "opens" expect the item hidden and end here without triggering it.
        QCOMPARE(item->isVisible(), !opens.isEmpty());
        if (opens.isEmpty())
            return;
        Opened opened;
        item->trigger();
        // Exactly one open, of the chosen file in the program folder.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(program + "/" + opens)});
    }

    // The texts kept per language carry the globe beside them; the others do not.
    void multilingualMarks_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("marked");
        // The numbers in these field names are part of the object names.
        QTest::newRow("department title") << 0 << "txtCategorie(14)" << true;
        QTest::newRow("department description") << 0 << "txtCategorie(12)" << true;
        QTest::newRow("department notes") << 0 << "txtCategorie(10)" << true;
        QTest::newRow("department discount") << 0 << "txtCategorie(0)" << false;
        QTest::newRow("article code") << 1 << "txtArticoli(0)" << false;
        QTest::newRow("article title") << 1 << "txtArticoli(1)" << true;
        QTest::newRow("article subtitle") << 1 << "txtArticoli(2)" << true;
        QTest::newRow("article description") << 1 << "txtArticoli(3)" << true;
        QTest::newRow("article price") << 1 << "txtArticoli(4)" << false;
        QTest::newRow("article notes") << 1 << "txtArticoli(5)" << true;
        QTest::newRow("article stock") << 1 << "txtArticoli(8)" << true;
        QTest::newRow("keywords") << 2 << "txtKeywords(0)" << true;
        QTest::newRow("content") << 2 << "txtKeywords(1)" << true;
        QTest::newRow("order e-mail") << 2 << "txtEmailOrdini" << false;
        QTest::newRow("site address") << 3 << "txtURL" << false;
    }
    void multilingualMarks()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        // Tabs 0 and 1 only show their fields once a department with articles is selected.
        if (tab < 2)
            app.clickDepartmentWithArticles();
        QWidget* f = w.findChild<QWidget*>(field);
        QVERIFY(f && f->isVisible());
        // Only the direct children of the field's parent are searched, so the mark must sit in the
        // same container as the field.
        auto* mark = f->parentWidget()->findChild<QLabel*>("imgMultilingua", Qt::FindDirectChildrenOnly);
        QTEST(mark != nullptr, "marked");
        if (mark) {
            QVERIFY(mark->isVisible());
            QVERIFY(!mark->pixmap().isNull());
            // Beside the field, on its right.
            QVERIFY(mark->geometry().left() >= f->geometry().right());
        }
    }

    void markOfThePageTexts()
    {
        FirstStart app;
        frmMain& w = *app.window;
        // With the root selected tabTesti is shown, and its own container must hold a visible
        // mark.
        app.click(w.tvwCategorie->topLevelItem(0));
        auto* mark = w.tabTesti->parentWidget()->findChild<QLabel*>("imgMultilingua", Qt::FindDirectChildrenOnly);
        QVERIFY(mark && mark->isVisible());
        // The screenshot is only saved to the temporary folder; nothing here reads it.
        w.grab().save(QDir::temp().filePath("frmMain-root-marks.png"));
    }

    // F1 opens the page of the selected tab, whichever control has the focus.
    void f1OpensTheTabsHelp_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("page");
        QTest::newRow("Reparti, tree") << 0 << "tvwCategorie" << "pagine/reparti.htm";
        QTest::newRow("Reparti, title") << 0 << "txtCategorie(14)" << "pagine/reparti.htm";
        QTest::newRow("Articoli, grid") << 1 << "gridArticoli" << "pagine/articoli.htm";
        QTest::newRow("Sito, currency") << 2 << "txtValuta(0)" << "pagine/sito.htm";
        QTest::newRow("Internet, host") << 3 << "txtHost" << "pagine/internet.htm";
        // The tab strip itself holding the focus still opens the selected tab's page.
        QTest::newRow("Internet, tab strip") << 3 << "tabGestione" << "pagine/internet.htm";
    }
    void f1OpensTheTabsHelp()
    {
        QFETCH(int, tab);
        QFETCH(QString, focus);
        QFETCH(QString, page);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        if (tab < 2)
            app.clickDepartmentWithArticles();
        QWidget* target = w.findChild<QWidget*>(focus);
        QVERIFY(target && target->isVisible());
        target->setFocus();
        // The opener is installed just before the key, so only what F1 opens is collected.
        Opened opened;
        QTest::keyClick(target, Qt::Key_F1);
        // Exactly one URL: the help page under the program folder's help directory.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(orv::sys::programFolder() + "/help/" + page)});
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // Ctrl+Up and Ctrl+Down move the current row of the tab's grid, its cursor and its fields
    // (a sibling department becomes the tree's node too); the key goes no further. With the
    // root selected they do nothing to the grids.
    void ctrlUpDownMoveTheGrid_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("root");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("articles, down") << 1 << false << 0 << int(Qt::Key_Down) << 1;
        QTest::newRow("articles, up") << 1 << false << 2 << int(Qt::Key_Up) << 1;
        QTest::newRow("articles, up on the first") << 1 << false << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("departments, down") << 0 << false << 0 << int(Qt::Key_Down) << 1;
        QTest::newRow("departments, up") << 0 << false << 1 << int(Qt::Key_Up) << 0;
        // to is -1 here only as a filler; with the root selected the row is compared with the one
        // before the key.
        QTest::newRow("root selected") << 1 << true << 1 << int(Qt::Key_Down) << -1;  // unchanged
    }
    void ctrlUpDownMoveTheGrid()
    {
        QFETCH(int, tab);
        QFETCH(bool, root);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(tab);
        // A child of the root is selected so the departments grid lists its siblings; the articles
        // tab needs a department with articles.
        if (tab == 0)
            app.click(w.tvwCategorie->topLevelItem(0)->child(0));
        else
            app.clickDepartmentWithArticles();
        QTableView* grid = tab == 0 ? w.gridCategorie : w.gridArticoli;
        // More than two rows so rows 0, 1 and 2 used by the data rows exist.
        QVERIFY(grid->model()->rowCount() > 2);
        grid->setCurrentIndex(grid->model()->index(from, 0));
        QWidget* focus = w.tvwCategorie;
        if (root) {
            // For the root row the grid row is set first, then the root is selected and a text
            // field, not the tree, receives the key.
            app.click(w.tvwCategorie->topLevelItem(0));
            focus = w.txtTitolo;
        }
        // The current node is kept to show that the tree does not move on the articles tab or with
        // the root selected.
        QTreeWidgetItem* node = w.tvwCategorie->currentItem();
        const int before = grid->currentIndex().row();
        // The grids show the title (departments) or the code (articles) first, as the field does.
        const QString expected = root ? QString() : grid->model()->index(to, 0).data().toString();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);
        // For example "articles, up" starts at row 2 and must end on row 1; with the root the row
        // stays where it was.
        QCOMPARE(grid->currentIndex().row(), root ? before : to);
        if (tab == 0 && !root) {
            // On the departments tab both the title field and the tree's current node follow the
            // new row.
            QCOMPARE(app.line("txtCategorie(14)")->text(), expected);
            QCOMPARE(w.tvwCategorie->currentItem()->text(0), expected);
        } else {
            QCOMPARE(w.tvwCategorie->currentItem(), node);
        }
        if (tab == 1 && !root)
            QCOMPARE(app.line("txtArticoli(0)")->text(), expected);
        // No message may be shown by the key press.
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // A template whose folder name is longer than the catalogue keeps is refused with a message;
    // the catalogue keeps its template and the page models stay listed.
    void aTemplateNameTooLongIsRefused()
    {
        FirstStart app;
        frmMain& w = *app.window;
        // A 55-character folder name holding one page model, so the chooser lists it.
        const QString longName = QString(55, 'L');
        testfiles::writeFile(orv::sys::programFolder() + "/template/" + longName + "/modello1.htm",
                             "<html></html>");
        const QString stored = app.stored("SELECT template FROM generale").toString();
        const int models = w.cboTemplate->count();
        QVERIFY(models > 0);
        bool refusedAndOpen = false;
        QTimer::singleShot(0, &w, [&] {
            QWidget* chooser = QApplication::activeModalWidget();
            if (!chooser || chooser->objectName() != "frmTemplate")
                return;
            auto* list = chooser->findChild<QListWidget*>("lstTemplate");
            list->setCurrentItem(list->findItems(longName, Qt::MatchExactly).value(0));
            chooser->findChild<QPushButton*>("cmdOK")->click();
            // Read right after OK: a refusal leaves the chooser open with exactly one message
            // shown.
            refusedAndOpen = chooser->isVisible() && app.messaggi.shown().size() == 1;
            // Cancel closes the chooser so that trigger below returns.
            chooser->findChild<QPushButton*>("cmdAnnulla")->click();
        });
        w.menuItem("mnuTemplate")->trigger();
        QVERIFY(refusedAndOpen);
        QVERIFY(app.messaggi.last().text.contains(longName));
        // Neither the stored template, nor the template folder in the catalogue state, nor the
        // list of page models changed.
        QCOMPARE(app.stored("SELECT template FROM generale").toString(), stored);
        QCOMPARE(catalogState().CartellaTemplate, "template\\" + stored);
        QCOMPARE(w.cboTemplate->count(), models);
    }

    // The close box is a quit by the person: it counts towards the compaction; a close by code
    // (the program ending itself) does not.
    void quitCountsOnlyThePersonsQuit_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("times");
        QTest::newRow("close box") << "close box" << "9";
        QTest::newRow("Esci") << "Esci" << "9";
        QTest::newRow("by code") << "code" << "8";
    }
    void quitCountsOnlyThePersonsQuit()
    {
        QFETCH(QString, way);
        FirstStart app;
        catalogState().CompattaAllUscita = false;  // as at a program's start; earlier rows quit
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(2);
        FirstStart::type(app.line("txtEmailOrdini"), "chiuso@esempio.it");
        // The counter starts at 8 in every row; a person's quit raises it to 9 and a close by code
        // leaves it at 8.
        orv::sys::saveSetting("Brenvalo", "AppIni", "Times", "8");
        if (way == "close box") {
            // What the window system delivers when the close box is clicked.
            QCloseEvent closeBox;
            // The event goes to the QWindow, not the widget, as the platform delivers it.
            QCoreApplication::sendEvent(w.windowHandle(), &closeBox);
        }
        else if (way == "Esci")
            w.menuItem("mnuEsci")->trigger();
        else
            w.close();
        QVERIFY(!w.isVisible());
        // Every way out closes the catalogue database and keeps the order e-mail typed before it.
        QVERIFY(!catalogState().dbCatalogo);
        QCOMPARE(app.stored("SELECT email_ordini FROM generale").toString(), "chiuso@esempio.it");
        // Trimmed so surrounding whitespace in the stored value does not fail the comparison.
        QTEST(orv::sys::getSetting("Brenvalo", "AppIni", "Times").trimmed(), "times");
        app.discard();
    }
};

// QTEST_MAIN creates the application and runs each slot, once per row of its _data table.
QTEST_MAIN(FrmMainSettingsTest)
#include "frmmain_settings_test.moc"
