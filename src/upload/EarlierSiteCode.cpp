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
#include <QSet>

#include <vector>

namespace orv::upload {

namespace {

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

// Every row of the account is looked at, whatever host, folder or code it names:
// - in the scripts or pages folder now set, a file the local folder holds stays (an ASP script
//   excepted, on a server that does not run them); of the others, the earlier code's scripts and
//   data go, and in the pages folder the current code's too (scripts sent there once) and the
//   pages the build no longer makes (they post to the scripts they were built with);
// - in any other folder, everything sent there goes: an earlier scripts or pages folder;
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
    QMap<QString, QStringList> unreached;
    for (const QString& recorded : registro_->inviatiSotto(QString())) {
        const qsizetype first = recorded.indexOf(QLatin1Char('/'));
        const qsizetype last = recorded.lastIndexOf(QLatin1Char('/'));
        if (first <= 0 || last <= first)
            continue;
        const QString host = recorded.left(first);
        const QString folder = recorded.mid(first + 1, last - first - 1);
        const QString name = recorded.mid(last + 1);
        if (name.isEmpty() || isScriptData(name))
            continue;
        const QString code = orv::store::siteCodeOfScriptFile(name);
        const bool earlierCode = !code.isEmpty() && !current.isEmpty() && !current.contains(code);
        if (!sameServer(host)) {
            if (earlierCode)
                unreached[host + QStringLiteral(", cartella ") + folder] << name;
            continue;
        }
        const QString at = absoluteFolder(folder);
        if (at.isEmpty())
            continue;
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
        if (!goes)
            continue;
        const QString path = (at.endsWith(QLatin1Char('/')) ? at : at + QLatin1Char('/')) + name;
        (code.isEmpty() && !isScript(name) && !isAspScript(name) ? pages : scripts).push_back({recorded, path});
    }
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
    if (!notRemoved_.isEmpty())
        text = QStringLiteral("Il sito è stato aggiornato, ma non è stato possibile eliminare dal server "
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
    return text;
}

} // namespace orv::upload
