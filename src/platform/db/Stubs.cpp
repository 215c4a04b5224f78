// Placeholder implementations until the real ones land.
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"

namespace orv::db {
namespace {
// Being [[noreturn]] lets functions that return a value, such as exec(), query() or tables(), end
// in a call to it without a return statement; each such call throws Error of kind Other.
[[noreturn]] void todo() { throw Error(ErrorKind::Other, QStringLiteral("not implemented yet")); }
}

// Searches the column names in order, ignoring letter case, so "Titolo" and "titolo" find the same
// column; with duplicate names the first one wins, and an unknown name gives -1.
int QueryResult::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
// An unknown column, or a row outside 0 to rows.size() - 1, gives an invalid QVariant instead of
// throwing, so callers can test the result with isValid().
QVariant QueryResult::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    return c < 0 || row < 0 || row >= rows.size() ? QVariant() : rows[row].value(c);
}

Database::Database() = default;
Database::~Database() = default;
void Database::open(const QString&, OpenMode) { todo(); }
void Database::close() {}
bool Database::isOpen() const { return false; }
QString Database::path() const { return {}; }
OpenMode Database::mode() const { return OpenMode::ReadOnly; }
void Database::createFromScript(const QString&, const QString&) { todo(); }
int Database::exec(const QString&, const QVariantList&) { todo(); }
void Database::execScript(const QString&) { todo(); }
QueryResult Database::query(const QString&, const QVariantList&) { todo(); }
QVariant Database::scalar(const QString&, const QVariantList&) { todo(); }
qint64 Database::lastInsertRowId() const { return 0; }
int Database::changes() const { return 0; }
QStringList Database::tables() { todo(); }
bool Database::hasTable(const QString&) { todo(); }
QList<ColumnInfo> Database::columns(const QString&) { todo(); }
bool Database::hasColumn(const QString&, const QString&) { todo(); }
bool Database::addColumnIfMissing(const QString&, const QString&, const QString&, const QVariant&) { todo(); }
void Database::vacuumInto(const QString&) { todo(); }
bool Database::inTransaction() const { return false; }
// Returns a copy of the shared_ptr in conn_, so the caller shares ownership of the connection
// object.
std::shared_ptr<Connection> Database::connection() const { return conn_; }

Statement::Statement(Database&, const QString&) { todo(); }
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
void Statement::bind(const QVariantList&) { todo(); }
bool Statement::next() { todo(); }
int Statement::execute(const QVariantList&) { todo(); }
void Statement::reset() {}
int Statement::columnCount() const { return 0; }
QString Statement::columnName(int) const { return {}; }
QVariant Statement::value(int) const { return {}; }
QVariant Statement::value(const QString&) const { return {}; }

Transaction::Transaction(Database&) { todo(); }
Transaction::~Transaction() = default;
void Transaction::commit() {}
void Transaction::rollback() {}

bool toBool(const QVariant& v) { return v.isValid() && v.toDouble() != 0; }

// Language 0 is read as language 1; every other value passes through unchanged, with no range
// check.
int languageNumber(int language) { return language == 0 ? 1 : language; }
QString languageSuffix(int language)
{
    // Language 1 (or 0) has no suffix, so its columns keep their plain names; language 3 gives
    // "_l3", the same form as titolo_l2.
    const int n = languageNumber(language);
    return n == 1 ? QString() : QStringLiteral("_l%1").arg(n);
}
const QStringList& languageTables() { static const QStringList l; return l; }
const QStringList& languageColumns(const QString&) { static const QStringList l; return l; }
bool isLanguageColumn(const QString&, const QString&) { return false; }
// The column name comes back unchanged for any table and language.
QString physicalColumn(const QString&, const QString& column, int) { return column; }
// Every language selects all columns with "*".
QString selectColumnList(const QString&, int) { return QStringLiteral("*"); }

QVariant Record::value(const QString&) const { return {}; }

// Impl has no members and the constructor never creates one, so d stays null.
struct RecordCursor::Impl {};
RecordCursor::RecordCursor(Database&, const QString&, int, QObject* parent) : QObject(parent) {}
RecordCursor::~RecordCursor() = default;
QString RecordCursor::table() const { return {}; }
void RecordCursor::setLanguage(int) {}
void RecordCursor::setCondition(const QString&, const QVariantList&) {}
void RecordCursor::setOrderBy(const QString&) {}
int RecordCursor::language() const { return 1; }
bool RecordCursor::refresh() { todo(); }
bool RecordCursor::isBof() const { return true; }
bool RecordCursor::isEof() const { return true; }
bool RecordCursor::isDeleted() const { return false; }
bool RecordCursor::hasRecord() const { return false; }
int RecordCursor::recordCount() const { return 0; }
int RecordCursor::absolutePosition() const { return -1; }
bool RecordCursor::moveFirst() { return false; }
bool RecordCursor::moveLast() { return false; }
bool RecordCursor::moveNext() { return false; }
bool RecordCursor::movePrevious() { return false; }
bool RecordCursor::setAbsolutePosition(int) { return false; }
bool RecordCursor::findFirst(const QString&, const QVariant&) { return false; }
bool RecordCursor::findFirst(const std::function<bool(const Record&)>&) { return false; }
bool RecordCursor::noMatch() const { return true; }
Bookmark RecordCursor::bookmark() const { return {}; }
bool RecordCursor::goTo(const Bookmark&) { return false; }
Bookmark RecordCursor::lastModified() const { return {}; }
std::unique_ptr<RecordCursor> RecordCursor::clone(QObject*) const { todo(); }
QStringList RecordCursor::columnNames() const { return {}; }
bool RecordCursor::hasColumn(const QString&) const { return false; }
QVariant RecordCursor::value(const QString&) const { return {}; }
RecordCursor::EditMode RecordCursor::editMode() const { return EditMode::None; }
void RecordCursor::edit() { todo(); }
void RecordCursor::addNew() { todo(); }
void RecordCursor::setValue(const QString&, const QVariant&) { todo(); }
void RecordCursor::update() { todo(); }
void RecordCursor::cancelUpdate() {}
void RecordCursor::deleteCurrent() { todo(); }

} // namespace orv::db
