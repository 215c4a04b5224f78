/*
 * Edits a catalogue's firewall.net together with the firewall password kept in the keyring, and
 * shows the encryption state and the accepted certificate for the open catalogue's server. load
 * first sets defaults (passive mode, no firewall type, FTP port 21) and replaces them from the
 * file only when it exists; the password comes from the keyring either way. ok checks both ports,
 * builds an ImpostazioniFirewall from the widgets and writes the file and then the password. Reset
 * removes both after confirmation, and forgetCertificate drops the certificate accepted for host_
 * and ftpPort_.
 */
#include "upload/frmFirewall.h"

#include "platform/ftp/FtpClient.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/SystemServices.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "upload/ServerTrust.h"
#include "upload/UpdateFTP.h"
#include "upload/UploadSettings.h"
#include "upload/frmButtons.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace orv::upload;

namespace {

const QString kHelp = QStringLiteral("pagine/ftpadv.htm");

QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// A port field: empty, or a whole number from 1 to 65535.
bool portText(const QString& text, bool allowEmpty, int* port)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *port = 0;
        return allowEmpty;
    }
    bool ok = false;
    *port = t.toInt(&ok);
    return ok && *port >= 1 && *port <= 65535;
}

} // namespace

frmFirewall::frmFirewall(const QString& catalogueFolder, QWidget* parent)
    : QDialog(parent), catalogue_(catalogueFolder)
{
    setObjectName(QStringLiteral("frmFirewall"));
    setWindowTitle(QStringLiteral("Brenvalo FTP - Impostazioni avanzate"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto* all = new QVBoxLayout(this);
    // The settings scroll where the screen is short of room; the buttons stay in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmFirewallBody"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);

    auto* mode = new QGroupBox(QStringLiteral("Metodo di connessione FTP"), body);
    auto* mv = new QVBoxLayout(mode);
    optConn[0] = new QRadioButton(QStringLiteral("Connessione attiva (usa PORT)"), mode);
    optConn[1] = new QRadioButton(QStringLiteral("Connessione passiva (usa PASV)"), mode);
    chkDisc = new QCheckBox(QStringLiteral("Usa disconnessione / riconnessione"), mode);
    optConn[0]->setObjectName(QStringLiteral("optConn0"));
    optConn[1]->setObjectName(QStringLiteral("optConn1"));
    chkDisc->setObjectName(QStringLiteral("chkDisc"));
    mv->addWidget(optConn[0]);
    mv->addWidget(optConn[1]);
    mv->addWidget(chkDisc);
    auto* parallel = new QHBoxLayout;
    spnConnessioni = new QSpinBox(mode);
    spnConnessioni->setObjectName(QStringLiteral("spnConnessioni"));
    // The spin box enforces 1 to 8 connections, so ok never writes a count outside that range.
    spnConnessioni->setRange(1, ImpostazioniFirewall::kMaxConnections);
    spnConnessioni->setValue(ImpostazioniFirewall::kDefaultConnections);
    auto* parallelLabel = new QLabel(QStringLiteral("Connessioni simultanee per l'invio dei file:"), mode);
    parallelLabel->setBuddy(spnConnessioni);
    parallel->addWidget(parallelLabel);
    parallel->addWidget(spnConnessioni);
    parallel->addStretch();
    mv->addLayout(parallel);
    mv->addWidget(note(QStringLiteral("Se le connessioni FTP sembrano non funzionare, provare a "
                                      "cambiare il metodo di connessione."), mode));
    v->addWidget(mode);

    auto* fw = new QGroupBox(QStringLiteral("Parametri avanzati del firewall"), body);
    auto* ff = new QFormLayout(fw);
    // Makes an empty line edit inside the firewall group with the object name given.
    const auto field = [fw](const char* name) {
        auto* e = new QLineEdit(fw);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    txtHost = field("txtHost");
    cboType = new QComboBox(fw);
    cboType->setObjectName(QStringLiteral("cboType"));
    // The item index is the firewall type that ok writes; with no item selected the index is -1.
    cboType->addItems({QStringLiteral("Nessun firewall"), QStringLiteral("Socks 4"),
                       QStringLiteral("Socks 5"), QStringLiteral("Proxy USER"),
                       QStringLiteral("Proxy SITE"), QStringLiteral("Proxy PROXY"),
                       QStringLiteral("Proxy OPEN"), QStringLiteral("Simple Pipe")});
    txtPort = field("txtPort");
    txtUsername = field("txtUsername");
    txtPassword = field("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    ff->addRow(QStringLiteral("Firewall Host:"), txtHost);
    ff->addRow(QStringLiteral("Tipo firewall:"), cboType);
    ff->addRow(QStringLiteral("Porta del firewall:"), txtPort);
    ff->addRow(QStringLiteral("Username:"), txtUsername);
    ff->addRow(QStringLiteral("Password:"), txtPassword);
    ff->addRow(note(QStringLiteral("I parametri avanzati del firewall devono essere forniti "
                                   "dall'amministratore di rete o dal proprio ISP."), fw));
    ff->addRow(note(QStringLiteral("Non è necessario impostare tutti i campi: se, ad esempio, il "
                                   "proprio firewall non richiede l'autenticazione dell'utente, non "
                                   "sarà necessario impostare Username e Password."), fw));
    v->addWidget(fw);

    auto* security = new QGroupBox(QStringLiteral("Connessione cifrata (FTP su TLS)"), body);
    auto* sv = new QVBoxLayout(security);
    chkTLS = new QCheckBox(QStringLiteral("Richiedi la connessione cifrata (la password non viaggia mai "
                                          "in chiaro)"), security);
    chkTLS->setObjectName(QStringLiteral("chkTLS"));
    lblCifratura = note(QString(), security);
    lblCifratura->setObjectName(QStringLiteral("lblCifratura"));
    sv->addWidget(note(QStringLiteral("La connessione è cifrata ogni volta che il server lo consente."),
                       security));
    sv->addWidget(chkTLS);
    sv->addWidget(lblCifratura);
    cmdCertificato = new QPushButton(QStringLiteral("Dimentica il certificato accettato"), security);
    cmdCertificato->setObjectName(QStringLiteral("cmdCertificato"));
    cmdCertificato->setMinimumWidth(cmdCertificato->sizeHint().width());
    sv->addWidget(cmdCertificato, 0, Qt::AlignLeft);
    connect(cmdCertificato, &QPushButton::clicked, this, &frmFirewall::forgetCertificate);
    v->addWidget(security);

    auto* port = new QGroupBox(QStringLiteral("Porta FTP"), body);
    auto* pf = new QHBoxLayout(port);
    txtFTPport = new QLineEdit(port);
    txtFTPport->setObjectName(QStringLiteral("txtFTPport"));
    pf->addWidget(new QLabel(QStringLiteral("Porta FTP:"), port));
    pf->addWidget(txtFTPport);
    pf->addWidget(new QLabel(QStringLiteral("(può differire dalla porta del firewall)"), port));
    v->addWidget(port);
    v->addStretch();
    all->addWidget(screenfit::scrolling(body, this), 1);
    accessible::name(cboType, QStringLiteral("Tipo firewall"));
    accessible::nameFromLabels(this);

    const SettingsButtons b = addSettingsButtons(this, all, kHelp);
    cmdOK = b.ok;
    cmdAnnulla = b.annulla;
    cmdReset = b.reset;
    cmdHelp = b.help;
    connect(cmdOK, &QPushButton::clicked, this, &frmFirewall::ok);
    connect(cmdReset, &QPushButton::clicked, this, &frmFirewall::reset);
    load();
}

void frmFirewall::load()
{
    // Defaults come first, so a catalogue without the file shows them.
    optConn[1]->setChecked(true);
    cboType->setCurrentIndex(-1);
    txtFTPport->setText(QStringLiteral("21"));
    const ImpostazioniFirewall f = readFirewall(catalogue_);
    // The password is read even when the file is missing, since it lives only in the keyring.
    txtPassword->setText(readFirewallPassword(catalogue_));
    spnConnessioni->setValue(f.connections);
    // The server of the open catalogue, as the upload names it.
    const auto& state = orv::store::catalogState();
    // The server name from the catalogue's general record, passed through normalisedHost so that
    // it matches the names used for the remembered protection and the accepted certificate; empty
    // without a record.
    host_ = state.dataGenerale && state.dataGenerale->hasRecord()
        ? normalisedHost(state.dataGenerale->value(QStringLiteral("hostname")).toString().trimmed())
        : QString();
    // Without the file the upload's port is taken as 21 for these lookups.
    ftpPort_ = f.present ? f.ftpPort : 21;
    lblCifratura->setText(protectionText(host_, lastProtection(host_, ftpPort_)));
    // The forget button is enabled only while a certificate is stored for this host and port.
    cmdCertificato->setEnabled(!acceptedCertificate(host_, ftpPort_).isEmpty());
    if (!f.present)
        return;
    optConn[f.activeMode ? 0 : 1]->setChecked(true);
    txtHost->setText(f.host);
    // A type outside 0 to kLastFirewallType shows as no selection rather than a wrong item.
    cboType->setCurrentIndex(f.type >= 0 && f.type <= orv::ftp::kLastFirewallType ? f.type : -1);
    // An invalid or missing PORT line shows an empty field; on OK an empty field passes as port 0.
    txtPort->setText(f.portGiven ? QString::number(f.port) : QString());
    txtFTPport->setText(QString::number(f.ftpPort));
    txtUsername->setText(f.user);
    chkDisc->setChecked(f.disconnect);
    chkTLS->setChecked(f.requireTls);
}

void frmFirewall::ok()
{
    int port = 0, ftpPort = 0;
    // The firewall port may be left empty; the FTP port must hold a number from 1 to 65535.
    if (!portText(txtPort->text(), true, &port) || !portText(txtFTPport->text(), false, &ftpPort)) {
        orv::store::messaggi().warning(
            QStringLiteral("La porta deve essere un numero da 1 a 65535"));
        return;
    }
    ImpostazioniFirewall f;
    f.activeMode = optConn[0]->isChecked();
    f.host = txtHost->text().trimmed();
    f.type = cboType->currentIndex();
    f.port = port;
    f.ftpPort = ftpPort;
    f.user = txtUsername->text().trimmed();
    f.disconnect = chkDisc->isChecked();
    f.requireTls = chkTLS->isChecked();
    f.connections = spnConnessioni->value();
    QString error;
    // The password is saved only after the file was written; an empty error therefore means that
    // the password save failed.
    if (!writeFirewall(catalogue_, f, &error)
        || !saveFirewallPassword(catalogue_, txtPassword->text().trimmed())) {
        orv::store::messaggi().warning(
            error.isEmpty() ? QStringLiteral("Impossibile salvare la password del firewall") : error);
    }
    // The dialog closes after a failed save as well, once the warning has been shown.
    accept();
}

void frmFirewall::forgetCertificate()
{
    // No is the default answer, so Enter keeps the certificate.
    if (!orv::store::messaggi().askYesNo(
            QStringLiteral("Dimenticare il certificato accettato per %1? Alla prossima connessione il "
                           "certificato del server sarà mostrato con la sua impronta per essere accettato "
                           "di nuovo.").arg(host_),
            orv::sys::Messaggi::Button::No))
        return;
    if (!orv::upload::forgetCertificate(host_, ftpPort_))
        orv::store::messaggi().warning(QStringLiteral("Impossibile salvare le impostazioni dell'utente"));
    // Refreshed from the store, so the button reflects what was actually kept.
    cmdCertificato->setEnabled(!acceptedCertificate(host_, ftpPort_).isEmpty());
}

void frmFirewall::reset()
{
    if (orv::store::messaggi().askOkCancel(
            QStringLiteral("Le impostazioni avanzate saranno riportate alle condizioni di default"),
            orv::sys::Messaggi::Button::Cancel, orv::sys::Messaggi::Icon::Information)) {
        // The file and the password are removed only on OK; the dialog is rejected either way, so
        // no value edited in the widgets is saved.
        QFile::remove(catalogue_ + QStringLiteral("/firewall.net"));
        saveFirewallPassword(catalogue_, QString());
    }
    reject();
}

