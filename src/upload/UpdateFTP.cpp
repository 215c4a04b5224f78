#include "upload/UpdateFTP.h"

#include "generator/CatalogueScripts.h"
#include "platform/db/Error.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"
#include "platform/text/Text.h"
#include "store/CatalogueCheck.h"
#include "store/SiteAddress.h"
#include "upload/Registro.h"
#include "upload/RemoteFiles.h"
#include "upload/ServerTrust.h"
#include "upload/UploadSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::upload {

using orv::ftp::FtpClient;

namespace {

const QString kHidden = QStringLiteral(" (hidden)");
// A pass of a very large site writes some tens of MB; a server that talks without end must not
// fill the disk.
constexpr qint64 kLogLimit = 64 * 1024 * 1024;

// The bookkeeping database cannot be used: what to tell, by what is wrong with it.
QString registroMessage(const QString& path, const orv::db::Error& e)
{
    const QString head = QStringLiteral("Il registro dei file inviati (") + path + QStringLiteral(") ");
    if (const auto* refused = dynamic_cast<const orv::store::CatalogueRefused*>(&e))
        return head + refused->reason();
    // The medium's own cause (removed, full, read-only, a refused name) before any guess.
    if (const QString medium = e.mediumReason(); !medium.isEmpty())
        return head + QStringLiteral("non può essere usato: ") + medium + u'.';
    switch (e.kind()) {
    case orv::db::ErrorKind::InUse:
        return head + QStringLiteral("è in uso da un altro programma: chiuderlo e ripetere l'aggiornamento.");
    case orv::db::ErrorKind::ReadOnly:
        return head + QStringLiteral("non può essere scritto: controllare i permessi della cartella "
                                     "del catalogo.");
    case orv::db::ErrorKind::Unreadable:
        return head + QStringLiteral("non può essere letto: controllare i permessi della cartella "
                                     "del catalogo.");
    case orv::db::ErrorKind::Damaged:
        return head + QStringLiteral("è danneggiato. Eliminandolo, al prossimo aggiornamento sarà "
                                     "ricreato vuoto e tutti i file saranno inviati di nuovo.");
    default:
        return head + QStringLiteral("non può essere usato. ") + orv::db::describe(e);
    }
}

// A folder held open while its files are looked at.
struct OpenFolder {
    explicit OpenFolder(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const int fd;
};

// One look at the file: a site holds thousands, so each is looked up by its name in the open
// folder (folder, a descriptor of it, or -1) rather than walking the whole path each time.
LocalFile localFile(int folder, const QString& name, const QString& path)
{
    struct stat st {};
    const int found = folder >= 0 ? ::fstatat(folder, QFile::encodeName(name).constData(), &st, 0)
                                  : ::stat(QFile::encodeName(path).constData(), &st);
    if (found != 0) {
        const QFileInfo info(path);
        return {info.lastModified().toSecsSinceEpoch(), info.size(), {}};
    }
    return {qint64(st.st_mtim.tv_sec), qint64(st.st_size),
            QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino))
                + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(st.st_ctim.tv_nsec))};
}

// What a customer's order or search is answered from: the scripts with their price lists and
// search data, the Perl ones named with the site code, the ASP ones with the language suffix.
bool answersOrders(const QString& name)
{
    static const QRegularExpression asp(
        QStringLiteral("^(?:bv(?:order|search)(?:_l[2-4])?\\.asp|search(?:_l[2-4])?\\.csv)$"),
        QRegularExpression::CaseInsensitiveOption);
    return !orv::store::siteCodeOfScriptFile(name).isEmpty() || asp.match(name).hasMatch();
}

const QString kTemporaryPrefix = QStringLiteral("orvtmp-");

// A page read by a visitor while it is written would come out empty or cut.
bool isPage(const QString& name)
{
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

bool startsWithNoCase(const QString& s, const char* prefix)
{
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

QString buildFirstMessage()
{
    return QStringLiteral("E' necessario costruire il catalogo prima di aggiornare il sito");
}

QString normalisedHost(const QString& host)
{
    QString h = host;
    h.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (h.endsWith(QLatin1Char('/')))
        h.chop(1);
    while (h.startsWith(QLatin1Char('/')))
        h.remove(0, 1);
    if (startsWithNoCase(h, "HTTP://"))
        h.remove(0, 7);
    if (startsWithNoCase(h, "FTP://"))
        h.remove(0, 6);
    return h;
}

QString normalisedFolder(const QString& folder)
{
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (f.endsWith(QLatin1Char('/')) && f != QLatin1String("/"))
        f.chop(1);
    return f;
}

QString PercorsoRelativo(const QString& loginFolder, const QString& path)
{
    if (loginFolder.isEmpty())
        return path;
    const QString below = loginFolder.endsWith(QLatin1Char('/')) ? loginFolder
                                                                  : loginFolder + QLatin1Char('/');
    if (path.startsWith(below))
        return path.mid(below.size());
    if (path == loginFolder)
        return QString();
    return path;
}

UploadRun::UploadRun(orv::sys::Messaggi& messaggi, const QString& catalogueFolder,
                     const QString& siteFolder, const QString& scriptsFolder,
                     const AccountFTP& account, QObject* parent)
    : QObject(parent), messaggi_(messaggi), catalogue_(catalogueFolder), site_(siteFolder),
      scripts_(scriptsFolder), account_(account), list_(catalogueFolder)
{
    connect(&ftp_, &FtpClient::traceLine, this, &UploadRun::onTrace);
    connect(&ftp_, &FtpClient::notice, this, &UploadRun::note);
    usaDisconnessione_ = CaricaFirewall(catalogue_, ftp_);
    connections_ = readFirewall(catalogue_).connections;
    const OpzioniTrasferimento o = readOpzioni(catalogue_);
    inviaTutti_ = !o.soloModificati;
    soloNegozio_ = o.soloNegozio;
    estensioniOK_ = o.estensioni;
}

UploadRun::~UploadRun() = default;

bool UploadRun::run()
{
    const QStringList siteFiles = orv::fs::names(site_, orv::fs::Filter::Files);
    if (siteFiles.isEmpty()) {
        emit captionChanged(QStringLiteral("Brenvalo - Aggiornamento cartella del catalogo"));
        warning(QStringLiteral("La cartella '") + site_
                + QStringLiteral("' è vuota: è necessario costruire il sito prima di metterlo online"));
        hideForm();
        return false;
    }
    // A build killed or cancelled, or a list of other folders, would put a site online that no
    // build made: half the pages new, or pages of another catalogue. Nothing is sent.
    if ((soloNegozio_ || list_.exists())
        && !list_.fits(site_, siteFiles, scripts_, orv::fs::names(scripts_, orv::fs::Filter::Files))) {
        warning(buildFirstMessage());
        hideForm();
        return false;
    }
    // Pages of the last build while the catalogue has changed since: the person learns it before
    // anything is sent, and the end says it again.
    changed_ = changedSinceBuild(list_, catalogue_);
    if (changed_ && !changeAccepted_
        && !messaggi_.askYesNo(changedSinceBuildText()
                                   + QStringLiteral("\r\nAggiornare comunque il sito con le pagine "
                                                    "dell'ultima costruzione?"),
                               orv::sys::Messaggi::Button::No, orv::sys::Messaggi::Icon::Warning)) {
        hideForm();
        return false;
    }
    // The scripts and price lists the new pages post to go first, and what an earlier setting left
    // goes only once every page is sent (see EarlierSiteCode.cpp): a run stopped anywhere leaves no
    // page on the server posting to a script it does not hold.
    bool ok = UpdateFTP(QStringLiteral("Aggiornamento cartella CGI"), scripts_,
                        catalogue_ + QStringLiteral("/bvftp2.log"), account_.folderCGI, true);
    if (ok && !annullato_)
        ok = pass(QStringLiteral("Aggiornamento cartella del catalogo"), site_, siteFiles,
                  catalogue_ + QStringLiteral("/bvftp1.log"), account_.folderFTP, !ftp_.connected());
    if (!ok || annullato_) {
        hideForm();
        return false;
    }
    passesDone_ = true;
    const bool see = messaggi_.askYesNo(closingQuestion(), orv::sys::Messaggi::Button::Yes,
                                        siteChecked() && allRemoved() && !changed_
                                            ? orv::sys::Messaggi::Icon::Question
                                            : orv::sys::Messaggi::Icon::Warning);
    hideForm();
    if (see)
        orv::sys::ApriDocumento(messaggi_, account_.urlNegozio, QString());
    return allRemoved();
}

// "Terminato" only over a site the web server can serve as built; otherwise what may be wrong
// and what to do about it.
QString UploadRun::closingQuestion() const
{
    QString see = QStringLiteral("Vuoi vedere il sito?\r\n(aggiornare la pagina del browser se necessario)");
    // Scripts of the catalogue's own went to the server in place of the program's: told each time.
    const QString own = orv::generator::ownScriptsUploadNotice(orv::sys::programFolder(), catalogue_);
    if (!own.isEmpty())
        see = own + QStringLiteral("\r\n\r\n") + see;
    if (!limitText_.isEmpty())
        see = limitText_ + QStringLiteral("\r\n\r\n") + see;
    // The site sent is the last build's, never "terminato" alone while the catalogue has changed.
    const QString changed = changed_ ? QStringLiteral("Sul server c'è il sito dell'ultima costruzione, ma il "
                                                      "catalogo è stato modificato dopo l'ultima costruzione: "
                                                      "le modifiche saranno sul sito solo dopo aver costruito "
                                                      "il catalogo e aggiornato di nuovo il sito.\r\n\r\n")
                                     : QString();
    if (siteChecked() && allRemoved() && changed.isEmpty())
        return QStringLiteral("Aggiornamento del catalogo terminato.")
               + (own.isEmpty() && limitText_.isEmpty() ? QStringLiteral(" ") : QStringLiteral("\r\n\r\n")) + see;
    if (siteChecked() && allRemoved())
        return changed + see;
    if (siteChecked())
        return changed + notRemovedText() + QStringLiteral("\r\n\r\n") + see;
    QString text = changed
                   + QStringLiteral("Aggiornamento del catalogo eseguito, ma il sito sul server potrebbe "
                                    "non essere completo o leggibile.");
    if (!allRemoved())
        text += QStringLiteral("\r\n\r\n") + notRemovedText();
    if (!unchecked_.isEmpty())
        text += QStringLiteral("\r\n\r\nNon è stato possibile controllare i file presenti sul server (")
                + unchecked_.join(QStringLiteral("; "))
                + QStringLiteral("): i file cancellati o troncati sul server non sono stati inviati di "
                                 "nuovo. Per inviarli tutti, ripetere l'aggiornamento togliendo la spunta a "
                                 "\"Invia solo i file modificati\".");
    if (!unreadable_.isEmpty()) {
        constexpr int kShown = 10;
        QString names = unreadable_.mid(0, kShown).join(QStringLiteral(", "));
        if (unreadable_.size() > kShown)
            names += QStringLiteral(" e altri %1").arg(unreadable_.size() - kShown);
        text += QStringLiteral("\r\n\r\nIl server non ha permesso di rendere leggibili dal server web "
                               "questi file o cartelle (")
                + permissionRefusal_ + QStringLiteral("): ") + names
                + QStringLiteral(". Se le pagine rispondono \"403 Forbidden\" o la ricerca non funziona, "
                                 "impostare i permessi a 644 (755 per le cartelle e gli script) con il "
                                 "pannello di controllo dello spazio web o con un altro programma FTP, "
                                 "oppure chiedere al fornitore dello spazio web.");
    }
    return text + QStringLiteral("\r\n\r\n") + see;
}

void UploadRun::cancel()
{
    annullato_ = true;
    ftp_.abort();
    for (orv::ftp::FtpClient* other : senders_)
        other->abort();
    if (httpReply_)
        httpReply_->abort();
    hideForm();
}

// HideForm: nothing more is waited for; the connection is told to close.
void UploadRun::hideForm()
{
    ftp_.abort();
    if (!ftp_.busy() && ftp_.connected())
        ftp_.quit();
    log_.close();
    emit finished();
}

UploadRun::Outcome UploadRun::wait()
{
    return ftp_.waitForOperation();
}

void UploadRun::warning(const QString& text)
{
    messaggi_.warning(text);
}

// A failing completion: the pass stops after the current file; no message once cancelled.
void UploadRun::failure(Azione azione, const Outcome& o, const QString& what)
{
    if (azione == Allocazione && o.result >= 20500 && o.result <= 20599)
        return;
    makeErr_ = true;
    if (annullato_)
        return;
    QString text = what.isEmpty() ? QStringLiteral("Errore: ") + o.message
                                  : QStringLiteral("Errore ") + what + QStringLiteral(": ") + serverReply(o);
    const bool dataConnection = o.result == 20503 || o.result == orv::ftp::ResultDataConnection;
    // Through SOCKS the data connections are passive whatever the mode set.
    const bool viaSocks = ftp_.firewallType == int(orv::ftp::FirewallType::Socks4)
        || ftp_.firewallType == int(orv::ftp::FirewallType::Socks5);
    if (dataConnection && !viaSocks && (azione == Connessione || azione == Nuovo || azione == Aggiornato
                           || azione == Chiusura))
        text += QStringLiteral("\r\nProvare a cambiare la modalità di connessione (attiva/passiva)"
                               "\r\nnelle proprietà FTP avanzate (scheda \"Internet\", pulsante "
                               "\"Avanzate\")");
    warning(text);
    scriviErr_ = true;
}

void UploadRun::onTrace(const QString& line)
{
    traceOf(0, line);
}

// connection: 0 for the first, otherwise its number, before each of its lines.
void UploadRun::traceOf(int connection, const QString& line)
{
    QString entry = line;
    while (entry.endsWith(QLatin1Char('\n')) || entry.endsWith(QLatin1Char('\r')))
        entry.chop(1);
    if (entry.startsWith(QLatin1String("PASS ")) || entry.startsWith(QLatin1String("ACCT ")))
        entry = entry.left(4) + kHidden;
    if (entry == QLatin1String("Send"))
        return;
    if (connection > 0)
        entry = QStringLiteral("[%1] ").arg(connection) + entry;
    entry += QStringLiteral("\r\n");
    if (log_.isOpen() && logBytes_ <= kLogLimit) {
        const QByteArray bytes = entry.toUtf8();
        logBytes_ += bytes.size();
        log_.write(logBytes_ <= kLogLimit ? bytes
                                          : QByteArray("(log interrotto: superato il limite di "
                                                       "64 MB per passaggio)\r\n"));
    }
    emit logLine(entry);
}

QString UploadRun::key(const QString& name) const
{
    return host_ + QLatin1Char('/') + folder_ + QLatin1Char('/') + name;
}

// A line of the program's own in the pass's log, beside the exchange.
void UploadRun::note(const QString& text)
{
    onTrace(text);
}

bool UploadRun::CaricaFile(const QString& fullPath) const
{
    if (soloNegozio_ && !list_.names(fullPath))
        return false;
    // Only a Windows server runs the ASP scripts; any other serves them as text, the order
    // address and the mail settings with them.
    if (!account_.serverNT && isAspScript(fullPath))
        return false;
    if (estensioniOK_ == QLatin1String("ALL."))
        return true;
    const QString name = QFileInfo(fullPath).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return estensioniOK_.contains(name.mid(dot).toLower() + QLatin1Char('.'));
}

bool UploadRun::UpdateFTP(const QString& titolo, const QString& cartellaOnline,
                          const QString& logFileName, const QString& folder, bool askType)
{
    return pass(titolo, cartellaOnline, orv::fs::names(cartellaOnline, orv::fs::Filter::Files),
                logFileName, folder, askType);
}

bool UploadRun::pass(const QString& titolo, const QString& cartellaOnline, const QStringList& files,
                     const QString& logFileName, const QString& folder, bool askType)
{
    emit captionChanged(QStringLiteral("Brenvalo - ") + titolo);
    if (files.isEmpty()) {
        if (ftp_.connected() && !annullato_) {
            ftp_.quit();
            wait();
        }
        return true;
    }
    emit logFileChanged(logFileName);
    if (!startPass(logFileName, folder, files.size()))
        return false;
    const auto going = [this] { return !makeErr_ && !annullato_; };
    try {
        connectForPass(askType);
        if (going())
            enterFolder();
        if (going())
            openFolderToWebServer();
        const std::vector<Candidate> candidates = compareWithServer(cartellaOnline, files);
        if (going())
            confirmListing(candidates, files);
        if (going())
            askUnlisted(candidates, files);
        sendChanged(cartellaOnline, files, candidates);
        checkStoredSizes();
        if (going())
            removeLeftTemporaries();
        if (going() && cartellaOnline == scripts_)
            placeForwarders();
        if (going() && cartellaOnline == site_)
            removeEarlierSiteCode();
    } catch (const orv::db::Error& e) {
        if (!scriviErr_ && !annullato_)
            warning(registroMessage(catalogue_ + QStringLiteral("/bvftp.mdb"), e));
        makeErr_ = true;
    }
    return endPass(cartellaOnline == site_);
}

// The pass's state, its log and the bookkeeping; false (with the message) when they cannot be had.
bool UploadRun::startPass(const QString& logFileName, const QString& folder, qsizetype files)
{
    listed_.reset();
    askedSizes_.clear();
    newFiles_ = replacedFiles_ = AfterStore::Unknown;
    host_ = normalisedHost(account_.host.trimmed());
    folder_ = normalisedFolder(folder.trimmed());
    emit progressChanged(0, qMax(int(files) - 1, 1));

    log_.close();
    log_.setFileName(logFileName);
    logBytes_ = 0;
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!scriviErr_)
            warning(QStringLiteral("Impossibile creare il file di log ")
                    + orv::fs::failure(logFileName, log_));
        return false;
    }
    return registro_ || openRegistro();
}

// The login of the first pass (or of every pass, with a firewall that disconnects); the later
// passes go back to the login folder.
void UploadRun::connectForPass(bool askType)
{
    if (folder_.isEmpty()) {
        folder_ = QStringLiteral(".");
        emit stepChanged(QStringLiteral("Connessione a ") + host_);
    } else if (!folder_.startsWith(QLatin1Char('/'))) {
        emit stepChanged(QStringLiteral("Connessione a ") + host_ + QLatin1Char('/') + folder_);
    } else {
        emit stepChanged(QStringLiteral("Connessione a ") + host_ + folder_);
    }
    if (annullato_)
        return;
    if (askType || usaDisconnessione_) {
        ftp_.hostName = host_;
        ftp_.userName = account_.user.trimmed();
        ftp_.password = account_.password; // blanks may be part of it
        Outcome o = ConnettiServer(ftp_, messaggi_);
        if (!o.ok()) {
            failure(Connessione, o);
        } else if (!annullato_) {
            ftp_.queryFolder();
            o = wait();
            if (!o.ok())
                failure(Connessione, o);
            else
                cartellaLogin_ = ftp_.currentFolder();
        }
    } else {
        ftp_.changeFolder(cartellaLogin_);
        const Outcome o = wait();
        if (!o.ok())
            failure(Connessione, o);
    }
}

// The server's listing of the folder streams in while the local files are compared with their
// rows; then a file the server lacks or holds with another size goes, whatever its row says (a
// host restored or reinstalled, a file deleted or cut there). Sending everything, it still tells
// which files the web server cannot read.
std::vector<UploadRun::Candidate> UploadRun::compareWithServer(const QString& cartellaOnline,
                                                               const QStringList& files)
{
    std::vector<Candidate> candidates;
    const bool listing = !makeErr_ && !annullato_;
    if (listing)
        startListing();
    const int maximum = qMax(int(files.size()) - 1, 1);
    const OpenFolder local(cartellaOnline);
    for (int i = 0; i < files.size() && !makeErr_ && !annullato_; ++i) {
        emit progressChanged(i, maximum);
        const QString& name = files.at(i);
        const QString path = cartellaOnline + QLatin1Char('/') + name;
        if (!CaricaFile(path))
            continue;
        emit stepChanged(QStringLiteral("Confronto del file ") + name);
        candidates.push_back({i, localFile(local.fd, name, path), registro_->inviato(key(name))});
        if (listing && candidates.size() % 64 == 0)
            QCoreApplication::processEvents();
    }
    if (listing)
        endListing();
    return candidates;
}

void UploadRun::sendChanged(const QString& cartellaOnline, const QStringList& files,
                            const std::vector<Candidate>& candidates)
{
    const int maximum = qMax(int(files.size()) - 1, 1);
    std::vector<ToSend> going;
    for (const Candidate& c : candidates) {
        if (makeErr_ || annullato_)
            break;
        emit progressChanged(c.index, maximum);
        const QString& name = files.at(c.index);
        const QString path = cartellaOnline + QLatin1Char('/') + name;
        Azione azione = Nuovo;
        if (c.recorded) {
            // Copies keep their source's time, so a file replaced by another one may differ
            // from its row in the time (older), the size, or only in its content; a copy
            // without times (a restore, an unzip) or a touch changes only the time. Where the
            // row holds a digest, the content decides.
            if (!inviaTutti_ && onServerAsRecorded(name, c.local.size)
                && c.recorded->peso == c.local.size
                && (!c.recorded->impronta.isEmpty() || c.recorded->data == c.local.mtime)
                && sameAsSent(name, path, c.local, c.recorded->impronta, c.recorded->stato)) {
                if (!isScriptData(name))
                    makeReadable(name, false);
                continue;
            }
            azione = Aggiornato;
        }
        going.push_back({c.index, name, path, azione, c.local.mtime, c.local.size, c.local.state});
    }
    if (!makeErr_ && !annullato_)
        sendAll(going, maximum);
}

// The rows written, the connection closed after the last pass; false when the pass failed or
// was cancelled.
bool UploadRun::endPass(bool last)
{
    if (registro_)
        registro_->salva();
    if (annullato_ || makeErr_) {
        log_.close();
        emit stepChanged(QString());
        return false;
    }
    if ((last || usaDisconnessione_) && ftp_.connected()) {
        ftp_.quit();
        wait();
    }
    log_.close();
    emit stepChanged(QString());
    return true;
}

// A file of its row's size (and time, for a row without a digest): whether it holds what was
// sent. Untouched since it was sent or last compared, it does; otherwise its digest tells, and
// its time and state are recorded so the next upload reads it no more. A row without a digest
// (made before they were kept, or taken over from a bookkeeping without accounts, which may be
// another server's) counts only when the server lists the file with the recorded size; the digest
// is then recorded, so the next upload compares the content.
bool UploadRun::sameAsSent(const QString& name, const QString& path, const LocalFile& local,
                           const QByteArray& sentDigest, const QByteArray& sentState)
{
    if (!sentDigest.isEmpty() && !local.state.isEmpty() && local.state == sentState)
        return true;
    if (sentDigest.isEmpty() && !(listed_ && shownSize(name) == local.size))
        return false;
    const QByteArray digest = orv::ftp::FileDigest(path);
    if (digest.isEmpty() || (!sentDigest.isEmpty() && digest != sentDigest))
        return false;
    registro_->registra(key(name), local.mtime, local.size, digest, local.state);
    return true;
}

// Whether the server's listing, when there is one, shows the file as its row has it: there, and
// with the local size, as the bytes go unchanged. The files the scripts write on the server
// (".ris", ".ric") only need to be there.
bool UploadRun::onServerAsRecorded(const QString& name, qint64 size) const
{
    if (!listed_)
        return true;
    const qint64 shown = shownSize(name);
    if (shown == -2)
        return !listingWhole_;
    return shown >= 0 && (isScriptData(name) || shown == size);
}

qint64 UploadRun::shownSize(const QString& name) const
{
    if (listed_) {
        const auto it = listed_->constFind(name);
        if (it != listed_->cend() && it->size >= 0)
            return it->size;
    }
    return askedSizes_.value(name, -2);
}

// LIST of the pass folder, left running.
void UploadRun::startListing()
{
    disconnect(listConnection_); // of a pass that ended before its listing did
    listing_.emplace();
    listedFolders_.clear();
    unreadLines_ = 0;
    emit stepChanged(QStringLiteral("Elenco dei file sul server"));
    listConnection_ = connect(&ftp_, &FtpClient::listLine, this, [this](const QString& line) {
        const orv::ftp::ListedFile f = orv::ftp::ParseListedFile(line);
        if (!f.name.isEmpty()) {
            listing_->insert(f.name, {f.size, f.mode});
            return;
        }
        const orv::ftp::ListEntry e = orv::ftp::ParseListLine(line);
        if (e.kind == orv::ftp::ListEntry::Folder)
            listedFolders_.insert(e.name, e.mode);
        else if (e.name.isEmpty() && !line.trimmed().isEmpty() && !line.startsWith(QLatin1String("total ")))
            ++unreadLines_;
    });
    ftp_.listFolder();
}

// The listing's end: kept when it could be read; otherwise the log says so and the rows alone
// decide. One that lost the connection ends the pass.
void UploadRun::endListing()
{
    const Outcome o = wait();
    disconnect(listConnection_);
    if (annullato_)
        return;
    if (!o.ok() && !ftp_.connected()) {
        failure(Cartella, o, QStringLiteral("nell'elenco dei file della cartella ") + folder_);
        return;
    }
    // Lines of which no name could be read, and nothing read: a form of listing not understood.
    if (o.ok() && !(unreadLines_ > 0 && listing_->isEmpty())) {
        listed_ = std::move(listing_);
        listing_.reset();
        // The folders in it, for a later pass whose folder lies below this one.
        if (const QString here = absoluteFolder(folder_); !here.isEmpty())
            folderModes_.insert(here, listedFolders_);
        // Some servers list only so many files ("226 Output truncated to 10000 matches"): a file
        // left out of such a listing is not missing.
        listingWhole_ = !o.message.contains(QLatin1String("truncat"), Qt::CaseInsensitive);
        if (!listingWhole_)
            note(QStringLiteral("Elenco dei file della cartella ") + folder_
                 + QStringLiteral(" sul server incompleto: i file inviati che non vi compaiono sono "
                                  "chiesti al server uno per uno."));
        return;
    }
    listing_.reset();
    const QString why = o.ok() ? QString() : QStringLiteral(" (") + serverReply(o) + QLatin1Char(')');
    if (!inviaTutti_)
        unchecked_ << QStringLiteral("cartella ") + folder_ + QStringLiteral(": ")
                          + (o.ok() ? QStringLiteral("elenco dei file in una forma non riconosciuta")
                                    : QStringLiteral("elenco dei file rifiutato, ") + serverReply(o));
    note(QStringLiteral("Elenco dei file della cartella ") + folder_ + QStringLiteral(" sul server non leggibile")
         + why + QStringLiteral(": i file da inviare sono decisi solo dal registro dei file inviati."));
}

// A file the rows say was sent and the listing leaves out is not yet gone: some servers list only
// so many entries of a folder (told, or not), and the files past them would go again at every
// upload. Each is asked about on its own, many in one wait; only one the server lacks, or holds
// at another size, goes. Where many are left out, a few spread among them are asked first: none
// there, the folder lost them all (emptied by its owner, a host restored), and nothing more is
// asked. A file whose row already differs goes anyway and is not asked about.
void UploadRun::askUnlisted(const std::vector<Candidate>& candidates, const QStringList& files)
{
    if (!listed_ || inviaTutti_ || makeErr_ || annullato_)
        return;
    QStringList unlisted;
    for (const Candidate& c : candidates) {
        const QString& name = files.at(c.index);
        if (c.recorded && shownSize(name) == -2 && c.recorded->peso == c.local.size
            && (!c.recorded->impronta.isEmpty() || c.recorded->data == c.local.mtime))
            unlisted << name;
    }
    if (unlisted.isEmpty())
        return;
    emit stepChanged(QStringLiteral("Controllo dei file non elencati dal server"));
    const auto ask = [this](const QStringList& names) {
        ftp_.askSizes(names);
        const Outcome o = wait();
        if (!o.ok()) {
            if (!ftp_.connected() && !annullato_)
                failure(Cartella, o, QStringLiteral("nel controllo dei file della cartella ") + folder_);
            return false;
        }
        askedSizes_.insert(ftp_.askedSizes());
        return !annullato_;
    };
    const auto count = [this](const QStringList& names, auto which) {
        return std::count_if(names.cbegin(), names.cend(),
                             [&](const QString& n) { return which(askedSizes_.value(n, -2)); });
    };
    const auto there = [](qint64 size) { return size >= 0; };
    const auto gone = [](qint64 size) { return size == -1; };
    const QString head = QStringLiteral("File inviati che l'elenco della cartella ") + folder_
                         + QStringLiteral(" sul server non mostra: %1").arg(unlisted.size());
    constexpr qsizetype kSample = 16;
    QStringList rest = unlisted;
    if (unlisted.size() > kSample) {
        QStringList sample;
        for (qsizetype i = 0; i < kSample; ++i)
            sample << unlisted.at(i * unlisted.size() / kSample);
        if (!ask(sample))
            return;
        if (count(sample, there) == 0) {
            if (count(sample, gone) == sample.size()) {
                for (const QString& name : std::as_const(unlisted))
                    askedSizes_.insert(name, -1);
                note(head + QStringLiteral("; nessuno dei %1 chiesti al server è presente: sono inviati "
                                           "di nuovo tutti.").arg(sample.size()));
            } else {
                note(head + QStringLiteral("; il server non dice se ci sono."));
            }
            return;
        }
        const QSet<QString> asked(sample.cbegin(), sample.cend());
        rest.removeIf([&asked](const QString& name) { return asked.contains(name); });
    }
    if (!ask(rest))
        return;
    const qsizetype present = count(unlisted, there), missing = count(unlisted, gone);
    note(head + QStringLiteral("; chiesti al server: %1 presenti, %2 mancanti").arg(present).arg(missing)
         + (present + missing < unlisted.size()
                ? QStringLiteral(", %1 senza risposta.").arg(unlisted.size() - present - missing)
                : QStringLiteral(".")));
}

void UploadRun::sendFile(const QString& name, const QString& path, Azione azione, qint64 mtime,
                         qint64 size, const QByteArray& stato)
{
    emit stepChanged(QStringLiteral("Invio del file ") + name);
    const QString sending = QStringLiteral("nell'invio del file ") + name;
    ftp_.fileSize = size;
    ftp_.allocate(size);
    Outcome o = wait();
    if (!o.ok())
        failure(Allocazione, o, sending);
    // A refusal of the allocation alone lets the file go; any other failure (the connection
    // lost) is told once, here, and nothing more is tried.
    if (annullato_ || makeErr_)
        return;

    bool done = false, deferred = false;
    QByteArray digest; // of what went, or of the local file for the scripts' own files
    auto store = [&](int type, const QString& remoteName) {
        ftp_.transferType = type;
        // A file that keeps its name has its size looked at later, with many others in one wait;
        // one under a temporary name must be whole before it takes its own.
        deferred = !checkAtOnce_ && remoteName == name;
        ftp_.deferSizeCheck = deferred;
        ftp_.storeFile(remoteName, path);
        o = wait();
        done = o.ok();
        if (done)
            digest = ftp_.storedDigest();
        else
            failure(azione, o, sending);
    };
    if (isScriptData(name)) {
        // Written by the scripts on the server: never sent, only opened to them.
        if (!account_.serverNT) {
            const int listed = listed_ ? listed_->value(name, {-1, -2}).mode : -2;
            if (listed >= 0 && (listed & 0666) == 0666) {
                done = true;
            } else {
                ftp_.sendCommand(QStringLiteral("SITE chmod 666 ") + name);
                o = wait();
                done = o.ok();
                const bool missing = o.result == 20550 && (!listed_ || (listed == -2 && listingWhole_));
                if (missing && !annullato_)
                    warning(QStringLiteral("Attenzione: il file ") + name
                            + QStringLiteral(" non è ancora presente sul server; i suoi permessi "
                                             "saranno impostati al prossimo aggiornamento."));
                else if (!done && !ftp_.connected())
                    failure(azione, o, QStringLiteral("nell'impostazione dei permessi del file ") + name);
                else if (!done && !annullato_)
                    permissionRefused(folder_ + QLatin1Char('/') + name, o);
            }
            if (done)
                digest = orv::ftp::FileDigest(path);
        }
    } else {
        // Binary: a script goes as built with LF line ends (a server that keeps a text upload's
        // bytes as received would hold CR LF, and "#!/usr/bin/perl\r" runs nowhere).
        // A half order script or price list would answer orders while the rest is on its way,
        // a half page would be shown to a visitor: such a file goes under another name and takes
        // its own once whole. Pages go straight to a server that renames nothing.
        const auto pagesGoStraight = [this, &name] {
            if (isPage(name) && renamesNothing_ && !pagesStraightTold_) {
                pagesStraightTold_ = true;
                note(QStringLiteral("Il server non rinomina i file: le pagine sono inviate direttamente con "
                                    "il loro nome."));
            }
        };
        if (!answersOrders(name) && (!isPage(name) || renamesNothing_)) {
            pagesGoStraight();
            store(orv::ftp::Binary, name);
            if (done)
                makeReadable(name, true);
        } else {
            QString temporary = temporaryName(name);
            store(orv::ftp::Binary, temporary);
            if (done)
                makeReadable(temporary, true, name);
            if (done && !annullato_ && !makeErr_ && !moveIntoPlace(temporary, name) && !annullato_
                && !makeErr_) {
                pagesGoStraight();
                // The server renames nothing: the file goes as before, under its own name.
                store(orv::ftp::Binary, name);
                if (done)
                    makeReadable(name, true);
                if (done && !annullato_ && !makeErr_) {
                    ftp_.sendCommand(QStringLiteral("DELE ") + temporary);
                    wait();
                }
            }
        }
    }
    ftp_.transferType = orv::ftp::Binary;
    ftp_.deferSizeCheck = false;
    // A file whose permissions could not be set counts as sent: the end question names it, and
    // the next listing that shows it so tries again without sending it.
    if (done && !annullato_ && !makeErr_ && deferred) {
        storedUnchecked_.push_back({name, path, azione, mtime, size, digest, stato});
        // A run cut short sends again only what was not yet looked at.
        if (storedUnchecked_.size() >= 100)
            checkStoredSizes();
    } else if (done && !annullato_ && !makeErr_) {
        registro_->registra(key(name), mtime, size, digest, stato);
    }
}

void UploadRun::sendAll(const std::vector<ToSend>& files, int maximum)
{
    const int wanted = accepted_ > 0 ? qMin(connections_, accepted_) : connections_;
    const auto alone = [&](const ToSend& f) {
        emit progressChanged(f.index, maximum);
        sendFile(f.name, f.path, f.azione, f.mtime, f.size, f.state);
    };
    std::deque<Shared> shared;
    std::vector<const ToSend*> last;
    bool pageSeen = false;
    for (const ToSend& f : files) {
        if (makeErr_ || annullato_)
            return;
        // Scripts and lists go after the rest, one at a time, renamed into place as ever.
        if (wanted < 2 || isScriptData(f.name) || answersOrders(f.name)) {
            last.push_back(&f);
            continue;
        }
        // The first files of a kind show what the server does with them (renames, permissions):
        // they go alone, before the rest is shared.
        const int plan = permissionPlan(isPage(f.name) && !renamesNothing_ ? kTemporaryPrefix + f.name : f.name);
        const bool teaches = (isPage(f.name) && !pageSeen && !renamesNothing_) || plan < 0
                             || (plan > 0 && !chmodLookedAt_ && !chmodIgnored_ && permissionRefusal_.isEmpty());
        pageSeen = pageSeen || isPage(f.name);
        if (teaches)
            alone(f);
        else
            shared.push_back({&f, isPage(f.name) && !renamesNothing_});
    }
    if (shared.size() > 1) {
        // What this connection stored unchecked is looked at before the others start.
        checkStoredSizes();
        if (!makeErr_ && !annullato_)
            sendShared(std::move(shared), maximum);
    } else {
        for (const Shared& f : shared)
            if (!makeErr_ && !annullato_)
                alone(*f.file);
    }
    for (const ToSend* f : last)
        if (!makeErr_ && !annullato_)
            alone(*f);
}

// The sizes on the server of the files stored since the last look, together: the ones whole are
// recorded as sent; one the server holds cut goes again, looked at on its own.
void UploadRun::checkStoredSizes()
{
    std::vector<StoredUnchecked> stored;
    stored.swap(storedUnchecked_);
    if (stored.empty() || annullato_ || makeErr_)
        return;
    emit stepChanged(QStringLiteral("Controllo dei file inviati"));
    ftp_.checkStored();
    const Outcome o = wait();
    if (!o.ok() && o.result != orv::ftp::ResultIncomplete) {
        failure(Aggiornato, o, QStringLiteral("nel controllo dei file inviati"));
        return;
    }
    const QStringList notWhole = o.ok() ? QStringList() : ftp_.notWhole();
    for (const StoredUnchecked& f : stored)
        if (!notWhole.contains(f.name))
            registro_->registra(key(f.name), f.mtime, f.size, f.digest, f.state);
    for (const StoredUnchecked& f : stored) {
        if (!notWhole.contains(f.name))
            continue;
        if (annullato_ || makeErr_)
            return;
        resendNotWhole(f);
    }
}

// A file the server does not hold whole after its store goes again, its size looked at at once.
void UploadRun::resendNotWhole(const StoredUnchecked& f)
{
    note(QStringLiteral("Il file ") + f.name
         + QStringLiteral(" non è sul server per intero dopo l'invio: è inviato di nuovo."));
    checkAtOnce_ = true;
    sendFile(f.name, f.path, f.azione, f.mtime, f.size, f.state);
    checkAtOnce_ = false;
}

// RNFR and RNTO of a file stored whole under its temporary name. A server that will not rename
// over an existing file (a rename to a free name tells it from one that renames nothing) gets
// the earlier one deleted first: orders find no script for the moment between, never half of
// one. False, with the reason in the log, when the server renamed nothing; temporary is then
// where the file is. A broken connection fails the pass.
bool UploadRun::moveIntoPlace(QString& temporary, const QString& name)
{
    bool from = false;
    const auto rename = [&](const QString& source, const QString& target) {
        ftp_.renameFiles({{source, target}});
        Outcome o = wait();
        from = false;
        if (!o.ok())
            return o;
        const FtpClient::Rename r = ftp_.renames().value(0);
        from = r.fromCode == 350;
        if (!r.done())
            o = Outcome{orv::ftp::OpRename, 20000 + (from ? r.toCode : r.fromCode), r.reply};
        return o;
    };
    Outcome o = rename(temporary, name);
    QString inTheWay;
    if (!o.ok() && from && ftp_.connected() && !annullato_) {
        const QString free = temporaryName(name);
        if (rename(temporary, free).ok()) {
            temporary = free;
            ftp_.sendCommand(QStringLiteral("DELE ") + name);
            const Outcome d = wait();
            if (d.ok() || d.result == 20550)
                o = rename(temporary, name);
            // The server renames, and what holds the name is a folder of the listing.
            if (!o.ok() && ftp_.connected() && !annullato_ && listedFolders_.contains(name))
                inTheWay = QStringLiteral("nella cartella ") + folder_ + QStringLiteral(" del server c'è una "
                                                                                      "cartella di nome ")
                           + name + QStringLiteral(" al posto del file (") + serverReply(o)
                           + QStringLiteral("): eliminarla o rinominarla, con il pannello di controllo dello "
                                            "spazio web o con un altro programma FTP, e ripetere l'aggiornamento.");
        } else if (ftp_.connected()) {
            renamesNothing_ = true;
        }
    } else if (!o.ok() && !from && ftp_.connected()) {
        renamesNothing_ = true;
    }
    if (o.ok() || annullato_)
        return o.ok();
    if (!ftp_.connected()) {
        failure(Aggiornato, o, QStringLiteral("nel dare al file ") + temporary + QStringLiteral(" il nome ") + name);
        return false;
    }
    if (!inTheWay.isEmpty()) {
        // Nothing is sent under the name while that holds it.
        ftp_.sendCommand(QStringLiteral("DELE ") + temporary);
        wait();
        if (!annullato_)
            warning(QStringLiteral("Errore nell'invio del file ") + name + QStringLiteral(": ") + inTheWay);
        scriviErr_ = makeErr_ = true;
        return false;
    }
    note(QStringLiteral("Il server non ha rinominato ") + temporary + QStringLiteral(" in ") + name
         + QStringLiteral(" (") + serverReply(o) + QStringLiteral("): il file è inviato con il suo nome."));
    return false;
}

QString UploadRun::temporaryName(const QString& name)
{
    // Unforeseeable, so nothing can be planted under it beforehand.
    return kTemporaryPrefix
        + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        + QLatin1Char('-') + name;
}

// Files an earlier upload, cut short, left under a temporary name in the pass folder.
void UploadRun::removeLeftTemporaries()
{
    if (!listed_)
        return;
    static const QRegularExpression left(QStringLiteral("^orvtmp-[0-9a-f]{16}-"));
    for (auto it = listed_->cbegin(); it != listed_->cend() && !makeErr_ && !annullato_; ++it) {
        if (!left.match(it.key()).hasMatch())
            continue;
        ftp_.sendCommand(QStringLiteral("DELE ") + it.key());
        const Outcome o = wait();
        if (!o.ok() && !ftp_.connected() && !annullato_)
            failure(Aggiornato, o, QStringLiteral("nella cancellazione del file ") + it.key());
    }
}

// The bookkeeping of the account, before anything is sent; false (with the message) when it
// cannot be used.
bool UploadRun::openRegistro()
{
    const QString path = catalogue_ + QStringLiteral("/bvftp.mdb");
    try {
        registro_ = std::make_unique<Registro>(catalogue_, AccountKey{host_, account_.user.trimmed(), ftp_.port});
    } catch (const orv::db::Error& e) {
        if (!annullato_)
            warning(registroMessage(path, e));
        scriviErr_ = makeErr_ = true;
        log_.close();
        return false;
    }
    if (registro_->origine() == Registro::Origine::Incerta && !annullato_) {
        const QString where = QDir::toNativeSeparators(registro_->origineDi());
        const bool moved = messaggi_.askYesNo(
            QStringLiteral("I file sul server sono stati inviati dalla cartella del catalogo ") + where
                + QStringLiteral(", che ora non si trova o non si può leggere (per esempio un supporto non collegato "
                                 "o collegato in un altro punto).\r\n\r\nLa cartella del catalogo è stata "
                                 "spostata qui da lì?\r\n\r\nSì: è lo stesso negozio; gli script e le pagine "
                                 "inviati per un indirizzo o una cartella precedente saranno inoltrati o eliminati "
                                 "come sempre.\r\nNo: è una copia che serve un altro negozio; i file inviati da "
                                 "quella cartella restano sul server e non saranno toccati."),
            orv::sys::Messaggi::Button::No);
        if (!annullato_)
            registro_->decidiOrigine(moved);
    }
    if (registro_->recreated() && !annullato_)
        warning(QStringLiteral("Il registro dei file inviati (") + path
                + QStringLiteral(") mancava ed è stato ricreato vuoto: tutti i file saranno inviati "
                                 "di nuovo."));
    return true;
}

bool UploadRun::enterFolder()
{
    ftp_.changeFolder(folder_);
    const Outcome o = wait();
    if (o.ok())
        return true;
    if (o.result != 20550 || annullato_) {
        failure(Cartella, o);
        return false;
    }
    // The remote folder is missing: what was recorded as sent there is gone with it.
    makeErr_ = true;
    registro_->pulisci(host_ + QLatin1Char('/') + folder_ + QLatin1Char('/'));
    if (!messaggi_.askYesNo(QStringLiteral("La cartella specificata (") + folder_
                                + QStringLiteral(")\rnon è presente sul server. Si desidera crearla?"),
                            orv::sys::Messaggi::Button::Yes))
        return false;
    makeErr_ = false;
    inviaTutti_ = true;
    CreaCartella();
    return !makeErr_;
}

// A folder change of the creation: a 550 is the expected "not there", anything else is reported.
bool UploadRun::changeFolderQuietly(const QString& folder)
{
    if (annullato_)
        return false;
    ftp_.changeFolder(folder);
    const Outcome o = wait();
    if (!o.ok() && o.result != 20550)
        failure(Creazione, o, QStringLiteral("nell'accesso alla cartella ") + folder);
    return o.ok();
}

void UploadRun::CreaCartella()
{
    const bool absolute = folder_.startsWith(QLatin1Char('/'));
    const QStringList parts = folder_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList remaining;
    if (absolute) {
        if (changeFolderQuietly(QStringLiteral("/"))) {
            int i = 0;
            while (i < parts.size()
                   && changeFolderQuietly(QLatin1Char('/') + parts.mid(0, i + 1).join(QLatin1Char('/'))))
                ++i;
            remaining = parts.mid(i);
        }
    } else {
        remaining = parts;
    }
    // A 550 to MKD usually means the folder is there already; when it then cannot be entered,
    // that refusal is what the user needs to see.
    QString refused;
    for (const QString& part : remaining) {
        if (annullato_)
            return;
        ftp_.makeFolder(part);
        const Outcome o = wait();
        const QString what = QStringLiteral("nella creazione della cartella ") + part;
        if (!o.ok() && o.result != 20550)
            failure(Creazione, o, what);
        else if (o.ok() && !account_.serverNT)
            // Made with the server's default, it may be closed to the web server (0700).
            setPermissions(part, QStringLiteral("755"), part + QLatin1Char('/'), false);
        else if (!o.ok())
            refused = QStringLiteral("il server ha rifiutato la creazione della cartella ") + part
                + QStringLiteral(" (") + serverReply(o) + QLatin1Char(')');
        if (!changeFolderQuietly(part))
            break;
    }
    if (!absolute)
        changeFolderQuietly(cartellaLogin_);
    if (!changeFolderQuietly(folder_)) {
        if (!annullato_)
            warning(QStringLiteral("Impossibile posizionarsi nella cartella specificata")
                    + (refused.isEmpty() ? QString()
                                         : QStringLiteral(" (") + folder_ + QStringLiteral("): ") + refused));
        makeErr_ = true;
    }
}

} // namespace orv::upload
