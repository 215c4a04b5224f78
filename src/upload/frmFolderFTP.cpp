#include "upload/frmFolderFTP.h"

#include "platform/sys/Messaggi.h"
#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "widgets/DialogButtons.h"
#include "upload/UpdateFTP.h"
#include "upload/ServerTrust.h"
#include "upload/UploadSettings.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using orv::ftp::FtpClient;

namespace {

const QString kHelp = QStringLiteral("pagine/cartelleftp.htm");
// What the failure was, before the client's own words: the host not reached, the login refused,
// or something later on a connection that stood.
QString failureHead(const FtpClient& client, const FtpClient::Outcome& o)
{
    if (o.operation == orv::ftp::OpConnect
        && (o.result == orv::ftp::ResultConnectFailed || o.result == orv::ftp::ResultTimeout))
        return QStringLiteral("Impossibile comunicare con l'host specificato:\r\n"
                              "ricontrollare il nome dell'host e riprovare\r\n"
                              "(oppure modificare le impostazioni FTP avanzate).");
    if (o.operation == orv::ftp::OpConnect && (o.result == 20530 || o.result == 20332) && client.loginSent())
        return QStringLiteral("Accesso al server non riuscito:\r\nricontrollare lo username e la password "
                              "e riprovare.");
    if (o.operation == orv::ftp::OpConnect)
        return QStringLiteral("Impossibile collegarsi al server:");
    return QStringLiteral("Errore nella comunicazione con il server:");
}

QLineEdit* readOnly(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

} // namespace

frmFolderFTP::frmFolderFTP(const QString& catalogueFolder, QWidget* parent)
    : QDialog(parent), catalogue_(catalogueFolder)
{
    setObjectName(QStringLiteral("frmFolderFTP"));
    setWindowTitle(QStringLiteral("Brenvalo - Selezione cartella del negozio"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);

    auto* params = new QGroupBox(QStringLiteral("Parametri FTP"), this);
    auto* pf = new QGridLayout(params);
    const char* const labels[] = {"Host:", "Username:", "Password:"};
    for (int i = 0; i < 3; ++i) {
        txt[size_t(i)] = readOnly("", params);
        txt[size_t(i)]->setObjectName(QStringLiteral("txt(%1)").arg(i));
        pf->addWidget(new QLabel(QLatin1String(labels[i]), params), i, 0);
        pf->addWidget(txt[size_t(i)], i, 1, 1, 2);
    }
    txt[2]->setEchoMode(QLineEdit::Password);
    txtPath = readOnly("txtPath", params);
    cmdUP = new QToolButton(params);
    cmdUP->setObjectName(QStringLiteral("cmdUP"));
    cmdUP->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    cmdUP->setToolTip(QStringLiteral("Cartella superiore"));
    cmdUP->setEnabled(false);
    pf->addWidget(new QLabel(QStringLiteral("Percorso:"), params), 3, 0);
    pf->addWidget(txtPath, 3, 1);
    pf->addWidget(cmdUP, 3, 2);
    v->addWidget(params);

    auto* list = new QGroupBox(QStringLiteral("Elenco cartelle"), this);
    auto* lg = new QGridLayout(list);
    lstData = new QListWidget(list);
    lstData->setObjectName(QStringLiteral("lstData"));
    lstData->setMinimumSize(360, 180);
    picWait = new QLabel(QStringLiteral("Comunicazione con l'host in corso..."), list);
    picWait->setObjectName(QStringLiteral("picWait"));
    static_cast<QLabel*>(picWait)->setAlignment(Qt::AlignCenter);
    picWait->setAutoFillBackground(true);
    picWait->hide();
    // The panel lies over the list while the server is asked.
    lg->addWidget(lstData, 0, 0);
    lg->addWidget(picWait, 0, 0);
    lblParziale = new QLabel(list);
    lblParziale->setObjectName(QStringLiteral("lblParziale"));
    lblParziale->setWordWrap(true);
    lblParziale->hide();
    lg->addWidget(lblParziale, 1, 0);
    v->addWidget(list, 1);

    auto* sel = new QGroupBox(QStringLiteral("Cartella selezionata"), this);
    auto* sl = new QVBoxLayout(sel);
    txtSelFolder = readOnly("txtSelFolder", sel);
    sl->addWidget(txtSelFolder);
    v->addWidget(sel);

    auto* log = new QGroupBox(QStringLiteral("Log"), this);
    auto* ll = new QVBoxLayout(log);
    txtLog = new QPlainTextEdit(log);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setFixedHeight(110);
    ll->addWidget(txtLog);
    v->addWidget(log);

    auto* row = new QHBoxLayout;
    row->addStretch();
    const DialogButtons b = addDialogButtons(this, row, kHelp);
    cmdOK = b.ok;
    cmdQuit = b.cancel;
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdHelp = b.help;
    v->addLayout(row);

    folderIcon_ = style()->standardIcon(QStyle::SP_DirIcon);
    linkIcon_ = style()->standardIcon(QStyle::SP_DirLinkIcon);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    Ftp1 = new FtpClient(this);
    Ftp1->setObjectName(QStringLiteral("Ftp1"));

    connect(Timer1, &QTimer::timeout, this, [this] {
        started_ = true;
        ConnettiFTP();
    });
    connect(Ftp1, &FtpClient::traceLine, this, [this](const QString& line) {
        // The client never traces a password; the mask is kept for any line that would carry one.
        const QString shown = line.startsWith(QLatin1String("PASS "))
            ? QStringLiteral("PASS (hidden)\r\n")
            : line;
        txtLog->moveCursor(QTextCursor::End);
        txtLog->insertPlainText(QString(shown).remove(QLatin1Char('\r')));
        txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
    });
    connect(Ftp1, &FtpClient::listLine, this, &frmFolderFTP::addListLine);
    // The folder highlighted, by a click or by the keys (arrows, Home, End, the page keys), is
    // the one chosen.
    connect(lstData, &QListWidget::itemClicked, this, &frmFolderFTP::select);
    connect(lstData, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = lstData->selectedItems();
        if (!chosen.isEmpty())
            select(chosen.first());
    });
    connect(lstData, &QListWidget::itemDoubleClicked, this, &frmFolderFTP::enterFolder);
    connect(cmdUP, &QToolButton::clicked, this, &frmFolderFTP::goUp);
    connect(cmdOK, &QPushButton::clicked, this, &frmFolderFTP::ok);
    connect(cmdQuit, &QPushButton::clicked, this, &frmFolderFTP::reject);

    // The catalogue's advanced settings (ports, passive mode, firewall) apply to the browser too.
    orv::upload::CaricaFirewall(catalogue_, *Ftp1);
}

frmFolderFTP::~frmFolderFTP()
{
    closed_ = true;
    Ftp1->abort();
}

void frmFolderFTP::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window is on screen before the connection begins.
    if (!started_ && !Timer1->isActive())
        Timer1->start();
}

FtpClient::Outcome frmFolderFTP::waitFTP()
{
    return Ftp1->waitForOperation();
}

// The completion of a command: a refusal (550) is told and the browser stays; any other failure
// closes it. Nothing is said once the browser is closing.
frmFolderFTP::Esito frmFolderFTP::esito(const FtpClient::Outcome& o)
{
    if (closed_)
        return Esito::Fallito;
    if (o.ok())
        return Esito::Ok;
    if (o.result == 20550) {
        unsetCursor();
        orv::store::messaggi().warning(QStringLiteral("Accesso negato"));
        return Esito::Negato;
    }
    fail(o);
    return Esito::Fallito;
}

void frmFolderFTP::fail(const FtpClient::Outcome& o)
{
    if (closed_)
        return;
    failed_ = true;
    unsetCursor();
    // What kind of failure, then what the client saw.
    const QString head = failureHead(*Ftp1, o);
    orv::store::messaggi().warning(o.message.isEmpty() ? head : head + QStringLiteral("\r\n\r\n") + o.message);
    closeBrowser(QDialog::Rejected);
}

// Ends every wait in progress: the interrupted steps send nothing further.
void frmFolderFTP::closeBrowser(int result)
{
    closed_ = true;
    Timer1->stop();
    Ftp1->abort();
    setBusy(false);
    unsetCursor();
    done(result);
}

void frmFolderFTP::setBusy(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    picWait->setVisible(busy);
    picWait->raise();
    cmdUP->setEnabled(!busy && !closed_);
}

void frmFolderFTP::ConnettiFTP()
{
    if (closed_)
        return;
    // The same account as the upload's: blanks, a scheme and "\" in the host are forgiven.
    Ftp1->hostName = orv::upload::normalisedHost(txt[0]->text().trimmed());
    Ftp1->userName = txt[1]->text().trimmed();
    Ftp1->password = txt[2]->text(); // blanks may be part of it
    setBusy(true);
    // Without a connection there is nothing to browse: every failure here closes the browser.
    // The same connection as the upload's: TLS where the server offers it, the certificate
    // accepted once for the server.
    FtpClient::Outcome o = orv::upload::ConnettiServer(*Ftp1, orv::store::messaggi());
    if (!closed_ && o.ok()) {
        Ftp1->queryFolder();
        o = waitFTP();
    }
    if (closed_)
        return;
    if (!o.ok()) {
        fail(o);
        return;
    }
    login_ = Ftp1->currentFolder();
    txtPath->setText(login_);
    CaricaCartelle();
}

void frmFolderFTP::CaricaCartelle()
{
    if (closed_ || failed_)
        return;
    setBusy(true);
    lstData->clear();
    folders_ = 0;
    lblParziale->hide();
    Ftp1->listFolder();
    const Esito e = esito(waitFTP());
    if (e == Esito::Fallito)
        return;
    setBusy(false);
    if (folders_ > lstData->count()) {
        const QLocale italiano(QLocale::Italian, QLocale::Italy);
        lblParziale->setText(QStringLiteral("Elenco parziale: la cartella contiene %1 cartelle, "
                                            "sono mostrate solo le prime %2.")
                                 .arg(italiano.toString(folders_), italiano.toString(lstData->count())));
        lblParziale->show();
    }
}

void frmFolderFTP::addListLine(const QString& line)
{
    const orv::ftp::ListEntry entry = orv::ftp::ParseListLine(line);
    if (entry.kind == orv::ftp::ListEntry::Other || entry.name.isEmpty())
        return;
    if (++folders_ > kMaxCartelle)
        return;
    new QListWidgetItem(entry.kind == orv::ftp::ListEntry::Link ? linkIcon_ : folderIcon_,
                        entry.name, lstData);
}

void frmFolderFTP::select(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString path = txtPath->text();
    txtSelFolder->setText((path == QLatin1String("/") ? path : path + QLatin1Char('/'))
                          + item->text().trimmed());
}

// The wait after a change of folder: true when the server moved. A refused change of folder goes
// back to the last good one when asked to.
bool frmFolderFTP::folderChanged(bool refusalGoesBack)
{
    switch (esito(waitFTP())) {
    case Esito::Fallito:
        return false;
    case Esito::Negato:
        if (refusalGoesBack)
            RipristinaCartella();
        else
            setBusy(false);
        return false;
    case Esito::Ok:
        break;
    }
    return true;
}

// Where the server now stands is shown (and chosen, after entering a folder) and listed.
void frmFolderFTP::showFolder(bool entered)
{
    Ftp1->queryFolder();
    if (esito(waitFTP()) == Esito::Fallito)
        return;
    const QString folder = Ftp1->currentFolder();
    if (entered) {
        lastGood_ = folder;
        txtSelFolder->setFocus();
        txtSelFolder->setText(folder);
    }
    txtPath->setText(folder);
    CaricaCartelle();
}

void frmFolderFTP::enterFolder(QListWidgetItem* item)
{
    if (!item || closed_ || Ftp1->busy())
        return;
    setBusy(true);
    Ftp1->changeFolder(item->text());
    if (folderChanged(true))
        showFolder(true);
}

// Back to the last folder entered (the login folder before any); a refused return ends there.
void frmFolderFTP::RipristinaCartella()
{
    if (closed_)
        return;
    setBusy(true);
    Ftp1->changeFolder(lastGood_.isEmpty() ? login_ : lastGood_);
    if (folderChanged(false))
        showFolder(true);
}

void frmFolderFTP::goUp()
{
    if (closed_ || Ftp1->busy())
        return;
    setBusy(true);
    Ftp1->parentFolder();
    if (folderChanged(false))
        showFolder(false);
}

void frmFolderFTP::ok()
{
    orv::store::catalogState().CartellaFTPScelta =
        QLatin1Char('>') + orv::upload::PercorsoRelativo(login_, txtSelFolder->text());
    closeBrowser(QDialog::Accepted);
}

// Annulla, Esc and the close box: the server is told, nothing is answered.
void frmFolderFTP::reject()
{
    if (closed_) {
        QDialog::reject();
        return;
    }
    closed_ = true;
    Ftp1->abort();
    Ftp1->quit();
    closeBrowser(QDialog::Rejected);
}
