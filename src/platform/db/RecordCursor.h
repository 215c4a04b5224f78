#pragma once
// A current-record cursor over one table (namespace orv::db), standing in for a dynaset bound to a
// data control: the key set (rowids) is fixed at refresh() while values are read live; before the
// first record (BOF) and after the last (EOF) are states of their own; an empty set is both.
//
// Language aware: in language N a per-language column is read and written under its plain name
// ("titolo" is titolo_l2 in language 2); other columns are the plain ones; column names ignore
// letter case. All cursors of a Database share its connection, so one Transaction covers them all.
// Keys are rowids (tables WITHOUT ROWID are not supported). Failures throw orv::db::Error.
#include "platform/db/Database.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace orv::db {

// Names a record of one key set (a cursor and its clones); invalid after the next refresh().
class Bookmark {
public:
    bool isValid() const { return keySet_ != 0; }
    friend bool operator==(const Bookmark&, const Bookmark&) = default;

private:
    friend class RecordCursor;
    qint64 key_ = 0;
    quint64 keySet_ = 0;
};

// One row as a predicate of findFirst() sees it, under the cursor's column names.
class Record {
public:
    QVariant value(const QString& column) const;

private:
    friend class RecordCursor;
    const class RecordCursor* cursor_ = nullptr;
    const QVariantList* values_ = nullptr;
};

class RecordCursor : public QObject {
    Q_OBJECT
public:
    enum class EditMode { None, Edit, Add };

    // The table (a plain identifier) and the source come from code, never from data. The
    // condition is an SQL expression over the physical columns with '?' parameters; the order is
    // an ORDER BY list (ties keep rowid order). Nothing is read before refresh().
    RecordCursor(Database& db, const QString& table, int language = 1, QObject* parent = nullptr);
    ~RecordCursor() override;

    QString table() const;

    // The record source; takes effect at the next refresh().
    void setLanguage(int language);
    void setCondition(const QString& where, const QVariantList& params = {});
    void setOrderBy(const QString& orderBy);
    int language() const;  // the language in effect (1..4)

    // Fixes a new key set and moves to its first record (BOF and EOF when empty); emits
    // repositioned(). A pending edit is offered to validate() and then dropped; false when vetoed.
    bool refresh();

    bool isBof() const;
    bool isEof() const;
    // The current record was deleted (through this cursor, or by anyone else since refresh()).
    bool isDeleted() const;
    // A current record that can be read: neither BOF, EOF nor deleted.
    bool hasRecord() const;
    int recordCount() const;
    int absolutePosition() const;  // 0-based; -1 without a current record

    // Moves return hasRecord() afterwards. Each move emits validate() first while an edit is
    // pending (a veto cancels the move, a still pending edit is dropped) and repositioned() after.
    // A move that cannot go anywhere (MoveNext at EOF, any move in an empty set) does nothing;
    // any other move emits repositioned(), also when it lands on the same record.
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    bool setAbsolutePosition(int index);

    // Moves to the first record of the key set whose column equals the value (texts compared
    // without regard to ASCII letter case, NULL matches NULL). Without a match the position stays
    // and noMatch() is true.
    bool findFirst(const QString& column, const QVariant& value);
    bool findFirst(const std::function<bool(const Record&)>& predicate);
    bool noMatch() const;

    Bookmark bookmark() const;  // of the current record; invalid without one
    bool goTo(const Bookmark& bookmark);  // false (and no move) when it names no record of the set
    Bookmark lastModified() const;  // the record last saved by update() through this cursor

    // An independent cursor over the same key set and source, before its first record.
    std::unique_ptr<RecordCursor> clone(QObject* parent = nullptr) const;

    // The columns as this cursor shows them: all in language 1; without the copies of the other
    // languages in 2 to 4.
    QStringList columnNames() const;
    bool hasColumn(const QString& column) const;
    // The schema of a column as this cursor shows it (the physical copy in languages 2 to 4).
    ColumnInfo columnInfo(const QString& column) const;
    // The value of the current record (the edit buffer first); null without a current record.
    QVariant value(const QString& column) const;

    EditMode editMode() const;
    // Error(NoRecord) without a current record; while already editing it keeps the buffer.
    void edit();
    void addNew();  // drops a pending edit; unset columns read their DEFAULT
    // Converts to the column's type; Error(BadValue) when it does not fit.
    void setValue(const QString& column, const QVariant& value);
    // Saves the buffer (a failure keeps it). After addNew() the new key is appended to the set
    // and the position stays; lastModified() names the saved record.
    void update();
    void cancelUpdate();
    // Deletes the current record, which stays current (as deleted) until the next move.
    void deleteCurrent();

signals:
    // A new key set is in place (refresh()); repositioned() follows.
    void refreshed();
    void repositioned();
    // Before a move while an edit is pending: save through update(), or set *cancel to veto.
    void validate(bool* cancel);

private:
    RecordCursor(const RecordCursor& other, QObject* parent);  // for clone()
    bool moveBy(int step);
    bool moveToIndex(int index);

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Record;
};

} // namespace orv::db
