#pragma once
// Read-only access to the tables of an Access (Jet) database file through libmdb (namespace
// orv::access). Tables and columns are found by name without regard to case; rows come in the
// table's own order (the data pages, never an index). Values: Null and a zero-length text both
// read as null; Currency is exact (ten-thousandths); numbers never depend on the locale.
// Every failure throws orv::access::Error.
#include "platform/vb/Currency.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

namespace orv::access {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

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
    // The row count the table records.
    qint64 rowCount() const;

    // Back before the first row; next() then gives the first.
    void rewind();
    bool next();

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
