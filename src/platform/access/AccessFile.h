#pragma once
// Read-only access to the tables of an Access (Jet) database file through libmdb (namespace
// orv::access). Tables and columns are found by name without regard to case; rows come in the
// table's own order (the data pages, never an index). Values: Null and a zero-length text both
// read as null; Currency is exact (ten-thousandths); numbers never depend on the locale.
// Every failure throws orv::access::Error. A file whose size is no whole number of pages, or a
// table that yields another number of rows than it records, is damaged: libmdb would only stop
// reading at the first page it cannot read. A table whose definition gives a column a number
// outside its own count is damaged too: its values would read as Null in every row. A Memo value
// whose bytes are no memo (a text's, under a changed definition) is refused naming the column
// before libmdb follows it.
#include "platform/vb/Currency.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orv::access {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, bool damaged = false);
    QString message() const { return message_; }
    // The file is damaged or incomplete (as opposed to missing, unreadable or of another kind).
    bool damaged() const { return damaged_; }

private:
    QString message_;
    bool damaged_ = false;
};

// The kinds of column the reader tells apart, as Access names them.
enum class ColumnType { YesNo, Byte, Integer, Long, Currency, Single, Double, Decimal, DateTime, Text, Memo, Other };

// The type's name as Access shows it, in Italian ("Testo", "Memo", "Numerico (Intero lungo)").
QString typeName(ColumnType type);

struct Handle;  // internal: the libmdb handle shared by a file and its tables
struct TableData;

class Table {
public:
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    QString name() const;
    QStringList columns() const;
    // Column index by name, letter case ignored; -1 when absent.
    int column(const QString& name) const;
    // As column(), but throws naming the table and the column when absent.
    int requireColumn(const QString& name) const;
    // The column's type as the table's definition records it.
    ColumnType columnType(int column) const;
    // Throws naming the table, the column, the type it has and the one expected when the column
    // is present and of none of the types (the first of them is the one named); nothing when the
    // column is absent.
    void requireColumnType(const QString& name, std::initializer_list<ColumnType> types) const;
    // The row count the table records.
    qint64 rowCount() const;

    // Back before the first row; next() then gives the first.
    void rewind();
    // False after the last row; throws a damaged Error when the rows read are more or fewer
    // than rowCount().
    bool next();
    // Reads every row once (damage throws as in next(), a Memo that is no memo as in value()) and
    // rewinds. With a key column, a row
    // whose key is Null or no whole number is damage too. each, when given, is called on every
    // row (numbered from 1) once its key passed, the table standing on that row.
    void checkRows(const QString& key = {}, const std::function<void(qint64 row)>& each = {});

    bool isNull(int column) const;
    // Integers as qlonglong, Single/Double as double, Currency as double (use currency() for the
    // exact amount), texts and memos as QString, everything else as libmdb's text; null for Null
    // and the zero-length text.
    QVariant value(int column) const;
    // The text of a value (the empty text for Null).
    QString text(int column) const;
    // An exact amount: Currency columns as stored, whole numbers exactly, Single/Double rounded to
    // four decimals; nullopt for Null or a value that is no number.
    std::optional<orv::vb::Currency> currency(int column) const;

private:
    friend class AccessFile;
    explicit Table(std::unique_ptr<TableData> data);
    std::unique_ptr<TableData> d_;
};

class AccessFile {
public:
    AccessFile();
    ~AccessFile();
    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    // Opens an existing regular file read-only; refuses folders, devices, pipes and files that
    // are no Access database.
    void open(const QString& path);
    void close();
    bool isOpen() const;
    QString path() const;

    // User tables in the order of the file's catalogue.
    QStringList tables() const;
    bool hasTable(const QString& name) const;
    // Throws when the table is missing.
    Table table(const QString& name) const;

private:
    std::shared_ptr<Handle> handle_;
    QString path_;
};

}  // namespace orv::access
