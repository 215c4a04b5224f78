#pragma once
// A grid's model over one RecordCursor, as a data-bound grid was bound to its data control: a row
// per record of the cursor's key set, the current row kept in step both ways, edits saved through
// the cursor (a refused value names its field and the row stays as it was).
#include "widgets/FieldRules.h"

#include <QAbstractTableModel>
#include <QStringList>

class QAbstractItemView;
#include <functional>
#include <memory>

namespace orv::db {
class RecordCursor;
}
namespace orv::sys {
class Messaggi;
}

class CursorTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The cursor whose rows the grid shows; its current record is the row being edited.
    orv::db::RecordCursor& cursor() const { return cursor_; }
    struct Column {
        QString name;      // the cursor's column
        QString header;    // as the grid shows it
        bool editable = false;
        std::function<QString(const QVariant&)> format;  // optional; plain text otherwise
        fieldrules::Rule rule;  // what the column's field refuses is refused in its cell too
    };

    CursorTableModel(orv::db::RecordCursor& cursor, orv::sys::Messaggi& messaggi,
                     QList<Column> columns, QObject* parent = nullptr);
    ~CursorTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The row of the cursor's current record; -1 at BOF, EOF or on a deleted record.
    int currentRow() const;
    // Moves the cursor to a row (the cursor asks its binder first, which may refuse).
    bool moveTo(int row);
    // Shows the rows again (their values were saved elsewhere).
    void refresh();

    // What `view`'s open cell editor holds is saved as Return saves it, and the editor closes;
    // true also when none is open or it holds the value as stored. Otherwise false, after the
    // refusal's message, with the editor open on what was typed, as a refused field keeps it.
    bool commitEditor(QAbstractItemView& view);
    // The open cell editor's text as a message names it ("titolo": Pentole), empty without one.
    QString editorValue(const QAbstractItemView& view) const;
    // Closes `view`'s cell editor without saving what it holds.
    void dropEditor(QAbstractItemView& view);

    // While held, a record that cannot be saved is not told but kept in saveFailure(), for the
    // caller to tell in its own words; a refused value is told at once as always. Holding starts
    // with no reason kept.
    void holdSaveFailure(bool hold);
    // Why the last save failed for a reason of the catalogue, not of the value; empty otherwise.
    QString saveFailure() const { return saveFailure_; }
    // While held, a refused value is not told either but kept, for a save nobody can be asked
    // about (the session ends). Holding starts with nothing kept.
    void holdRefusals(bool hold);
    // The value refused while held, as editorValue names it with the reason (empty when none);
    // the record's edit it left pending is dropped.
    QString dropRefused();

signals:
    // The cursor moved (by anybody): views follow with their current index.
    void currentRowChanged(int row);
    // A cell was saved into the cursor's current record.
    void rowSaved();

private:
    void rebuild();
    void cursorMoved();

    orv::db::RecordCursor& cursor_;
    orv::sys::Messaggi& messaggi_;
    QList<Column> columns_;
    std::unique_ptr<orv::db::RecordCursor> reader_;  // a clone, so reading rows never moves the cursor
    int rows_ = 0;
    bool moving_ = false;
    bool holdSaveFailure_ = false;
    QString saveFailure_;
    bool holdRefusals_ = false;
    QString refused_;
    // Tells a refused value, or keeps it while refusals are held.
    void refuse(const Column& column, const QVariant& value, const QString& why);
    int setDataCalls_ = 0;
    bool lastSaved_ = false;
};
