// The upload's share in a change of the shop's address: the scripts, price lists and search data
// named with the earlier site code stay reachable on the server, and a page opened before the
// change still posts its order to that script, which prices it from its own stale list. The build
// removes them from the scripts folder; the upload then deletes from the server those this
// account sent there itself (its bookkeeping says which), and only those.
#include "upload/UpdateFTP.h"

#include "platform/fs/Fs.h"
#include "store/SiteAddress.h"
#include "upload/Registro.h"

#include <QSet>

namespace orv::upload {

// The shop's codes now: those of the build's files in the folder that the pass sent or found
// current.
QSet<QString> UploadRun::currentSiteCodes(const QString& cartellaOnline, const QStringList& files) const
{
    QSet<QString> current;
    for (const QString& name : files) {
        const QString code = orv::store::siteCodeOfScriptFile(name);
        if (!code.isEmpty() && list_.names(cartellaOnline + QLatin1Char('/') + name))
            current.insert(code);
    }
    return current;
}

void UploadRun::removeEarlierSiteCode(const QString& cartellaOnline, const QStringList& files)
{
    const QSet<QString> current = currentSiteCodes(cartellaOnline, files);
    if (current.isEmpty())
        return; // nothing tells which code is the shop's
    const QSet<QString> local(files.cbegin(), files.cend());
    const QString prefix = key(QString());
    for (const QString& recorded : registro_->inviatiSotto(prefix)) {
        if (annullato_)
            return;
        const QString name = recorded.mid(prefix.size());
        const QString code = orv::store::siteCodeOfScriptFile(name);
        // A file still in the local folder is not the build's to drop: the user's own, or one
        // the build could not remove (it said so).
        if (code.isEmpty() || current.contains(code) || local.contains(name))
            continue;
        if (listed_ && listingWhole_ && !listed_->contains(name)) {
            registro_->dimentica(recorded); // gone from the server already
            continue;
        }
        removeRemote(recorded, name);
    }
}

// The scripts folder changed ("cgi-bin" to "cgi"): the site code stays, and the order script this
// account sent into the earlier folder would price orders from its own stale list for as long as
// it stays. The shop's files of its current codes that the rows place in another folder of this
// host are deleted there; in the pages folder, only those its local folder does not hold. Files
// of other codes elsewhere are left: they may be another shop's of the same account.
void UploadRun::removeFromEarlierScriptsFolders(const QStringList& files)
{
    const QSet<QString> current = currentSiteCodes(scripts_, files);
    if (current.isEmpty())
        return;
    const QString hostPrefix = host_ + QLatin1Char('/');
    // The same folder may be spelled otherwise in older rows ("www/cgi-bin", "/www/cgi-bin").
    const QString here = absoluteFolder(folder_);
    QString pages = normalisedFolder(account_.folderFTP.trimmed());
    pages = absoluteFolder(pages.isEmpty() ? QStringLiteral(".") : pages);
    if (here.isEmpty())
        return;
    const QStringList site = orv::fs::names(site_, orv::fs::Filter::Files);
    const QSet<QString> sitePages(site.cbegin(), site.cend());
    for (const QString& recorded : registro_->inviatiSotto(hostPrefix)) {
        if (annullato_ || makeErr_)
            return;
        const qsizetype slash = recorded.lastIndexOf(QLatin1Char('/'));
        const QString name = recorded.mid(slash + 1);
        if (!current.contains(orv::store::siteCodeOfScriptFile(name)))
            continue;
        const QString folder = absoluteFolder(recorded.mid(hostPrefix.size(), slash - hostPrefix.size()));
        if (folder.isEmpty() || folder == here || (folder == pages && sitePages.contains(name)))
            continue;
        removeRemote(recorded, (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name);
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
    return QStringLiteral("Il sito è stato aggiornato, ma non è stato possibile eliminare dal server "
                          "questi file che vi aveva inviato per un precedente indirizzo del negozio o "
                          "una precedente cartella degli script:\r\n")
           + notRemoved_.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\nFinché restano sul server, un ordine inviato da una pagina aperta prima "
                            "del cambio può essere calcolato con i prezzi di allora. Al "
                            "prossimo aggiornamento si tenterà di nuovo di eliminarli; altrimenti "
                            "eliminarli dal server a mano.");
}

} // namespace orv::upload
