/*
 * Builds the FTP account of the open catalogue and runs the update-site command through an
 * UpdateWindows implementation, which supplies every dialog. The command runs in this order: the
 * optional offline-template warning, a check that the upload list fits the built folders, a choice
 * when the catalogue changed since its last build, the upload options, and then the run, which the
 * windows show. Returning at any step sends nothing. Any std::exception ends in the same warning
 * as a list that does not fit.
 */
#include "upload/AggiornaSito.h"

#include "generator/JavaSearch.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/Secrets.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "store/SiteAddress.h"
#include "store/TemplateChoice.h"

namespace orv::upload {

AccountFTP accountOfCatalogue()
{
    AccountFTP a;
    const auto& state = orv::store::catalogState();
    // The FTP fields are read only when the settings row exists and holds a record; otherwise they
    // keep AccountFTP's defaults, while the shop URL and the password are still filled in.
    if (state.dataGenerale && state.dataGenerale->hasRecord()) {
        const auto text = [&](const char* column) {
            return state.dataGenerale->value(QLatin1String(column)).toString();
        };
        a.host = text("hostname");
        a.user = text("username");
        a.folderFTP = text("folderFTP");
        a.folderCGI = text("folderCGI");
        a.serverNT = orv::db::toBool(state.dataGenerale->value(QStringLiteral("serverNT")));
        a.urlOrdine = orv::store::webAddress(text("CGIordine"));
    }
    if (!state.siteSettings().url.isEmpty())
        a.urlNegozio = orv::store::URLSito() + QStringLiteral("/index.htm");
    a.password = orv::sys::readFtpPassword(state.CartellaCatalogo);
    return a;
}

void AggiornaSito(UpdateWindows& windows)
{
    auto& state = orv::store::catalogState();
    auto& messaggi = orv::store::messaggi();
    const QString noBuild = buildFirstMessage();
    try {
        const QString noShowCD = orv::sys::getSetting(QString::fromLatin1(orv::sys::kApplication),
                                                      QStringLiteral("AppIni"),
                                                      QStringLiteral("NoShowCD"));
        // The warning is skipped only when NoShowCD is exactly "1"; declining it returns before
        // any other check.
        if (noShowCD != QLatin1String("1")
            && orv::generator::IsTemplateCD(orv::store::templateFolder(state.CartellaTemplate))
            && !windows.confirmOfflineTemplate())
            return;
        if (!uploadListFits(state.CartellaCatalogo, state.CartellaSito, state.CartellaScript)) {
            messaggi.warning(noBuild);
            return;
        }
        // Said before anything is sent; building first is what the person most often wants.
        bool asBuilt = false;
        if (changedSinceBuild(LastBuildList(state.CartellaCatalogo), state.CartellaCatalogo)) {
            switch (windows.catalogueChanged()) {
            case UpdateWindows::Changed::Cancel:
                return;
            case UpdateWindows::Changed::UploadAsBuilt:
                asBuilt = true;
                break;
            case UpdateWindows::Changed::BuildAndUpload:
                // After the build both checks run again, and a list that still does not fit or a
                // catalogue that still differs ends the command silently, since the build window
                // gave the reason.
                windows.build();
                // A build refused, cancelled or failed said why; nothing is sent.
                if (!uploadListFits(state.CartellaCatalogo, state.CartellaSito, state.CartellaScript)
                    || changedSinceBuild(LastBuildList(state.CartellaCatalogo), state.CartellaCatalogo))
                    return;
                break;
            }
        }
        if (!windows.chooseOptions())
            return;
        UploadRun run(messaggi, state.CartellaCatalogo, state.CartellaSito, state.CartellaScript,
                      accountOfCatalogue());
        // Only the UploadAsBuilt answer marks the run this way.
        if (asBuilt)
            run.acceptChangedCatalogue();
        windows.showUpload(run);
    } catch (const std::exception&) {
        // noBuild is computed before the try, so it can be shown here.
        messaggi.warning(noBuild);
    }
}

} // namespace orv::upload
