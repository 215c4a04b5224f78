/*
 * Copies the per-language columns of each listed table from language from_ to language to_, inside
 * the transaction opened by begin. startTable moves to the next table that has both language
 * columns and rows, and takes its rowids in order. step then hands up to a given number of those
 * rowids to copyRow. copyRow reads each column's source and destination in one query and writes
 * only the columns whose value changes. After commit or rollback, step returns false.
 */
#include "ui/LanguageReplication.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"

#include <QVariantList>

namespace {

QString quoted(const QString& column) { return QLatin1Char('"') + column + QLatin1Char('"'); }

// A null value and an empty text both count as empty.
bool emptyText(const QVariant& value) { return value.isNull() || value.toString().isEmpty(); }

// A picture's size ("imgX1", "imgY1") goes with the picture ("immagine1"): written exactly when
// the picture is, so a copied picture never keeps the other picture's size.
QString pictureOf(const QString& column)
{
    // For example imgX1 gives immagine1; any other column gives an empty string.
    if (column.startsWith(QLatin1String("imgX")) || column.startsWith(QLatin1String("imgY")))
        return QStringLiteral("immagine") + column.mid(4);
    return {};
}

// A payment method's name is never left empty on the shop's page: one blank stands for none.
bool isPaymentName(const QString& table, const QString& column)
{
    // True for pagamento in any letter case and a column of exactly five characters, nome followed
    // by a digit, such as nome2.
    return table.compare(QLatin1String("pagamento"), Qt::CaseInsensitive) == 0 && column.size() == 5
           && column.startsWith(QLatin1String("nome")) && column.at(4).isDigit();
}

} // namespace

LanguageReplication::LanguageReplication(orv::db::Database& db, int from, int to, bool all,
                                         QList<Table> tables)
    : db_(db), from_(from), to_(to), all_(all), tables_(std::move(tables))
{
}

LanguageReplication::~LanguageReplication() = default;

void LanguageReplication::begin()
{
    transaction_ = std::make_unique<orv::db::Transaction>(db_);
    table_ = -1;
    progress_ = 0;
    // Its result is not needed here: with no table to copy, table_ ends at tables_.size() and step
    // returns false.
    startTable();
}

// Moves to the next table that has rows to copy; false when none is left.
bool LanguageReplication::startTable()
{
    while (++table_ < tables_.size()) {
        const Table& t = tables_[table_];
        columns_ = orv::db::languageColumns(t.name);
        rows_.clear();
        next_ = 0;
        try {
            // Column and table names come from the fixed lists only.
            const auto result = db_.query(QStringLiteral("SELECT rowid FROM ") + quoted(t.name)
                                          + QStringLiteral(" ORDER BY rowid"));
            // Every rowid is taken up front, so the rows can then be copied a few at a time by
            // rowid.
            for (const QVariantList& row : result.rows)
                rows_.append(row.value(0).toLongLong());
        } catch (const orv::db::Error&) {
            rows_.clear();  // a table that cannot be read is passed over
        }
        if (columns_.isEmpty() || rows_.isEmpty())
            continue;
        // Each copied row adds an equal share: a weight of 30 over 120 rows adds 0.25 per row, so
        // the table has added its full weight once done. A skipped table adds nothing.
        stepWeight_ = t.weight / double(rows_.size());
        return true;
    }
    return false;
}

bool LanguageReplication::step(int rows)
{
    if (!transaction_ || table_ >= tables_.size())
        return false;
    // With step(50) on a 120-row table, successive calls copy 50, 50 and 20 rows, and the third
    // also moves on to the next table.
    for (int i = 0; i < rows && next_ < rows_.size(); ++i) {
        copyRow(rows_[next_++]);
        progress_ += stepWeight_;
    }
    if (next_ < rows_.size())
        return true;
    return startTable();
}

void LanguageReplication::copyRow(qint64 rowid)
{
    const QString& table = tables_[table_].name;
    QStringList read;
    for (const QString& c : columns_)
        read << quoted(orv::db::physicalColumn(table, c, from_))
             << quoted(orv::db::physicalColumn(table, c, to_));
    orv::db::QueryResult row;
    try {
        row = db_.query(QStringLiteral("SELECT ") + read.join(QStringLiteral(", "))
                            + QStringLiteral(" FROM ") + quoted(table)
                            + QStringLiteral(" WHERE rowid = ?"),
                        {rowid});
    } catch (const orv::db::Error&) {
        return;
    }
    if (row.rows.isEmpty())
        return;
    const QVariantList& values = row.rows.first();

    QStringList written;
    QVariantList newValues;
    for (int i = 0; i < columns_.size(); ++i) {
        const QString& c = columns_[i];
        // The query returns the columns in pairs, source then destination, so column i sits at 2i
        // and 2i+1.
        const QVariant& source = values[2 * i];
        const QVariant& destination = values[2 * i + 1];
        const QString picture = pictureOf(c);
        bool write;
        // A picture size follows the destination picture: imgX1 is written when immagine1 is empty
        // in the destination, whatever imgX1 holds. It falls back to its own emptiness only when
        // the picture column is not among the language columns.
        if (!picture.isEmpty() && columns_.contains(picture)) {
            const int p = int(columns_.indexOf(picture));
            write = all_ || emptyText(values[2 * p + 1]);
        } else {
            write = all_ || emptyText(destination);
        }
        QVariant result = write ? source : destination;
        // Applied after the choice, so an empty destination that is kept also becomes one blank.
        if (isPaymentName(table, c) && emptyText(result))
            result = QStringLiteral(" ");
        // Both nullness and value must match for the column to be left out of the update.
        if (result.isNull() == destination.isNull() && result == destination)
            continue;
        written << orv::db::physicalColumn(table, c, to_);
        newValues << result;
    }
    if (written.isEmpty())
        return;

    const QString update = QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ");
    const QString where = QStringLiteral(" WHERE rowid = ?");
    QStringList assignments;
    for (const QString& c : written)
        assignments << quoted(c) + QStringLiteral(" = ?");
    try {
        // All changed columns go in one UPDATE, the values in the order of written with the rowid
        // last.
        db_.exec(update + assignments.join(QStringLiteral(", ")) + where, newValues + QVariantList{rowid});
    } catch (const orv::db::Error&) {
        // A value the column refuses leaves that column as it was; the others are still written.
        for (int i = 0; i < written.size(); ++i) {
            try {
                db_.exec(update + assignments[i] + where, {newValues[i], rowid});
            } catch (const orv::db::Error&) {
            }
        }
    }
}

void LanguageReplication::commit()
{
    if (!transaction_)
        return;
    try {
        // On failure the transaction is rolled back and the error passed on; either way
        // transaction_ ends empty.
        transaction_->commit();
    } catch (const orv::db::Error&) {
        rollback();
        throw;
    }
    transaction_.reset();
}

void LanguageReplication::rollback()
{
    if (!transaction_)
        return;
    try {
        transaction_->rollback();
    } catch (const orv::db::Error&) {
    }
    transaction_.reset();
    // Moving table_ past the end makes step return false and currentText empty.
    table_ = int(tables_.size());
}

QString LanguageReplication::currentText() const
{
    return table_ >= 0 && table_ < tables_.size() ? tables_[table_].text : QString();
}
