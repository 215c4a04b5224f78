/*
 * Builds the three settings tabs of the catalogue window (catalogue texts and logos, site display
 * options, internet and FTP parameters) and keeps their derived fields in step with the settings
 * row. The build functions only create widgets; bindSettings then ties them to the row's columns
 * through the FieldBinder and wires the reactions between fields. settingsMoved and settingsEdited
 * refresh warnings, script addresses, currency widgets and price state after a row is loaded or a
 * column changes. The FTP password stays out of the row: loadFtpPassword reads it from the system
 * store, and saveFtpPassword writes it back after the person edits it.
 */
#include "ui/SiteSettingsPane.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/Secrets.h"
#include "store/CatalogState.h"
#include "store/SiteAddress.h"
#include "ui/FieldBinder.h"
#include "ui/PaneParts.h"
#include "widgets/AccessibleNames.h"
#include "ui/SiteSettingsRules.h"
#include "ui/TextDialog.h"
#include "widgets/Contrast.h"
#include "widgets/FieldRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orv;
using namespace paneparts;
using store::catalogState;

QWidget* SiteSettingsPane::buildCataloguePane(QWidget* parent)
{
    // Builds the catalogue tab: the first-department strip, the texts group and the shop group.
    // Nothing is bound here; bindSettings ties these widgets to columns later.
    auto* pane = named(new QWidget(parent), QStringLiteral("picNegozio"));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    // An empty catalogue: its first department is added from here, where the person looks.
    fraPrimoReparto = named(new QWidget(pane), QStringLiteral("fraPrimoReparto"));
    auto* first = new QHBoxLayout(fraPrimoReparto);
    first->setContentsMargins(0, 0, 0, 0);
    auto* firstNote = new QLabel(QStringLiteral("Il catalogo non ha ancora reparti: gli articoli si "
                                                "aggiungono dentro un reparto."),
                                 fraPrimoReparto);
    firstNote->setWordWrap(true);
    cmdPrimoReparto = named(new QToolButton(fraPrimoReparto), QStringLiteral("cmdPrimoReparto"));
    cmdPrimoReparto->setText(QStringLiteral("Aggiungi il primo reparto"));
    cmdPrimoReparto->setToolButtonStyle(Qt::ToolButtonTextOnly);
    first->addWidget(firstNote, 1);
    first->addWidget(cmdPrimoReparto);
    // The strip starts hidden, before any catalogue is loaded.
    fraPrimoReparto->setVisible(false);
    QObject::connect(cmdPrimoReparto, &QToolButton::clicked, cmdPrimoReparto, [this] { runCommand(20); });
    v->addWidget(fraPrimoReparto);

    auto* texts = new QGroupBox(QStringLiteral("Testi"), pane);
    auto* form = new QFormLayout(texts);
    txtTitolo = lineEdit(QStringLiteral("txtTitolo"), texts);
    form->addRow(QStringLiteral("Titolo del catalogo:"), txtTitolo);
    txtEmail = lineEdit(QStringLiteral("txtEmail"), texts);
    form->addRow(QStringLiteral("E-mail principale per contatti:"), txtEmail);
    // The seven tab captions are also the binder labels and the screen-reader names of the seven
    // editors (see bindSettings and nameSiteFields), so renaming a tab renames those too.
    tabTesti = named(new QTabBar(texts), QStringLiteral("tabTesti"));
    for (const char* t : {"Home page (1)", "Home page (2)", "Condizioni di spedizione",
                          "Diritto di recesso", "Trattamento dati personali", "Testo 1", "Testo 2"})
        tabTesti->addTab(QString::fromUtf8(t));
    tabTesti->setExpanding(false);
    // One mark for the seven page texts, beside their common label.
    auto* textsHead = new QHBoxLayout;
    textsHead->addWidget(labelFor(QStringLiteral("Testi:"), tabTesti));
    textsHead->addWidget(multilingualMarker(texts));
    textsHead->addStretch();
    form->addRow(textsHead);
    form->addRow(tabTesti);
    auto* stack = new QVBoxLayout;
    // All seven editors share one layout, and showPageText keeps only the current tab's editor
    // visible. The call with 0 after the loop leaves page 0 as the only one shown at build.
    for (int i = 0; i < 7; ++i) {
        txtTesti[size_t(i)] = textEdit(indexed("txtTesti", i), texts, 6);
        stack->addWidget(txtTesti[size_t(i)]);
    }
    form->addRow(stack);
    QObject::connect(tabTesti, &QTabBar::currentChanged, tabTesti, [this](int i) { showPageText(i); });
    showPageText(0);
    v->addWidget(texts, 1);

    auto* shop = new QGroupBox(QStringLiteral("Negozio"), pane);
    auto* sh = new QHBoxLayout(shop);
    auto* discount = new QFormLayout;
    txtScontoNegozio = lineEdit(QStringLiteral("txtScontoNegozio"), shop);
    discount->addRow(QStringLiteral("Sconto catalogo:"), txtScontoNegozio);
    sh->addLayout(discount);
    // Logo box i takes setCodes[i] and clearCodes[i] for its two buttons: box 0 gets 29 and 28,
    // box 1 gets 32 and 33.
    const int setCodes[] = {29, 32};
    const int clearCodes[] = {28, 33};
    const char* const captions[] = {"Logo", "Logo piccolo"};
    for (int i = 0; i < 2; ++i) {
        auto* box = named(new QGroupBox(QString::fromLatin1(captions[i]), shop),
                          indexed("picSfondoImmNeg", i));
        auto* bv = new QGridLayout(box);
        // imgNegozio only displays the logo in a 130x40 frame, filled by settingsMoved from
        // immagine0/immagine1. lblLogo beneath it is the widget bindSettings binds to that column.
        imgNegozio[size_t(i)] = pictureBox(indexed("imgNegozio", i), box, QSize(130, 40));
        bv->addWidget(imgNegozio[size_t(i)], 0, 0, 1, 2);
        lblLogo[size_t(i)] = named(new QLabel(box), indexed("lblLogo", i));
        bv->addWidget(lblLogo[size_t(i)], 1, 0, 1, 2);
        bv->addWidget(commandButton(setCodes[i], box), 2, 0);
        bv->addWidget(commandButton(clearCodes[i], box), 2, 1);
        sh->addWidget(box);
    }
    v->addWidget(shop);
    return pane;
}

QWidget* SiteSettingsPane::buildSitePane(QWidget* parent)
{
    // Builds the site tab: the order address with its warning line, display options, search and
    // the currency group. The shop warning goes above the grid.
    auto* pane = named(new QWidget(parent), QStringLiteral("picSito"));
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;

    auto* mail = new QGroupBox(QStringLiteral("E-mail modulo di contatto"), pane);
    auto* mf = new QFormLayout(mail);
    txtEmailOrdini = lineEdit(QStringLiteral("txtEmailOrdini"), mail);
    mf->addRow(QStringLiteral("Indirizzo:"), txtEmailOrdini);
    orderAddressWarning = named(new QLabel(mail), QStringLiteral("orderAddressWarning"));
    orderAddressWarning->setWordWrap(true);
    orderAddressWarning->setBuddy(txtEmailOrdini);
    // The warning red passes through contrast::readable against the label's window colour. The
    // same palette is reused for shopWarning, so both warnings look alike.
    QPalette warningColours = orderAddressWarning->palette();
    warningColours.setColor(QPalette::WindowText,
                            contrast::readable(QColor(0xB0, 0x00, 0x20), warningColours.color(QPalette::Window)));
    orderAddressWarning->setPalette(warningColours);
    orderAddressWarning->setVisible(false);
    mf->addRow(orderAddressWarning);
    auto* texts = new QHBoxLayout;
    cmdTestoEmail = named(new QToolButton(mail), QStringLiteral("cmdTestoEmail"));
    cmdTestoEmail->setText(QStringLiteral("E-mail di conferma..."));
    cmdTestoEmail->setToolTip(QStringLiteral("Testo e-mail di conferma"));
    cmdTestoRisposta = named(new QToolButton(mail), QStringLiteral("cmdTestoRisposta"));
    cmdTestoRisposta->setText(QStringLiteral("Testo di risposta..."));
    cmdTestoRisposta->setToolTip(QStringLiteral("Testo di risposta al modulo"));
    texts->addWidget(cmdTestoEmail);
    texts->addWidget(cmdTestoRisposta);
    texts->addStretch();
    mf->addRow(texts);
    // The confirmation text editor is never shown here, yet bindSettings binds it to testo_email.
    txtTestoEmail = textEdit(QStringLiteral("txtTestoEmail"), mail);
    txtTestoEmail->setVisible(false);
    grid->addWidget(mail, 0, 0);

    auto* offers = new QGroupBox(QStringLiteral("Offerte e sconti"), pane);
    auto* of = new QVBoxLayout(offers);
    chkVisSconto = checkBox(QStringLiteral("chkVisSconto"), QStringLiteral("Visualizza sconto"), offers);
    chkVisOfferta = checkBox(QStringLiteral("chkVisOfferta"), QStringLiteral("Visualizza offerta"), offers);
    of->addWidget(chkVisSconto);
    of->addWidget(chkVisOfferta);
    grid->addWidget(offers, 0, 1);

    auto* deps = new QGroupBox(QStringLiteral("Reparti"), pane);
    auto* df = new QFormLayout(deps);
    chkPercRep = checkBox(QStringLiteral("chkPercRep"), QStringLiteral("Visualizza percorso"), deps);
    df->addRow(chkPercRep);
    cboLivelli = comboBox(QStringLiteral("cboLivelli"),
                          {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, false, deps);
    df->addRow(QStringLiteral("Livelli aperti:"), cboLivelli);
    grid->addWidget(deps, 1, 0);

    auto* seo = new QGroupBox(QStringLiteral("Motori di ricerca"), pane);
    auto* sf = new QFormLayout(seo);
    txtKeywords[0] = lineEdit(indexed("txtKeywords", 0), seo);
    txtKeywords[1] = lineEdit(indexed("txtKeywords", 1), seo);
    sf->addRow(QStringLiteral("Keywords:"), txtKeywords[0]);
    sf->addRow(QStringLiteral("Contenuto del sito:"), txtKeywords[1]);
    grid->addWidget(seo, 1, 1);

    auto* list = new QGroupBox(QStringLiteral("Articoli e vetrina"), pane);
    auto* lf = new QFormLayout(list);
    cboAffiancati = comboBox(QStringLiteral("cboAffiancati"), {"1", "2", "3", "4", "5", "6"}, false, list);
    lf->addRow(QStringLiteral("Articoli affiancati:"), cboAffiancati);
    chkElencoFoto = checkBox(QStringLiteral("chkElencoFoto"), QStringLiteral("Foto"), list);
    chkElencoCodice = checkBox(QStringLiteral("chkElencoCodice"), QStringLiteral("Codice"), list);
    chkElencoTitolo = checkBox(QStringLiteral("chkElencoTitolo"), QStringLiteral("Titolo"), list);
    auto* lr = new QHBoxLayout;
    lr->addWidget(chkElencoFoto);
    lr->addWidget(chkElencoCodice);
    lr->addWidget(chkElencoTitolo);
    lf->addRow(QStringLiteral("Elenco:"), lr);
    cmdVetrina = named(new QToolButton(list), QStringLiteral("cmdVetrina"));
    cmdVetrina->setText(QStringLiteral("Impostazioni vetrina..."));
    lf->addRow(cmdVetrina);
    grid->addWidget(list, 2, 0);

    auto* search = new QGroupBox(QStringLiteral("Ricerca"), pane);
    auto* rf = new QFormLayout(search);
    cboRicArt = comboBox(QStringLiteral("cboRicArt"), {"5", "10", "15", "20", "25", "30", "35", "40"},
                         false, search);
    rf->addRow(QStringLiteral("Articoli per pagina:"), cboRicArt);
    optRicerca[0] = named(new QRadioButton(QStringLiteral("Tutti i termini (AND)"), search), indexed("optRicerca", 0));
    optRicerca[1] = named(new QRadioButton(QStringLiteral("Almeno un termine (OR)"), search), indexed("optRicerca", 1));
    rf->addRow(optRicerca[0]);
    rf->addRow(optRicerca[1]);
    // txtRicerca stays hidden. It holds the search operator as text, and bindSettings mirrors it
    // to and from the two radio buttons.
    txtRicerca = lineEdit(QStringLiteral("txtRicerca"), search);
    txtRicerca->setVisible(false);
    chkRicerca = checkBox(QStringLiteral("chkRicerca"), QStringLiteral("Parole intere"), search);
    rf->addRow(chkRicerca);
    grid->addWidget(search, 2, 1);

    auto* money = new QGroupBox(QStringLiteral("Valuta e prezzi"), pane);
    auto* mg = new QGridLayout(money);
    txtValuta[0] = lineEdit(indexed("txtValuta", 0), money);
    txtValuta[1] = lineEdit(indexed("txtValuta", 1), money);
    chkDecimali[0] = checkBox(indexed("chkDecimali", 0), QStringLiteral("Visualizza decimali"), money);
    chkDecimali[1] = checkBox(indexed("chkDecimali", 1), QStringLiteral("Visualizza decimali"), money);
    chkCambio = checkBox(QStringLiteral("chkCambio"), QStringLiteral("Valuta secondaria:"), money);
    txtCambio = lineEdit(QStringLiteral("txtCambio"), money);
    txtCambio1 = lineEdit(QStringLiteral("txtCambio1"), money);
    cboNotazione = comboBox(QStringLiteral("cboNotazione"),
                            {"Italiana (1.000,00)", "Inglese (1,000.00)"}, false, money);
    chkIvaCompresa = checkBox(QStringLiteral("chkIvaCompresa"), QStringLiteral("Prezzi IVA compresa"), money);
    mg->addWidget(labelFor(QStringLiteral("Valuta principale:"), txtValuta[0]), 0, 0);
    mg->addWidget(txtValuta[0], 0, 1);
    mg->addWidget(chkDecimali[0], 0, 2);
    mg->addWidget(chkCambio, 1, 0);
    mg->addWidget(txtValuta[1], 1, 1);
    mg->addWidget(chkDecimali[1], 1, 2);
    mg->addWidget(labelFor(QStringLiteral("Cambio principale/secondaria:"), txtCambio), 2, 0);
    mg->addWidget(txtCambio, 2, 1);
    mg->addWidget(labelFor(QStringLiteral("Cambio secondaria/principale:"), txtCambio1), 3, 0);
    mg->addWidget(txtCambio1, 3, 1);
    mg->addWidget(labelFor(QStringLiteral("Notazione:"), cboNotazione), 4, 0);
    mg->addWidget(cboNotazione, 4, 1);
    mg->addWidget(chkIvaCompresa, 4, 2);
    grid->addWidget(money, 3, 0, 1, 2);
    // What the built shop would lack, first thing on the tab.
    shopWarning = named(new QLabel(pane), QStringLiteral("shopWarning"));
    shopWarning->setWordWrap(true);
    shopWarning->setPalette(warningColours);
    shopWarning->setVisible(false);
    outer->addWidget(shopWarning);
    outer->addLayout(grid);
    // Row 4 of the grid is empty; stretching it keeps the groups packed at the top when the tab
    // grows.
    grid->setRowStretch(4, 1);
    return pane;
}

QWidget* SiteSettingsPane::buildInternetPane(QWidget* parent)
{
    // Builds the internet tab: Perl and Sendmail paths, the site addresses with their derived
    // script addresses, and the FTP parameters.
    auto* pane = named(new QWidget(parent), QStringLiteral("picGenerale"));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);

    auto* perl = new QGroupBox(QStringLiteral("Parametri interprete Perl (solo server Unix / Linux)"), pane);
    auto* pf = new QFormLayout(perl);
    cboPerl = comboBox(QStringLiteral("cboPerl"), {"/usr/bin/perl", "/usr/local/bin/perl"}, true, perl);
    cboSendmail = comboBox(QStringLiteral("cboSendmail"),
                           {"/usr/sbin/sendmail", "/usr/lib/sendmail"}, true, perl);
    cmdInfoPerl = named(new QToolButton(perl), QStringLiteral("cmdInfoPerl"));
    cmdInfoPerl->setText(QStringLiteral("Informazioni..."));
    // The button beside the path it explains, so the tab keeps to a 1024x768 screen.
    auto* perlRow = new QHBoxLayout;
    perlRow->addWidget(cboPerl, 1);
    perlRow->addWidget(cmdInfoPerl);
    pf->addRow(labelFor(QStringLiteral("Percorso di Perl:"), cboPerl), perlRow);
    pf->addRow(QStringLiteral("Percorso di Sendmail:"), cboSendmail);
    v->addWidget(perl);

    auto* urls = new QGroupBox(QStringLiteral("Indirizzi Internet (URL)"), pane);
    auto* uf = new QFormLayout(urls);
    txtURL = lineEdit(QStringLiteral("txtURL"), urls);
    uf->addRow(QStringLiteral("Indirizzo del sito:"), txtURL);
    txtCartella = lineEdit(QStringLiteral("txtCartella"), urls);
    uf->addRow(QStringLiteral("Cartella del catalogo:"), txtCartella);
    txtURLNegozio = lineEdit(QStringLiteral("txtURLNegozio"), urls);
    // The full catalogue address and the two script addresses below are computed by
    // refreshScriptAddresses and DefinisciSearch rather than typed, and each gets lockDerived.
    lockDerived(txtURLNegozio);
    uf->addRow(QStringLiteral("URL completa del catalogo:"), txtURLNegozio);
    txtCGI = lineEdit(QStringLiteral("txtCGI"), urls);
    // txtCGI starts as "cgi-bin" before any row is bound, as txtFolderCGI does below.
    txtCGI->setText(QStringLiteral("cgi-bin"));
    uf->addRow(QStringLiteral("Cartella degli script:"), txtCGI);
    txtCGIsearch = lineEdit(QStringLiteral("txtCGIsearch"), urls);
    lockDerived(txtCGIsearch);
    uf->addRow(QStringLiteral("Script di ricerca:"), txtCGIsearch);
    txtCGIOrdine = lineEdit(QStringLiteral("txtCGIOrdine"), urls);
    lockDerived(txtCGIOrdine);
    uf->addRow(QStringLiteral("Script invio richiesta informazioni:"), txtCGIOrdine);
    chkSearchCGI = checkBox(QStringLiteral("chkSearchCGI"), QStringLiteral("Usa CGI"), urls);
    uf->addRow(chkSearchCGI);
    txtSetting[0] = lineEdit(indexed("txtSetting", 0), urls);
    txtSetting[1] = lineEdit(indexed("txtSetting", 1), urls);
    // Both local folders are read-only here but still bound in bindSettings, to siteonline and
    // sitescript.
    txtSetting[0]->setReadOnly(true);
    txtSetting[1]->setReadOnly(true);
    uf->addRow(QStringLiteral("Cartella locale del sito:"), txtSetting[0]);
    uf->addRow(QStringLiteral("Cartella locale degli script:"), txtSetting[1]);
    v->addWidget(urls);

    auto* ftp = new QGroupBox(QStringLiteral("Parametri FTP"), pane);
    auto* ff = new QGridLayout(ftp);
    txtHost = lineEdit(QStringLiteral("txtHost"), ftp);
    txtUsername = lineEdit(QStringLiteral("txtUsername"), ftp);
    txtPassword = lineEdit(QStringLiteral("txtPassword"), ftp);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtFolderFTP = lineEdit(QStringLiteral("txtFolderFTP"), ftp);
    txtFolderCGI = lineEdit(QStringLiteral("txtFolderCGI"), ftp);
    txtFolderCGI->setText(QStringLiteral("cgi-bin"));
    chkNT = checkBox(QStringLiteral("chkNT"), QStringLiteral("Server Windows NT / 2000"), ftp);
    // Both folder buttons start disabled. Each passes its index to ScegliCartellaFTP: 0 for the
    // catalogue folder and 1 for the scripts folder, the same indices deriveLocalFolder and
    // nameSiteFields use.
    for (int i = 0; i < 2; ++i) {
        cmdCart[size_t(i)] = named(new QToolButton(ftp), indexed("cmdCart", i));
        cmdCart[size_t(i)]->setText(QStringLiteral("..."));
        cmdCart[size_t(i)]->setToolTip(QStringLiteral("Seleziona la cartella"));
        cmdCart[size_t(i)]->setEnabled(false);
        QObject::connect(cmdCart[size_t(i)], &QToolButton::clicked, cmdCart[size_t(i)],
                         [this, i] { ScegliCartellaFTP(i); });
    }
    ff->addWidget(labelFor(QStringLiteral("Nome Host o indirizzo IP:"), txtHost), 0, 0);
    ff->addWidget(txtHost, 0, 1, 1, 2);
    ff->addWidget(labelFor(QStringLiteral("Username:"), txtUsername), 1, 0);
    ff->addWidget(txtUsername, 1, 1, 1, 2);
    ff->addWidget(labelFor(QStringLiteral("Password:"), txtPassword), 2, 0);
    ff->addWidget(txtPassword, 2, 1, 1, 2);
    ff->addWidget(labelFor(QStringLiteral("Cartella del catalogo:"), txtFolderFTP), 3, 0);
    ff->addWidget(txtFolderFTP, 3, 1);
    ff->addWidget(cmdCart[0], 3, 2);
    ff->addWidget(labelFor(QStringLiteral("Cartella script CGI:"), txtFolderCGI), 4, 0);
    ff->addWidget(txtFolderCGI, 4, 1);
    ff->addWidget(cmdCart[1], 4, 2);
    ff->addWidget(chkNT, 5, 0, 1, 2);
    cmdAvanzate = named(new QToolButton(ftp), QStringLiteral("cmdAvanzate"));
    cmdAvanzate->setText(QStringLiteral("Avanzate..."));
    ff->addWidget(cmdAvanzate, 5, 2);
    QObject::connect(cmdAvanzate, &QToolButton::clicked, cmdAvanzate, [this] { showAdvancedFtpSettings(); });
    v->addWidget(ftp);
    v->addStretch();
    return pane;
}

void SiteSettingsPane::showPageText(int index)
{
    // Hides every editor except the one at index. An index outside 0..6, such as the -1 QTabBar
    // reports with no current tab, hides all seven. Null slots are skipped.
    for (int k = 0; k < 7; ++k) {
        if (!txtTesti[size_t(k)])
            continue;
        txtTesti[size_t(k)]->setVisible(k == index);
    }
}

// Refreshes everything drawn from the settings row after the cursor moves to a row or to none. The
// two logos come first and are passed null values when there is no record; every step after the
// early return needs a record.
void SiteSettingsPane::settingsMoved()
{
    store::CatalogState& s = catalogState();
    if (!s.dataGenerale)
        return;
    const bool h = s.dataGenerale->hasRecord();
    showPicture(imgNegozio[0], h ? s.dataGenerale->value(QStringLiteral("immagine0")) : QVariant(),
                QStringLiteral("- immagine neg0"));
    showPicture(imgNegozio[1], h ? s.dataGenerale->value(QStringLiteral("immagine1")) : QVariant(),
                QStringLiteral("- immagine neg1"));
    if (!h)
        return;
    // loadFtpPassword may edit the row to move an old password out of it, so it runs only with a
    // record present.
    loadFtpPassword();
    const bool second = chkCambio->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(txtValuta[1]), static_cast<QWidget*>(txtCambio),
                       static_cast<QWidget*>(txtCambio1), static_cast<QWidget*>(chkDecimali[1])})
        w->setEnabled(second);
    // txtCambio1 has no column of its own; its text is recomputed from the row's cambio each time
    // a row is loaded.
    txtCambio1->setText(fieldrules::reciprocalText(s.dataGenerale->value(QStringLiteral("cambio")).toDouble()));
    // false: loading a row only sets which fields are enabled and leaves the stored searchusesCGI
    // as it is.
    applyServerType(false);
    refreshScriptAddresses();
    updateFtpFolderCommands();
    // false: the warning line is updated without a message box, which is kept for the person's
    // edits.
    checkOrderAddress(false);
    checkShopSettings();
    store::derivePriceState(s);
}

// Reacts to the columns the person changed. Any of the six price columns recomputes the price
// state and refreshes the article grid; the break makes this happen once however many of them
// changed.
void SiteSettingsPane::settingsEdited(const QStringList& columns)
{
    store::CatalogState& s = catalogState();
    static const QStringList prices = {QStringLiteral("valuta1"), QStringLiteral("valuta2"),
                                       QStringLiteral("cambio"), QStringLiteral("decimali1"),
                                       QStringLiteral("decimali2"), QStringLiteral("notazione")};
    for (const QString& c : columns)
        if (prices.contains(c)) {
            store::derivePriceState(s);
            refreshArticleGrid();
            break;
        }
    // Toggling the second currency enables or disables its four widgets together, as settingsMoved
    // does on load.
    if (columns.contains(QStringLiteral("usa_cambio")))
        for (QWidget* w : {static_cast<QWidget*>(txtValuta[1]), static_cast<QWidget*>(txtCambio),
                           static_cast<QWidget*>(txtCambio1), static_cast<QWidget*>(chkDecimali[1])})
            w->setEnabled(chkCambio->isChecked());
    // While the reciprocal box is driving the rate, recomputing the reciprocal from the rate would
    // overwrite what the person is typing.
    if (columns.contains(QStringLiteral("cambio")) && !exchangeReciprocalActive_)
        txtCambio1->setText(fieldrules::reciprocalText(s.TassoCambio));
    // true: a person switching the server type also flips Usa CGI, once start-up is complete.
    if (columns.contains(QStringLiteral("serverNT")))
        applyServerType(true);
    if (columns.contains(QStringLiteral("URL")) || columns.contains(QStringLiteral("cartella"))
        || columns.contains(QStringLiteral("searchusesCGI")))
        refreshScriptAddresses();
    if (columns.contains(QStringLiteral("hostname")) || columns.contains(QStringLiteral("username")))
        updateFtpFolderCommands();
    // true: an edited faulty order address also raises a message box, besides the warning line.
    if (columns.contains(QStringLiteral("email_ordini")))
        checkOrderAddress(true);
    if (columns.contains(QStringLiteral("titolo")) || columns.contains(QStringLiteral("ivacompresa")))
        checkShopSettings();
}

// The warning line follows the address in both modes; tell only adds the message box. A blank
// address gets its own text, and any other fault has the text from orderAddressFault appended:
// fault "x" yields "...questo indirizzo: x.".
void SiteSettingsPane::checkOrderAddress(bool tell)
{
    const QString address = txtEmailOrdini->text();
    const QString fault = settingsrules::orderAddressFault(address);
    const bool empty = address.trimmed().isEmpty();
    orderAddressWarning->setText(fault.isEmpty() ? QString()
                                 : empty ? QStringLiteral("Manca l'indirizzo: il negozio non può ricevere "
                                                          "ordini, lo script degli ordini risponderà con "
                                                          "un errore a ogni ordine.")
                                         : QStringLiteral("Lo script degli ordini rifiuterà questo "
                                                          "indirizzo: ")
                                               + fault + QLatin1Char('.'));
    orderAddressWarning->setVisible(!fault.isEmpty());
    if (!tell || fault.isEmpty())
        return;
    if (empty) {
        messages_.warning(QStringLiteral("Attenzione: il campo \"E-mail modulo di contatto\" è vuoto.\n\n"
                                         "Finché non vi sarà indicato l'indirizzo a cui inviarli, il "
                                         "server risponderà con un errore a ogni ordine e nessun ordine "
                                         "arriverà per e-mail."));
        return;
    }
    // Saved as typed: the person may be half-way through mending it.
    messages_.warning(QStringLiteral("Attenzione: lo script degli ordini sul server rifiuterà "
                                     "l'indirizzo \"%1\" del campo \"E-mail modulo di contatto\": "
                                     "%2.\n\nL'indirizzo è stato salvato, ma finché non sarà "
                                     "corretto il server risponderà con un errore a ogni ordine e "
                                     "nessun ordine arriverà per e-mail.")
                          .arg(address.trimmed(), fault));
}

// Said on the Sito tab, as the order address is: what the built shop would show wrong.
void SiteSettingsPane::checkShopSettings()
{
    // Each fault is one paragraph, and the paragraphs are joined by newlines into shopWarning,
    // which is hidden when the list is empty. The IVA check runs only with IVA-inclusive prices
    // and an open catalogue database. coalesce counts a NULL iva as zero too: one such department
    // gets the singular text, three get the plural with 3.
    QStringList faults;
    if (txtTitolo->text().trimmed().isEmpty())
        faults << QStringLiteral("Manca il titolo del catalogo: il negozio costruito non avrà un nome. "
                                 "Scriverlo in \"Titolo del catalogo\" (scheda Reparti, con \"Catalogo\" "
                                 "scelto nell'albero dei reparti).");
    const store::CatalogState& s = catalogState();
    if (chkIvaCompresa->isChecked() && s.dbCatalogo) {
        const int zero =
            s.dbCatalogo->scalar(QStringLiteral("SELECT count(*) FROM categorie WHERE coalesce(iva, 0) = 0"))
                .toInt();
        if (zero > 0)
            faults << (zero == 1 ? QStringLiteral("I prezzi sono mostrati IVA compresa, ma un reparto ha "
                                                  "l'IVA a 0 %: i suoi prezzi saranno mostrati senza IVA. "
                                                  "Impostare \"IVA (%)\" del reparto nella scheda Reparti.")
                                 : QStringLiteral("I prezzi sono mostrati IVA compresa, ma %1 reparti hanno "
                                                  "l'IVA a 0 %: i loro prezzi saranno mostrati senza IVA. "
                                                  "Impostare \"IVA (%)\" dei reparti nella scheda Reparti.")
                                       .arg(zero));
    }
    shopWarning->setText(faults.join(QStringLiteral("\n")));
    shopWarning->setVisible(!faults.isEmpty());
}

// The Perl and Sendmail paths apply to Unix servers, so a Windows server disables them and enables
// the Usa CGI choice instead. Only a person's change after start-up sets Usa CGI: ticking the NT
// box unchecks it and unticking checks it. Row loads pass false, so the stored value stands.
void SiteSettingsPane::applyServerType(bool byPerson)
{
    const bool windows = chkNT->isChecked();
    cboSendmail->setEnabled(!windows);
    cboPerl->setEnabled(!windows);
    chkSearchCGI->setEnabled(windows);
    if (byPerson && catalogState().AvvioCompletato)
        chkSearchCGI->setChecked(!windows);
}

// An empty site address clears all three derived addresses. Otherwise the full catalogue address
// is the URLSito of address, folder and script folder plus "/index.htm", and DefinisciSearch fills
// the two script addresses.
void SiteSettingsPane::refreshScriptAddresses()
{
    if (txtURL->text().isEmpty()) {
        txtURLNegozio->clear();
        setDerived(txtCGIsearch, QString());
        setDerived(txtCGIOrdine, QString());
        return;
    }
    txtURLNegozio->setText(store::URLSito({txtURL->text(), txtCartella->text(), txtCGI->text()})
                           + QStringLiteral("/index.htm"));
    DefinisciSearch();
}

void SiteSettingsPane::DefinisciSearch()
{
    // When the rules throw SiteCodeOverflow, a keeps its default-constructed members, and those
    // are written to both script fields.
    settingsrules::ScriptAddresses a;
    try {
        a = settingsrules::DefinisciSearch({txtURL->text(), txtCartella->text(), txtCGI->text()},
                                           chkNT->isChecked(), chkSearchCGI->isChecked());
    } catch (const store::SiteCodeOverflow&) {
        // An address far too long to be a site's has no site code: no script address either.
    }
    setDerived(txtCGIsearch, a.search);
    setDerived(txtCGIOrdine, a.order);
}

// Writes a computed value into a bound field and marks it changed through settingsFields_. Equal
// text is left alone, so a refresh with unchanged inputs marks nothing. Before bindSettings,
// settingsFields_ is null and the text is only set.
void SiteSettingsPane::setDerived(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    field->setText(text);
    if (settingsFields_)
        settingsFields_->markChanged(field);
}

// Fills a local folder from the remote one for k: k 0 takes the FTP catalogue folder into
// txtCartella, k 1 takes the CGI folder into txtCGI. Four conditions must all hold: the remote
// text differs from folderTag_[k], the local field is empty, folderTyped_[k] is set and start-up
// is complete. folderTyped_[k] is cleared on every call, so nothing is derived again until it is
// set anew.
void SiteSettingsPane::deriveLocalFolder(int k)
{
    QLineEdit* field = k == 0 ? txtFolderFTP : txtFolderCGI;
    QLineEdit* target = k == 0 ? txtCartella : txtCGI;
    // Only what the person typed, on a target still empty, once the start-up is over.
    if (field->text() != folderTag_[size_t(k)] && target->text().isEmpty() && folderTyped_[size_t(k)]
        && catalogState().AvvioCompletato) {
        target->setText(settingsrules::localFolderFromRemote(field->text(), k == 1, chkNT->isChecked()));
        if (settingsFields_)
            settingsFields_->markChanged(target);
    }
    folderTyped_[size_t(k)] = false;
}

// The stored password is read first; a row from the old program may still hold one in its password
// column. The row's copy is cleared only when a stored password already exists or saving the old
// one succeeded, so a failed save leaves it in the row for the next load. An existing stored
// password wins over the row's.
void SiteSettingsPane::loadFtpPassword()
{
    store::CatalogState& s = catalogState();
    QString password = sys::readFtpPassword(s.CartellaCatalogo);
    // A catalogue of the old program keeps the password in its settings row: it moves to the
    // keyring and leaves the row.
    try {
        if (s.dataGenerale->hasColumn(QStringLiteral("password"))) {
            const QString old = s.dataGenerale->value(QStringLiteral("password")).toString();
            if (!old.isEmpty() && (!password.isEmpty() || sys::saveFtpPassword(s.CartellaCatalogo, old))) {
                if (password.isEmpty())
                    password = old;
                s.dataGenerale->edit();
                s.dataGenerale->setValue(QStringLiteral("password"), QString());
                s.dataGenerale->update();
            }
        }
    } catch (const db::Error&) {
        // A failure during the edit would leave the cursor in edit mode; cancelling drops the
        // half-made change to the row.
        if (s.dataGenerale->editMode() != db::RecordCursor::EditMode::None)
            s.dataGenerale->cancelUpdate();
    }
    // Signals are blocked, so setting the loaded text runs no textChanged handler, and
    // updateFtpFolderCommands is called by hand instead. Clearing passwordPending_ keeps the
    // loaded value from being written back as if typed.
    QSignalBlocker block(txtPassword);
    txtPassword->setText(password);
    passwordPending_ = false;
    updateFtpFolderCommands();
}

// Runs when editing of the password box ends, and writes only if the person typed in it since the
// last load or save. The flag is cleared before the checks, so a failed save warns once and is
// tried again only after more typing. Without a catalogue database nothing is written.
void SiteSettingsPane::saveFtpPassword()
{
    if (!passwordPending_)
        return;
    passwordPending_ = false;
    if (!catalogState().dbCatalogo)
        return;
    if (!sys::saveFtpPassword(catalogState().CartellaCatalogo, txtPassword->text()))
        messages_.warning(QStringLiteral("Impossibile salvare la password FTP: "
                                         "il portachiavi del sistema e la cartella delle "
                                         "impostazioni non sono scrivibili."));
}

void SiteSettingsPane::updateFtpFolderCommands()
{
    // The FTP folder commands need host, user name and password all non-blank; whitespace alone
    // counts as blank.
    AbilitaComando(QStringLiteral("cartelle FTP"), !txtHost->text().trimmed().isEmpty()
                                                       && !txtUsername->text().trimmed().isEmpty()
                                                       && !txtPassword->text().trimmed().isEmpty());
}

// The settings row's fields bound to `g`, and what they drive in the panes while the catalogue is
// open (the connections go with `session`).
void SiteSettingsPane::bindSettings(FieldBinder& g, QObject* session)
{
    // settingsFields_ is set first, because setDerived and the handlers below mark fields changed
    // through it. Every connection here is owned by session and ends with it.
    settingsFields_ = &g;
    for (QLineEdit* f : {txtURL, txtCartella, txtCGI})
        QObject::connect(f, &QLineEdit::textChanged, session, [this] { refreshScriptAddresses(); });
    for (QCheckBox* c : {chkNT, chkSearchCGI})
        QObject::connect(c, &QCheckBox::toggled, session, [this] { refreshScriptAddresses(); });
    for (int i = 0; i < 2; ++i) {
        // Each currency box writes its symbol straight into catalogState on every text change,
        // whether typed or loaded.
        QObject::connect(txtValuta[size_t(i)], &QLineEdit::textChanged, session, [i](const QString& text) {
            (i == 0 ? catalogState().SimboloValuta1 : catalogState().SimboloValuta2) =
                store::currencySymbol(text);
        });
        // A radio turned on writes its index into the hidden txtRicerca. The equality check stops
        // a loop: that text change checks the same radio again, which is already on and emits no
        // toggle.
        QObject::connect(optRicerca[size_t(i)], &QRadioButton::toggled, session, [this, i](bool on) {
            if (!on || txtRicerca->text() == QString::number(i))
                return;
            txtRicerca->setText(QString::number(i));
            settingsFields_->markChanged(txtRicerca);
        });
    }
    QObject::connect(txtRicerca, &QLineEdit::textChanged, session, [this](const QString& text) {
        // Blank text, and text that is not a number, reads as 0 and checks the first radio; "1"
        // checks the second; any other number leaves both as they are.
        const int op = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt();
        if (op == 0 || op == 1)
            optRicerca[size_t(op)]->setChecked(true);
    });
    for (QLineEdit* f : {txtHost, txtUsername, txtPassword})
        QObject::connect(f, &QLineEdit::textChanged, session, [this] { updateFtpFolderCommands(); });
    // textEdited fires only for typing, so only a person's change marks the password pending;
    // editingFinished then saves it.
    QObject::connect(txtPassword, &QLineEdit::textEdited, session, [this] { passwordPending_ = true; });
    QObject::connect(txtPassword, &QLineEdit::editingFinished, session, [this] { saveFtpPassword(); });
    // The reciprocal box drives the rate while the person types in it, never the other way round.
    QObject::connect(txtCambio1, &QLineEdit::textEdited, session, [this] {
        // Acts only while exchangeReciprocalActive_ is set, and unreadable text counts as 0.
        // Typing "-4" sets the rate to "-" followed by reciprocalText(4). The rate's textEdited is
        // emitted by hand because setText does not emit it. The rate's own handler does nothing
        // while the flag is set, so the two boxes cannot feed each other.
        if (!exchangeReciprocalActive_)
            return;
        double v = 0;
        if (!fieldrules::readNumber(txtCambio1->text(), &v))
            v = 0;
        // A negative rate keeps its sign, for the rate's field to refuse it rather than take 0.
        txtCambio->setText(v < 0 ? QLatin1Char('-') + fieldrules::reciprocalText(-v)
                                 : fieldrules::reciprocalText(v));
        emit txtCambio->textEdited(txtCambio->text());
        settingsFields_->setTypedIn(txtCambio, txtCambio1, QStringLiteral("Cambio secondaria/principale"));
    });
    QObject::connect(txtCambio, &QLineEdit::textEdited, session, [this] {
        // Typing a readable rate recomputes the reciprocal, except while the reciprocal box is
        // driving it; unreadable text leaves the reciprocal as it was.
        double v = 0;
        if (!exchangeReciprocalActive_ && fieldrules::readNumber(txtCambio->text(), &v))
            txtCambio1->setText(fieldrules::reciprocalText(v));
    });

    g.setDisableWithoutRecord(false);
    g.bind(txtTitolo, QStringLiteral("titolo"), QStringLiteral("Titolo del catalogo"));
    g.bind(txtEmail, QStringLiteral("email"), QStringLiteral("E-mail principale per contatti"));
    const char* const pageTexts[] = {"home1", "home2", "condizioni", "recesso", "datipers", "testo1", "testo2"};
    // Each page text is labelled with its tab caption, so the i-th tab, editor and pageTexts entry
    // must stay in the same order.
    for (int i = 0; i < 7; ++i)
        g.bind(txtTesti[size_t(i)], QString::fromLatin1(pageTexts[i]), tabTesti->tabText(i));
    g.bind(txtScontoNegozio, QStringLiteral("sconto"), QStringLiteral("Sconto catalogo"));
    g.bind(lblLogo[0], QStringLiteral("immagine0"));
    g.bind(lblLogo[1], QStringLiteral("immagine1"));
    g.bind(txtEmailOrdini, QStringLiteral("email_ordini"), QStringLiteral("E-mail modulo di contatto"));
    g.bind(txtTestoEmail, QStringLiteral("testo_email"), QStringLiteral("Testo e-mail di conferma"));
    g.bind(chkVisSconto, QStringLiteral("vis_sconto"), chkVisSconto->text());
    g.bind(chkVisOfferta, QStringLiteral("vis_offerta"), chkVisOfferta->text());
    g.bind(chkPercRep, QStringLiteral("vis_percrep"), chkPercRep->text());
    g.bindText(cboLivelli, QStringLiteral("livelliaperti"), QStringLiteral("Livelli aperti"));
    g.bind(txtKeywords[0], QStringLiteral("keywords"), QStringLiteral("Keywords"));
    g.bind(txtKeywords[1], QStringLiteral("content"), QStringLiteral("Contenuto del sito"));
    g.bindText(cboAffiancati, QStringLiteral("affiancati"), QStringLiteral("Articoli affiancati"));
    g.bind(chkElencoFoto, QStringLiteral("elenco_foto"), chkElencoFoto->text());
    g.bind(chkElencoCodice, QStringLiteral("elenco_codice"), chkElencoCodice->text());
    g.bind(chkElencoTitolo, QStringLiteral("elenco_titolo"), chkElencoTitolo->text());
    g.bindText(cboRicArt, QStringLiteral("ricartperpag"), QStringLiteral("Articoli per pagina"));
    g.bind(chkRicerca, QStringLiteral("ricercaparole"), chkRicerca->text());
    g.bind(txtRicerca, QStringLiteral("operatorericerca"), QStringLiteral("Ricerca"));
    g.bind(txtValuta[0], QStringLiteral("valuta1"), QStringLiteral("Valuta principale"));
    g.bind(txtValuta[1], QStringLiteral("valuta2"), QStringLiteral("Valuta secondaria"));
    g.bind(chkDecimali[0], QStringLiteral("decimali1"), QStringLiteral("Visualizza decimali"));
    g.bind(chkDecimali[1], QStringLiteral("decimali2"), QStringLiteral("Visualizza decimali"));
    // Only the rate is bound; its reciprocal in txtCambio1 is recomputed by settingsMoved and
    // settingsEdited.
    g.bind(txtCambio, QStringLiteral("cambio"), QStringLiteral("Cambio principale/secondaria"));
    g.bindIndex(cboNotazione, QStringLiteral("notazione"), QStringLiteral("Notazione"));
    g.bind(chkCambio, QStringLiteral("usa_cambio"), chkCambio->text());
    g.bind(chkIvaCompresa, QStringLiteral("ivacompresa"), chkIvaCompresa->text());
    g.bindText(cboPerl, QStringLiteral("perl"), QStringLiteral("Percorso di Perl"));
    g.bindText(cboSendmail, QStringLiteral("sendmail"), QStringLiteral("Percorso di Sendmail"));
    g.bind(txtURL, QStringLiteral("URL"), QStringLiteral("Indirizzo del sito"));
    g.bind(txtCartella, QStringLiteral("cartella"), QStringLiteral("Cartella del catalogo"));
    g.bind(txtCGI, QStringLiteral("cartellaCGI"), QStringLiteral("Cartella degli script"));
    // The derived script addresses are bound like typed fields, so the values setDerived computes
    // are stored in the row.
    g.bind(txtCGIsearch, QStringLiteral("CGIsearch"), QStringLiteral("Script di ricerca"));
    g.bind(txtCGIOrdine, QStringLiteral("CGIordine"), QStringLiteral("Script invio richiesta informazioni"));
    g.bind(chkSearchCGI, QStringLiteral("searchusesCGI"), chkSearchCGI->text());
    g.bind(txtSetting[0], QStringLiteral("siteonline"), QStringLiteral("Cartella locale del sito"));
    g.bind(txtSetting[1], QStringLiteral("sitescript"), QStringLiteral("Cartella locale degli script"));
    g.bind(txtHost, QStringLiteral("hostname"), QStringLiteral("Nome Host o indirizzo IP"));
    g.bind(txtUsername, QStringLiteral("username"), QStringLiteral("Username"));
    g.bind(txtFolderFTP, QStringLiteral("folderFTP"), QStringLiteral("Cartella FTP del catalogo"));
    g.bind(txtFolderCGI, QStringLiteral("folderCGI"), QStringLiteral("Cartella script CGI"));
    g.bind(chkNT, QStringLiteral("serverNT"), chkNT->text());
}

// The typing rules of the settings' fields, once for the window's life.
void SiteSettingsPane::installSiteRules()
{
    using namespace fieldrules;
    // Both exchange boxes take the same decimal rule, which the reciprocal handlers read back with
    // readNumber.
    install(txtCambio, decimalField());
    install(txtCambio1, decimalField());
    install(txtCartella, siteFolder());
    install(txtURL, siteFolder());
    install(txtValuta[0], siteFolder());
    install(txtValuta[1], siteFolder());
    install(txtScontoNegozio, shopDiscount());
    // The three fixed-choice combos refuse typed text; cboPerl and cboSendmail are left out of
    // this list.
    noTypedText(cboLivelli);
    noTypedText(cboRicArt);
    noTypedText(cboNotazione);
}

// The names a screen reader says where a label stands for several fields, or for none.
void SiteSettingsPane::nameSiteFields()
{
    // txtValuta[1] sits beside the chkCambio box with no label of its own, each page text shares
    // the single Testi label, and the two folder buttons show only "...", so each is named here.
    accessible::name(txtValuta[1], QStringLiteral("Valuta secondaria"));
    accessible::name(txtScontoNegozio, QStringLiteral("Sconto catalogo"),
                     QStringLiteral("Sconto in percentuale su tutto il catalogo"));
    accessible::name(tabTesti, QStringLiteral("Testi"));
    for (int i = 0; i < 7; ++i)
        accessible::name(txtTesti[size_t(i)], tabTesti->tabText(i), QStringLiteral("Testo della pagina"));
    for (int i = 0; i < 2; ++i)
        accessible::name(cmdCart[size_t(i)], QStringLiteral("Seleziona la cartella"),
                         i == 0 ? QStringLiteral("Cartella del catalogo sul server")
                                : QStringLiteral("Cartella degli script sul server"));
}
