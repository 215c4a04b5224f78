/*
 * Shows a RecordCursor's records as a table and saves cell edits back through it. Rows are read
 * through a clone of the cursor, so painting never moves the live cursor, while edits go through
 * the live cursor after it is moved to the edited row. The cursor's refreshed signal resets the
 * model, and its repositioned signal becomes currentRowChanged, except during moveTo, which emits
 * that signal itself. setData checks numeric values, then runs edit, setValue and update, and
 * either tells a refusal or save failure through Messaggi or keeps it, depending on the two hold
 * flags. commitEditor drives a view's open editor through its delegate and reads setData's call
 * counter and lastSaved_ to learn what the commit did.
 */
#include "ui/CursorTableModel.h"

#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "ui/FieldBinder.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QMetaProperty>
#include <QPointer>

#include <utility>

namespace {

// The cell editor open on the current cell (editing starts there).
QWidget* openEditor(const QAbstractItemView& view)
{
    const QModelIndex index = view.currentIndex();
    return index.isValid() ? view.indexWidget(index) : nullptr;
}

// The editor's value as the delegate hands it to the model: its user property (a line edit's
// text).
QString editorText(const QWidget& editor)
{
    return editor.metaObject()->userProperty().read(&editor).toString();
}

} // namespace

CursorTableModel::CursorTableModel(orv::db::RecordCursor& cursor, orv::sys::Messaggi& messaggi,
                                   QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), cursor_(cursor), messaggi_(messaggi),
      columns_(std::move(columns))
{
    // A refresh rebuilds the whole model, while a move keeps the grid's current row in step and
    // catches records added through the cursor.
    connect(&cursor_, &orv::db::RecordCursor::refreshed, this, &CursorTableModel::rebuild);
    connect(&cursor_, &orv::db::RecordCursor::repositioned, this, &CursorTableModel::cursorMoved);
    // The first rebuild creates reader_, which data() dereferences, so it must run before any view
    // asks for rows.
    rebuild();
}

CursorTableModel::~CursorTableModel() = default;

void CursorTableModel::rebuild()
{
    beginResetModel();
    // A fresh clone on each reset lets the reader see the cursor's current key set; the reset
    // brackets both steps, so views never pair the new count with the old reader.
    reader_ = cursor_.clone();
    rows_ = cursor_.recordCount();
    endResetModel();
}

void CursorTableModel::cursorMoved()
{
    // A record added through the cursor joins its key set: the reader must see it too.
    if (cursor_.recordCount() != rows_)
        rebuild();
    // While moveTo is moving the cursor the signal waits, so it is emitted once, after the move,
    // with the final row.
    if (!moving_)
        emit currentRowChanged(currentRow());
}

int CursorTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int CursorTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant CursorTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Column& col = columns_.at(index.column());
    try {
        // The clone is positioned for each cell; a row it cannot reach or a deleted record shows
        // as an empty cell, as does a database error below.
        if (!reader_->setAbsolutePosition(index.row()) || !reader_->hasRecord())
            return {};
        const QVariant v = reader_->value(col.name);
        // A column's format changes only what is shown; the edit role always gets displayText, so
        // an editor opens on the unformatted value.
        if (col.format && role == Qt::DisplayRole)
            return col.format(v);
        return FieldBinder::displayText(v, reader_->columnInfo(col.name).declaredType);
    } catch (const orv::db::Error&) {
        return {};
    }
}

QVariant CursorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? columns_.at(section).header : QString();
    return {};
}

Qt::ItemFlags CursorTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && columns_.at(index.column()).editable)
        f |= Qt::ItemIsEditable;
    return f;
}

void CursorTableModel::refresh()
{
    // A single dataChanged spans (0,0) to (rows_-1, last column); with no rows or no columns there
    // is no valid range, so nothing is emitted.
    if (rows_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
}

int CursorTableModel::currentRow() const
{
    return cursor_.hasRecord() ? cursor_.absolutePosition() : -1;
}

bool CursorTableModel::moveTo(int row)
{
    if (row == currentRow())
        return true;
    // moving_ keeps cursorMoved silent, and the signal is sent once below even when the move
    // fails, so views return to wherever the cursor really is.
    moving_ = true;
    const bool moved = cursor_.setAbsolutePosition(row);
    moving_ = false;
    emit currentRowChanged(currentRow());
    // Success needs both the cursor's answer and the cursor actually on the row: a move to row 3
    // that leaves currentRow() at -1 fails.
    return moved && currentRow() == row;
}

bool CursorTableModel::commitEditor(QAbstractItemView& view)
{
    const QModelIndex index = view.currentIndex();
    QPointer<QWidget> editor = openEditor(view);
    // No editor, or one belonging to another model's view, leaves nothing to commit.
    if (!editor || view.model() != this)
        return true;
    QAbstractItemDelegate* delegate = view.itemDelegateForIndex(index);
    const QString typed = editorText(*editor);
    // An untouched cell closes without calling setData, so the record is not written.
    if (typed == index.data(Qt::EditRole).toString()) {
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // Through the view, as Return commits: while it commits, the focus a message takes does not
    // commit the editor a second time.
    const int calls = setDataCalls_;
    emit delegate->commitData(editor);
    // The view was committing this editor already (we are inside that commit): it decides.
    if (setDataCalls_ == calls)
        return true;
    // lastSaved_ is set only after a completed save, so the editor can close.
    if (lastSaved_) {
        if (editor)
            emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // A refusal may have closed the editor, which nulls the QPointer; the same cell is reopened
    // and refilled with the typed text.
    if (!editor) {
        view.edit(index);
        editor = openEditor(view);
        if (editor)
            editor->metaObject()->userProperty().write(editor, typed);
    }
    if (editor)
        editor->setFocus();
    return false;
}

QString CursorTableModel::editorValue(const QAbstractItemView& view) const
{
    const QWidget* editor = openEditor(view);
    if (!editor || view.model() != this)
        return {};
    // A column headed Prezzo with 12,5 typed gives "Prezzo": 12,5.
    return QStringLiteral("\"%1\": %2").arg(columns_.at(view.currentIndex().column()).header,
                                           editorText(*editor));
}

void CursorTableModel::dropEditor(QAbstractItemView& view)
{
    if (QWidget* editor = openEditor(view))
        emit view.itemDelegateForIndex(view.currentIndex())
            ->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void CursorTableModel::holdSaveFailure(bool hold)
{
    holdSaveFailure_ = hold;
    if (hold)
        saveFailure_.clear();
}

void CursorTableModel::holdRefusals(bool hold)
{
    holdRefusals_ = hold;
    if (hold)
        refused_.clear();
}

QString CursorTableModel::dropRefused()
{
    // A kept refusal leaves the record's edit pending; it is cancelled only while the cursor is
    // still in an edit mode.
    if (!refused_.isEmpty() && cursor_.editMode() != orv::db::RecordCursor::EditMode::None)
        cursor_.cancelUpdate();
    return std::exchange(refused_, QString());
}

void CursorTableModel::refuse(const Column& column, const QVariant& value, const QString& why)
{
    if (holdRefusals_) {
        // Only the latest refusal is kept; a later one replaces it.
        refused_ = QStringLiteral("\"%1\": %2 (%3)")
                       .arg(column.header, value.toString().simplified(),
                            why.isEmpty() ? QStringLiteral("Il valore non è adatto al campo.")
                                          : why.simplified());
        return;
    }
    messaggi_.warning(why.isEmpty()
                          ? QStringLiteral("Il valore del campo \"%1\" non è valido.").arg(column.header)
                          : QStringLiteral("Il valore del campo \"%1\" non è valido.\n%2")
                                .arg(column.header, why));
}

bool CursorTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Counted and reset before any early return, so commitEditor can tell both that a call
    // happened and whether it saved.
    ++setDataCalls_;
    lastSaved_ = false;
    if (!index.isValid() || role != Qt::EditRole || !columns_.at(index.column()).editable)
        return false;
    // The cursor moves to the edited row first; if the move is refused, nothing is written.
    if (!moveTo(index.row()))
        return false;
    const Column& col = columns_.at(index.column());
    QVariant v = value;
    try {
        const QString type = cursor_.columnInfo(col.name).declaredType;
        // Only numeric columns are checked here: numberFault may write the converted value into v,
        // and the column's rule then checks the raw text.
        if (FieldBinder::isNumericType(type)) {
            QString why = FieldBinder::numberFault(value.toString(), type, &v);
            if (why.isEmpty())
                why = fieldrules::refusal(col.rule, value.toString());
            if (!why.isEmpty()) {
                refuse(col, value, why);
                return false;
            }
        }
        cursor_.edit();
        cursor_.setValue(col.name, v);
        cursor_.update();
    } catch (const orv::db::Error& e) {
        // The edit stays pending: a binder's unsaved fields on the same record still get asked.
        if (e.kind() == orv::db::ErrorKind::BadValue) {
            // A BadValue error is the value's fault and reported as a refusal; any other error is
            // kept in saveFailure_, even when it is also told.
            refuse(col, value, {});
        } else {
            saveFailure_ = orv::db::describe(e);
            if (!holdSaveFailure_)
                messaggi_.warning(QStringLiteral("Non è stato possibile salvare le modifiche.\n")
                                  + saveFailure_);
        }
        return false;
    }
    // Set only here, after update() returned without throwing.
    lastSaved_ = true;
    emit dataChanged(index, index);
    emit rowSaved();
    return true;
}
