#include "store/CatalogueCheck.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"

#include <QDir>

#include <algorithm>
#include <initializer_list>

namespace orv::store {

QString catalogueDatabasePath(const QString& folder)
{
    const QString found = orv::fs::findPath(folder, QStringLiteral("catalog.mdb"));
    return found.isEmpty() ? QDir(folder).filePath(QStringLiteral("catalog.mdb")) : found;
}

bool isCatalogue(orv::db::Database& db)
{
    struct Table {
        const char* name;
        std::initializer_list<const char*> keys;
    };
    static const Table required[] = {
        {"articoli", {"ID", "catID", "ordinamento"}},
        {"categorie", {"ID", "genitore", "livello", "ordinamento"}},
        {"generale", {}},
        {"opzioni", {"ID"}},
        {"pagamento", {}},
    };
    for (const Table& t : required) {
        const QList<orv::db::ColumnInfo> columns = db.columns(QString::fromLatin1(t.name));
        if (columns.isEmpty())
            return false;
        for (const char* key : t.keys) {
            const QString name = QString::fromLatin1(key);
            if (std::none_of(columns.begin(), columns.end(), [&](const orv::db::ColumnInfo& c) {
                    return c.name.compare(name, Qt::CaseInsensitive) == 0;
                }))
                return false;
        }
    }
    return true;
}

void checkCatalogue(orv::db::Database& db)
{
    if (!isCatalogue(db))
        throw orv::db::Error(orv::db::ErrorKind::Damaged,
                             QStringLiteral("the database is not a catalogue"));
    db.quickCheck();
}

void checkCatalogueFolder(const QString& folder)
{
    orv::db::Database db;
    db.open(catalogueDatabasePath(folder), orv::db::OpenMode::Shared);
    checkCatalogue(db);
}

}  // namespace orv::store
