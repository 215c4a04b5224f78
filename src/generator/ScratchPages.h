#pragma once
// The scratch page database of a build, kept in memory: table `categoria` holds the page row,
// table `articoli` the article rows of the page being merged. The column set is fixed when the
// table is made (the columns of source.new); column names are found without regard to letter
// case, as the database engine finds them. Every value is text; a value never set is Null and
// merges as the empty text, like an empty one.
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace orv::generator {

class PageTable {
public:
    PageTable() = default;
    explicit PageTable(const QStringList& columns);

    const QStringList& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    // Index of the column named name (letter case ignored), or -1.
    int columnIndex(const QString& name) const;

    int rowCount() const { return rows_; }
    // Appends a row with every value Null; returns its index.
    int addRow();
    // Deletes every row ("DELETE FROM").
    void clear();

    // Sets a value of an existing row. False (nothing set) when the table has no such column.
    bool set(int row, const QString& column, const QString& value);
    void set(int row, int column, const QString& value);
    const QString& value(int row, int column) const;
    // The value, or the empty text when the table has no such column.
    QString value(int row, const QString& column) const;

private:
    QStringList columns_;
    QHash<QString, int> index_;  // case-folded name -> column
    QHash<QString, int> exact_;  // name as the table has it -> column (no folding on a hit)
    std::vector<QString> cells_; // row-major
    int rows_ = 0;
};

// source.mdb of one language.
struct ScratchPages {
    PageTable categoria;
    PageTable articoli;
};

} // namespace orv::generator
