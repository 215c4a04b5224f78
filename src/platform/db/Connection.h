#pragma once
// Internal to the db module: the state shared by a Database, its statements and its cursors, and
// the small SQLite helpers they have in common. Not for use outside src/platform/db.
#include "platform/db/Database.h"

#include <QHash>
#include <sqlite3.h>

namespace orv::db {

struct Connection {
    sqlite3* db = nullptr;
    QString path;
    OpenMode mode = OpenMode::ReadOnly;
    int lockFd = -1;
    QByteArray lockPath;  // set while this connection owns the exclusive lock file
    // Bumped by every write and every rollback: cursors keep the current row while it is unchanged.
    quint64 generation = 1;
    int txDepth = 0;

    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    QHash<QString, Cached> cache;

    ~Connection();
    void close();

    sqlite3* handle() const;  // throws when closed
    [[noreturn]] void fail(int rc, const QString& context = {}) const;
    int systemError(int extendedCode) const;
    sqlite3_stmt* prepare(const QString& sql, bool single = true);
    void bind(sqlite3_stmt* stmt, const QVariantList& params);
    // Steps once: true when a row is ready, false when done. Throws on failure (after a reset).
    bool step(sqlite3_stmt* stmt);
    void execSimple(const char* sql);
};

// Borrows a statement from the connection's cache and resets it when done.
class CachedStatement {
public:
    CachedStatement(Connection& conn, const QString& sql);
    ~CachedStatement();
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    Connection& conn_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = false;  // a fresh statement when the cached one is busy
};

ErrorKind errorKindOf(int extendedCode);
QVariant columnValue(sqlite3_stmt* stmt, int column);
bool isIdentifier(const QString& name);
QString quoteIdentifier(const QString& name);
// The value of a DEFAULT expression when it is a literal; null otherwise.
QVariant defaultLiteralValue(const QString& sql);

} // namespace orv::db
