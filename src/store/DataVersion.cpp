#include "store/DataVersion.h"

#include "platform/db/Database.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <exception>

namespace orv::store {

namespace {

const QString kTable = QStringLiteral("versione_dati");

// Where the upload goes is no part of the shop the build makes.
bool watched(const QString& table, const QString& column)
{
    static const QSet<QString> account{QStringLiteral("hostname"), QStringLiteral("username"),
                                       QStringLiteral("password"), QStringLiteral("folderftp"),
                                       QStringLiteral("foldercgi"), QStringLiteral("servernt")};
    return table.compare(QLatin1String("generale"), Qt::CaseInsensitive) != 0
           || !account.contains(column.toLower());
}

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The triggers wanted for one table, by name.
QHash<QString, QString> triggersFor(db::Database& db, const QString& table)
{
    const QString bump = QStringLiteral(" BEGIN UPDATE %1 SET numero = numero + 1; END").arg(kTable);
    const QString prefix = kTable + QLatin1Char('_') + table + QLatin1Char('_');
    QStringList differs{QStringLiteral("OLD.rowid IS NOT NEW.rowid")};
    for (const db::ColumnInfo& c : db.columns(table))
        if (watched(table, c.name))
            // Compared byte for byte: a text that only changes its letter case is a change.
            differs << QStringLiteral("OLD.%1 IS NOT NEW.%1 COLLATE BINARY").arg(quoted(c.name));
    QHash<QString, QString> t;
    t.insert(prefix + QStringLiteral("ins"), QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2")
                                                     .arg(quoted(prefix + QStringLiteral("ins")), quoted(table))
                                                 + bump);
    t.insert(prefix + QStringLiteral("del"), QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2")
                                                     .arg(quoted(prefix + QStringLiteral("del")), quoted(table))
                                                 + bump);
    t.insert(prefix + QStringLiteral("upd"), QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 WHEN %3")
                                                     .arg(quoted(prefix + QStringLiteral("upd")), quoted(table),
                                                          differs.join(QStringLiteral(" OR ")))
                                                 + bump);
    return t;
}

} // namespace

void keepDataVersion(db::Database& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (numero INTEGER NOT NULL)").arg(kTable));
    db.exec(QStringLiteral("INSERT INTO %1 (numero) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM %1)").arg(kTable));
    QHash<QString, QString> wanted;
    const db::QueryResult tables = db.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                       "ESCAPE '\\' AND name NOT LIKE 'clip%' AND name <> ?"),
        {kTable});
    for (const QVariantList& row : tables.rows)
        wanted.insert(triggersFor(db, row.value(0).toString()));
    QHash<QString, QString> present;
    const db::QueryResult triggers = db.query(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE ? ESCAPE '\\'"),
        {kTable + QStringLiteral("\\_%")});
    for (const QVariantList& row : triggers.rows)
        present.insert(row.value(0).toString(), row.value(1).toString());
    if (present == wanted)
        return;
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        if (wanted.value(it.key()) != it.value())
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(quoted(it.key())));
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (present.value(it.key()) != it.value())
            db.exec(it.value());
    db.exec(QStringLiteral("UPDATE %1 SET numero = numero + 1").arg(kTable));
}

bool isDataVersionTrigger(const QString& sql)
{
    static const QRegularExpression made(QStringLiteral(
        "^CREATE TRIGGER \"versione_dati_[^\"]+_(ins|del|upd)\" AFTER (INSERT|DELETE|UPDATE) ON \"[^\"]+\""
        "( WHEN OLD\\.rowid IS NOT NEW\\.rowid( OR OLD\\.(?<c>\"[^\"]*\") IS NOT NEW\\.\\k<c> COLLATE BINARY)*)?"
        " BEGIN UPDATE versione_dati SET numero = numero \\+ 1; END$"));
    return made.match(sql).hasMatch();
}

qint64 dataVersion(db::Database& db)
{
    try {
        if (db.columns(kTable).isEmpty())
            return -1;
        const QVariant n = db.scalar(QStringLiteral("SELECT numero FROM %1 LIMIT 1").arg(kTable));
        bool ok = false;
        const qint64 v = n.toLongLong(&ok);
        return ok && v >= 0 ? v : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace orv::store
