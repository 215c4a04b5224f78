/*
 * Implements a keyset cursor over one SQLite table: refresh() runs the pending condition and order
 * once into a vector of rowids, and moves, finds and bookmarks only walk that vector, reading a
 * row by its rowid when it is asked for. The setters change a pending Source that takes effect
 * only at the next refresh; its language picks the "_lN" copies of per-language columns whenever a
 * column is named. Edits go through a buffer: edit() or addNew(), then setValue() coerces each
 * value to the column's declared type, and update() writes the buffer with cached prepared
 * statements. Any move made while an edit is pending first emits validate so a binder can veto it,
 * then drops the edit. deleteCurrent removes the key and leaves the cursor on the deleted record
 * until the next move.
 */
#include "platform/db/RecordCursor.h"

#include "platform/db/Connection.h"
#include "platform/db/LanguageColumns.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace orv::db {

namespace {

// Ids count up across all cursors; each refresh takes a new one, so goTo refuses bookmarks taken
// from an older key set.
quint64 nextKeySetId()
{
    static quint64 id = 0;
    return ++id;
}

// A cursor's condition, its bound parameters, its order and its language, kept as pending and
// active copies.
struct Source {
    int language = 1;
    QString where;
    QVariantList params;
    QString orderBy;
};

// Differs from -1 (before the first) and keys.size() (after the last), which are real positions.
constexpr int NoMove = -2;

[[noreturn]] void noRecord(const char* what)
{
    throw Error(ErrorKind::NoRecord, QString::fromLatin1(what));
}

// ---- values into a column's type -----------------------------------------------------------

bool numberOf(const QVariant& v, double* out, bool* integral, qlonglong* asInt)
{
    *integral = false;
    // True when v holds a finite number. integral and asInt are set only for whole values: a bool,
    // an integer type, or text that parses as an integer; a Double of 3.0 stays non-integral.
    switch (v.typeId()) {
    case QMetaType::Bool:
        *asInt = v.toBool() ? 1 : 0;
        *integral = true;
        *out = double(*asInt);
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        *asInt = v.toLongLong();
        *integral = true;
        *out = double(*asInt);
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *out = v.toDouble();
        return std::isfinite(*out);
    case QMetaType::QString: {
        // Text is trimmed and tried first as a whole number ("42"), then as a double ("4.5");
        // "abc" and "inf" both give false.
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qlonglong i = s.toLongLong(&ok);
        if (ok) {
            *asInt = i;
            *integral = true;
            *out = double(i);
            return true;
        }
        *out = s.toDouble(&ok);
        return ok && std::isfinite(*out);
    }
    // Dates, byte arrays and other types never count as numbers.
    default:
        return false;
    }
}

// Turns a value into the column's declared type, testing the type's keywords in this order; an
// invalid or null value gives null, and a value that does not fit throws BadValue.
QVariant coerce(const ColumnInfo& col, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    const QString type = col.declaredType.toUpper();
    auto bad = [&] {
        return Error(ErrorKind::BadValue,
                     QStringLiteral("the value does not fit the column %1").arg(col.name));
    };
    // Checked before the INT rule. "true" and "false" in any case are read as words; any other
    // value must be a number, and any non-zero number gives 1: 2.5 gives 1, "0" gives 0, "yes"
    // throws.
    if (type.contains(QLatin1String("BOOL")) || type.startsWith(QLatin1String("BIT"))
        || type.contains(QLatin1String("YESNO"))) {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return qlonglong(1);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return qlonglong(0);
        }
        double d;
        bool integral;
        qlonglong i;
        if (!numberOf(v, &d, &integral, &i))
            throw bad();
        return qlonglong(d != 0 ? 1 : 0);
    }
    // SQLite's affinity rules, in their order.
    if (type.contains(QLatin1String("INT"))) {
        double d;
        bool integral;
        qlonglong i;
        if (!numberOf(v, &d, &integral, &i))
            throw bad();
        if (!integral) {
            d = std::nearbyint(d);  // to even, as the old engine rounded into whole numbers
            // A rounded value is kept inside about ±9.2e18, below the range limits of qlonglong,
            // so the cast that follows is defined.
            if (d < -9.2e18 || d > 9.2e18)
                throw bad();
            i = qlonglong(d);
        }
        // SMALLINT and INT2 take -32768 to 32767 only: 40000 throws.
        if ((type == QLatin1String("SMALLINT") || type == QLatin1String("INT2"))
            && (i < -32768 || i > 32767))
            throw bad();
        // A plain INTEGER is the old 32-bit whole number, except for the rowid key.
        if ((type == QLatin1String("INTEGER") || type == QLatin1String("INT")
             || type == QLatin1String("LONG"))
            && !col.primaryKey && (i < std::numeric_limits<qint32>::min()
                                   || i > std::numeric_limits<qint32>::max()))
            throw bad();
        return i;
    }
    // Byte arrays pass as they are. A size in the type limits the text's length in UTF-16 units:
    // VARCHAR(50) refuses a 51-character string.
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT"))) {
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        const QString s = v.toString();
        // Captures the digits inside the first parenthesised number of the declared type.
        static const QRegularExpression size(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const auto m = size.match(type);
        if (m.hasMatch() && s.size() > m.captured(1).toLongLong())
            throw Error(ErrorKind::BadValue,
                        QStringLiteral("the text is too long for the column %1").arg(col.name));
        return s;
    }
    // Types with no declared name or BLOB, and then date or time types, keep the value exactly as
    // given.
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return v;
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return v;
    // Every type left over from the rules above, e.g. NUMERIC, DECIMAL or CURRENCY, needs a
    // number.
    double d;
    bool integral;
    qlonglong i;
    if (!numberOf(v, &d, &integral, &i))
        throw bad();
    if (type.contains(QLatin1String("CURRENCY")) || type.contains(QLatin1String("MONEY"))) {
        // Four decimals, halves to even; the first rounding drops the binary noise of d * 10000.
        const double scaled = std::nearbyint(d * 10000.0 * 1e4) / 1e4;
        return std::nearbyint(scaled) / 10000.0;
    }
    // REAL, FLOAT and DOUBLE keep a double; any other numeric type stores a whole value as an
    // integer, so "5" in NUMERIC becomes 5.
    const bool real = type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
                      || type.contains(QLatin1String("DOUB"));
    if (integral && !real)
        return i;
    return d;
}

} // namespace

// ---- Impl ----------------------------------------------------------------------------------

struct RecordCursor::Impl {
    // Shared with the Database and other cursors; an absent or closed connection makes c() throw.
    std::shared_ptr<Connection> conn;
    QString table;
    // pending holds the setters' values; active holds those of the last successful refresh, which
    // column() and language() use.
    Source pending;
    Source active;

    // The table as the statements see it; rebuilt when its columns change.
    QStringList names;             // physical column names, in SELECT * order
    QHash<QString, int> index;     // lower-case physical name -> position
    QHash<QString, ColumnInfo> info;  // lower-case physical name -> schema

    // SELECT * by rowid; its column count and names define names and index.
    sqlite3_stmt* rowStmt = nullptr;
    // Prepared again only when the key query's SQL text (keySql) changes.
    sqlite3_stmt* keyStmt = nullptr;
    QString keySql;
    sqlite3_stmt* deleteStmt = nullptr;
    // Each distinct set of written columns has its own statement, cached by its full text.
    QHash<QString, sqlite3_stmt*> writeStmts;  // by SQL text
    // Cleared with every schema load, because column positions may shift.
    QHash<int, sqlite3_stmt*> findStmts;       // by column position

    // Rowids in the cursor's order; pos is -1 before the first key and keys.size() after the last.
    std::vector<qint64> keys;
    quint64 keySetId = 0;
    int pos = -1;
    // Set by deleteCurrent: pos then names the follower, which took the deleted record's place.
    bool ownDeleted = false;
    bool noMatch = false;
    Bookmark lastModified;

    EditMode mode = EditMode::None;
    std::map<int, QVariant> buffer;  // column position -> new value

    // The row of cacheKey as read at the connection's write count cacheGen; a cacheGen of 0 forces
    // the next row() to read again.
    mutable qint64 cacheKey = 0;
    mutable quint64 cacheGen = 0;
    mutable bool cacheFound = false;
    mutable QVariantList cacheRow;

    ~Impl() { finalizeAll(); }

    Connection& c() const
    {
        if (!conn || !conn->db)
            throw Error(ErrorKind::Other, QStringLiteral("the database is not open"));
        return *conn;
    }

    void finalizeAll()
    {
        if (!conn || !conn->db)
            return;  // finalized by the connection's close
        for (sqlite3_stmt* s : {rowStmt, keyStmt, deleteStmt})
            sqlite3_finalize(s);
        for (sqlite3_stmt* s : std::as_const(writeStmts))
            sqlite3_finalize(s);
        for (sqlite3_stmt* s : std::as_const(findStmts))
            sqlite3_finalize(s);
        rowStmt = keyStmt = deleteStmt = nullptr;
        writeStmts.clear();
        findStmts.clear();
        keySql.clear();
    }

    QString quotedTable() const { return quoteIdentifier(table); }

    // Prepared afresh, so that columns added since the last look are seen.
    void loadSchema()
    {
        Connection& cn = c();
        // The new statement is prepared before the old one is finalized, so a failing prepare
        // leaves the cursor's statement in place.
        sqlite3_stmt* fresh =
            cn.prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid=?").arg(quotedTable()));
        sqlite3_finalize(rowStmt);
        rowStmt = fresh;
        for (sqlite3_stmt* s : std::as_const(findStmts))
            sqlite3_finalize(s);
        findStmts.clear();
        // Cached rows may have a different column layout, so they are discarded.
        cacheGen = 0;
        const int n = sqlite3_column_count(rowStmt);
        names.clear();
        index.clear();
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(rowStmt, i));
            names << name;
            index.insert(name.toLower(), i);
        }
        info.clear();
        // Reads each column's declared type, NOT NULL flag, default and primary-key flag; the
        // table name is bound as a parameter, not spliced into the SQL.
        CachedStatement st(cn, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                              "FROM pragma_table_info(?)"));
        cn.bind(st.get(), {table});
        while (cn.step(st.get())) {
            ColumnInfo ci;
            ci.name = columnValue(st.get(), 0).toString();
            ci.declaredType = columnValue(st.get(), 1).toString();
            ci.notNull = columnValue(st.get(), 2).toLongLong() != 0;
            ci.defaultSql = columnValue(st.get(), 3).toString();
            ci.defaultValue = defaultLiteralValue(ci.defaultSql);
            ci.primaryKey = columnValue(st.get(), 4).toLongLong() != 0;
            info.insert(ci.name.toLower(), ci);
        }
    }

    void ensurePrepared()
    {
        if (!rowStmt)
            loadSchema();
    }

    // A column's position in the table for this cursor's language; throws for unknown names.
    int column(const QString& name) const
    {
        // With language 2, "titolo" of articoli is looked up as "titolo_l2"; columns that are not
        // per-language keep their own name.
        QString physical = name;
        if (active.language > 1 && isLanguageColumn(table, name))
            physical = name + languageSuffix(active.language);
        auto it = index.constFind(physical.toLower());
        if (it == index.constEnd()) {
            // Even const accessors may refresh the schema here; a name that is still unknown
            // afterwards throws.
            const_cast<Impl*>(this)->loadSchema();  // a column added since
            it = index.constFind(physical.toLower());
            if (it == index.constEnd())
                throw Error(ErrorKind::Other, QStringLiteral("no such column: %1").arg(name));
        }
        return *it;
    }

    // Reads the row of a key; false when it no longer exists.
    bool read(qint64 key, QVariantList* out) const
    {
        Connection& cn = c();
        // Reset before binding, since an earlier use may have left the statement part-way through
        // its steps.
        sqlite3_reset(rowStmt);
        sqlite3_bind_int64(rowStmt, 1, key);
        const bool found = cn.step(rowStmt);
        if (found) {
            const int n = sqlite3_data_count(rowStmt);
            // A column count that differs from names means the table's columns changed since the
            // last look; the schema is loaded again and the read retried.
            if (n != names.size()) {
                // Columns were added since the cursor looked: learn them again.
                sqlite3_reset(rowStmt);
                const_cast<Impl*>(this)->loadSchema();
                return read(key, out);
            }
            out->clear();
            out->reserve(n);
            for (int i = 0; i < n; ++i)
                *out << columnValue(rowStmt, i);
        }
        // Reset on both paths, so the statement holds no read between calls.
        sqlite3_reset(rowStmt);
        return found;
    }

    bool onKey() const { return !ownDeleted && pos >= 0 && pos < int(keys.size()); }

    // The current row, null when there is none or it was deleted.
    const QVariantList* row() const
    {
        if (!onKey())
            return nullptr;
        // In Exclusive mode, reading key 7 twice with no write in between returns the kept row; in
        // other modes, or after a write, the row is read again.
        const qint64 key = keys[size_t(pos)];
        // Only this connection writes an exclusive database, so its write count tells whether the
        // kept row is still current.
        const bool keep = conn && conn->mode == OpenMode::Exclusive && cacheGen == conn->generation
                          && cacheKey == key;
        if (!keep) {
            cacheFound = read(key, &cacheRow);
            cacheKey = key;
            cacheGen = conn->generation;
        }
        return cacheFound ? &cacheRow : nullptr;
    }

    int target(int step) const;  // see RecordCursor::move*

    void clearEdit()
    {
        mode = EditMode::None;
        buffer.clear();
    }

    sqlite3_stmt* writeStmt(const QString& sql)
    {
        auto it = writeStmts.find(sql);
        if (it != writeStmts.end())
            return *it;
        sqlite3_stmt* s = c().prepare(sql);
        writeStmts.insert(sql, s);
        return s;
    }

    void bindAll(sqlite3_stmt* s, const QVariantList& params) { c().bind(s, params); }

    void runWrite(sqlite3_stmt* s)
    {
        Connection& cn = c();
        // Steps until the statement reports no more rows, then resets it so it can be bound again.
        while (cn.step(s)) {
        }
        sqlite3_reset(s);
    }

    std::vector<qint64> queryKeys(const Source& src)
    {
        Connection& cn = c();
        QString sql = QStringLiteral("SELECT rowid FROM %1").arg(quotedTable());
        // The condition is wrapped in parentheses so that an OR inside it cannot combine with
        // anything added after it.
        if (!src.where.trimmed().isEmpty())
            sql += QStringLiteral(" WHERE (%1)").arg(src.where);
        // The rowid settles ties, so the order of equal keys never changes between refreshes.
        sql += src.orderBy.trimmed().isEmpty() ? QStringLiteral(" ORDER BY rowid")
                                               : QStringLiteral(" ORDER BY %1, rowid").arg(src.orderBy);
        if (sql != keySql || !keyStmt) {
            sqlite3_stmt* s = cn.prepare(sql);
            if (keyStmt)
                sqlite3_finalize(keyStmt);
            keyStmt = s;
            keySql = sql;
        }
        cn.bind(keyStmt, src.params);
        std::vector<qint64> result;
        // A failing step leaves the statement reset before the error goes on, so it can be reused.
        try {
            while (cn.step(keyStmt))
                result.push_back(sqlite3_column_int64(keyStmt, 0));
        } catch (...) {
            sqlite3_reset(keyStmt);
            throw;
        }
        sqlite3_reset(keyStmt);
        // Cleared bindings keep parameters of this call from carrying over into a later call with
        // fewer of them.
        sqlite3_clear_bindings(keyStmt);
        return result;
    }
};

// With 5 keys: next from 2 gives 3, from 4 gives 5 (after the last) and from 5 gives NoMove;
// previous from 0 gives -1 (before the first). After an own delete, next stays on pos and previous
// goes to pos - 1.
int RecordCursor::Impl::target(int step) const
{
    const int n = int(keys.size());
    switch (step) {
    case 0:  // first
        return n ? 0 : NoMove;
    case 1:  // last
        return n ? n - 1 : NoMove;
    case 2:  // next
        if (ownDeleted)
            return pos;  // the follower took the deleted record's place
        return n == 0 || pos >= n ? NoMove : pos + 1;
    case 3:  // previous
        if (ownDeleted)
            return pos - 1;
        return n == 0 || pos < 0 ? NoMove : pos - 1;
    }
    return NoMove;
}

// ---- Record --------------------------------------------------------------------------------

QVariant Record::value(const QString& column) const
{
    // Maps the name for the cursor's language, so values_ must hold a full row in the table's
    // column order.
    return values_->value(cursor_->d->column(column));
}

// ---- RecordCursor --------------------------------------------------------------------------

RecordCursor::RecordCursor(Database& db, const QString& table, int language, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    // The table name is checked before it is ever placed into SQL text.
    if (!isIdentifier(table))
        throw Error(ErrorKind::Other, QStringLiteral("invalid table name: %1").arg(table));
    d->conn = db.connection();
    d->table = table;
    // An invalid language throws here; pending and active start equal so column names resolve
    // before the first refresh.
    d->pending.language = languageNumber(language);
    d->active.language = d->pending.language;
}

RecordCursor::~RecordCursor() = default;

QString RecordCursor::table() const
{
    return d->table;
}

void RecordCursor::setLanguage(int language)
{
    // Only pending changes: value() and column() keep the active language until refresh().
    d->pending.language = languageNumber(language);
}

// where is SQL text placed as it is into the key query; params are bound to its markers in order.
void RecordCursor::setCondition(const QString& where, const QVariantList& params)
{
    d->pending.where = where;
    d->pending.params = params;
}

void RecordCursor::setOrderBy(const QString& orderBy)
{
    d->pending.orderBy = orderBy;
}

int RecordCursor::language() const
{
    return d->active.language;
}

namespace {
// Offers a pending edit to the binder; false when it vetoes. An edit still pending afterwards is
// dropped, as a move drops an unsaved edit.
template <typename Emit>
bool offerPending(RecordCursor::EditMode mode, Emit emitValidate)
{
    // With no edit pending there is nothing to offer the binder, so the move goes on.
    if (mode == RecordCursor::EditMode::None)
        return true;
    bool cancel = false;
    emitValidate(&cancel);
    return !cancel;
}
} // namespace

bool RecordCursor::refresh()
{
    if (!offerPending(d->mode, [this](bool* c) { emit validate(c); }))
        return false;
    d->clearEdit();
    // Loaded afresh, so columns added since the last refresh are seen.
    d->loadSchema();
    // The key query runs on a copy, and active changes only after it succeeds, so a failing
    // condition leaves the old state.
    const Source src = d->pending;
    std::vector<qint64> keys = d->queryKeys(src);
    d->active = src;
    d->keys = std::move(keys);
    // A new id makes bookmarks of the old key set invalid.
    d->keySetId = nextKeySetId();
    d->pos = d->keys.empty() ? -1 : 0;
    d->ownDeleted = false;
    d->cacheGen = 0;
    // Both signals fire in this order, even when the key set is empty.
    emit refreshed();
    emit repositioned();
    return true;
}

bool RecordCursor::isBof() const
{
    // True on an empty set or before the first; false while standing on a record this cursor
    // deleted.
    return !d->ownDeleted && (d->keys.empty() || d->pos < 0);
}

bool RecordCursor::isEof() const
{
    return !d->ownDeleted && (d->keys.empty() || d->pos >= int(d->keys.size()));
}

bool RecordCursor::isDeleted() const
{
    // True for an own delete, or for a key whose row is gone, e.g. deleted through another cursor.
    return d->ownDeleted || (d->onKey() && !d->row());
}

bool RecordCursor::hasRecord() const
{
    return d->row() != nullptr;
}

int RecordCursor::recordCount() const
{
    return int(d->keys.size());
}

int RecordCursor::absolutePosition() const
{
    // -1 when the cursor is before the first, after the last, or on its own deleted record.
    return d->onKey() ? d->pos : -1;
}

namespace {
// The values must match the cases of Impl::target.
enum Step { First = 0, Last = 1, Next = 2, Previous = 3 };
}

bool RecordCursor::moveFirst()
{
    return moveBy(First);
}

bool RecordCursor::moveLast()
{
    return moveBy(Last);
}

bool RecordCursor::moveNext()
{
    return moveBy(Next);
}

bool RecordCursor::movePrevious()
{
    return moveBy(Previous);
}

bool RecordCursor::moveBy(int step)
{
    // Tested before validate, so a move that cannot happen never asks the binder.
    if (d->target(step) == NoMove)
        return false;
    if (!offerPending(d->mode, [this](bool* c) { emit validate(c); }))
        return false;
    d->clearEdit();
    const int t = d->target(step);  // the binder may have added a record
    if (t == NoMove)
        return false;
    return moveToIndex(t);
}

bool RecordCursor::moveToIndex(int index)
{
    // Clamped to -1 .. keys.size(), the before-first and after-last positions.
    d->pos = std::clamp(index, -1, int(d->keys.size()));
    d->ownDeleted = false;
    emit repositioned();
    // False when the key's row no longer exists, though the cursor still moves there.
    return hasRecord();
}

bool RecordCursor::setAbsolutePosition(int index)
{
    if (index < 0 || index >= int(d->keys.size()))
        return false;
    if (!offerPending(d->mode, [this](bool* c) { emit validate(c); }))
        return false;
    d->clearEdit();
    // Tested again because the binder may have changed the key set while handling validate.
    if (index >= int(d->keys.size()))
        return false;
    return moveToIndex(index);
}

bool RecordCursor::findFirst(const QString& column, const QVariant& value)
{
    d->ensurePrepared();
    const int col = d->column(column);
    if (!offerPending(d->mode, [this](bool* c) { emit validate(c); })) {
        // A vetoed search also counts as no match.
        d->noMatch = true;
        return false;
    }
    d->clearEdit();
    Connection& cn = d->c();
    // A reference into the hash: a missing entry is created as null and filled by the prepare
    // below.
    sqlite3_stmt*& st = d->findStmts[col];
    if (!st)
        st = cn.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 IS ? COLLATE NOCASE")
                            .arg(d->quotedTable(), quoteIdentifier(d->names[col])));
    cn.bind(st, {value});
    QSet<qint64> matches;
    try {
        while (cn.step(st))
            matches.insert(sqlite3_column_int64(st, 0));
    } catch (...) {
        sqlite3_reset(st);
        throw;
    }
    sqlite3_reset(st);
    if (!matches.isEmpty()) {
        // Walks the keys in the cursor's order, so the first match in that order wins, not the
        // lowest rowid.
        for (size_t i = 0; i < d->keys.size(); ++i) {
            if (matches.contains(d->keys[i])) {
                d->noMatch = false;
                moveToIndex(int(i));
                return true;
            }
        }
    }
    d->noMatch = true;
    return false;
}

// Reads every key's row in order and moves to the first row the predicate accepts; rows deleted
// since the refresh are skipped.
bool RecordCursor::findFirst(const std::function<bool(const Record&)>& predicate)
{
    d->ensurePrepared();
    if (!offerPending(d->mode, [this](bool* c) { emit validate(c); })) {
        d->noMatch = true;
        return false;
    }
    d->clearEdit();
    QVariantList values;
    Record rec;
    rec.cursor_ = this;
    rec.values_ = &values;
    for (size_t i = 0; i < d->keys.size(); ++i) {
        if (!d->read(d->keys[i], &values))
            continue;
        if (predicate(rec)) {
            d->noMatch = false;
            moveToIndex(int(i));
            return true;
        }
    }
    d->noMatch = true;
    return false;
}

bool RecordCursor::noMatch() const
{
    return d->noMatch;
}

Bookmark RecordCursor::bookmark() const
{
    Bookmark b;
    // Off a key, the bookmark stays default-constructed.
    if (d->onKey()) {
        b.key_ = d->keys[size_t(d->pos)];
        b.keySet_ = d->keySetId;
    }
    return b;
}

bool RecordCursor::goTo(const Bookmark& bookmark)
{
    // A bookmark from another key set, an earlier refresh of this cursor included, is refused.
    if (!bookmark.isValid() || bookmark.keySet_ != d->keySetId)
        return false;
    if (std::find(d->keys.begin(), d->keys.end(), bookmark.key_) == d->keys.end())
        return false;
    if (!offerPending(d->mode, [this](bool* c) { emit validate(c); }))
        return false;
    d->clearEdit();
    // Found again, because the binder may have changed the keys during validate.
    const auto it = std::find(d->keys.begin(), d->keys.end(), bookmark.key_);
    if (it == d->keys.end())
        return false;
    moveToIndex(int(it - d->keys.begin()));
    return true;
}

Bookmark RecordCursor::lastModified() const
{
    return d->lastModified;
}

// The clone shares the connection, key set and key-set id, so bookmarks pass between the two; it
// starts before the first record and keeps its own statements.
std::unique_ptr<RecordCursor> RecordCursor::clone(QObject* parent) const
{
    auto c = std::unique_ptr<RecordCursor>(new RecordCursor(*this, parent));
    return c;
}

RecordCursor::RecordCursor(const RecordCursor& other, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->conn = other.d->conn;
    d->table = other.d->table;
    d->active = other.d->active;
    // The clone's pending state is the source's active one; unapplied setter calls of the source
    // are not copied.
    d->pending = other.d->active;
    d->keys = other.d->keys;
    d->keySetId = other.d->keySetId;
    d->pos = -1;
    // The schema is loaded only if the source had loaded its own.
    if (d->conn && d->conn->db && other.d->rowStmt)
        d->ensurePrepared();
}

QStringList RecordCursor::columnNames() const
{
    d->ensurePrepared();
    // In languages 2 to 4 the "_l2".."_l9" copies are hidden; their plain names stand for them,
    // resolved by column().
    if (d->active.language == 1)
        return d->names;
    static const QRegularExpression copy(QStringLiteral("_l[2-9]$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList shown;
    for (const QString& n : std::as_const(d->names))
        if (!copy.match(n).hasMatch())
            shown << n;
    return shown;
}

bool RecordCursor::hasColumn(const QString& column) const
{
    d->ensurePrepared();
    try {
        d->column(column);
        return true;
    } catch (const Error&) {
        return false;
    }
}

ColumnInfo RecordCursor::columnInfo(const QString& column) const
{
    d->ensurePrepared();
    // The physical column's schema, e.g. titolo_l2's in language 2.
    return d->info.value(d->names.at(d->column(column)).toLower());
}

QVariant RecordCursor::value(const QString& column) const
{
    d->ensurePrepared();
    const int col = d->column(column);
    // A buffered value wins; in Add mode a column not set yet shows its default; in Edit mode it
    // falls through to the stored row.
    if (d->mode != EditMode::None) {
        const auto it = d->buffer.find(col);
        if (it != d->buffer.end())
            return it->second;
        if (d->mode == EditMode::Add) {
            const auto ci = d->info.constFind(d->names[col].toLower());
            return ci == d->info.constEnd() ? QVariant() : ci->defaultValue;
        }
    }
    const QVariantList* row = d->row();
    return row ? row->value(col) : QVariant();
}

RecordCursor::EditMode RecordCursor::editMode() const
{
    return d->mode;
}

void RecordCursor::edit()
{
    // Calling edit() again keeps the values already buffered.
    if (d->mode == EditMode::Edit)
        return;
    // An own delete and a row deleted elsewhere both report "deleted"; only then is a missing row
    // "no current record".
    if (d->ownDeleted || (d->onKey() && !d->row()))
        noRecord("the record is deleted");
    if (!d->row())
        noRecord("no current record");
    d->clearEdit();
    d->mode = EditMode::Edit;
}

void RecordCursor::addNew()
{
    // Drops any pending edit without offering it to the binder.
    d->ensurePrepared();
    d->clearEdit();
    d->mode = EditMode::Add;
}

void RecordCursor::setValue(const QString& column, const QVariant& value)
{
    if (d->mode == EditMode::None)
        throw Error(ErrorKind::Other, QStringLiteral("setValue without edit() or addNew()"));
    const int col = d->column(column);
    const auto ci = d->info.constFind(d->names[col].toLower());
    // The buffer is keyed by physical position, so setting "titolo" in language 2 writes
    // titolo_l2; a column missing from the schema takes the value uncoerced.
    d->buffer[col] = ci == d->info.constEnd() ? value : coerce(*ci, value);
}

void RecordCursor::update()
{
    if (d->mode == EditMode::None)
        throw Error(ErrorKind::Other, QStringLiteral("update without edit() or addNew()"));
    Connection& cn = d->c();
    QStringList cols;
    QVariantList params;
    // The map runs in position order, so the same set of columns always gives the same SQL text
    // and reuses its cached statement.
    for (const auto& [col, v] : d->buffer) {
        cols << quoteIdentifier(d->names[col]);
        params << v;
    }
    if (d->mode == EditMode::Edit) {
        if (!d->onKey())
            noRecord("the record is deleted");
        // With nothing buffered no write is made, yet the record still becomes lastModified.
        if (!cols.isEmpty()) {
            const qint64 key = d->keys[size_t(d->pos)];
            QStringList sets;
            for (const QString& c : std::as_const(cols))
                sets << c + QStringLiteral("=?");
            sqlite3_stmt* s = d->writeStmt(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                               .arg(d->quotedTable(), sets.join(QLatin1Char(','))));
            // The rowid binds to the last marker, after the SET values.
            params << key;
            d->bindAll(s, params);
            d->runWrite(s);
            // No changed row means the record was deleted since the cursor read it.
            if (sqlite3_changes(cn.db) == 0)
                noRecord("the record is deleted");
        }
        d->lastModified = bookmark();
        d->clearEdit();
        return;
    }
    // Add: the new key goes to the end of the set; the position stays where it was.
    QString sql;
    // With nothing buffered, every column takes its default.
    if (cols.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->quotedTable());
    } else {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(d->quotedTable(), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    sqlite3_stmt* s = d->writeStmt(sql);
    d->bindAll(s, params);
    d->runWrite(s);
    // The rowid of this connection's latest insert, the row just written.
    const qint64 key = sqlite3_last_insert_rowid(cn.db);
    // With 3 keys and pos 3 (after the last), the new key makes 4 and pos moves to 4, so the
    // cursor stays after the last; otherwise pos stays where it was.
    const bool atEof = !d->ownDeleted && d->pos >= int(d->keys.size()) && !d->keys.empty();
    d->keys.push_back(key);
    if (atEof)
        d->pos = int(d->keys.size());
    // A cursor never refreshed has key set 0; it takes an id so its lastModified bookmark can be
    // matched.
    if (d->keySetId == 0)
        d->keySetId = nextKeySetId();
    d->lastModified.key_ = key;
    d->lastModified.keySet_ = d->keySetId;
    d->clearEdit();
}

void RecordCursor::cancelUpdate()
{
    d->clearEdit();
}

void RecordCursor::deleteCurrent()
{
    // Refused both off a key and on a row already gone.
    if (!d->row())
        noRecord(d->ownDeleted || d->onKey() ? "the record is deleted" : "no current record");
    d->clearEdit();
    Connection& cn = d->c();
    if (!d->deleteStmt)
        d->deleteStmt = cn.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(d->quotedTable()));
    // Taken before the erase below, which shifts the keys after pos down by one.
    const qint64 key = d->keys[size_t(d->pos)];
    d->bindAll(d->deleteStmt, {key});
    d->runWrite(d->deleteStmt);
    if (sqlite3_changes(cn.db) == 0)
        noRecord("the record is deleted");
    // pos now names the follower, which moveNext enters through ownDeleted.
    d->keys.erase(d->keys.begin() + d->pos);
    d->ownDeleted = true;
}

} // namespace orv::db
