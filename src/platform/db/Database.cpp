/*
 * Opens SQLite files and runs SQL on them for the db module, with a separate file beside each
 * database as an inter-process lock. Database::open checks the path, permissions and the file's
 * header, takes or respects the lock file, and only then opens SQLite with defensive settings.
 * Database, Statement and Transaction share one Connection through a shared_ptr, so a statement or
 * transaction can outlive Database::close and detects it because the connection's db is null. The
 * connection's generation counter goes up on writes, rollbacks and close. Transactions nest as
 * savepoints and must be ended innermost first.
 */
#include "platform/db/Connection.h"

#include "platform/fs/Fs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTime>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::db {

// ---- shared helpers -------------------------------------------------------------------------

ErrorKind errorKindOf(int code)
{
    // The low byte of an extended code is its primary code. Only IOERR and CONSTRAINT look at the
    // full extended code, so a short read counts as damage and a datatype violation counts as a
    // bad value.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::InUse;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return ErrorKind::ReadOnly;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ErrorKind::Damaged;
    case SQLITE_IOERR:
        return code == SQLITE_IOERR_SHORT_READ ? ErrorKind::Damaged : ErrorKind::Other;
    case SQLITE_CONSTRAINT:
        return code == SQLITE_CONSTRAINT_DATATYPE ? ErrorKind::BadValue : ErrorKind::Constraint;
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return ErrorKind::BadValue;
    default:
        return ErrorKind::Other;
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    // The byte count comes from SQLite, so text containing zero characters is kept whole rather
    // than cut at the first zero.
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
            sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(stmt, column);
        const int n = sqlite3_column_bytes(stmt, column);
        // SQLite returns a null pointer for a zero-length blob. QByteArray("") stays a non-null
        // empty array, so an empty blob can still be told apart from SQL NULL.
        return QVariant(p ? QByteArray(static_cast<const char*>(p), n) : QByteArray(""));
    }
    default:
        return QVariant();
    }
}

bool isIdentifier(const QString& name)
{
    // Only plain ASCII names pass; names with spaces, accents or a leading digit are rejected.
    // Callers then quote the name anyway.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString quoteIdentifier(const QString& name)
{
    // Doubles embedded quotes, so a"b becomes "a""b".
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QVariant defaultLiteralValue(const QString& sql)
{
    // Returns a value only for plain literals. Expressions such as CURRENT_TIMESTAMP or (1+1) give
    // null, as do NULL and an empty text.
    const QString s = sql.trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    // Removes the outer quotes and turns doubled quotes into single ones, so 'it''s' gives it's.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\'')))
        return s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return qlonglong(1);
    if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return qlonglong(0);
    // Tries an integer first so "42" stays a qlonglong; "1.5" fails that test and becomes a
    // double. QString's conversions ignore the locale.
    bool ok = false;
    const qlonglong i = s.toLongLong(&ok);
    if (ok)
        return i;
    const double d = s.toDouble(&ok);
    if (ok)
        return d;
    return {};
}

namespace {

void bindOne(Connection& conn, sqlite3_stmt* stmt, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    // Both an invalid QVariant and a null one of any type are stored as SQL NULL.
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            // SQLite integers are signed 64-bit, so an unsigned value above qint64's maximum is
            // refused rather than wrapped to a negative number.
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                throw Error(ErrorKind::BadValue, QStringLiteral("integer out of range"));
            rc = sqlite3_bind_int64(stmt, index, qint64(u));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes. That is needed here and in the text
            // cases below, because the QByteArray and the UTF-8 temporaries are gone before the
            // statement runs.
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(stmt, index, v.toDate().toString(Qt::ISODate).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
            rc = sqlite3_bind_text(stmt, index, v.toTime().toString(Qt::ISODate).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            // Date-times are stored as local text with no time zone and no milliseconds, e.g.
            // 2020-05-01 13:45:00.
            rc = sqlite3_bind_text(
                stmt, index,
                v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
                -1, SQLITE_TRANSIENT);
            break;
        default: {
            // Any other type is stored as its QString form when Qt can convert it; otherwise the
            // bind is refused naming the type.
            if (!v.canConvert<QString>())
                throw Error(ErrorKind::BadValue,
                            QStringLiteral("value of type %1 cannot be stored").arg(v.typeName()));
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, t.constData(), sqlite3_uint64(t.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        conn.fail(rc);
}

bool onlyBlanks(const char* p)
{
    // Semicolons count as blanks, so "SELECT 1;;  " is still a single statement for prepare().
    for (; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
            return false;
    return true;
}

} // namespace

// ---- Connection ----------------------------------------------------------------------------

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (db) {
        // The cached handles are finalized by the loop below together with every other statement
        // of this connection, so the hash only has to be emptied.
        cache.clear();
        // Statements still held by Statement objects or cursors are finalized here; their owners
        // see the closed connection and no longer touch them.
        while (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr))
            sqlite3_finalize(s);
        sqlite3_close(db);
        db = nullptr;
    }
    if (lockFd >= 0) {
        // lockPath is set only by the exclusive lock. A shared lock file belongs to its exclusive
        // holder and is closed without being removed.
        if (!lockPath.isEmpty())
            ::unlink(lockPath.constData());  // still ours: removed while the lock is held
        ::close(lockFd);
        lockFd = -1;
        lockPath.clear();
    }
    txDepth = 0;
    // Cursors comparing generations will not trust a row read before the close.
    ++generation;
}

sqlite3* Connection::handle() const
{
    if (!db)
        throw Error(ErrorKind::Other, QStringLiteral("the database is not open"));
    return db;
}

// The system's number to keep with a failure: for a file the engine found moved, what its path
// answers now (the engine's own number is of some earlier call), so that a medium gone is told
// from a file deleted.
int Connection::systemError(int code) const
{
    if (code != SQLITE_READONLY_DBMOVED)
        return db ? sqlite3_system_errno(db) : 0;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
}

void Connection::fail(int rc, const QString& context) const
{
    int code = rc;
    QString msg;
    if (db) {
        // The connection's last error may come from an earlier call. Its extended code is used
        // only when it has the same primary code as rc, and otherwise rc itself is reported.
        code = sqlite3_extended_errcode(db);
        if ((code & 0xff) != (rc & 0xff))
            code = rc;
        msg = QString::fromUtf8(sqlite3_errmsg(db));
    }
    if (msg.isEmpty())
        msg = QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    throw Error(errorKindOf(code), msg, code, systemError(code));
}

sqlite3_stmt* Connection::prepare(const QString& sql, bool single)
{
    sqlite3* h = handle();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length includes the terminating zero, so SQLite sees the whole zero-terminated text.
    const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()) + 1, &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    // A text holding only blanks or comments compiles to no statement, which is reported instead
    // of returning null.
    if (!stmt)
        throw Error(ErrorKind::Other, QStringLiteral("empty statement"));
    // tail points past the first statement. With single set, anything there other than blanks and
    // semicolons is refused so that a second statement is not silently dropped.
    if (single && tail && !onlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        throw Error(ErrorKind::Other, QStringLiteral("one statement expected: %1").arg(sql));
    }
    return stmt;
}

void Connection::bind(sqlite3_stmt* stmt, const QVariantList& params)
{
    // Reset and clearing come first so that a statement already stepped, or bound earlier, can be
    // bound again. Unbound leftovers cannot leak into the next run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const int expected = sqlite3_bind_parameter_count(stmt);
    // Exactly as many values as the statement has parameters are required; SQLite numbers
    // parameters from 1.
    if (params.size() != expected)
        throw Error(ErrorKind::Other, QStringLiteral("%1 parameters given, %2 expected")
                                          .arg(params.size())
                                          .arg(expected));
    for (int i = 0; i < params.size(); ++i)
        bindOne(*this, stmt, i + 1, params[i]);
}

bool Connection::step(sqlite3_stmt* stmt)
{
    // Called only to throw when the connection is closed.
    handle();
    // Determined before stepping. Each step of a writing statement bumps the generation, even one
    // that only returns a row, e.g. an INSERT ... RETURNING.
    const bool writes = !sqlite3_stmt_readonly(stmt);
    const int rc = sqlite3_step(stmt);
    if (writes)
        ++generation;
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    ++generation;  // a failed statement may have rolled the transaction back
    // Code, message and system number are read before the reset, which could replace the
    // connection's last error.
    const int code = sqlite3_extended_errcode(db);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    const int system = systemError(code);
    sqlite3_reset(stmt);
    throw Error(errorKindOf(code), msg, code, system);
}

void Connection::execSimple(const char* sql)
{
    sqlite3_stmt* stmt = prepare(QString::fromUtf8(sql));
    try {
        // Runs the statement to its end, discarding any rows. The statement is finalized on
        // success and failure alike.
        while (step(stmt)) {
        }
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    sqlite3_finalize(stmt);
}

CachedStatement::CachedStatement(Connection& conn, const QString& sql) : conn_(conn), sql_(sql)
{
    auto it = conn.cache.find(sql);
    // A cached statement that is free is lent out as is; bind() resets it before use.
    if (it != conn.cache.end() && !it->inUse) {
        stmt_ = it->stmt;
        it->inUse = true;
        return;
    }
    stmt_ = conn.prepare(sql);
    // With no cache entry, the fresh statement becomes the cached one. When the entry exists but
    // is lent out, e.g. the same SQL run again while a query on it is still stepping, the fresh
    // statement is owned here and finalized on destruction.
    if (it == conn.cache.end()) {
        // At 64 entries every statement not lent out is finalized and dropped. Entries in use
        // stay, so the cache can still hold 64 or more.
        if (conn.cache.size() >= 64) {
            for (auto c = conn.cache.begin(); c != conn.cache.end();) {
                if (c->inUse) {
                    ++c;
                } else {
                    sqlite3_finalize(c->stmt);
                    c = conn.cache.erase(c);
                }
            }
        }
        conn.cache.insert(sql, {stmt_, true});
    } else {
        owned_ = true;
    }
}

CachedStatement::~CachedStatement()
{
    // After Connection::close the statement no longer exists and the cache is empty, so nothing is
    // touched.
    if (!conn_.db)
        return;  // finalized by close()
    if (owned_) {
        sqlite3_finalize(stmt_);
        return;
    }
    // The reset and cleared bindings mean the next borrower gets a statement that holds no read
    // lock and no stale values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    auto it = conn_.cache.find(sql_);
    if (it != conn_.cache.end())
        it->inUse = false;
}

// ---- opening -------------------------------------------------------------------------------

namespace {

QString sysError(int err)
{
    return orv::fs::failureReason(err);
}

bool noWriteBits(const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

quint32 be32(const unsigned char* p)
{
    // Big-endian, as in the SQLite file header: bytes 00 00 10 00 give 4096.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The first page must carry SQLite's header and the file must hold the pages it announces, so a
// Jet file, a text file or a truncated copy is told apart before the engine sees it.
void checkHeader(const QByteArray& file, qint64 size)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        throw Error(e == EACCES || e == EPERM ? ErrorKind::Unreadable : ErrorKind::Other,
                    QStringLiteral("cannot read the file: %1").arg(sysError(e)), 0, e);
    }
    // The SQLite header is the first 100 bytes. A shorter file cannot be a database, and a short
    // read fails the check below.
    unsigned char h[100];
    const ssize_t n = ::read(fd, h, sizeof h);
    ::close(fd);
    static const char magic[] = "SQLite format 3";  // 16 bytes with the terminating zero
    if (n != ssize_t(sizeof h) || std::memcmp(h, magic, 16) != 0)
        throw Error(ErrorKind::Damaged, QStringLiteral("the file is not a database"));
    // The page size is a two-byte big-endian field in which 1 stands for 65536. Anything that is
    // not a power of two of at least 512 marks the header as damaged.
    quint32 pageSize = (quint32(h[16]) << 8) | h[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        throw Error(ErrorKind::Damaged, QStringLiteral("the database header is damaged"));
    if (size < qint64(pageSize))
        throw Error(ErrorKind::Damaged, QStringLiteral("the database file is truncated"));
    const quint32 pages = be32(h + 28);
    // The page count in the header is trusted only when the two header fields compared here match,
    // as the SQLite file format requires. Example: a page size of 4096 and 10 pages need 40960
    // bytes, so a copy of 20480 bytes is reported as truncated.
    if (pages != 0 && be32(h + 24) == be32(h + 92) && size < qint64(pages) * pageSize)
        throw Error(ErrorKind::Damaged, QStringLiteral("the database file is truncated"));
}

bool anyOf(const struct stat& st, mode_t bits)
{
    return (st.st_mode & bits) != 0;
}

// A folder that cannot be listed or searched, or a file that cannot be read. No read (or search)
// bit at all counts also for root, as the missing write bits do below: making such a copy
// writable would not help, so it is told apart from a read-only one.
void checkReadable(const QByteArray& file, const struct stat& st, const QByteArray& dir)
{
    struct stat ds {};
    // The folder must be readable and searchable both for this process and by some permission bit,
    // since access() alone succeeds for root whatever the bits.
    if (::stat(dir.constData(), &ds) != 0 || ::access(dir.constData(), R_OK | X_OK) != 0
        || !anyOf(ds, S_IRUSR | S_IRGRP | S_IROTH) || !anyOf(ds, S_IXUSR | S_IXGRP | S_IXOTH))
        throw Error(ErrorKind::Unreadable, QStringLiteral("the database folder cannot be read"));
    if (::access(file.constData(), R_OK) != 0 || !anyOf(st, S_IRUSR | S_IRGRP | S_IROTH))
        throw Error(ErrorKind::Unreadable, QStringLiteral("the database file cannot be read"));
}

void checkWritable(const QByteArray& file, const struct stat& st, const QByteArray& dir)
{
    // A read-only medium is told as such: making the file writable would not help.
    if (::access(file.constData(), W_OK) != 0 && errno == EROFS)
        throw Error(ErrorKind::ReadOnly, QStringLiteral("the medium is read-only"), 0, EROFS);
    // No write bit at all counts as read-only also for root: the read-only attribute of a copy
    // from a CD.
    if (::access(file.constData(), W_OK) != 0 || noWriteBits(st))
        throw Error(ErrorKind::ReadOnly, QStringLiteral("the database file is read-only"));
    struct stat ds {};
    // The folder must be writable as well, since SQLite creates its journal file beside the
    // database.
    if (::stat(dir.constData(), &ds) != 0 || ::access(dir.constData(), W_OK | X_OK) != 0
        || noWriteBits(ds))
        throw Error(ErrorKind::ReadOnly, QStringLiteral("the database folder is read-only"));
}

QByteArray lockFileFor(const QString& path)
{
    const QFileInfo fi(path);
    // A hidden file beside the database: /data/x.db is locked through /data/.x.db.lock.
    return QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()
                             + QStringLiteral(".lock"));
}

void takeExclusiveLock(Connection& conn)
{
    const QByteArray lock = lockFileFor(conn.path);
    // Retries cover the lock file disappearing between the attempts; after 8 lost races the
    // database is reported as in use.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_EXCL creates the file only when it does not exist. If it exists, it is opened
        // read-only, which is enough for flock().
        int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                continue;  // removed meanwhile
        }
        if (fd < 0) {
            const int e = errno;
            throw Error(e == EACCES || e == EPERM || e == EROFS ? ErrorKind::ReadOnly
                                                                : ErrorKind::Other,
                        QStringLiteral("cannot create the lock file: %1").arg(sysError(e)), 0, e);
        }
        // Non-blocking, so a holder or a shared reader leads to an immediate InUse error rather
        // than a wait.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK)
                throw Error(ErrorKind::InUse, QStringLiteral("the database is in use"));
            throw Error(ErrorKind::Other, QStringLiteral("cannot lock: %1").arg(sysError(e)), 0, e);
        }
        // The holder before us may have removed the file after we opened it: lock the live one.
        struct stat a {}, b {};
        // A holder that closes unlinks the file while still locking it. A descriptor to that
        // unlinked file would lock nothing, so the inode and device of the open descriptor must
        // match what the path names now.
        if (::fstat(fd, &a) != 0 || ::stat(lock.constData(), &b) != 0 || a.st_ino != b.st_ino
            || a.st_dev != b.st_dev) {
            ::close(fd);
            continue;
        }
        conn.lockFd = fd;
        conn.lockPath = lock;
        return;
    }
    throw Error(ErrorKind::InUse, QStringLiteral("the database is in use"));
}

// Shared and read-only opens respect an exclusive holder's lock file without creating one.
void takeSharedLockIfPresent(Connection& conn)
{
    const QByteArray lock = lockFileFor(conn.path);
    const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
    // No lock file means no exclusive holder, so nothing is locked. Any failure to open it is
    // treated the same way.
    if (fd < 0)
        return;
    // The shared lock fails while an exclusive holder keeps LOCK_EX. While held, it also makes a
    // later exclusive open fail with InUse. lockPath stays empty, so close() does not remove the
    // file.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw Error(ErrorKind::InUse, QStringLiteral("the database is in use"));
    }
    conn.lockFd = fd;
}

// A file from elsewhere may carry a schema written to harm: no function with side effects
// runs from its views or triggers, and plain SQL cannot corrupt the file.
void guard(Connection& conn)
{
    sqlite3_db_config(conn.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(conn.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    conn.execSimple("PRAGMA trusted_schema=OFF");
}

} // namespace

// ---- QueryResult ---------------------------------------------------------------------------

int QueryResult::columnIndex(const QString& name) const
{
    // The first column whose name matches, ignoring letter case, wins when names repeat.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant QueryResult::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    // An unknown column or a row out of range gives null rather than throwing. QList::value also
    // gives null for a row shorter than the column index.
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row].value(c);
}

// ---- Database ------------------------------------------------------------------------------

Database::Database() = default;

Database::~Database()
{
    close();
}

void Database::open(const QString& path, OpenMode mode)
{
    // The checks below run in order: existence, kind of file, readability, SQLite header, then
    // writability for a writable mode. The error then names the first problem met.
    if (isOpen())
        throw Error(ErrorKind::Other, QStringLiteral("the database is already open"));
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    if (::stat(file.constData(), &st) != 0) {
        const int e = errno;
        // ENOTDIR means a part of the path is a file, which is treated like a missing file.
        if (e == ENOENT || e == ENOTDIR)
            throw Error(ErrorKind::Missing, QStringLiteral("file not found: %1").arg(path));
        throw Error(e == EACCES ? ErrorKind::Unreadable : ErrorKind::Other,
                    QStringLiteral("cannot reach the file: %1").arg(sysError(e)), 0, e);
    }
    if (!S_ISREG(st.st_mode))
        throw Error(ErrorKind::Damaged, QStringLiteral("not a database file: %1").arg(path));
    checkReadable(file, st, QFile::encodeName(QFileInfo(path).absolutePath()));
    checkHeader(file, qint64(st.st_size));
    if (mode != OpenMode::ReadOnly)
        checkWritable(file, st, QFile::encodeName(QFileInfo(path).absolutePath()));

    // The Connection becomes the Database's only once fully opened. On any failure the catch below
    // closes it, releasing and removing a lock file taken here, and the Database stays closed.
    auto conn = std::make_shared<Connection>();
    conn->path = path;
    conn->mode = mode;
    try {
        if (mode == OpenMode::Exclusive)
            takeExclusiveLock(*conn);
        else
            takeSharedLockIfPresent(*conn);

        const int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)
                          | SQLITE_OPEN_EXRESCODE;
        const int rc = sqlite3_open_v2(file.constData(), &conn->db, flags, nullptr);
        if (rc != SQLITE_OK)
            conn->fail(rc);
        // With extended codes on, errors carry the detailed values that errorKindOf and
        // systemError look at.
        sqlite3_extended_result_codes(conn->db, 1);
        guard(*conn);
        // SQLite can open a write-protected file read-only even when asked for read-write, so this
        // is checked after opening.
        if (mode != OpenMode::ReadOnly && sqlite3_db_readonly(conn->db, "main") == 1)
            throw Error(ErrorKind::ReadOnly, QStringLiteral("the database file is read-only"));
        if (mode == OpenMode::Exclusive) {
            // Take SQLite's write lock now and keep it: any other connection is refused.
            conn->execSimple("PRAGMA locking_mode=EXCLUSIVE");
            conn->execSimple("BEGIN EXCLUSIVE");
            conn->execSimple("COMMIT");
        }
        // Forces SQLite to read the schema, so a file that is not a database or has a damaged
        // catalogue fails here rather than on first use.
        conn->execSimple("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        conn->close();
        throw;
    }
    conn_ = std::move(conn);
}

void Database::openReaderBeside(const Database& owner)
{
    close();
    const Connection* source = owner.live();
    // The reader takes no locks and reads the file as committed, so it is refused while the owner
    // has a transaction open, including one begun with plain SQL.
    if (source->txDepth > 0 || !sqlite3_get_autocommit(source->db))
        throw Error(ErrorKind::InUse, QStringLiteral("the database has a transaction open"));
    auto conn = std::make_shared<Connection>();
    conn->path = source->path;
    conn->mode = OpenMode::ReadOnly;
    // immutable: no locks and no journal look-up; sound only while nothing writes the file.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(source->path).absoluteFilePath()).toEncoded()
                           + "?mode=ro&immutable=1";
    try {
        const int rc = sqlite3_open_v2(uri.constData(), &conn->db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE,
                                       nullptr);
        if (rc != SQLITE_OK)
            conn->fail(rc);
        sqlite3_extended_result_codes(conn->db, 1);
        guard(*conn);
        conn->execSimple("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        conn->close();
        throw;
    }
    conn_ = std::move(conn);
}

void Database::close()
{
    if (conn_) {
        conn_->close();
        conn_.reset();
    }
}

bool Database::isOpen() const
{
    // conn_ can outlive its SQLite handle after Connection::close, so both are checked.
    return conn_ && conn_->db;
}

QString Database::path() const
{
    return conn_ ? conn_->path : QString();
}

OpenMode Database::mode() const
{
    return conn_ ? conn_->mode : OpenMode::ReadOnly;
}

void Database::createFromScript(const QString& path, const QString& script)
{
    const QByteArray target = QFile::encodeName(path);
    // The target must not exist. The database is built under a hidden random name in the same
    // folder and only moved into place once complete.
    if (QFileInfo::exists(path))
        throw Error(ErrorKind::Other, QStringLiteral("the file exists: %1").arg(path));
    const QFileInfo fi(path);
    const QString temp = fi.absolutePath() + QStringLiteral("/.") + fi.fileName()
                         + QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate(), 8,
                                                         16, QLatin1Char('0'));
    const QByteArray tempFile = QFile::encodeName(temp);
    // Removes the partial file and any rollback journal SQLite left beside it.
    auto cleanup = [&] {
        ::unlink(tempFile.constData());
        ::unlink((tempFile + "-journal").constData());
    };
    Connection conn;
    conn.path = temp;
    conn.mode = OpenMode::Exclusive;
    try {
        const int rc = sqlite3_open_v2(tempFile.constData(), &conn.db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                           | SQLITE_OPEN_EXRESCODE,
                                       nullptr);
        if (rc != SQLITE_OK)
            conn.fail(rc);
        sqlite3_extended_result_codes(conn.db, 1);
        {
            Database db;
            // A no-op deleter lets a temporary Database run execScript and scalar on this
            // stack-owned connection without ever deleting it. Resetting conn_ before the Database
            // is destroyed keeps its destructor from closing the connection.
            db.conn_ = std::shared_ptr<Connection>(&conn, [](Connection*) {});
            db.execScript(script);
            // An empty script leaves an empty file, which would not open as a database.
            const qlonglong version = db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong();
            // Writing the version and then restoring it forces a page to be written even for an
            // empty script. Example: version 0 is set to 1 and back to 0.
            db.execScript(QStringLiteral("PRAGMA user_version=%1; PRAGMA user_version=%2")
                              .arg(version + 1)
                              .arg(version));
            db.conn_.reset();
        }
        // Closed before it is moved, so the file in place is complete and nothing writes to it
        // afterwards. close() also reruns harmlessly in the catch below.
        conn.close();
        // Put in place only where no file is: never over a database that appeared meanwhile.
        if (const int e = orv::fs::placeNew(temp, path); e != 0)
            throw Error(e == EACCES || e == EPERM || e == EROFS ? ErrorKind::ReadOnly
                                                                : ErrorKind::Other,
                        QStringLiteral("cannot create %1: %2").arg(path, sysError(e)), 0, e);
    } catch (...) {
        conn.close();
        cleanup();
        throw;
    }
}

int Database::exec(const QString& sql, const QVariantList& params)
{
    Connection& c = *live();
    CachedStatement st(c, sql);
    c.bind(st.get(), params);
    while (c.step(st.get())) {
    }
    // A read-only statement reports 0. For a writing one, the count of rows changed is read while
    // the statement still holds it, before the cached statement is reset.
    return sqlite3_stmt_readonly(st.get()) ? 0 : sqlite3_changes(c.db);
}

void Database::execScript(const QString& script)
{
    Connection& c = *live();
    const QByteArray utf8 = script.toUtf8();
    const char* p = utf8.constData();
    // Bumped up front because any statement in the script may write. Statements are prepared one
    // at a time from the text, uncached, and tail moves p to the next.
    ++c.generation;
    while (p && *p) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(c.db, p, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            c.fail(rc);
        }
        // A stretch holding only blanks or comments compiles to no statement and is skipped.
        if (stmt) {
            try {
                while (c.step(stmt)) {
                }
            } catch (const Error& e) {
                sqlite3_finalize(stmt);
                // The failing statement's text, trimmed and cut to 80 characters, is added to the
                // message. A failure while compiling is reported without it.
                const QString text = QString::fromUtf8(p, int(tail - p)).trimmed().left(80);
                throw Error(e.kind(), e.message() + QStringLiteral(" (in: %1)").arg(text),
                            e.engineCode(), e.systemError());
            }
            sqlite3_finalize(stmt);
        }
        p = tail;
    }
}

QueryResult Database::query(const QString& sql, const QVariantList& params)
{
    Connection& c = *live();
    CachedStatement st(c, sql);
    c.bind(st.get(), params);
    QueryResult r;
    // Column names are taken before stepping, so a query returning no rows still reports its
    // columns. All rows are then loaded into memory.
    const int n = sqlite3_column_count(st.get());
    for (int i = 0; i < n; ++i)
        r.columns << QString::fromUtf8(sqlite3_column_name(st.get(), i));
    while (c.step(st.get())) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << columnValue(st.get(), i);
        r.rows << row;
    }
    return r;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    Connection& c = *live();
    CachedStatement st(c, sql);
    c.bind(st.get(), params);
    // Gives the first column of the first row, or null when there is no row or no column. Rows not
    // read are dropped when the cached statement is reset.
    if (!c.step(st.get()) || sqlite3_column_count(st.get()) == 0)
        return {};
    return columnValue(st.get(), 0);
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(live()->db);
}

int Database::changes() const
{
    return sqlite3_changes(live()->db);
}

QStringList Database::tables()
{
    // The underscore is escaped because in LIKE it matches any one character: unescaped, a table
    // named sqlites would also be hidden. SQLite's LIKE ignores ASCII case, so SQLITE_x is hidden
    // too.
    const QueryResult r = query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY name COLLATE NOCASE"));
    QStringList names;
    for (const QVariantList& row : r.rows)
        names << row.value(0).toString();
    return names;
}

QList<SchemaObject> Database::triggersAndViews()
{
    const QueryResult r = query(QStringLiteral(
        "SELECT type, name FROM main.sqlite_master WHERE type IN ('trigger', 'view') "
        "ORDER BY type, name"));
    QList<SchemaObject> found;
    for (const QVariantList& row : r.rows)
        found.append({row.value(0).toString(), row.value(1).toString()});
    return found;
}

bool Database::hasTable(const QString& table)
{
    // NOCASE makes the lookup ignore ASCII case, as SQLite does for table names.
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                 "AND name=? COLLATE NOCASE"),
                  {table})
               .toLongLong()
           > 0;
}

namespace {

QString sqlLiteral(const QVariant& v)
{
    // Null gives an empty text, which addColumnIfMissing reads as no default.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Non-finite doubles have no SQL literal and are refused below. Finite ones get 17
        // significant digits so the stored value reads back the same: 0.1 becomes
        // 0.10000000000000001.
        if (!std::isfinite(d))
            break;
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QString: {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    default:
        break;
    }
    // Types without a branch above, such as unsigned long long, byte arrays or dates, are refused.
    throw Error(ErrorKind::BadValue, QStringLiteral("unsupported default value"));
}

} // namespace

QList<ColumnInfo> Database::columns(const QString& table)
{
    // notnull is quoted because NOTNULL is an SQL keyword. The table name is bound as a value, so
    // any name can be asked about, and an unknown table gives no rows.
    const QueryResult r = query(QStringLiteral(
                                    "SELECT name, type, \"notnull\", dflt_value, pk "
                                    "FROM pragma_table_info(?) ORDER BY cid"),
                                {table});
    QList<ColumnInfo> cols;
    for (const QVariantList& row : r.rows) {
        ColumnInfo c;
        c.name = row.value(0).toString();
        c.declaredType = row.value(1).toString();
        c.notNull = row.value(2).toLongLong() != 0;
        // A column without a default reads as an empty text, which defaultLiteralValue turns into
        // null.
        c.defaultSql = row.value(3).toString();
        c.defaultValue = defaultLiteralValue(c.defaultSql);
        c.primaryKey = row.value(4).toLongLong() != 0;
        cols << c;
    }
    return cols;
}

bool Database::hasColumn(const QString& table, const QString& column)
{
    for (const ColumnInfo& c : columns(table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Database::addColumnIfMissing(const QString& table, const QString& column,
                                  const QString& declaredType, const QVariant& defaultValue,
                                  bool notNull)
{
    // Accepts type names made of letters, digits, underscores and spaces, optionally followed by
    // one or two sizes in brackets, e.g. VARCHAR(20) or NUMERIC(10, 2).
    static const QRegularExpression typeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9_ ]*(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$"));
    if (!isIdentifier(table) || !isIdentifier(column))
        throw Error(ErrorKind::Other, QStringLiteral("invalid name: %1.%2").arg(table, column));
    if (!declaredType.isEmpty() && !typeRe.match(declaredType).hasMatch())
        throw Error(ErrorKind::Other, QStringLiteral("invalid column type: %1").arg(declaredType));
    if (!hasTable(table))
        throw Error(ErrorKind::Other, QStringLiteral("no such table: %1").arg(table));
    // An existing column, matched ignoring case, gives false whatever its type or default.
    if (hasColumn(table, column))
        return false;
    QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                      .arg(quoteIdentifier(table), quoteIdentifier(column));
    if (!declaredType.isEmpty())
        sql += QLatin1Char(' ') + declaredType;
    const QString literal = sqlLiteral(defaultValue);
    // NOT NULL is added only together with a non-null default, since SQLite refuses to add a NOT
    // NULL column without one. notNull with a null default therefore adds a column that allows
    // Null.
    if (notNull && !literal.isEmpty())
        sql += QStringLiteral(" NOT NULL");
    if (!literal.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + literal;
    exec(sql);
    return true;
}

void Database::quickCheck()
{
    // quick_check(1) reports at most one problem. Its first row reads ok for a sound file;
    // otherwise the message carries that problem, or is empty when no row came back.
    const QueryResult r = query(QStringLiteral("PRAGMA quick_check(1)"));
    const QString result = r.rows.isEmpty() ? QString() : r.rows[0].value(0).toString();
    if (result != QLatin1String("ok"))
        throw Error(ErrorKind::Damaged, QStringLiteral("the database is damaged: %1").arg(result),
                    SQLITE_CORRUPT);
}

void Database::vacuumInto(const QString& path)
{
    exec(QStringLiteral("VACUUM INTO ?"), {path});
}

bool Database::inTransaction() const
{
    // SQLite's autocommit flag reflects any open transaction, including one begun through plain
    // SQL rather than Transaction.
    return isOpen() && !sqlite3_get_autocommit(conn_->db);
}

std::shared_ptr<Connection> Database::connection() const
{
    // Statements, transactions and cursors keep the Connection alive through this pointer after
    // the Database closes; they test its db before use.
    return conn_;
}

Connection* Database::live() const
{
    if (!conn_ || !conn_->db)
        throw Error(ErrorKind::Other, QStringLiteral("the database is not open"));
    return conn_.get();
}

// ---- Statement -----------------------------------------------------------------------------

Statement::Statement(Database& db, const QString& sql) : conn_(db.connection())
{
    if (!conn_)
        throw Error(ErrorKind::Other, QStringLiteral("the database is not open"));
    // The statement is prepared outside the cache and finalized by this Statement. prepare()
    // throws when the connection is already closed.
    stmt_ = conn_->prepare(sql);
}

Statement::~Statement()
{
    // After Connection::close the statement has already been finalized, so only a live
    // connection's statement is finalized here.
    if (stmt_ && conn_ && conn_->db)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : conn_(std::move(other.conn_)), stmt_(std::exchange(other.stmt_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Finalizes the statement it is giving up first, then takes the other's. other keeps no
        // statement and so finalizes nothing later.
        if (stmt_ && conn_ && conn_->db)
            sqlite3_finalize(stmt_);
        conn_ = std::move(other.conn_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

namespace {
void checkLive(const std::shared_ptr<Connection>& conn, sqlite3_stmt* stmt)
{
    if (!stmt || !conn || !conn->db)
        throw Error(ErrorKind::Other, QStringLiteral("the database is not open"));
}
} // namespace

void Statement::bind(const QVariantList& params)
{
    checkLive(conn_, stmt_);
    conn_->bind(stmt_, params);
}

bool Statement::next()
{
    checkLive(conn_, stmt_);
    return conn_->step(stmt_);
}

int Statement::execute(const QVariantList& params)
{
    bind(params);
    // bind() has checked the connection, so stepping can follow directly. The statement runs to
    // its end, and the reset below lets it run again.
    while (conn_->step(stmt_)) {
    }
    const int n = sqlite3_stmt_readonly(stmt_) ? 0 : sqlite3_changes(conn_->db);
    sqlite3_reset(stmt_);
    return n;
}

void Statement::reset()
{
    if (stmt_ && conn_ && conn_->db)
        sqlite3_reset(stmt_);
}

int Statement::columnCount() const
{
    checkLive(conn_, stmt_);
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int column) const
{
    checkLive(conn_, stmt_);
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

QVariant Statement::value(int column) const
{
    checkLive(conn_, stmt_);
    // sqlite3_data_count is zero when there is no current row. Before next(), or after it returned
    // false, every column reads as null.
    if (column < 0 || column >= sqlite3_data_count(stmt_))
        return {};
    return columnValue(stmt_, column);
}

Statement::Raw Statement::raw(int column) const
{
    checkLive(conn_, stmt_);
    Raw r;
    // An out-of-range column or no current row returns the Raw as constructed, as does SQL NULL in
    // the switch below.
    if (column < 0 || column >= sqlite3_data_count(stmt_))
        return r;
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        r.kind = Raw::Kind::Integer;
        r.integer = sqlite3_column_int64(stmt_, column);
        break;
    case SQLITE_FLOAT:
        r.kind = Raw::Kind::Real;
        r.real = sqlite3_column_double(stmt_, column);
        break;
    case SQLITE_TEXT:
        r.kind = Raw::Kind::Text;
        // The views point into SQLite's own memory. They stay valid only until the statement steps
        // again, is reset or is finalized. A zero-length blob gives a view of a null pointer.
        r.bytes = QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
        break;
    case SQLITE_BLOB:
        r.kind = Raw::Kind::Blob;
        r.bytes = QByteArrayView(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
        break;
    default:
        break;
    }
    return r;
}

QVariant Statement::value(const QString& column) const
{
    checkLive(conn_, stmt_);
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i)
        if (column.compare(QString::fromUtf8(sqlite3_column_name(stmt_, i)), Qt::CaseInsensitive)
            == 0)
            return value(i);
    // Unlike QueryResult::value, an unknown name throws rather than giving null.
    throw Error(ErrorKind::Other, QStringLiteral("no such column: %1").arg(column));
}

// ---- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(Database& db) : conn_(db.connection())
{
    if (!conn_ || !conn_->db)
        throw Error(ErrorKind::Other, QStringLiteral("the database is not open"));
    // The outermost level begins a real transaction. IMMEDIATE takes the write lock at once in
    // writable modes, while read-only connections defer it. Deeper levels use savepoints, e.g. the
    // second level is SAVEPOINT orv_tx2.
    level_ = conn_->txDepth + 1;
    if (level_ == 1)
        conn_->execSimple(conn_->mode == OpenMode::ReadOnly ? "BEGIN" : "BEGIN IMMEDIATE");
    else
        conn_->execSimple(QStringLiteral("SAVEPOINT orv_tx%1").arg(level_).toUtf8().constData());
    // The depth grows only after the SQL succeeded, so a failed BEGIN leaves the connection's
    // depth unchanged.
    conn_->txDepth = level_;
    active_ = true;
}

Transaction::~Transaction()
{
    // Nothing is done once committed or rolled back, after close, or when an outer level has
    // already been rolled back and taken this one with it.
    if (!active_ || !conn_ || !conn_->db || level_ > conn_->txDepth)
        return;
    try {
        // An inner level still open is rolled back together with this one.
        conn_->txDepth = level_;
        rollback();
    } catch (...) {
    }
}

void Transaction::commit()
{
    if (!active_ || !conn_ || !conn_->db || level_ > conn_->txDepth)
        throw Error(ErrorKind::Other, QStringLiteral("the transaction is not open"));
    // Levels end innermost first. Committing an outer level while an inner one is open is refused.
    if (level_ != conn_->txDepth)
        throw Error(ErrorKind::Other, QStringLiteral("an inner transaction is still open"));
    // Only the outermost COMMIT makes changes durable; RELEASE merges a savepoint into its parent.
    // If the SQL throws, the depth and active flag stay as they were, so the destructor still
    // rolls back.
    if (level_ == 1)
        conn_->execSimple("COMMIT");
    else
        conn_->execSimple(QStringLiteral("RELEASE orv_tx%1").arg(level_).toUtf8().constData());
    conn_->txDepth = level_ - 1;
    active_ = false;
}

void Transaction::rollback()
{
    if (!active_ || !conn_ || !conn_->db || level_ > conn_->txDepth)
        throw Error(ErrorKind::Other, QStringLiteral("the transaction is not open"));
    if (level_ != conn_->txDepth)
        throw Error(ErrorKind::Other, QStringLiteral("an inner transaction is still open"));
    // The object is closed before the SQL runs, so a failing rollback still leaves it and the
    // depth consistent, and the destructor does not try again.
    active_ = false;
    conn_->txDepth = level_ - 1;
    // Rows read inside the transaction may have been undone, so cursors must read them again.
    ++conn_->generation;
    if (level_ == 1) {
        if (!sqlite3_get_autocommit(conn_->db))  // an error may have ended it already
            conn_->execSimple("ROLLBACK");
    } else {
        const QByteArray sp = QStringLiteral("orv_tx%1").arg(level_).toUtf8();
        // ROLLBACK TO undoes the level's changes but keeps the savepoint open; RELEASE then
        // removes it.
        conn_->execSimple(("ROLLBACK TO " + sp).constData());
        conn_->execSimple(("RELEASE " + sp).constData());
    }
}

// ---- values --------------------------------------------------------------------------------

bool toBool(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        // Only "true", ignoring case, or a text that reads as a nonzero number counts as true. " 2
        // " is true, while "0.0", "yes" and "false" are false.
        const QString s = value.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    case QMetaType::QByteArray:
        return false;
    default:
        // Numbers and other types count as true when their double value is nonzero.
        return value.toDouble() != 0;
    }
}

} // namespace orv::db
