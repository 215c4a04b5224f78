/*
 * Keeps one row (numero, caso) in versione_dati and, for each data table, an insert, a delete and
 * an update trigger that add one to numero and draw a new caso. keepDataVersion compares the
 * wanted trigger texts with those stored in sqlite_master, by name. It drops the triggers that
 * differ, creates the ones missing, and advances the number when the watched columns changed.
 * dataVersion reads numero, and dataIdentity reads numero and caso only while every trigger
 * matches. isDataVersionTrigger recognises trigger text of the shape triggersFor builds.
 */
#include "store/DataVersion.h"

#include "platform/db/Database.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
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
    // Every column is watched except the listed account columns of the table generale, compared
    // without regard to case: generale.password is skipped, but a password column of any other
    // table is watched.
    return table.compare(QLatin1String("generale"), Qt::CaseInsensitive) != 0
           || !account.contains(column.toLower());
}

QString quoted(const QString& name)
{
    QString q = name;
    // Inner double quotes are doubled, as SQL identifiers need: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The triggers wanted for one table, by name.
QHash<QString, QString> triggersFor(db::Database& db, const QString& table)
{
    const QString bump = QStringLiteral(" BEGIN UPDATE %1 SET numero = numero + 1, caso = random(); END").arg(kTable);
    // Trigger names are "versione_dati_<table>_ins", "_del" and "_upd", which lets the LIKE in
    // triggersWantedAndPresent find them by prefix.
    const QString prefix = kTable + QLatin1Char('_') + table + QLatin1Char('_');
    // IS NOT treats NULL as a value, so a change from NULL to 0 also fires the update trigger.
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

// The triggers wanted for the tables the catalogue has now, and those it has, by name.
std::pair<QHash<QString, QString>, QHash<QString, QString>> triggersWantedAndPresent(db::Database& db)
{
    QHash<QString, QString> wanted;
    // The escaped underscore keeps "_" literal in the pattern. versione_dati itself is excluded so
    // that its own update fires no trigger.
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
    return {wanted, present};
}

bool hasDrawnColumn(db::Database& db)
{
    const QList<db::ColumnInfo> columns = db.columns(kTable);
    return std::any_of(columns.cbegin(), columns.cend(), [](const db::ColumnInfo& c) {
        return c.name.compare(QLatin1String("caso"), Qt::CaseInsensitive) == 0;
    });
}

// The number alone, as an earlier version moved it on.
QString numberOnly(QString sql)
{
    // With the caso assignment removed, a trigger that only advances numero compares equal to the
    // wanted one for the same columns.
    return sql.replace(QLatin1String(", caso = random(); END"), QLatin1String("; END"));
}

} // namespace

void keepDataVersion(db::Database& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (numero INTEGER NOT NULL, caso INTEGER)").arg(kTable));
    if (!hasDrawnColumn(db))
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN caso INTEGER").arg(kTable));
    // Inserts the single row only into an empty table, so repeated calls keep one row.
    db.exec(QStringLiteral("INSERT INTO %1 (numero) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM %1)").arg(kTable));
    // A value of its own from the start: whatever was recorded under none is no longer current.
    db.exec(QStringLiteral("UPDATE %1 SET caso = random() WHERE caso IS NULL").arg(kTable));
    const auto [wanted, present] = triggersWantedAndPresent(db);
    if (present == wanted)
        return;
    // Triggers of an earlier version watching the same columns: the number went on at every
    // change, so it stays.
    bool sameColumns = present.size() == wanted.size();
    for (auto it = present.cbegin(); sameColumns && it != present.cend(); ++it)
        sameColumns = numberOnly(wanted.value(it.key())) == numberOnly(it.value());
    // Drops run before creates because a changed trigger keeps its name and CREATE TRIGGER would
    // clash with the old one.
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        if (wanted.value(it.key()) != it.value())
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(quoted(it.key())));
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (present.value(it.key()) != it.value())
            db.exec(it.value());
    // Example: a new column in a table changes the upd text beyond the caso part, so numero goes
    // from 7 to 8 with a fresh caso.
    if (!sameColumns)
        db.exec(QStringLiteral("UPDATE %1 SET numero = numero + 1, caso = random()").arg(kTable));
}

bool isDataVersionTrigger(const QString& sql)
{
    static const QRegularExpression made(QStringLiteral(
        "^CREATE TRIGGER \"versione_dati_[^\"]+_(ins|del|upd)\" AFTER (INSERT|DELETE|UPDATE) ON \"[^\"]+\""
        "( WHEN OLD\\.rowid IS NOT NEW\\.rowid( OR OLD\\.(?<c>\"[^\"]*\") IS NOT NEW\\.\\k<c> COLLATE BINARY)*)?"
        " BEGIN UPDATE versione_dati SET numero = numero \\+ 1(, caso = random\\(\\))?; END$"));
    return made.match(sql).hasMatch();
}

qint64 dataVersion(db::Database& db)
{
    try {
        // No columns means the table is missing.
        if (db.columns(kTable).isEmpty())
            return -1;
        const QVariant n = db.scalar(QStringLiteral("SELECT numero FROM %1 LIMIT 1").arg(kTable));
        bool ok = false;
        const qint64 v = n.toLongLong(&ok);
        // A value that is not an integer, or is below zero, reads as -1 just as a failure does.
        return ok && v >= 0 ? v : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

std::optional<DataIdentity> dataIdentity(db::Database& db)
{
    try {
        // Without the caso column there is no drawn value to pair with the number.
        if (!hasDrawnColumn(db))
            return std::nullopt;
        const db::QueryResult r = db.query(QStringLiteral("SELECT numero, caso FROM %1 LIMIT 1").arg(kTable));
        if (r.rows.isEmpty() || r.rows.first().value(1).isNull())
            return std::nullopt;
        const auto [wanted, present] = triggersWantedAndPresent(db);
        if (present != wanted)
            return std::nullopt;  // a change may have gone uncounted
        return DataIdentity{r.rows.first().value(0).toLongLong(), r.rows.first().value(1).toLongLong()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orv::store
