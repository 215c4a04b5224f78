#pragma once
// Binds editing widgets to the columns of one RecordCursor, as bound text boxes were bound to a
// data control: the widgets show the current record and follow every move; what the person
// types is saved through the cursor when the field is left (text), at once (check boxes, combo
// boxes), and in any case before the cursor moves or is refreshed. A value that does not fit its
// column is refused with a message that names the field, and the move waits.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace orv::db {
class RecordCursor;
}
namespace orv::sys {
class Messaggi;
}

class FieldBinder : public QObject {
    Q_OBJECT
public:
    FieldBinder(orv::db::RecordCursor& cursor, orv::sys::Messaggi& messaggi,
                QObject* parent = nullptr);
    ~FieldBinder() override;

    // `label` names the field in messages ("Prezzo"). Numeric columns take the text in Italian or
    // plain notation ("7,90", "7.90", "1.234,50"); multi-line texts are stored with CR LF line ends
    // and shown as stored (ShownAsStored).
    void bind(QLineEdit* widget, const QString& column, const QString& label);
    void bind(QPlainTextEdit* widget, const QString& column, const QString& label);
    void bind(QCheckBox* widget, const QString& column, const QString& label);
    void bindText(QComboBox* widget, const QString& column, const QString& label);
    void bindIndex(QComboBox* widget, const QString& column, const QString& label);
    void bind(QLabel* widget, const QString& column);  // shown only

    // Without a current record the bound widgets are cleared and, unless switched off here,
    // disabled, so nothing can be typed that has nowhere to go.
    void setDisableWithoutRecord(bool disable) { disableWithoutRecord_ = disable; }

    // A value put into a bound widget by code that is to be stored like a typed one (saved with
    // the next save of the record).
    void markChanged(QWidget* widget) { edited(widget); }
    // The pending value of `widget` was worked out from what the person typed into `source`, a
    // field of its own that is not bound (a rate from its reciprocal): until `widget` is edited
    // again, saved or shown anew, `source`'s text is judged too, and a refusal names `label` and
    // puts the focus on `source`, where the person sees what was refused.
    void setTypedIn(QWidget* widget, QLineEdit* source, const QString& label);

    // Shows the current record (drops what was typed and not saved).
    void load();
    // Saves the fields changed since the last load or save. False, after a message naming the
    // field and with the focus back on it, when a value is refused or the record cannot be saved.
    bool flush();
    // The same, when the field is being left: what fits is saved at once; the refusal's message
    // and the focus back on the field wait until the focus change and the event behind it (a
    // menu opened by its key, a click) are over, so no modal box opens inside another widget's
    // handling. A message said before then replaces the waiting one.
    bool flushOnLeave();

    // While held, a record that cannot be saved is not told but kept in saveFailure(), for the
    // caller to tell in its own words; a refused value is told at once as always. Holding starts
    // with no reason kept.
    void holdSaveFailure(bool hold);
    // Why the last save failed for a reason of the catalogue, not of a value; empty otherwise.
    QString saveFailure() const { return saveFailure_; }
    // What was typed and not saved, one field a line as a message names it ("Prezzo": 7,50); a
    // longer text by its first `longest` characters.
    QStringList unsavedValues(int longest = 60) const;
    // While held, a refused value is not told either but kept, for a save nobody can be asked
    // about (the session ends). Holding starts with nothing kept.
    void holdRefusals(bool hold);
    // The values refused while held, one a line as unsavedValues names them, with the reason;
    // those fields stop being pending, so the next save leaves them out.
    QStringList dropRefused();
    // Drops what was typed and not saved, the record's pending edit with it.
    void discard();
    // The values a save would write, by column, for writing them through another connection to
    // the same record (the catalogue opened anew after its medium came back). False, after the
    // refusal's message as flush tells it, when a value is refused.
    bool pendingValues(std::vector<std::pair<QString, QVariant>>* values);

    bool isLoading() const { return loading_; }
    bool isDirty() const;
    orv::db::RecordCursor& cursor() const { return cursor_; }

    // Text of a stored value as a field shows it, and the reverse for a numeric column (false when
    // the text is no number). Exposed for the grids and for tests.
    static QString displayText(const QVariant& value, const QString& declaredType);
    static bool parseNumber(const QString& text, QVariant* number);
    // Why a text cannot go into a numeric column (empty when it can, with the number): no number,
    // or more decimals than an amount keeps.
    static QString numberFault(const QString& text, const QString& declaredType, QVariant* number);
    // A column that holds a number (not a yes/no column) by its declared type.
    static bool isNumericType(const QString& declaredType);

signals:
    // After a save: the columns written (plain names).
    void saved(const QStringList& columns);
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Line, Plain, Check, ComboText, ComboIndex, Label };
    struct Binding {
        QWidget* widget;
        Kind kind;
        QString column;
        QString label;
        bool dirty = false;
        QPointer<QLineEdit> typedIn;  // setTypedIn
        QString typedInLabel;
    };

    void add(QWidget* widget, Kind kind, const QString& column, const QString& label);
    void edited(QWidget* widget);
    void saveNow(QWidget* widget);
    // Empties the field's undo history (a value saved or shown anew).
    void forgetUndo(Binding& b);
    Binding* find(QWidget* widget);
    QVariant widgetValue(const Binding& b) const;
    void show(Binding& b, const QVariant& value);
    bool convert(const Binding& b, QVariant* out, QString* why) const;
    void refuse(const Binding& b, const QString& why);
    // The changed fields' values as they would be stored; false (the first refusal told) when
    // one cannot be.
    bool dirtyValues(std::vector<std::pair<const Binding*, QVariant>>* values);
    // A message about `field` (the focus goes back to it), now or, while a field is being left,
    // once the event loop is back.
    void tell(QWidget* field, const QString& text);
    void tellWaiting();
    QString shownValue(const Binding& b, int longest = 60) const;

    orv::db::RecordCursor& cursor_;
    orv::sys::Messaggi& messaggi_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
    bool flushing_ = false;
    bool disableWithoutRecord_ = true;
    bool leaving_ = false;
    bool holdSaveFailure_ = false;
    QString saveFailure_;
    bool holdRefusals_ = false;
    std::vector<std::pair<QPointer<QWidget>, QString>> refused_;  // field, "label": value - why
    QPointer<QWidget> waitingField_;
    QString waitingText_;
};
