#pragma once
// The catalogue window: the tabs "Reparti", "Articoli", "Sito" and "Internet", the department
// tree, the sibling and article grids, the fields bound to the open catalogue's cursors, the
// menus, the toolbar buttons and the language selector. Its load opens the recorded catalogue
// through the headless session; every edit is saved through the field binders. The panes, with
// the fields they own, and the menus and commands are classes of their own it is made of; what
// they ask of the window, the window gives them.
#include "store/Languages.h"
#include "store/MainWindowPort.h"
#include "ui/ArticlePane.h"
#include "ui/DepartmentPane.h"
#include "ui/MainMenus.h"
#include "ui/SiteSettingsPane.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>

class QAbstractNativeEventFilter;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QMoveEvent;
class QPlainTextEdit;
class QRadioButton;
class QTabBar;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class CursorTableModel;
class FieldBinder;
class DepartmentTreeWidget;

namespace orv::sys {
class Messaggi;
}

class frmMain : public QMainWindow, public orv::store::MainWindowPort,
                public orv::store::LanguageView, public MainMenus, public DepartmentPane,
                public ArticlePane, public SiteSettingsPane {
    Q_OBJECT
public:
    explicit frmMain(orv::sys::Messaggi& messaggi, QWidget* parent = nullptr);
    ~frmMain() override;

    // The program's window load: opens the recorded catalogue. False when the program must end.
    bool loadCatalogue();
    // Whether the last show opened a catalogue (or the person chose another one).
    bool isLoaded() const { return loaded_; }

    // The command codes of the toolbar, the menus and the picture buttons go here; until a
    // command is available it is left disabled.
    using CommandHandler = std::function<void(int code)>;
    void setCommandHandler(CommandHandler handler) { commands_ = std::move(handler); }
    // A department dragged onto another node (source, target IDs).
    using ReparentHandler = std::function<void(const QString& source, const QString& target)>;
    void setReparentHandler(ReparentHandler handler) { reparent_ = std::move(handler); }

    void AbilitaComando(const QString& key, bool enabled) override
    {
        MainMenus::AbilitaComando(key, enabled);
    }
    // Shows the panes and menus of the selected tab.
    void AggiornaPannelli();
    // Shows the cursors' current department and article (tree node, panes, pictures, variant
    // names) after code has moved them quietly.
    void showCurrent();
    void showArticlesTab();
    // Saves what was typed into any bound field, with its checks. False (after a message naming
    // the field) when something could not be saved: the caller stays where it is.
    bool flushPendingEdits() override;
    // The session ends (a signal, the session manager's save request, the window destroyed from
    // outside): the window closes as at its own close, saving what was typed. A value its field
    // refuses cannot be asked about now: it is kept for the next start to name. Dialogs and
    // messages open are cancelled first, and the close waits for them to go.
    void endSession(const QString& cause);
    // The desktop saves its session and goes on: what is typed in the window is saved where it
    // can be, without a question and without dropping a refused value (it stays typed, as it
    // was); a dialog that is open stays open with what is typed in it.
    void checkpoint();
    // What is typed and not saved yet, one field a line with the record it belongs to, as the
    // next start names values left unsaved.
    QStringList typedValues() const;
    // The language selector's list of the catalogue's languages: opens and closes it.
    void ShowMenuLingua();
    void HideMenuLingua();
    // mnuSwap, F2: the grids of the departments and articles tabs over the whole pane, without
    // the detail fields, or back. A window starts with the details shown.
    void SwapGridHeight() override;
    // The remote folder browser for the shop folder (0) or the CGI folder (1); the folder chosen
    // goes into txtFolderFTP or txtFolderCGI and is saved with the settings.
    void ScegliCartellaFTP(int which) override;

    // MainWindowPort
    void setCaption(const QString& caption) override;
    void enableWindow(bool enabled) override;
    void unload() override;
    void showWindow() override;
    // Shown by showWindow only, which opens the catalogue as it shows the window.
    void show() = delete;
    void cursorsBound() override;
    void catalogueOpened() override;
    void setArticleCounter(const QString& caption) override;
    void setDepartmentTree(const orv::store::DepartmentTree& tree) override;
    void clearPageModels() override;
    void addPageModel(const QString& model) override;
    QString chooseTemplate(const QString& current) override;
    void showCompactionNotice() override;
    void hideCompactionNotice() override;

    // LanguageView
    void setLanguageItem(int k, const QString& caption, bool visible) override;
    void setCopyEnabled(bool enabled) override;
    void showCurrentLanguage(int language, const QString& name) override;
    void selectTreeRoot() override;

    // ---- controls (each with its own objectName; arrays as "name(i)") ----
    QTabBar* tabGestione = nullptr;
    std::array<QWidget*, 3> picCategorie{};
    std::array<QWidget*, 2> picArticoli{};
    QWidget* picNegozio = nullptr;
    QWidget* picSito = nullptr;
    QWidget* picGenerale = nullptr;
    QWidget* picSfondo = nullptr;
    QTableView* gridCategorie = nullptr;
    QTableView* gridArticoli = nullptr;

    std::array<QLabel*, 2> lblTitoloReparto{};  // the two labels over the grids

    QToolButton* picLingua = nullptr;  // the language selector; its menu lists the languages
    QLabel* lblLingua = nullptr;


signals:
    // The first activation after a catalogue was opened: the start-up has finished.
    void startUpFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void endStartUpWhenActive();
    // flushPendingEdits with nobody to ask: what fits is saved, refused values are dropped, and
    // everything else when the catalogue cannot be written. Answers what was not saved, one
    // field a line with the reason.
    QStringList saveUnattended();
    // What was typed in the dialogs the session's end closed, for the values kept at its end.
    QStringList typedInDialogs_;
    // Drops what the fields and open cells hold unsaved, the cursors' pending edits with it.
    void dropUnsaved();
    QStringList unsavedValues() const;
    // The window's unload at a close: the bindings go, the catalogue closes.
    void unloadForClose();
    // The first show's size and place inside the screen's free area; once the desktop has drawn
    // the frame, placed again with the frame it drew.
    void placeOnScreen();
    void keepFrameOnScreen();
    // A click in the tree or a grid that would show another record, or on another tab: false
    // (after the refusal's message) when what was typed cannot be saved, so the click changes
    // nothing.
    bool mayLeaveRecordFor(QObject* watched, const QMouseEvent& press);
    // The focus in the first field of the record just added (the grid's row when the details
    // are hidden).
    void focusFirstField(bool article);
    QWidget* buildGridPane(const QString& name, int label, QTableView*& grid,
                           const QString& gridName, std::initializer_list<int> codes);
    void markMultilingualFields();
    void nameFields();
    QToolButton* commandButton(int code, QWidget* parent) override
    {
        return makeCommandButton(code, parent);
    }
    void runCommand(int code) override;
    bool showTab(int index) override;
    void quitFromMenu() override;
    void enableFieldGroup(const QString& key, bool enabled) override;
    void refreshArticleGrid() override;
    // Shows a settings dialog modally once the pending edits are saved.
    void openSettingsDialog(const std::function<void()>& show);
    void installFieldRules();
    void bindFields();
    void departmentMoved();
    void siblingMoved();
    void articleMoved();
    void showDepartment();
    void showPicture(QLabel* target, const QVariant& file, const QString& clearKey) override;
    void treeNodeClicked(QTreeWidgetItem* item);
    void reparentDepartment(const QString& source, const QString& target);
    void fillLanguageList();
    bool quitRequested();
    // Before the window closes, what was typed is saved. A refused value keeps it open, to be
    // mended; a save that fails for a reason of the catalogue (its folder gone, the disk full)
    // keeps it open once, naming what would be lost, and the next close goes without it.
    bool flushBeforeClose();
    void emptyWorkingFolders() override;
    void changeWorkingFolders() override;
    void showAdvancedFtpSettings() override;
    // mnuRimuovi: after its question, the removal of the pictures no record uses.
    void removeUnusedPictures() override;

    orv::sys::Messaggi& messaggi_;
    CommandHandler commands_;
    ReparentHandler reparent_;

    // Bindings of the open catalogue; they go with its cursors.
    QPointer<QObject> session_;
    CursorTableModel* siblingModel_ = nullptr;
    CursorTableModel* articleModel_ = nullptr;
    QWidget* compactionNotice_ = nullptr;

    bool quitting_ = false;
    bool closeHeld_ = false;  // a close was held once by a save that failed since the last save
    bool userQuit_ = false;
    bool loaded_ = false;
    bool tallGrids_ = false;
    bool placed_ = false;
    bool framePending_ = false;  // the first show's frame not yet checked against the screen
    QSize openingSize_;          // the size the window would like at its first show
    std::unique_ptr<QAbstractNativeEventFilter> destroyWatch_;  // the window destroyed outside
};
