#include "upload/UpdateFTP.h"

#include "platform/db/Error.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/SystemServices.h"
#include "platform/text/Text.h"
#include "upload/Registro.h"
#include "upload/UploadSettings.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace orv::upload {

using orv::ftp::FtpClient;

namespace {

const QString kHidden = QStringLiteral(" (hidden)");
// A pass of a very large site writes some tens of MB; a server that talks without end must not
// fill the disk.
constexpr qint64 kLogLimit = 64 * 1024 * 1024;

// The server's reply as shown: its code first, also when its text does not begin with it.
QString serverReply(const FtpClient::Outcome& o)
{
    if (o.result >= 20100 && o.result <= 20999) {
        const QString code = QString::number(o.result - 20000);
        if (!o.message.startsWith(code))
            return code + QLatin1Char(' ') + o.message;
    }
    return o.message;
}

// The bookkeeping database cannot be used: what to tell, by what is wrong with it.
QString registroMessage(const QString& path, const orv::db::Error& e)
{
    const QString head = QStringLiteral("Il registro dei file inviati (") + path + QStringLiteral(") ");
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
        return head + QStringLiteral("non può essere usato: ") + e.message();
    }
}

// A local file as the comparison sees it: its time in whole seconds, its size and its state,
// which file it is and when it last changed in any way. Any write, copy over it or setting of
// its times changes the state, so a file whose state is the one recorded is the one compared or
// sent then. One look at the file: a site holds thousands.
struct LocalFile {
    qint64 mtime = 0, size = 0;
    QByteArray state; // empty when the file cannot be looked at
};
LocalFile localFile(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const QFileInfo info(path);
        return {info.lastModified().toSecsSinceEpoch(), info.size(), {}};
    }
    return {qint64(st.st_mtim.tv_sec), qint64(st.st_size),
            QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino))
                + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(st.st_ctim.tv_nsec))};
}

// The upload list names files by their paths at build time. A list whose first entry, the
// catalogue's source.mdb, lies in another folder was built before the catalogue folder was
// renamed, moved or copied: its entries below that folder are read below this one. Output folders
// outside the catalogue folder stay as listed. Both texts upper-cased.
QString underThisCatalogue(const QString& list, const QString& catalogue)
{
    static const QString source = QStringLiteral("/SOURCE.MDB");
    if (!list.startsWith(QLatin1Char('#')))
        return list;
    qsizetype end = list.indexOf(source + QLatin1Char('#'));
    if (end < 0 && list.endsWith(source))
        end = list.size() - source.size();
    if (end <= 1)
        return list;
    const QString built = list.mid(1, end - 1);
    if (built == catalogue)
        return list;
    QString moved = list;
    moved.replace(QLatin1Char('#') + built + QLatin1Char('/'), QLatin1Char('#') + catalogue + QLatin1Char('/'));
    return moved;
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
      scripts_(scriptsFolder), account_(account)
{
    connect(&ftp_, &FtpClient::traceLine, this, &UploadRun::onTrace);
    usaDisconnessione_ = CaricaFirewall(catalogue_, ftp_);
    const OpzioniTrasferimento o = readOpzioni(catalogue_);
    inviaTutti_ = !o.soloModificati;
    soloNegozio_ = o.soloNegozio;
    estensioniOK_ = o.estensioni;
    if (const auto list = orv::text::readTextFile(catalogue_ + QStringLiteral("/bvftp.dat")))
        bvFiles_ = underThisCatalogue(list->text.toUpper(), catalogue_.toUpper());
    // Each entry stands between two "#": looked up by name, not by searching the whole text once
    // per file, which on a large site took longer than the upload of one change.
    const QStringList entries = bvFiles_.split(QLatin1Char('#'));
    for (qsizetype i = 1; i + 1 < entries.size(); ++i)
        bvEntries_.insert(entries.at(i));
}

UploadRun::~UploadRun() = default;

bool UploadRun::run()
{
    bool ok = UpdateFTP(QStringLiteral("Aggiornamento cartella del catalogo"), site_,
                        catalogue_ + QStringLiteral("/bvftp1.log"), account_.folderFTP, true);
    if (ok)
        ok = UpdateFTP(QStringLiteral("Aggiornamento cartella CGI"), scripts_,
                       catalogue_ + QStringLiteral("/bvftp2.log"), account_.folderCGI, false);
    if (!ok || annullato_) {
        hideForm();
        return false;
    }
    const bool see = messaggi_.askYesNo(
        QStringLiteral("Aggiornamento del catalogo terminato. Vuoi vedere il sito?\r\n"
                       "(aggiornare la pagina del browser se necessario)"),
        orv::sys::Messaggi::Button::Yes);
    hideForm();
    if (see)
        orv::sys::ApriDocumento(messaggi_, account_.urlNegozio, QString());
    return true;
}

void UploadRun::cancel()
{
    annullato_ = true;
    ftp_.abort();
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
    if (dataConnection && (azione == Connessione || azione == Nuovo || azione == Aggiornato
                           || azione == Chiusura))
        text += QStringLiteral("\r\nProvare a cambiare la modalità di connessione (attiva/passiva)"
                               "\r\nnelle proprietà FTP avanzate (scheda \"Internet\", pulsante "
                               "\"Avanzate\")");
    warning(text);
    scriviErr_ = true;
}

void UploadRun::onTrace(const QString& line)
{
    QString entry = line;
    while (entry.endsWith(QLatin1Char('\n')) || entry.endsWith(QLatin1Char('\r')))
        entry.chop(1);
    if (entry.startsWith(QLatin1String("PASS ")) || entry.startsWith(QLatin1String("ACCT ")))
        entry = entry.left(4) + kHidden;
    if (entry == QLatin1String("Send"))
        return;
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

bool UploadRun::inUploadList(const QString& fullPath) const
{
    return fullPath.contains(QLatin1Char('#'))
               ? bvFiles_.contains(QLatin1Char('#') + fullPath.toUpper() + QLatin1Char('#'))
               : bvEntries_.contains(fullPath.toUpper());
}

bool UploadRun::CaricaFile(const QString& fullPath) const
{
    if (soloNegozio_ && !inUploadList(fullPath))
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
    emit captionChanged(QStringLiteral("Brenvalo - ") + titolo);
    const QStringList files = orv::fs::names(cartellaOnline, orv::fs::Filter::Files);
    if (files.isEmpty()) {
        if (cartellaOnline == site_) {
            warning(QStringLiteral("La cartella '") + site_
                    + QStringLiteral("' è vuota: è necessario costruire il sito prima di metterlo online"));
            return false;
        }
        if (ftp_.connected() && !annullato_) {
            ftp_.quit();
            wait();
        }
        return true;
    }
    // A list that names nothing of the site folder was built for other folders: the upload would
    // send nothing and call the shop up to date.
    if (cartellaOnline == site_ && soloNegozio_
        && std::none_of(files.cbegin(), files.cend(), [&](const QString& name) {
               return inUploadList(cartellaOnline + QLatin1Char('/') + name);
           })) {
        warning(buildFirstMessage());
        return false;
    }
    emit logFileChanged(logFileName);
    listed_.reset();
    host_ = normalisedHost(account_.host.trimmed());
    folder_ = normalisedFolder(folder.trimmed());
    const int maximum = qMax(int(files.size()) - 1, 1);
    emit progressChanged(0, maximum);

    log_.close();
    log_.setFileName(logFileName);
    logBytes_ = 0;
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!scriviErr_)
            warning(QStringLiteral("Impossibile creare il file di log ") + logFileName
                    + QStringLiteral(": ") + log_.errorString());
        return false;
    }
    if (!registro_ && !openRegistro())
        return false;
    try {
        if (folder_.isEmpty()) {
            folder_ = QStringLiteral(".");
            emit stepChanged(QStringLiteral("Connessione a ") + host_);
        } else if (!folder_.startsWith(QLatin1Char('/'))) {
            emit stepChanged(QStringLiteral("Connessione a ") + host_ + QLatin1Char('/') + folder_);
        } else {
            emit stepChanged(QStringLiteral("Connessione a ") + host_ + folder_);
        }

        if (!annullato_) {
            if (askType || usaDisconnessione_) {
                ftp_.hostName = host_;
                ftp_.userName = account_.user.trimmed();
                ftp_.password = account_.password; // blanks may be part of it
                ftp_.connectToServer();
                Outcome o = wait();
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
        if (!makeErr_ && !annullato_)
            enterFolder();

        for (int i = 0; i < files.size() && !makeErr_; ++i) {
            if (annullato_)
                break;
            emit progressChanged(i, maximum);
            const QString& name = files.at(i);
            const QString path = cartellaOnline + QLatin1Char('/') + name;
            if (!CaricaFile(path))
                continue;
            emit stepChanged(QStringLiteral("Confronto del file ") + name);
            const LocalFile local = localFile(path);
            const QString key = host_ + QLatin1Char('/') + folder_ + QLatin1Char('/') + name;
            const auto recorded = registro_->inviato(key);
            Azione azione = Nuovo;
            if (recorded) {
                // Copies keep their source's time, so a file replaced by another one may differ
                // from its row in the time (older), the size, or only in its content; a copy
                // without times (a restore, an unzip) or a touch changes only the time. Where the
                // row holds a digest, the content decides.
                if (!inviaTutti_ && recorded->peso == local.size
                    && (!recorded->impronta.isEmpty() || recorded->data == local.mtime)
                    && sameAsSent(key, name, path, local.mtime, local.size, local.state,
                                  recorded->impronta, recorded->stato))
                    continue;
                azione = Aggiornato;
            }
            if (makeErr_ || annullato_)
                break;
            sendFile(name, path, azione, local.mtime, local.size, local.state);
        }
    } catch (const orv::db::Error& e) {
        if (!scriviErr_ && !annullato_)
            warning(registroMessage(catalogue_ + QStringLiteral("/bvftp.mdb"), e));
        makeErr_ = true;
    }
    if (registro_)
        registro_->salva();
    if (annullato_ || makeErr_) {
        log_.close();
        emit stepChanged(QString());
        return false;
    }
    if ((!askType || usaDisconnessione_) && ftp_.connected()) {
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
bool UploadRun::sameAsSent(const QString& key, const QString& name, const QString& path, qint64 mtime,
                           qint64 size, const QByteArray& state, const QByteArray& sentDigest,
                           const QByteArray& sentState)
{
    if (!sentDigest.isEmpty() && !state.isEmpty() && state == sentState)
        return true;
    if (sentDigest.isEmpty() && !listedWithSize(name, size))
        return false;
    const QByteArray digest = orv::ftp::FileDigest(path);
    if (digest.isEmpty() || (!sentDigest.isEmpty() && digest != sentDigest))
        return false;
    registro_->registra(key, mtime, size, digest, state);
    return true;
}

// Whether the server's listing of the pass folder (taken once per pass, when first needed) shows
// the file with that size. A listing that fails confirms nothing; one that lost the connection
// ends the pass.
bool UploadRun::listedWithSize(const QString& name, qint64 size)
{
    if (!listed_) {
        listed_.emplace();
        if (annullato_ || makeErr_)
            return false;
        emit stepChanged(QStringLiteral("Elenco dei file sul server"));
        QHash<QString, qint64>& listed = *listed_;
        const auto connection = connect(&ftp_, &FtpClient::listLine, this, [&listed](const QString& line) {
            const orv::ftp::ListedFile f = orv::ftp::ParseListedFile(line);
            if (!f.name.isEmpty())
                listed.insert(f.name, f.size);
        });
        ftp_.listFolder();
        const Outcome o = wait();
        disconnect(connection);
        if (!o.ok()) {
            listed.clear();
            if (!ftp_.connected())
                failure(Cartella, o, QStringLiteral("nell'elenco dei file della cartella ") + folder_);
        }
    }
    // Scripts too go byte for byte: one the server holds with other line ends is sent again,
    // since "#!...\r" runs nowhere.
    return listed_->value(name, -1) == size;
}

void UploadRun::sendFile(const QString& name, const QString& path, Azione azione, qint64 mtime,
                         qint64 size, const QByteArray& stato)
{
    emit stepChanged(QStringLiteral("Invio del file ") + name);
    ftp_.fileSize = size;
    ftp_.allocate(size);
    Outcome o = wait();
    if (!o.ok())
        failure(Allocazione, o);
    if (annullato_)
        return;

    const QString lower = name.toLower();
    bool done = false;
    QByteArray digest; // of what went, or of the local file for the scripts' own files
    const QString sending = QStringLiteral("nell'invio del file ") + name;
    auto store = [&](int type) {
        ftp_.transferType = type;
        ftp_.storeFile(name, path);
        o = wait();
        done = o.ok();
        if (done)
            digest = ftp_.storedDigest();
        else
            failure(azione, o, sending);
    };
    if (lower.endsWith(QLatin1String(".pl"))) {
        // Binary, as built with LF line ends: a server that keeps a text upload's bytes as
        // received would hold CR LF, and "#!/usr/bin/perl\r" runs nowhere.
        store(orv::ftp::Binary);
        // A script counts as sent only once it may run: the row waits for the chmod. A script
        // that was not stored gets none, whose refusal would only hide why.
        if (done && !account_.serverNT && !annullato_ && ftp_.connected()) {
            ftp_.sendCommand(QStringLiteral("SITE chmod 755 ") + name);
            o = wait();
            if (!o.ok()) {
                done = false;
                failure(azione, o, QStringLiteral("nell'impostazione dei permessi del file ") + name);
            }
        }
    } else if (lower.endsWith(QLatin1String(".ris")) || lower.endsWith(QLatin1String(".ric"))) {
        // Written by the scripts on the server: never sent, only opened to them.
        if (!account_.serverNT) {
            ftp_.sendCommand(QStringLiteral("SITE chmod 666 ") + name);
            o = wait();
            done = o.ok();
            if (done)
                digest = orv::ftp::FileDigest(path);
            if (o.result == 20550 && !annullato_)
                warning(QStringLiteral("Attenzione: il file ") + name
                        + QStringLiteral(" non è ancora presente sul server; i suoi permessi "
                                         "saranno impostati al prossimo aggiornamento."));
            else if (!done)
                failure(azione, o, QStringLiteral("nell'impostazione dei permessi del file ") + name);
        }
    } else {
        store(orv::ftp::Binary);
    }
    ftp_.transferType = orv::ftp::Binary;
    if (done && !annullato_)
        registro_->registra(host_ + QLatin1Char('/') + folder_ + QLatin1Char('/') + name, mtime, size,
                            digest, stato);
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
