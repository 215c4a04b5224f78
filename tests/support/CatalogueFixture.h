#pragma once
// Catalogue folders for tests: fresh copies of the program's empty catalogue, and a text dump of a
// database (schema, user_version and every row) to tell whether anything changed.
#include "platform/db/Database.h"
#include "store/CopiaCartella.h"
#include "store/EmptyCatalogue.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace fixture {

// A new catalogue folder root/name made from the empty catalogue of the program folder home
// (made first when missing); empty when that fails.
inline QString makeCatalogue(const QString& home, const QString& root, const QString& name)
{
    QDir().mkpath(home);
    if (!orv::store::ensureEmptyCatalogue(home, QStringLiteral(ORV_SOURCE_DATA_DIR "/new")))
        return {};
    const QString folder = QDir(root).filePath(name);
    if (!QDir().mkpath(folder))
        return {};
    orv::store::CopiaCartella(QDir(home).filePath(QStringLiteral("new")), folder);
    return folder;
}

// Every row of every table of db in rowid order, a line each ("table | value | value"); withTypes
// puts each value's type before it.
inline QStringList tableRows(orv::db::Database& db, bool withTypes = false)
{
    QStringList out;
    for (const QString& table : db.tables()) {
        const auto rows = db.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        for (const auto& row : rows.rows) {
            QStringList values;
            for (const QVariant& v : row) {
                const QString type = withTypes ? QString::fromLatin1(v.typeName()) + QLatin1Char(':') : QString();
                values << (v.isNull() ? QStringLiteral("<NULL>") : type + v.toString());
            }
            out << table + QStringLiteral(" | ") + values.join(QStringLiteral(" | "));
        }
    }
    return out;
}

// Everything a database holds, as text: the schema of each table, user_version, every row.
inline QString dump(const QString& path)
{
    orv::db::Database db;
    db.open(path, orv::db::OpenMode::ReadOnly);
    QStringList out;
    out << QStringLiteral("user_version ") + db.scalar(QStringLiteral("PRAGMA user_version")).toString();
    const auto schema = db.query(QStringLiteral(
        "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (const auto& row : schema.rows)
        out << row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString() + ": "
                   + row.value(2).toString();
    out << tableRows(db, true);
    return out.join(QLatin1Char('\n'));
}

}  // namespace fixture
