#include "platform/access/AccessFile.h"

#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <mdbtools.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

namespace orv::access {

Error::Error(const QString& message, bool damaged)
    : std::runtime_error(message.toStdString()), message_(message), damaged_(damaged)
{
}

struct Handle {
    MdbHandle* mdb = nullptr;
    qint64 pages = 0;  // the file's length in pages
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

struct TableData {
    std::shared_ptr<Handle> handle;
    MdbTableDef* table = nullptr;
    QStringList names;
    QString path;
    qint64 fetched = 0;
    ~TableData()
    {
        if (table)
            mdb_free_tabledef(table);
    }
    // Throws naming the table and the column when a Memo of the current row is no memo.
    void checkMemo(const MdbColumn* c) const;
    MdbColumn* col(int i) const
    {
        if (i < 0 || i >= names.size())
            throw Error(QStringLiteral("colonna %1 inesistente nella tabella %2")
                            .arg(i)
                            .arg(QString::fromUtf8(table->name)));
        return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, guint(i)));
    }
};

namespace {

Error damagedFile(const QString& path, const QString& detail)
{
    return Error(QStringLiteral("il database %1 è danneggiato o incompleto (%2)").arg(path, detail),
                 true);
}

// Reads the table through and compares the rows with the count its definition records.
void checkRowCount(MdbTableDef* table, const QString& path)
{
    mdb_rewind_table(table);
    qint64 n = 0;
    while (n <= qint64(table->num_rows) && mdb_fetch_row(table))
        ++n;
    mdb_rewind_table(table);
    if (n != qint64(table->num_rows))
        throw damagedFile(path, QStringLiteral("tabella %1: %2 righe lette su %3")
                                    .arg(QString::fromUtf8(table->name))
                                    .arg(n)
                                    .arg(qint64(table->num_rows)));
}

template <typename T>
T raw(const MdbHandle* mdb, const MdbColumn* c)
{
    T v;
    std::memcpy(&v, mdb->pg_buf + c->cur_value_start, sizeof(T));
    return qFromLittleEndian(v);
}

double rawDouble(const MdbHandle* mdb, const MdbColumn* c)
{
    const quint64 bits = raw<quint64>(mdb, c);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float rawSingle(const MdbHandle* mdb, const MdbColumn* c)
{
    const quint32 bits = raw<quint32>(mdb, c);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool fits(const MdbColumn* c, int size)
{
    return c->cur_value_len >= size && c->cur_value_start >= 0
           && c->cur_value_start + size <= MDB_PGSIZE;
}

// The memo header's first four bytes hold its length in bytes (the top two bits are flags).
size_t memoBytes(const MdbHandle* mdb, const MdbColumn* c)
{
    if (!fits(c, 4))
        return 0;
    return size_t(raw<quint32>(mdb, c) & 0x3fffffffu);
}

// A long value's row (page and row number in one integer, as libmdb takes it) must lie on a data
// page of the file and within that page's rows; its bytes go to *len.
bool longValueRow(MdbHandle* mdb, qint64 pages, quint32 pgRow, size_t* len, quint32* next)
{
    const qint64 pg = pgRow >> 8;
    const int row = int(pgRow & 0xff);
    if (pg <= 0 || pg >= pages)
        return false;
    void* buf = nullptr;
    int start = 0;
    if (mdb_find_pg_row(mdb, int(pgRow), &buf, &start, len) != 0 || !buf)
        return false;
    const auto* page = static_cast<const unsigned char*>(buf);
    if (page[0] != MDB_PAGE_DATA
        || row >= mdb_get_int16(const_cast<unsigned char*>(page), mdb->fmt->row_count_offset))
        return false;
    if (next) {
        if (*len < 4)
            return false;
        *next = quint32(mdb_get_int32(const_cast<unsigned char*>(page), start));
    }
    return true;
}

// Whether a Memo value's bytes are a memo: a 12-byte header with its length, followed by the text
// (inline) or pointing at one long-value row or a chain of them. libmdb follows the header as it
// finds it, so a header that is something else (a text's own bytes) would send it to any page.
bool memoReadable(MdbHandle* mdb, qint64 pages, const MdbColumn* c)
{
    if (!fits(c, MDB_MEMO_OVERHEAD) || c->cur_value_start + c->cur_value_len > MDB_PGSIZE)
        return false;
    const quint32 head = raw<quint32>(mdb, c);
    const quint32 length = head & 0x3fffffffu;
    const auto pointer = quint32(mdb_get_int32(mdb->pg_buf, c->cur_value_start + 4));
    if (head & 0x80000000u)
        return (head & 0x40000000u) == 0 && qint64(length) == c->cur_value_len - MDB_MEMO_OVERHEAD;
    if (c->cur_value_len != MDB_MEMO_OVERHEAD)
        return false;
    size_t len = 0;
    if (head & 0x40000000u)
        return longValueRow(mdb, pages, pointer, &len, nullptr) && len == length;
    if (head & 0xff000000u)
        return false;
    // A chain: each row starts with the next one's place; together they hold the length.
    quint64 total = 0;
    quint32 at = pointer;
    for (qint64 steps = 0; at != 0; ++steps) {
        quint32 next = 0;
        if (steps >= pages * 256 || !longValueRow(mdb, pages, at, &len, &next))
            return false;
        total += len - 4;
        if (total > length)
            return false;
        at = next;
    }
    return total == length;
}

// Whether libmdb can walk a table's usage map (the list of its data pages): it trusts the map's
// size, and a bitmap map shorter than its 5-byte header has it read far past its buffer. A map of
// no known kind is damage too. Pages named past the end of the file are read as missing, so the
// row count tells them.
bool usageMapSound(const MdbTableDef* table)
{
    const unsigned char* map = table->usage_map;
    if (!map || table->map_sz < 1)
        return false;
    return (map[0] == 0 && table->map_sz >= 5) || map[0] == 1;
}

QString convertedText(MdbHandle* mdb, const MdbColumn* c)
{
    const size_t saved = mdb->bind_size;
    if (c->col_type == MDB_MEMO) {
        // libmdb converts into a buffer of bind_size: make room for the whole memo in UTF-8.
        const size_t need = memoBytes(mdb, c) * 2 + 16;
        if (need > saved)
            mdb_set_bind_size(mdb, need);
    }
    char* s = mdb_col_to_string(mdb, mdb->pg_buf, c->cur_value_start, c->col_type,
                                c->cur_value_len);
    mdb_set_bind_size(mdb, saved);
    if (!s)
        return {};
    const QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

}  // namespace

void TableData::checkMemo(const MdbColumn* c) const
{
    if (c->col_type != MDB_MEMO || c->cur_value_len <= 0
        || memoReadable(handle->mdb, handle->pages, c))
        return;
    const QString column = QString::fromUtf8(c->name);
    const QString tableName = QString::fromUtf8(table->name);
    // A text's own bytes (Access starts a compressed text with FF FE) under a Memo definition.
    const unsigned char* v = handle->mdb->pg_buf + c->cur_value_start;
    if (fits(c, 2) && v[0] == 0xff && v[1] == 0xfe)
        throw Error(QStringLiteral("la colonna %1 della tabella %2 è di tipo %3, mentre deve essere "
                                   "di tipo %4")
                        .arg(column, tableName, typeName(ColumnType::Memo),
                             typeName(ColumnType::Text)));
    throw damagedFile(path, QStringLiteral("tabella %1, riga %2: il Memo della colonna %3 non è "
                                           "leggibile")
                                .arg(tableName)
                                .arg(fetched)
                                .arg(column));
}

QString typeName(ColumnType type)
{
    switch (type) {
    case ColumnType::YesNo: return QStringLiteral("Sì/No");
    case ColumnType::Byte: return QStringLiteral("Numerico (Byte)");
    case ColumnType::Integer: return QStringLiteral("Numerico (Intero)");
    case ColumnType::Long: return QStringLiteral("Numerico (Intero lungo)");
    case ColumnType::Currency: return QStringLiteral("Valuta");
    case ColumnType::Single: return QStringLiteral("Numerico (Precisione singola)");
    case ColumnType::Double: return QStringLiteral("Numerico (Precisione doppia)");
    case ColumnType::Decimal: return QStringLiteral("Numerico (Decimale)");
    case ColumnType::DateTime: return QStringLiteral("Data/ora");
    case ColumnType::Text: return QStringLiteral("Testo");
    case ColumnType::Memo: return QStringLiteral("Memo");
    case ColumnType::Other: break;
    }
    return QStringLiteral("non previsto");
}

Table::Table(std::unique_ptr<TableData> data) : d_(std::move(data)) {}
Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

QString Table::name() const
{
    return QString::fromUtf8(d_->table->name);
}

QStringList Table::columns() const
{
    return d_->names;
}

int Table::column(const QString& name) const
{
    for (int i = 0; i < d_->names.size(); ++i)
        if (d_->names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Table::requireColumn(const QString& name) const
{
    const int i = column(name);
    if (i < 0)
        throw Error(QStringLiteral("la tabella %1 non ha la colonna %2").arg(this->name(), name));
    return i;
}

ColumnType Table::columnType(int column) const
{
    switch (d_->col(column)->col_type) {
    case MDB_BOOL: return ColumnType::YesNo;
    case MDB_BYTE: return ColumnType::Byte;
    case MDB_INT: return ColumnType::Integer;
    case MDB_LONGINT: return ColumnType::Long;
    case MDB_MONEY: return ColumnType::Currency;
    case MDB_FLOAT: return ColumnType::Single;
    case MDB_DOUBLE: return ColumnType::Double;
    case MDB_NUMERIC: return ColumnType::Decimal;
    case MDB_DATETIME: return ColumnType::DateTime;
    case MDB_TEXT: return ColumnType::Text;
    case MDB_MEMO: return ColumnType::Memo;
    default: return ColumnType::Other;
    }
}

void Table::requireColumnType(const QString& name, std::initializer_list<ColumnType> types) const
{
    const int i = column(name);
    if (i < 0 || types.size() == 0)
        return;
    const ColumnType found = columnType(i);
    for (const ColumnType t : types)
        if (t == found)
            return;
    throw Error(QStringLiteral("la colonna %1 della tabella %2 è di tipo %3, mentre deve essere di tipo %4")
                    .arg(d_->names.at(i), this->name(), typeName(found), typeName(*types.begin())));
}

qint64 Table::rowCount() const
{
    return qint64(d_->table->num_rows);
}

void Table::rewind()
{
    mdb_rewind_table(d_->table);
    d_->fetched = 0;
}

bool Table::next()
{
    const qint64 declared = qint64(d_->table->num_rows);
    // Past the recorded count libmdb is not asked again: a damaged page chain could go on.
    const bool row = d_->fetched <= declared && mdb_fetch_row(d_->table) != 0;
    if (row && ++d_->fetched <= declared)
        return true;
    if (row || d_->fetched != declared)
        throw damagedFile(d_->path, QStringLiteral("tabella %1: %2 righe lette su %3")
                                        .arg(name())
                                        .arg(row ? declared + 1 : d_->fetched)
                                        .arg(declared));
    return false;
}

void Table::checkRows(const QString& key, const std::function<void(qint64 row)>& each)
{
    const int k = key.isEmpty() ? -1 : column(key);
    rewind();
    qint64 n = 0;
    while (next()) {
        ++n;
        for (guint i = 0; i < d_->table->num_cols; ++i)
            d_->checkMemo(static_cast<const MdbColumn*>(g_ptr_array_index(d_->table->columns, i)));
        // A key is any whole number, 0 and negatives included: a row read without one is a page
        // read wrong.
        if (k >= 0) {
            if (isNull(k))
                throw damagedFile(d_->path, QStringLiteral("tabella %1, riga %2: %3 mancante")
                                                .arg(name())
                                                .arg(n)
                                                .arg(d_->names[k]));
            bool whole = false;
            value(k).toLongLong(&whole);
            if (!whole)
                throw damagedFile(d_->path, QStringLiteral("tabella %1, riga %2: %3 non valido")
                                                .arg(name())
                                                .arg(n)
                                                .arg(d_->names[k]));
        }
        if (each)
            each(n);
    }
    rewind();
}

bool Table::isNull(int column) const
{
    const MdbColumn* c = d_->col(column);
    if (c->col_type == MDB_BOOL)
        return false;
    return c->cur_value_len <= 0;
}

QVariant Table::value(int column) const
{
    MdbHandle* mdb = d_->handle->mdb;
    const MdbColumn* c = d_->col(column);
    if (isNull(column))
        return {};
    switch (c->col_type) {
    case MDB_BYTE:
        return fits(c, 1) ? QVariant(qlonglong(mdb->pg_buf[c->cur_value_start])) : QVariant();
    case MDB_INT:
        return fits(c, 2) ? QVariant(qlonglong(raw<qint16>(mdb, c))) : QVariant();
    case MDB_LONGINT:
        return fits(c, 4) ? QVariant(qlonglong(raw<qint32>(mdb, c))) : QVariant();
    case MDB_MONEY:
        return fits(c, 8) ? QVariant(orv::vb::Currency::fromRaw(raw<qint64>(mdb, c)).toDouble())
                          : QVariant();
    case MDB_FLOAT:
        return fits(c, 4) ? QVariant(double(rawSingle(mdb, c))) : QVariant();
    case MDB_DOUBLE:
        return fits(c, 8) ? QVariant(rawDouble(mdb, c)) : QVariant();
    default: {
        d_->checkMemo(c);
        const QString s = convertedText(mdb, c);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    }
}

QString Table::text(int column) const
{
    const MdbColumn* c = d_->col(column);
    if (c->col_type == MDB_MONEY) {
        const auto cy = currency(column);
        return cy ? cy->toString() : QString();
    }
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 16);
    return v.toString();
}

std::optional<orv::vb::Currency> Table::currency(int column) const
{
    MdbHandle* mdb = d_->handle->mdb;
    const MdbColumn* c = d_->col(column);
    if (isNull(column))
        return std::nullopt;
    if (c->col_type == MDB_MONEY)
        return fits(c, 8) ? std::optional(orv::vb::Currency::fromRaw(raw<qint64>(mdb, c)))
                          : std::nullopt;
    const QVariant v = value(column);
    bool ok = false;
    orv::vb::Currency cy;
    if (v.typeId() == QMetaType::LongLong)
        return orv::vb::Currency::fromInt(v.toLongLong());
    if (v.typeId() == QMetaType::Double)
        cy = orv::vb::Currency::fromDouble(v.toDouble(), &ok);
    else
        cy = orv::vb::Currency::fromString(v.toString().trimmed(), &ok);
    return ok ? std::optional(cy) : std::nullopt;
}

namespace {

// The file's own list of objects (the table whose definition is page 2) must have a usage map
// libmdb can walk before it reads the list through it.
void checkCatalogueMap(MdbHandle* mdb, const QString& path)
{
    MdbCatalogEntry entry {};
    entry.mdb = mdb;
    entry.object_type = MDB_TABLE;
    entry.table_pg = 2;
    qstrncpy(entry.object_name, "MSysObjects", sizeof entry.object_name);
    const std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> t(mdb_read_table(&entry),
                                                                  mdb_free_tabledef);
    if (!t || !usageMapSound(t.get()))
        throw damagedFile(path, QStringLiteral("il suo indice delle tabelle non è leggibile"));
}

// The file's own list of objects must be whole, or a table cut away would pass for missing.
void checkCatalogue(MdbHandle* mdb, const QString& path)
{
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (qstrcmp(e->object_name, "MSysObjects") != 0)
            continue;
        const std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> t(mdb_read_table(e),
                                                                      mdb_free_tabledef);
        if (t && mdb_read_columns(t.get())) {
            checkRowCount(t.get(), path);
            return;
        }
        break;
    }
    throw damagedFile(path, QStringLiteral("il suo indice delle tabelle non è leggibile"));
}

}  // namespace

AccessFile::AccessFile() = default;
AccessFile::~AccessFile() = default;

void AccessFile::open(const QString& path)
{
    close();
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("il file %1 non esiste").arg(path));
    if (!info.isFile())
        throw Error(QStringLiteral("%1 non è un file").arg(path));
    const QByteArray local = QFile::encodeName(path);
    MdbHandle* mdb = mdb_open(local.constData(), MDB_NOFLAGS);  // no MDB_WRITABLE: read-only
    if (!mdb)
        throw Error(QStringLiteral("%1 non è un database Access leggibile").arg(path));
    auto handle = std::make_shared<Handle>();
    handle->mdb = mdb;
    // What was opened must be the regular file that was checked, not something put there since.
    struct stat st {};
    if (!mdb->f || !mdb->f->stream || fstat(fileno(mdb->f->stream), &st) != 0
        || !S_ISREG(st.st_mode))
        throw Error(QStringLiteral("%1 non è un file").arg(path));
    // Checked before libmdb reads on: a cut file ends in the middle of a page.
    const qint64 page = mdb->fmt ? qint64(mdb->fmt->pg_size) : 0;
    if (page <= 0 || st.st_size < page || st.st_size % page != 0)
        throw damagedFile(path, QStringLiteral("la lunghezza di %1 byte non è un multiplo della "
                                               "pagina di %2 byte")
                                    .arg(qint64(st.st_size))
                                    .arg(page));
    handle->pages = st.st_size / page;
    checkCatalogueMap(mdb, path);
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw damagedFile(path, QStringLiteral("il suo indice delle tabelle non è leggibile"));
    checkCatalogue(mdb, path);
    handle_ = std::move(handle);
    path_ = path;
}

void AccessFile::close()
{
    handle_.reset();
    path_.clear();
}

bool AccessFile::isOpen() const
{
    return handle_ != nullptr;
}

QString AccessFile::path() const
{
    return path_;
}

namespace {

// The user tables of the file's catalogue, in its order.
QList<MdbCatalogEntry*> userTables(MdbHandle* mdb)
{
    QList<MdbCatalogEntry*> out;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e))
            out << e;
    }
    return out;
}

// The count of column numbers the table has ever given out (deleted columns included), from the
// header of its definition page: every column's number lies below it.
int columnNumbers(MdbHandle* mdb)
{
    return mdb_get_int16(mdb->pg_buf, mdb->fmt->tab_num_cols_offset - 4);
}

// A column's number places its bit in each row's null mask. One outside the definition's own
// count, or given twice, reads a bit that belongs to no column: libmdb would then answer Null (or
// a neighbour's value) in every row without a word.
void checkColumnNumbers(const MdbTableDef* table, int numbers, const QString& path)
{
    QSet<int> seen;
    for (guint i = 0; i < table->num_cols; ++i) {
        const auto* c = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        if (c->col_num < 0 || c->col_num >= numbers || seen.contains(c->col_num))
            throw damagedFile(path, QStringLiteral("tabella %1: la definizione della colonna %2 "
                                                   "non è valida")
                                        .arg(QString::fromUtf8(table->name),
                                             QString::fromUtf8(c->name)));
        seen.insert(c->col_num);
    }
}

MdbCatalogEntry* findTable(MdbHandle* mdb, const QString& name)
{
    for (MdbCatalogEntry* e : userTables(mdb))
        if (QString::fromUtf8(e->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

}  // namespace

QStringList AccessFile::tables() const
{
    if (!handle_)
        throw Error(QStringLiteral("nessun database Access aperto"));
    QStringList out;
    for (const MdbCatalogEntry* e : userTables(handle_->mdb))
        out << QString::fromUtf8(e->object_name);
    return out;
}

bool AccessFile::hasTable(const QString& name) const
{
    return handle_ && findTable(handle_->mdb, name);
}

Table AccessFile::table(const QString& name) const
{
    if (!handle_)
        throw Error(QStringLiteral("nessun database Access aperto"));
    MdbCatalogEntry* entry = findTable(handle_->mdb, name);
    if (!entry)
        throw Error(QStringLiteral("il database %1 non ha la tabella %2").arg(path_, name));
    auto d = std::make_unique<TableData>();
    d->handle = handle_;
    d->path = path_;
    d->table = mdb_read_table(entry);
    if (!d->table)
        throw damagedFile(path_, QStringLiteral("tabella %1 non leggibile").arg(name));
    // Read while the definition's first page is the current one.
    const int numbers = columnNumbers(handle_->mdb);
    if (!mdb_read_columns(d->table))
        throw damagedFile(path_, QStringLiteral("tabella %1 non leggibile").arg(name));
    checkColumnNumbers(d->table, numbers, path_);
    if (!usageMapSound(d->table))
        throw damagedFile(path_, QStringLiteral("tabella %1: l'elenco delle sue pagine non è valido")
                                     .arg(QString::fromUtf8(d->table->name)));
    for (guint i = 0; i < d->table->num_cols; ++i) {
        auto* c = static_cast<MdbColumn*>(g_ptr_array_index(d->table->columns, i));
        d->names << QString::fromUtf8(c->name);
    }
    mdb_rewind_table(d->table);
    return Table(std::move(d));
}

}  // namespace orv::access
