// The upload's share in a change of the shop's settings (its address, and so its site code; the
// scripts or pages folder; the way the host is written): the scripts, price lists and search data
// of an earlier code, and what went into a folder no longer set, stay reachable on the server, and
// a page opened before the change still posts its order to such a script, which prices it from its
// own stale list. Once every page of the build is on the server, none posts to them any more: the
// upload then deletes those this account sent (its bookkeeping says which and where), the pages
// before the scripts they post to, and names in the end question those it cannot reach.
#include "upload/UpdateFTP.h"

#include "platform/fs/Fs.h"
#include "store/SiteAddress.h"
#include "upload/Registro.h"
#include "upload/RemoteFiles.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>

#include <vector>

namespace orv::upload {

namespace {

const QByteArray kMarkerState = "marcatore";

bool isPage(const QString& name)
{
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

QSet<QString> addressesOf(const QString& host)
{
    QSet<QString> addresses;
    for (const QHostAddress& a : QHostInfo::fromName(host).addresses())
        addresses.insert(a.toString());
    return addresses;
}

} // namespace

// The shop's codes now: those of the build's files in the scripts and site folders.
QSet<QString> UploadRun::currentSiteCodes() const
{
    QSet<QString> current;
    for (const QString& folder : {scripts_, site_})
        for (const QString& name : orv::fs::names(folder, orv::fs::Filter::Files)) {
            const QString code = orv::store::siteCodeOfScriptFile(name);
            if (!code.isEmpty() && list_.names(folder + QLatin1Char('/') + name))
                current.insert(code);
        }
    return current;
}

// A host as the rows wrote it is this upload's server when it is written the same way or names
// the same address ("localhost" and "127.0.0.1"): the account (user and port) is the same.
bool UploadRun::sameServer(const QString& host)
{
    if (host.compare(host_, Qt::CaseInsensitive) == 0)
        return true;
    const QString key = host.toLower();
    const auto it = sameServer_.constFind(key);
    if (it != sameServer_.cend())
        return *it;
    const QSet<QString> here = addressesOf(host_);
    const bool same = here.intersects(addressesOf(host));
    sameServer_.insert(key, same);
    return same;
}

// A folder of the rows spelled otherwise than the scripts and pages folders now set may still be
// one of them (a host's "www" is often a link to "public_html"): what the server shows in it
// decides, a marker file stored into each folder now set and looked for through the other path.
// Shown there, it is that folder; not shown where the server answers that no such file is there,
// it is another folder; anything else leaves it unknown, and nothing of it is deleted.
UploadRun::FolderKind UploadRun::folderKind(const QString& at, const QString& scriptsHere,
                                            const QString& pagesHere)
{
    const Sameness pages = sameFolder(at, pagesHere, scriptsHere, pagesHere);
    if (pages == Sameness::Same)
        return FolderKind::Pages;
    const Sameness scripts = sameFolder(at, scriptsHere, scriptsHere, pagesHere);
    if (scripts == Sameness::Same)
        return FolderKind::Scripts;
    return pages == Sameness::Different && scripts == Sameness::Different ? FolderKind::Other
                                                                          : FolderKind::Unknown;
}

// Whether the folder at is the folder now set (one of scriptsHere and pagesHere) as the server
// shows it: the marker stored into that one, looked for through at.
UploadRun::Sameness UploadRun::sameFolder(const QString& at, const QString& set, const QString& scriptsHere,
                                          const QString& pagesHere)
{
    if (at == set)
        return Sameness::Same;
    const QString cacheKey = at + QLatin1Char('\n') + set;
    const auto known = sameness_.constFind(cacheKey);
    if (known != sameness_.cend())
        return *known;
    if (!markerTried_.contains(set) && !placeMarkers(scriptsHere, pagesHere))
        return Sameness::Unknown;
    Sameness same = Sameness::Unknown;
    if (markers_.contains(set) && !annullato_ && !makeErr_) {
        ftp_.sendCommand(QStringLiteral("MDTM ") + (at.endsWith(QLatin1Char('/')) ? at : at + QLatin1Char('/'))
                         + markers_.value(set));
        const Outcome o = wait();
        if (o.ok())
            same = Sameness::Same;
        else if (o.result == 20550)
            same = Sameness::Different;
        else if (!ftp_.connected() && !annullato_)
            failure(Cartella, o, QStringLiteral("nel controllo della cartella ") + at);
    }
    if (annullato_ || makeErr_)
        return Sameness::Unknown;
    note(QStringLiteral("Cartella ") + at
         + (same == Sameness::Same        ? QStringLiteral(": è la cartella ")
            : same == Sameness::Different ? QStringLiteral(": non è la cartella ")
                                          : QStringLiteral(": non si può stabilire se è la cartella "))
         + set);
    if (same != Sameness::Unknown)
        sameness_.insert(cacheKey, same);
    return same;
}

// One marker in each folder now set that takes it; false when none did.
bool UploadRun::placeMarkers(const QString& scriptsHere, const QString& pagesHere)
{
    for (const QString& folder : {pagesHere, scriptsHere})
        placeMarker(folder);
    return !markers_.isEmpty() && !annullato_ && !makeErr_;
}

// A marker file of its own in the folder (the one of the pages folder must not pass for the
// other's); tried once per folder until the markers are removed.
bool UploadRun::placeMarker(const QString& folder)
{
    if (markers_.contains(folder))
        return true;
    if (markerTried_.contains(folder) || annullato_ || makeErr_)
        return false;
    markerTried_.insert(folder);
    QTemporaryFile local;
    if (!local.open() || local.write("orvanta\n") < 0 || !local.flush())
        return false;
    const QString name = QStringLiteral("orvtmp-cartella-%1.txt")
                             .arg(QString::number(QRandomGenerator::system()->generate64(), 16));
    const QString path = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
    // Recorded first: one a cancel leaves on the server goes at the next upload.
    if (!registro_->registra(host_ + QLatin1Char('/') + path, 0, 8, {}, kMarkerState))
        return false;
    ftp_.transferType = orv::ftp::Binary;
    ftp_.storeFile(path, local.fileName());
    const Outcome o = wait();
    if (o.ok()) {
        markers_.insert(folder, name);
        return !annullato_ && !makeErr_;
    }
    if (!ftp_.connected() && !annullato_)
        failure(Cartella, o, QStringLiteral("nell'invio del file ") + path);
    return false;
}

void UploadRun::removeMarkers()
{
    for (auto it = markers_.cbegin(); it != markers_.cend() && ftp_.connected() && !annullato_; ++it) {
        const QString path = (it.key().endsWith(QLatin1Char('/')) ? it.key() : it.key() + QLatin1Char('/')) + it.value();
        removeRemote(host_ + QLatin1Char('/') + path, path);
    }
    markers_.clear();
    markerTried_.clear();
}

// Every row of the account is looked at, whatever host, folder or code it names:
// - in the scripts or pages folder now set (as the server shows it, see folderKind), a file the
//   local folder holds stays (an ASP script excepted, on a server that does not run them); of the
//   others, the earlier code's scripts and data go, and in the pages folder the current code's
//   too (scripts sent there once) and the pages the build no longer makes (they post to the
//   scripts they were built with);
// - in any other folder, everything sent there goes: an earlier scripts or pages folder;
// - in a folder the server did not show to be either, nothing goes: the files are named;
// - a row another catalogue folder made (this one is its copy) is never acted on: what would go
//   is named, and the row forgotten here, as the other folder's shop may still serve it;
// - on another server (another account, or a host that is not this one's), the earlier code's
//   files are named.
// The files the scripts write on the server (".ris", ".ric") are never deleted. When the code is
// not known (no script file on the build's list) only the other folders are cleared.
void UploadRun::removeEarlierSiteCode()
{
    const auto here = [this](const QString& setting) {
        const QString folder = normalisedFolder(setting.trimmed());
        return absoluteFolder(folder.isEmpty() ? QStringLiteral(".") : folder);
    };
    const QString scriptsHere = here(account_.folderCGI), pagesHere = here(account_.folderFTP);
    if (scriptsHere.isEmpty() || pagesHere.isEmpty())
        return;
    const QSet<QString> current = currentSiteCodes();
    const QStringList scriptNames = orv::fs::names(scripts_, orv::fs::Filter::Files);
    const QStringList siteNames = orv::fs::names(site_, orv::fs::Filter::Files);
    const QSet<QString> localScripts(scriptNames.cbegin(), scriptNames.cend());
    const QSet<QString> localSite(siteNames.cbegin(), siteNames.cend());

    struct Earlier {
        QString recorded, path;
    };
    std::vector<Earlier> pages, scripts;
    QMap<QString, QStringList> unreached, unknown, others;
    for (const Registro::Chiave& row : registro_->inviatiSotto(QString())) {
        const QString& recorded = row.key;
        const qsizetype first = recorded.indexOf(QLatin1Char('/'));
        const qsizetype last = recorded.lastIndexOf(QLatin1Char('/'));
        if (first <= 0 || last <= first)
            continue;
        const QString host = recorded.left(first);
        const QString folder = recorded.mid(first + 1, last - first - 1);
        const QString name = recorded.mid(last + 1);
        if (name.isEmpty() || isScriptData(name))
            continue;
        // A marker a stopped upload left.
        if (const auto r = registro_->inviato(recorded); r && r->stato == kMarkerState) {
            if (sameServer(host) && !absoluteFolder(folder).isEmpty())
                pages.push_back({recorded, absoluteFolder(folder) + QLatin1Char('/') + name});
            continue;
        }
        // An order script left as a forwarder stays for a while (see OrderForwarder.cpp).
        bool expired = false;
        if (row.propria && isForwarder(recorded, &expired) && !expired)
            continue;
        const QString code = orv::store::siteCodeOfScriptFile(name);
        const bool earlierCode = !code.isEmpty() && !current.isEmpty() && !current.contains(code);
        if (!sameServer(host)) {
            if (earlierCode)
                unreached[host + QStringLiteral(", cartella ") + folder] << name;
            continue;
        }
        QString at = absoluteFolder(folder);
        if (at.isEmpty())
            continue;
        if (at != scriptsHere && at != pagesHere) {
            if (annullato_ || makeErr_)
                break;
            switch (folderKind(at, scriptsHere, pagesHere)) {
            case FolderKind::Pages:
                at = pagesHere;
                break;
            case FolderKind::Scripts:
                at = scriptsHere;
                break;
            case FolderKind::Unknown:
                unknown[folder] << name;
                continue;
            case FolderKind::Other:
                break;
            }
        }
        bool goes = true;
        if (at == scriptsHere || at == pagesHere) {
            // A page the last build did not make stays in the local folder, off its list.
            const bool unbuilt = at == pagesHere && isPage(name) && soloNegozio_
                                 && !list_.names(site_ + QLatin1Char('/') + name);
            const bool held = (at == scriptsHere && localScripts.contains(name))
                              || (at == pagesHere && localSite.contains(name) && !unbuilt);
            if (held)
                goes = !account_.serverNT && isAspScript(name);
            else
                goes = earlierCode || (!code.isEmpty() && !current.isEmpty() && at != scriptsHere)
                       || (at == pagesHere && isPage(name));
        }
        if (!goes) {
            // Sent again under the folder's own spelling: one row is enough.
            if (at != absoluteFolder(folder))
                registro_->dimentica(recorded);
            continue;
        }
        if (!row.propria) {
            others[folder] << name;
            registro_->dimentica(recorded);
            continue;
        }
        const QString path = (at.endsWith(QLatin1Char('/')) ? at : at + QLatin1Char('/')) + name;
        (code.isEmpty() && !isScript(name) && !isAspScript(name) ? pages : scripts).push_back({recorded, path});
    }
    // Nothing goes while the shop's address does not serve what is set now.
    if ((!pages.empty() || !scripts.empty()) && !addressServes(scriptsHere, pagesHere)) {
        pages.clear();
        scripts.clear();
    }
    removeMarkers();
    if (annullato_ || makeErr_)
        return;
    for (const Registro::AltroInvio& other : registro_->scriptDiAltri()) {
        const qsizetype first = other.key.indexOf(QLatin1Char('/'));
        const qsizetype last = other.key.lastIndexOf(QLatin1Char('/'));
        const QString code = orv::store::siteCodeOfScriptFile(other.key.mid(last + 1));
        if (first > 0 && last > first && !code.isEmpty() && !current.isEmpty() && !current.contains(code))
            unreached[other.key.left(first) + QStringLiteral(" (utente ") + other.user
                      + (other.port == 21 ? QString() : QStringLiteral(", porta %1").arg(other.port))
                      + QStringLiteral("), cartella ") + other.key.mid(first + 1, last - first - 1)]
                << other.key.mid(last + 1);
    }
    for (auto it = unreached.cbegin(); it != unreached.cend(); ++it)
        unreachable_ << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    for (auto it = unknown.cbegin(); it != unknown.cend(); ++it)
        unknownFolder_ << QStringLiteral("cartella ") + it.key() + QStringLiteral(": ") + shortList(it.value());
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        otherCatalogue_ << QStringLiteral("cartella ") + it.key() + QStringLiteral(": ") + shortList(it.value());

    for (const Earlier& e : pages) {
        if (annullato_ || makeErr_)
            return;
        removeRemote(e.recorded, e.path);
    }
    // An earlier page the server kept still posts to these.
    const bool pagesLeft = !notRemoved_.isEmpty();
    for (const Earlier& e : scripts) {
        if (annullato_ || makeErr_)
            return;
        if (pagesLeft)
            notRemoved_ << e.path + QStringLiteral(" (lasciato perché le pagine precedenti sono rimaste)");
        else
            removeRemote(e.recorded, e.path);
    }
}

// At most ten names of a folder, and how many more.
QString UploadRun::shortList(const QStringList& names)
{
    constexpr int kShown = 10;
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown)
        text += QStringLiteral(" e altri %1").arg(names.size() - kShown);
    return text;
}

// DELE of a file the rows say this account sent; the row goes with the file, or when the server
// says the file is not there (550 to MDTM too). A refusal is kept for the end question and the
// row stays: the next upload tries again.
bool UploadRun::removeRemote(const QString& recorded, const QString& remotePath)
{
    emit stepChanged(QStringLiteral("Eliminazione del file ") + remotePath);
    ftp_.sendCommand(QStringLiteral("DELE ") + remotePath);
    const Outcome o = wait();
    if (o.ok()) {
        registro_->dimentica(recorded);
        return true;
    }
    if (annullato_)
        return false;
    if (o.result == 20550 && ftp_.connected()) {
        ftp_.sendCommand(QStringLiteral("MDTM ") + remotePath);
        if (wait().result == 20550) {
            registro_->dimentica(recorded);
            return true;
        }
    }
    if (!ftp_.connected()) {
        failure(Cartella, o, QStringLiteral("nell'eliminazione del file ") + remotePath);
        return false;
    }
    notRemoved_ << remotePath + QStringLiteral(" (") + o.message.trimmed() + QLatin1Char(')');
    return false;
}

QString UploadRun::notRemovedText() const
{
    QString text;
    if (!notServed_.isEmpty())
        text = QStringLiteral("Il sito è stato aggiornato, ma i file inviati per un precedente indirizzo del "
                              "negozio o una precedente cartella delle pagine o degli script non sono stati "
                              "eliminati né gli ordini inoltrati, perché l'indirizzo del negozio non mostra "
                              "le cartelle ora impostate:\r\n")
               + notServed_.join(QStringLiteral("\r\n"))
               + QStringLiteral("\r\nFinché le cartelle non sono corrette, gli script di prima ricevono ancora gli "
                                "ordini delle pagine aperte prima del cambio, con i prezzi di allora.");
    if (!notRemoved_.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + QStringLiteral("Il sito è stato aggiornato, ma non è stato possibile eliminare dal server "
                              "questi file che vi aveva inviato per un precedente indirizzo del negozio o "
                              "una precedente cartella delle pagine o degli script:\r\n")
               + notRemoved_.join(QStringLiteral("\r\n"))
               + QStringLiteral("\r\nFinché restano sul server, un ordine inviato da una pagina aperta prima "
                                "del cambio può essere calcolato con i prezzi di allora. Al "
                                "prossimo aggiornamento si tenterà di nuovo di eliminarli; altrimenti "
                                "eliminarli dal server a mano.");
    if (!unreachable_.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("Il sito è stato aggiornato, ma su un altro server o con un altro account FTP, "
                               "che questo aggiornamento non raggiunge, restano gli script e i listini di un "
                               "precedente indirizzo del negozio:\r\n")
                + unreachable_.join(QStringLiteral("\r\n"))
                + QStringLiteral("\r\nFinché restano, ricevono ancora ordini con i prezzi di allora: "
                                 "eliminarli dal server a mano.");
    }
    if (!unknownFolder_.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("Il sito è stato aggiornato, ma non è stato possibile stabilire se queste cartelle "
                               "del server, dove erano stati inviati questi file, sono quelle delle pagine o "
                               "degli script ora impostate: i file non sono stati eliminati.\r\n")
                + unknownFolder_.join(QStringLiteral("\r\n"))
                + QStringLiteral("\r\nSe non servono più al negozio, eliminarli dal server a mano.");
    }
    if (!otherCatalogue_.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("Il sito è stato aggiornato. Sul server restano questi file, inviati dalla cartella "
                               "del catalogo da cui questa è stata copiata (o spostata): potrebbero servire un "
                               "altro negozio e non sono stati eliminati.\r\n")
                + otherCatalogue_.join(QStringLiteral("\r\n"))
                + QStringLiteral("\r\nSe non servono più, eliminarli dal server a mano.");
    }
    return text;
}

} // namespace orv::upload
