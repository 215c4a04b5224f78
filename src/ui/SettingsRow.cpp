/*
 * Reads and writes columns of the shared settings cursor catalogState().dataGenerale. A missing
 * cursor or record counts as absent, and a database error becomes a null value or false.
 */
#include "ui/SettingsRow.h"

#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"

namespace settingsrow {

QVariant value(const QString& column)
{
    const auto& cursor = orv::store::catalogState().dataGenerale;
    if (!cursor || !cursor->hasRecord())
        return {};
    try {
        return cursor->value(column);
    } catch (const orv::db::Error&) {
        return {};
    }
}

bool write(const std::vector<std::pair<QString, QVariant>>& values)
{
    const auto& cursor = orv::store::catalogState().dataGenerale;
    if (!cursor || !cursor->hasRecord())
        return false;
    try {
        cursor->edit();
        for (const auto& [column, v] : values)
            cursor->setValue(column, v);
        cursor->update();
        return true;
    } catch (const orv::db::Error&) {
        try {
            // The failed edit is cancelled so the cursor leaves edit mode; an error from the
            // cancel itself is swallowed, so the caller still gets false.
            cursor->cancelUpdate();
        } catch (const orv::db::Error&) {
        }
        return false;
    }
}

}  // namespace settingsrow
