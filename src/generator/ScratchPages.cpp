/*
 * Keeps each table's cells in one row-major vector of texts, columnCount wide, and finds columns
 * by name through two hashes built once in the constructor. exact_ answers a name spelled exactly
 * as the table has it without folding; index_ answers any other spelling by its case-folded form.
 */
#include "generator/ScratchPages.h"

namespace orv::generator {

PageTable::PageTable(const QStringList& columns) : columns_(columns)
{
    for (int i = 0; i < columns_.size(); ++i) {
        // A repeated name keeps its first column, as a lookup by name would.
        const QString key = columns_.at(i).toCaseFolded();
        if (!index_.contains(key)) index_.insert(key, i);
    }
    // exact_ maps each spelling to the first folded match, so a repeated name still resolves to
    // the first column.
    for (const QString& name : columns_) exact_.insert(name, index_.value(name.toCaseFolded()));
}

int PageTable::columnIndex(const QString& name) const
{
    const auto it = exact_.constFind(name);
    if (it != exact_.constEnd()) return *it;
    return index_.value(name.toCaseFolded(), -1);
}

int PageTable::addRow()
{
    // The new cells are default QStrings, which are null: the Null value a merge reads as empty.
    cells_.resize(cells_.size() + size_t(columns_.size()));
    // The index returned is the row count before the add.
    return rows_++;
}

void PageTable::clear()
{
    // The columns and both hashes stay, so the table keeps its shape.
    cells_.clear();
    rows_ = 0;
}

bool PageTable::set(int row, const QString& column, const QString& value)
{
    const int c = columnIndex(column);
    if (c < 0) return false;
    set(row, c, value);
    return true;
}

void PageTable::set(int row, int column, const QString& value)
{
    Q_ASSERT(row >= 0 && row < rows_ && column >= 0 && column < columns_.size());
    // E.g. with 3 columns, row 2 column 1 is cell 2 × 3 + 1 = 7.
    cells_[size_t(row) * size_t(columns_.size()) + size_t(column)] = value;
}

const QString& PageTable::value(int row, int column) const
{
    Q_ASSERT(row >= 0 && row < rows_ && column >= 0 && column < columns_.size());
    return cells_[size_t(row) * size_t(columns_.size()) + size_t(column)];
}

QString PageTable::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    return c < 0 ? QString() : value(row, c);
}

} // namespace orv::generator
