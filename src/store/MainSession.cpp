#include "store/MainSession.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/CatalogueLock.h"
#include "store/CatalogueRecovery.h"
#include "store/ChooseCatalog.h"
#include "store/Compaction.h"
#include "store/Languages.h"
#include "store/OpenCatalog.h"
#include "store/Ports.h"

#include <QFileInfo>

namespace orv::store {

int MainSession::load()
{
    CatalogState& state = catalogState();
    const QString program = orv::sys::programFolder();
    state.SoloFileModificati = true;
    orv::sys::saveSetting(QString::fromLatin1(orv::sys::kApplication), QStringLiteral("AppIni"),
                          QStringLiteral("Path"), program);
    state.CartellaCatalogo = program;
    state.FormatoPrezzo1 = QStringLiteral("0");
    state.FormatoPrezzo2 = QStringLiteral("0");

    // A missing or unreadable serverpath.net means the program folder, opened without question.
    if (const auto recorded = readServerPath()) {
        if (!recorded->isEmpty())
            state.CartellaCatalogo = *recorded;
        const Recovery recovery = recoverCatalogue(state.CartellaCatalogo, messaggi());
        const QString mdb =
            orv::fs::findPath(state.CartellaCatalogo, QStringLiteral("catalog.mdb"));
        if (mdb.isEmpty() || !QFileInfo(mdb).isFile()) {
            const QString folder = state.CartellaCatalogo;
            state.CartellaCatalogo.clear();
            // A stick not plugged in is told as such: the catalogue is still there, and stays
            // remembered so that it opens once the stick is back.
            QString why = recovery.outcome == Recovery::Outcome::Failed ? recovery.problem
                                                                        : mediumGoneText(folder);
            if (why.isEmpty())
                why = QStringLiteral("La cartella '%1' non contiene un catalogo valido.").arg(folder);
            if (messaggi().askYesNo(why + QStringLiteral("\nSi desidera aprire un altro catalogo?"),
                                    orv::sys::Messaggi::Button::Yes,
                                    orv::sys::Messaggi::Icon::Critical)) {
                // An accepted folder has reloaded the window by now; nothing chosen ends as a No.
                if (CambiaCatalogo(QStringLiteral("*")))
                    return kOtherCatalogue;
            }
        }
    }

    const int answer = ApriCatalogo();
    if (answer == 0) {
        mainWindow().unload();
    } else if (answer == 1) {
        mainWindow().catalogueOpened();
        CambiaLingua(1);
    }
    return answer;
}

void MainSession::unload()
{
    closeCatalogue();
    CatalogState& state = catalogState();
    if (state.CompattaAllUscita) {
        try {
            CompattaDB(state.CartellaCatalogo);
        } catch (...) {
        }
    }
    // The compaction writes the catalogue too: the folder stays ours until it is done.
    releaseCatalogueLock();
}

}  // namespace orv::store
