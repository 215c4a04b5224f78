#include "ui/CursorTableModel.h"

#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "ui/FieldBinder.h"

CursorTableModel::CursorTableModel(orv::db::RecordCursor& cursor, orv::sys::Messaggi& messaggi,
                                   QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), cursor_(cursor), messaggi_(messaggi),
      columns_(std::move(columns))
{
    connect(&cursor_, &orv::db::RecordCursor::refreshed, this, &CursorTableModel::rebuild);
    connect(&cursor_, &orv::db::RecordCursor::repositioned, this, &CursorTableModel::cursorMoved);
    rebuild();
}

CursorTableModel::~CursorTableModel() = default;

void CursorTableModel::rebuild()
{
    beginResetModel();
    reader_ = cursor_.clone();
    rows_ = cursor_.recordCount();
    endResetModel();
}

void CursorTableModel::cursorMoved()
{
    // A record added through the cursor joins its key set: the reader must see it too.
    if (cursor_.recordCount() != rows_)
        rebuild();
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
        if (!reader_->setAbsolutePosition(index.row()) || !reader_->hasRecord())
            return {};
        const QVariant v = reader_->value(col.name);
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
    moving_ = true;
    const bool moved = cursor_.setAbsolutePosition(row);
    moving_ = false;
    emit currentRowChanged(currentRow());
    return moved && currentRow() == row;
}

bool CursorTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !columns_.at(index.column()).editable)
        return false;
    if (!moveTo(index.row()))
        return false;
    const Column& col = columns_.at(index.column());
    QVariant v = value;
    try {
        const QString type = cursor_.columnInfo(col.name).declaredType;
        if (FieldBinder::isNumericType(type)) {
            QString why = FieldBinder::numberFault(value.toString(), type, &v);
            if (why.isEmpty())
                why = fieldrules::refusal(col.rule, value.toString());
            if (!why.isEmpty()) {
                messaggi_.warning(QStringLiteral("Il valore del campo \"%1\" non è valido.\n%2")
                                      .arg(col.header, why));
                return false;
            }
        }
        cursor_.edit();
        cursor_.setValue(col.name, v);
        cursor_.update();
    } catch (const orv::db::Error& e) {
        // The edit stays pending: a binder's unsaved fields on the same record still get asked.
        if (e.kind() == orv::db::ErrorKind::BadValue)
            messaggi_.warning(QStringLiteral("Il valore del campo \"%1\" non è valido.")
                                  .arg(col.header));
        else
            messaggi_.warning(QStringLiteral("Non è stato possibile salvare le modifiche.\n")
                              + orv::db::describe(e));
        return false;
    }
    emit dataChanged(index, index);
    emit rowSaved();
    return true;
}
