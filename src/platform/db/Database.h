#pragma once
// One SQLite connection (namespace orv::db): opening with the catalogue's access modes, statements
// with bound parameters only, scripts, schema introspection and upgrades, transactions, VACUUM INTO.
// Every operation throws orv::db::Error on failure.
#include "platform/db/Error.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct sqlite3_stmt;

namespace orv::db {

struct Connection;  // internal, shared by a Database, its statements and its cursors

enum class OpenMode {
    Exclusive,  // read-write; refused to every other connection, ours or another process's
    Shared,     // read-write; other shared connections allowed (the upgrade stages)
    ReadOnly,
};

struct ColumnInfo {
    QString name;
    QString declaredType;   // as written in the schema, e.g. "TEXT(50)", "SMALLINT", "BOOLEAN"
    bool notNull = false;
    bool primaryKey = false;
    QString defaultSql;     // the DEFAULT expression as written; empty when there is none
    QVariant defaultValue;  // that DEFAULT as a value when it is a literal; null otherwise
};

struct SchemaObject {
    QString type;  // "trigger" or "view"
    QString name;
};

struct QueryResult {
    QStringList columns;
    QList<QVariantList> rows;

    int columnIndex(const QString& name) const;  // letter case ignored; -1 when absent
    QVariant value(int row, const QString& column) const;
};

// Values: NULL is an invalid QVariant; integers come back as qlonglong, numbers as double, texts as
// QString, blobs as QByteArray. A bool is bound as 0/1.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. A failed open leaves the disk as it was.
    // Kinds: Missing, InUse, ReadOnly (read-only file or folder), Unreadable (file or folder
    // without read permission), Damaged (not SQLite, truncated).
    // Exclusive mode holds a lock file beside the database (".<name>.lock", removed at close) and
    // SQLite's exclusive lock.
    void open(const QString& path, OpenMode mode);
    // A read-only connection to the file of owner, an open connection of this process, that
    // takes no lock: for threads reading beside owner while owner holds the file (exclusive mode
    // included) and writes nothing, with no transaction open. Refused when owner is not open
    // or has a transaction open.
    void openReaderBeside(const Database& owner);
    void close();
    bool isOpen() const;
    QString path() const;
    OpenMode mode() const;

    // Makes a new database file from a multi-statement SQL script. Refuses an existing path; leaves
    // nothing behind when the script fails.
    static void createFromScript(const QString& path, const QString& script);

    // One statement with '?' parameters; returns the number of rows changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // Several statements separated by ';', without parameters.
    void execScript(const QString& script);
    QueryResult query(const QString& sql, const QVariantList& params = {});
    // First column of the first row; null when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    qint64 lastInsertRowId() const;
    int changes() const;

    QStringList tables();  // user tables, sorted by name
    bool hasTable(const QString& table);
    // The triggers and views of the file (not the temporary ones of this connection), by type
    // and name. Every open runs with the engine's defensive mode and an untrusted schema.
    QList<SchemaObject> triggersAndViews();
    QList<ColumnInfo> columns(const QString& table);  // empty when the table does not exist
    bool hasColumn(const QString& table, const QString& column);  // letter case ignored
    // ALTER TABLE ADD COLUMN unless the column exists. Returns true when it was added. Rows that
    // exist read the default from then on. Names must be plain identifiers. notNull takes effect
    // only with a default (SQLite needs a value for the rows already there).
    bool addColumnIfMissing(const QString& table, const QString& column,
                            const QString& declaredType, const QVariant& defaultValue = {},
                            bool notNull = false);

    // Reads every page and checks its structure (PRAGMA quick_check): a damaged page of a table
    // or an index throws Damaged. Takes time in proportion to the file's size.
    void quickCheck();

    // A compacted copy into a new file (refused when the file exists and is not empty).
    void vacuumInto(const QString& path);

    bool inTransaction() const;

    std::shared_ptr<Connection> connection() const;

private:
    Connection* live() const;  // throws when not open
    std::shared_ptr<Connection> conn_;
};

// A prepared statement; stepping gives rows one by one.
class Statement {
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    void bind(const QVariantList& params);  // resets and binds ?1..?n
    bool next();                             // true while a row is ready
    int execute(const QVariantList& params = {});  // binds, runs to the end, returns changes
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;
    QVariant value(const QString& column) const;  // letter case ignored

    // A value of the current row as the engine holds it, unconverted (text in UTF-8); the bytes
    // stay valid until the next step or the next call for the same column.
    struct Raw {
        enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
        QByteArrayView bytes;
    };
    Raw raw(int column) const;

private:
    std::shared_ptr<Connection> conn_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back on destruction unless committed. Inside an open transaction it is a savepoint, so
// nesting is safe; commit and roll back the innermost first.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return active_; }

private:
    std::shared_ptr<Connection> conn_;
    int level_ = 0;
    bool active_ = false;
};

// Flags are stored 0/1; any non-zero number reads as true (Jet wrote -1), NULL as false.
bool toBool(const QVariant& value);

} // namespace orv::db
