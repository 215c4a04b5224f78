#include "ui/ReopenedCatalogue.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/OwnerLock.h"
#include "store/CatalogState.h"
#include "store/CatalogueCheck.h"
#include "store/CatalogueLock.h"
#include "ui/FieldBinder.h"

#include <QDir>

#include <vector>

using namespace orv;
using store::catalogState;

QString recordNamed(const db::RecordCursor& c)
{
    if (!c.hasRecord())
        return {};
    const auto text = [&c](const char* column) {
        return c.hasColumn(QLatin1String(column)) ? c.value(QLatin1String(column)).toString().trimmed()
                                                  : QString();
    };
    if (c.hasColumn(QStringLiteral("catID"))) {
        const QString code = text("codice");
        return (code.isEmpty() ? QStringLiteral("Articolo senza codice")
                               : QStringLiteral("Articolo '") + code + u'\'')
               + QStringLiteral(" (") + text("titolo") + QStringLiteral("): ");
    }
    if (c.hasColumn(QStringLiteral("genitore")))
        return QStringLiteral("Reparto '") + text("titolo") + QStringLiteral("' (") + text("ID")
               + QStringLiteral("): ");
    return {};
}

bool saveThroughReopenedCatalogue(const std::array<FieldBinder*, 3>& binders, QString* why)
{
    why->clear();
    const QString folder = catalogState().CartellaCatalogo;
    if (folder.isEmpty())
        return false;
    struct Pending {
        QString table;
        int language = 1;
        QVariant id;  // null for the settings row, the table's only one
        std::vector<std::pair<QString, QVariant>> values;
    };
    std::vector<Pending> pending;
    try {
        for (FieldBinder* b : binders) {
            if (!b || !b->isDirty())
                continue;
            Pending p;
            const db::RecordCursor& c = b->cursor();
            p.table = c.table();
            p.language = c.language();
            if (p.table != QLatin1String("generale"))
                p.id = c.value(QStringLiteral("ID"));
            // A refused value was told, as a save tells it: mended, the next close saves it.
            if (!b->pendingValues(&p.values))
                return false;
            if (!p.values.empty() && (p.table == QLatin1String("generale") || p.id.isValid()))
                pending.push_back(std::move(p));
        }
    } catch (const db::Error&) {
        return false;  // the record itself cannot be told any more: nothing to write it to
    }
    if (pending.empty())
        return false;
    // Opened as at an opening: the folder's lock taken again (somebody else may have opened the
    // catalogue while its medium was away), the catalogue checked, then a connection of its own.
    const QString lockFile = QDir(folder).filePath(QString::fromLatin1(store::kCatalogueLockFile));
    if (!sys::OwnerLock::read(lockFile).isThisProcess())
        store::releaseCatalogueLock();
    if (QString held; !store::takeCatalogueLock(folder, &held)) {
        *why = held;
        return false;
    }
    try {
        store::checkCatalogueFolder(folder);
        db::Database fresh;
        fresh.open(store::catalogueDatabasePath(folder), db::OpenMode::Exclusive);
        {
            db::Transaction transaction(fresh);
            for (const Pending& p : pending) {
                db::RecordCursor record(fresh, p.table, p.language);
                if (!p.id.isNull())
                    record.setCondition(QStringLiteral("ID=?"), {p.id});
                record.refresh();
                if (!record.hasRecord())
                    throw db::Error(db::ErrorKind::NoRecord, QStringLiteral("the record is gone"));
                record.edit();
                for (const auto& [column, value] : p.values)
                    record.setValue(column, value);
                record.update();
            }
            transaction.commit();
        }
        fresh.close();
    } catch (const store::CatalogueRefused& e) {
        *why = e.reason();
        return false;
    } catch (const db::Error& e) {
        // The medium still away, the disk still full: the save's own reason stands.
        if (e.kind() == db::ErrorKind::NoRecord)
            *why = QStringLiteral("il record modificato non è più nel catalogo.");
        return false;
    }
    for (FieldBinder* b : binders)
        if (b && b->isDirty())
            b->discard();
    return true;
}
