/*
 * Edits the picture fields of the current row of dataArticoli, dataCategorie or dataGenerale. The
 * chooser runs through the editing port, and the name and size are written in one cursor edit. The
 * commands and the window are then refreshed. percorsoImmagine resolves a stored name against the
 * catalogue's work folder.
 */
#include "editing/Pictures.h"

#include "editing/Commands.h"
#include "editing/EditingState.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "store/CatalogState.h"
#include "store/Ports.h"

#include <QDir>

namespace orv::editing {

namespace {

using orv::db::RecordCursor;

// Null when the main window's cursor for that record is not set up; the callers then do nothing.
RecordCursor* cursorOf(PictureRecord record)
{
    store::CatalogState& s = store::catalogState();
    switch (record) {
    case PictureRecord::Article: return s.dataArticoli.get();
    case PictureRecord::Department: return s.dataCategorie.get();
    case PictureRecord::Settings: return s.dataGenerale.get();
    }
    return nullptr;
}

bool validNumber(PictureRecord record, int n)
{
    // Articles have pictures 0 to 2, departments and settings 0 and 1.
    return n >= 0 && n <= (record == PictureRecord::Article ? 2 : 1);
}

// Saves the values into the cursor's current row as one write; a failure drops the edit.
void store(RecordCursor& cursor, const QList<std::pair<QString, QVariant>>& values)
{
    try {
        cursor.edit();
        for (const auto& [column, value] : values)
            cursor.setValue(column, value);
        cursor.update();
    } catch (...) {
        // Cancelled only when edit() got as far as opening an edit; the failure then goes on to
        // the caller.
        if (cursor.editMode() != RecordCursor::EditMode::None)
            cursor.cancelUpdate();
        throw;
    }
}

// The window shows the stored picture and the clearing command follows it.
void showStored()
{
    aggiornaComandi();
    editingPort().showSelection(currentSelection());
}

}  // namespace

bool ModificaImmagine(PictureRecord record, int n)
{
    RecordCursor* cursor = cursorOf(record);
    if (!cursor || !validNumber(record, n) || !cursor->hasRecord())
        return false;
    // Example: PictureRecord::Article with n 2 uses immagine2, imgX2 and imgY2, and counts as
    // small.
    const QString field = QStringLiteral("immagine%1").arg(n);
    const QString current = cursor->value(field).toString();
    // The small picture, the button and the small logo are shown small in the shop's lists, menus
    // and page heads.
    const bool small = (record == PictureRecord::Article && n == 2) || (record == PictureRecord::Department && n == 1)
                       || (record == PictureRecord::Settings && n == 1);
    const std::optional<ChosenPicture> chosen =
        editingPort().choosePicture(current, small ? PictureSize::Small : PictureSize::Large);
    // An empty name is treated like a cancelled chooser.
    if (!chosen || chosen->name.isEmpty())
        return false;
    if (!orv::fs::isPlainFileName(chosen->name)) {
        store::messaggi().warning(
            QStringLiteral("Il nome dell'immagine \"%1\" non è valido: deve essere il nome di un "
                           "file della cartella work del catalogo.")
                .arg(chosen->name));
        return false;
    }
    // Checked again because the modal chooser ran between the first check and the write.
    if (!cursor->hasRecord())
        return false;
    store(*cursor, {{field, chosen->name},
                    {QStringLiteral("imgX%1").arg(n), chosen->width},
                    {QStringLiteral("imgY%1").arg(n), chosen->height}});
    showStored();
    return true;
}

bool EliminaImmagine(PictureRecord record, int n)
{
    RecordCursor* cursor = cursorOf(record);
    if (!cursor || !validNumber(record, n) || !cursor->hasRecord())
        return false;
    store(*cursor, {{QStringLiteral("immagine%1").arg(n), QString()}});
    showStored();
    return true;
}

QString percorsoImmagine(const QString& name)
{
    if (name.isEmpty() || !orv::fs::isPlainFileName(name))
        return {};
    // The work folder is looked up inside CartellaCatalogo; without it no path is returned.
    const QString work =
        orv::fs::findPath(store::catalogState().CartellaCatalogo, QStringLiteral("work"));
    if (work.isEmpty())
        return {};
    return orv::fs::findPath(work, name);
}

}  // namespace orv::editing
