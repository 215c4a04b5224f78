#pragma once
// The catalogue window: the tabs "Reparti", "Articoli", "Sito" and "Internet", the department
// tree, the sibling and article grids, the fields bound to the open catalogue's cursors, the
// menus, the toolbar buttons and the language selector. Its load opens the recorded catalogue
// through the headless session; every edit is saved through the field binders.
#include "store/Languages.h"
#include "store/MainWindowPort.h"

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
                public orv::store::LanguageView {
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
    // Whether a command code can run at all (its subsystem is there).
    using CommandAvailability = std::function<bool(int code)>;
    void setCommandAvailability(CommandAvailability available);
    bool commandAvailable(int code) const;
    // A department dragged onto another node (source, target IDs).
    using ReparentHandler = std::function<void(const QString& source, const QString& target)>;
    void setReparentHandler(ReparentHandler handler) { reparent_ = std::move(handler); }

    // Enables or disables a command by its key ("+ articolo prima", "maschera articoli", ...)
    // on every control that gives it; a key that is not known changes nothing.
    void AbilitaComando(const QString& key, bool enabled);
    // Shows the panes and menus of the selected tab.
    void AggiornaPannelli();
    // The names of the current article's variant sets.
    void AggiornaVarianti();
    // Shows the cursors' current department and article (tree node, panes, pictures, variant
    // names) after code has moved them quietly.
    void showCurrent();
    void showArticlesTab();
    void expandTree(bool expand);
    // Saves what was typed into any bound field, with its checks. False (after a message naming
    // the field) when something could not be saved: the caller stays where it is.
    bool flushPendingEdits();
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
    // Fills the addresses of the search and order scripts from the shown site settings.
    void DefinisciSearch();
    // The language selector's list of the catalogue's languages: opens and closes it.
    void ShowMenuLingua();
    void HideMenuLingua();
    // mnuSwap, F2: the grids of the departments and articles tabs over the whole pane, without
    // the detail fields, or back. A window starts with the details shown.
    void SwapGridHeight();
    // The remote folder browser for the shop folder (0) or the CGI folder (1); the folder chosen
    // goes into txtFolderFTP or txtFolderCGI and is saved with the settings.
    void ScegliCartellaFTP(int which);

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
    DepartmentTreeWidget* tvwCategorie = nullptr;
    QLabel* lblTotaleArticoli = nullptr;
    QTableView* gridCategorie = nullptr;
    QTableView* gridArticoli = nullptr;
    std::array<QToolButton*, 35> cmdButton{};
    std::array<QToolButton*, 11> imgButton{};

    // department pane: txtCategorie(0) sconto, (10) note, (11) maxarticoli, (12) descrizione,
    // (14) titolo; (10) and (12) are several lines
    std::array<QWidget*, 15> txtCategorie{};
    QComboBox* cboIva = nullptr;
    QComboBox* cboTemplate = nullptr;
    std::array<QLabel*, 2> imgCategoria{};
    std::array<QLabel*, 2> lblTitoloReparto{};  // the two labels over the grids

    // article pane: txtArticoli(0..9); (3) descrizione and (5) note are several lines
    std::array<QWidget*, 10> txtArticoli{};
    std::array<QCheckBox*, 6> chkArticoli{};
    std::array<QLineEdit*, 3> txtVariante{};
    std::array<QLabel*, 3> imgArticolo{};

    // catalogue pane
    QLineEdit* txtTitolo = nullptr;
    QLineEdit* txtEmail = nullptr;
    QTabBar* tabTesti = nullptr;
    std::array<QPlainTextEdit*, 7> txtTesti{};
    QLineEdit* txtScontoNegozio = nullptr;
    std::array<QLabel*, 2> lblLogo{};
    std::array<QLabel*, 2> imgNegozio{};

    // site pane
    QLineEdit* txtEmailOrdini = nullptr;
    QLabel* orderAddressWarning = nullptr;  // why the order script would refuse the address
    QLabel* shopWarning = nullptr;  // what the built shop would lack (its title, a VAT rate)
    QWidget* fraPrimoReparto = nullptr;  // the way in of a catalogue without departments
    QToolButton* cmdPrimoReparto = nullptr;
    QToolButton* cmdTestoEmail = nullptr;
    QToolButton* cmdTestoRisposta = nullptr;
    QPlainTextEdit* txtTestoEmail = nullptr;  // hidden: testo_email, edited through frmEmail
    QToolButton* cmdVetrina = nullptr;
    QCheckBox* chkVisSconto = nullptr;
    QCheckBox* chkVisOfferta = nullptr;
    QCheckBox* chkPercRep = nullptr;
    QComboBox* cboLivelli = nullptr;
    std::array<QLineEdit*, 2> txtKeywords{};
    QComboBox* cboAffiancati = nullptr;
    QCheckBox* chkElencoFoto = nullptr;
    QCheckBox* chkElencoCodice = nullptr;
    QCheckBox* chkElencoTitolo = nullptr;
    QComboBox* cboRicArt = nullptr;
    std::array<QRadioButton*, 2> optRicerca{};
    QLineEdit* txtRicerca = nullptr;  // hidden: the operator "0" or "1" the options stand for
    QCheckBox* chkRicerca = nullptr;
    std::array<QLineEdit*, 2> txtValuta{};
    std::array<QCheckBox*, 2> chkDecimali{};
    QLineEdit* txtCambio = nullptr;
    QLineEdit* txtCambio1 = nullptr;
    QComboBox* cboNotazione = nullptr;
    QCheckBox* chkCambio = nullptr;
    QCheckBox* chkIvaCompresa = nullptr;

    // internet pane
    QComboBox* cboPerl = nullptr;
    QComboBox* cboSendmail = nullptr;
    QToolButton* cmdInfoPerl = nullptr;
    QLineEdit* txtURL = nullptr;
    QLineEdit* txtCartella = nullptr;
    QLineEdit* txtCGI = nullptr;
    QLineEdit* txtCGIsearch = nullptr;
    QLineEdit* txtCGIOrdine = nullptr;
    QCheckBox* chkSearchCGI = nullptr;
    std::array<QLineEdit*, 2> txtSetting{};
    QLineEdit* txtURLNegozio = nullptr;
    QLineEdit* txtHost = nullptr;
    QLineEdit* txtUsername = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtFolderFTP = nullptr;
    QLineEdit* txtFolderCGI = nullptr;
    QCheckBox* chkNT = nullptr;
    std::array<QToolButton*, 2> cmdCart{};
    QToolButton* cmdAvanzate = nullptr;

    QToolButton* picLingua = nullptr;  // the language selector; its menu lists the languages
    QLabel* lblLingua = nullptr;

    // menus by name ("mnuSpostaSuArt", ...)
    QAction* menuItem(const QString& name) const;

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
    void buildMenus();
    void buildFileMenu();
    void buildEditMenus();
    void buildViewAndHelpMenus();
    void buildStrip(QWidget* strip);
    QWidget* buildDepartmentTreePane();
    QWidget* buildGridPane(const QString& name, int label, QTableView*& grid,
                           const QString& gridName, std::initializer_list<int> codes);
    QWidget* buildDepartmentFieldsPane();
    QWidget* buildArticleFieldsPane();
    QWidget* buildCataloguePane();
    QWidget* buildSitePane();
    QWidget* buildInternetPane();
    void markMultilingualFields();
    void nameFields();
    QToolButton* commandButton(int code, const QString& tooltip, QWidget* parent);
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, int code = -1);
    QMenu* addSubmenu(QMenu* menu, const QString& name, const QString& caption);

    void runCommand(int code);
    // Shows a settings dialog modally once the pending edits are saved.
    void openSettingsDialog(const std::function<void()>& show);
    void installFieldRules();
    void bindFields();
    void departmentMoved();
    void siblingMoved();
    void articleMoved();
    void showDepartment();
    void showArticle();
    void settingsMoved();
    void showPicture(QLabel* target, const QVariant& file, const QString& clearKey);
    void treeNodeClicked(QTreeWidgetItem* item);
    void reparentDepartment(const QString& source, const QString& target);
    void selectNode(const QString& id);
    void showPageText(int index);
    void fillLanguageList();
    void settingsEdited(const QStringList& columns);
    // Beside the order address, and when `tell` in a message too: why the order script would
    // refuse it.
    void checkOrderAddress(bool tell);
    void checkShopSettings();
    void applyServerType(bool byPerson);
    void refreshScriptAddresses();
    void setDerived(QLineEdit* field, const QString& text);
    void deriveLocalFolder(int k);
    void loadFtpPassword();
    void saveFtpPassword();
    void updateFtpFolderCommands();
    void exchangeRateEdited(bool reciprocal);
    bool quitRequested();
    // Before the window closes, what was typed is saved. A refused value keeps it open, to be
    // mended; a save that fails for a reason of the catalogue (its folder gone, the disk full)
    // keeps it open once, naming what would be lost, and the next close goes without it.
    bool flushBeforeClose();
    // Writes what the fields wait to save through the catalogue opened anew (a connection of its
    // own, after the lock and the checks of an opening): the one open may be lost with a medium
    // put back since. False with *why when the catalogue is held by someone else, refused by the
    // checks or lacks the record; false and empty otherwise (nothing to write, a value refused
    // and told, the medium still away).
    bool saveThroughReopenedCatalogue(QString* why);
    void emptyWorkingFolders();
    void changeWorkingFolders();
    void showAdvancedFtpSettings();
    // mnuRimuovi: after its question, the removal of the pictures no record uses.
    void removeUnusedPictures();

    orv::sys::Messaggi& messaggi_;
    CommandHandler commands_;
    CommandAvailability available_;
    ReparentHandler reparent_;
    std::map<QString, int> itemCodes_;
    std::map<QString, QAction*> items_;
    std::array<QAction*, 5> languageItems_{};
    std::array<QAction*, 4> viewItems_{};
    std::array<QMenu*, 4> editMenus_{};

    // Bindings of the open catalogue; they go with its cursors.
    QPointer<QObject> session_;
    FieldBinder* departmentFields_ = nullptr;
    FieldBinder* articleFields_ = nullptr;
    FieldBinder* settingsFields_ = nullptr;
    CursorTableModel* siblingModel_ = nullptr;
    CursorTableModel* articleModel_ = nullptr;
    std::map<QString, QTreeWidgetItem*> nodes_;
    QTreeWidgetItem* root_ = nullptr;
    QWidget* compactionNotice_ = nullptr;

    bool exchangeReciprocalActive_ = false;  // Cambio1Attivo
    std::array<QString, 2> folderTag_;        // txtFolderFTP, txtFolderCGI as they got the focus
    std::array<bool, 2> folderTyped_{};       // DigitatoFTP, DigitatoCGI
    bool passwordPending_ = false;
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
