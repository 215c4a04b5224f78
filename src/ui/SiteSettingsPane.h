#pragma once
// The catalogue's settings as the window shows them on three panes: the catalogue's texts, logos
// and discount; the site (order address, offers, departments, search, currency); and the
// internet settings (scripts, addresses, FTP). The fields, their typing rules and bindings to the
// settings row, and what they drive in one another (the script addresses, the reciprocal rate,
// the warnings of what the built shop would lack) live here.
#include <QString>
#include <QStringList>

#include <array>

class FieldBinder;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QRadioButton;

class QTabBar;
class QToolButton;
class QVariant;
class QWidget;

namespace orv::sys {
class Messaggi;
}

class SiteSettingsPane {
public:
    // Fills the addresses of the search and order scripts from the shown site settings.
    void DefinisciSearch();

    // catalogue pane
    QLineEdit* txtTitolo = nullptr;
    QLineEdit* txtEmail = nullptr;
    QTabBar* tabTesti = nullptr;
    std::array<QPlainTextEdit*, 7> txtTesti{};
    QLineEdit* txtScontoNegozio = nullptr;
    std::array<QLabel*, 2> lblLogo{};
    std::array<QLabel*, 2> imgNegozio{};
    QWidget* fraPrimoReparto = nullptr;  // the way in of a catalogue without departments
    QToolButton* cmdPrimoReparto = nullptr;

    // site pane
    QLineEdit* txtEmailOrdini = nullptr;
    QLabel* orderAddressWarning = nullptr;  // why the order script would refuse the address
    QLabel* shopWarning = nullptr;  // what the built shop would lack (its title, a VAT rate)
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

protected:
    explicit SiteSettingsPane(orv::sys::Messaggi& messages) : messages_(messages) {}
    virtual ~SiteSettingsPane() = default;

    QWidget* buildCataloguePane(QWidget* parent);
    QWidget* buildSitePane(QWidget* parent);
    QWidget* buildInternetPane(QWidget* parent);
    void installSiteRules();
    void nameSiteFields();
    void bindSettings(FieldBinder& g, QObject* session);

    // The settings row moved (a catalogue opened) or some of its columns were saved.
    void settingsMoved();
    void settingsEdited(const QStringList& columns);
    void showPageText(int index);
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

    FieldBinder* settingsFields_ = nullptr;  // while a catalogue is open
    bool exchangeReciprocalActive_ = false;  // Cambio1Attivo
    std::array<QString, 2> folderTag_;        // txtFolderFTP, txtFolderCGI as they got the focus
    std::array<bool, 2> folderTyped_{};       // DigitatoFTP, DigitatoCGI
    bool passwordPending_ = false;

    // What the panes ask of the window around them.
    virtual QToolButton* commandButton(int code, QWidget* parent) = 0;
    virtual void runCommand(int code) = 0;
    virtual void AbilitaComando(const QString& key, bool enabled) = 0;
    virtual void ScegliCartellaFTP(int which) = 0;
    virtual void showAdvancedFtpSettings() = 0;
    virtual void showPicture(QLabel* target, const QVariant& file, const QString& clearKey) = 0;
    // The prices are shown otherwise (currency, rate, notation): the article grid shows them anew.
    virtual void refreshArticleGrid() = 0;

private:
    orv::sys::Messaggi& messages_;
};
