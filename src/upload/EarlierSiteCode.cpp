// The upload's share in a change of the shop's address: the scripts, price lists and search data
// named with the earlier site code stay reachable on the server, and a page opened before the
// change still posts its order to that script, which prices it from its own stale list. The build
// removes them from the scripts folder; the upload then deletes from the server those this
// account sent there itself (its bookkeeping says which), and only those.
#include "upload/UpdateFTP.h"

#include "store/SiteAddress.h"
#include "upload/Registro.h"

#include <QSet>

namespace orv::upload {

void UploadRun::removeEarlierSiteCode(const QString& cartellaOnline, const QStringList& files)
{
    // The shop's codes now: those of the build's files that this pass sent or found current.
    QSet<QString> current;
    for (const QString& name : files) {
        const QString code = orv::store::siteCodeOfScriptFile(name);
        if (!code.isEmpty() && list_.names(cartellaOnline + QLatin1Char('/') + name))
            current.insert(code);
    }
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
        emit stepChanged(QStringLiteral("Eliminazione del file ") + name);
        ftp_.sendCommand(QStringLiteral("DELE ") + name);
        const Outcome o = wait();
        if (o.ok())
            registro_->dimentica(recorded);
        else if (!annullato_)
            // The row stays: the next upload tries again.
            notRemoved_ << name + QStringLiteral(" (") + o.message.trimmed() + QLatin1Char(')');
    }
}

QString UploadRun::notRemovedText() const
{
    return QStringLiteral("Il sito è stato aggiornato, ma non è stato possibile eliminare dal server "
                          "questi file del precedente indirizzo del negozio:\r\n")
           + notRemoved_.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\nFinché restano sul server, un ordine inviato da una pagina aperta prima "
                            "del cambio di indirizzo può essere calcolato con i prezzi di allora. Al "
                            "prossimo aggiornamento si tenterà di nuovo di eliminarli; altrimenti "
                            "eliminarli dal server a mano.");
}

} // namespace orv::upload
