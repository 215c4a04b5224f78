#include "store/TemplateChoice.h"

#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/Ports.h"

#include <QDir>
#include <QFileInfo>

namespace orv::store {

namespace {

const QString kModelPattern = QStringLiteral("modello*.htm");
constexpr int kNameLength = 50;

}  // namespace

QString templateFolder(const QString& cartellaTemplate)
{
    // "template\<name>" as the state holds it; each part is looked up as a plain name.
    QString folder = orv::sys::programFolder();
    const QStringList parts = cartellaTemplate.split(u'\\');
    if (cartellaTemplate.isEmpty())
        return {};
    for (const QString& part : parts) {
        const QString next = orv::fs::findPath(folder, part);
        if (next.isEmpty())
            return {};
        folder = next;
    }
    return QFileInfo(folder).isDir() ? folder : QString();
}

bool hasPageModels(const QString& cartellaTemplate)
{
    const QString folder = templateFolder(cartellaTemplate);
    return !folder.isEmpty()
           && !orv::fs::names(folder, orv::fs::Filter::Files, kModelPattern).isEmpty();
}

bool CaricaModelli()
{
    MainWindowPort& window = mainWindow();
    window.clearPageModels();
    const QString folder = templateFolder(catalogState().CartellaTemplate);
    if (folder.isEmpty())
        return false;
    for (const QString& name : orv::fs::names(folder, orv::fs::Filter::Files, kModelPattern))
        window.addPageModel(name.left(name.size() - 4).left(kNameLength));
    return true;
}

bool ScegliTemplate()
{
    CatalogState& state = catalogState();
    orv::db::RecordCursor* settings = state.dataGenerale.get();
    QString current;
    try {
        if (settings && settings->hasRecord())
            current = settings->value(QStringLiteral("template")).toString();
    } catch (const orv::db::Error&) {
        // An unreadable row shows the chooser without a selection.
    }

    const QString chosen = mainWindow().chooseTemplate(current).left(kNameLength);
    if (chosen.isEmpty())
        return false;
    // The name becomes a path under the program folder and its files go into the site.
    if (!orv::fs::isPlainFileName(chosen)) {
        messaggi().warning(QStringLiteral("Il nome del template \"%1\" non è valido: deve essere "
                                          "il nome di una sola cartella della cartella template.")
                               .arg(chosen));
        return false;
    }
    try {
        if (!settings)
            throw orv::db::Error(orv::db::ErrorKind::NoRecord,
                                 QStringLiteral("nessun catalogo aperto"));
        settings->edit();
        settings->setValue(QStringLiteral("template"), chosen);
        settings->update();
    } catch (const orv::db::Error& e) {
        // A choice that is not saved would be lost at the next opening: say so now.
        if (settings && settings->editMode() != orv::db::RecordCursor::EditMode::None)
            settings->cancelUpdate();
        messaggi().warning(
            QStringLiteral("Impossibile salvare il template scelto:\n") + orv::db::describe(e));
        return false;
    }
    state.CartellaTemplate = QStringLiteral("template\\") + chosen;
    CaricaModelli();
    return true;
}

}  // namespace orv::store
