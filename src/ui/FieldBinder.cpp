/*
 * Keeps a list of widget-to-column bindings over one record cursor: each cursor move reloads every
 * widget, and typing marks its binding dirty and puts the cursor into edit mode, so the cursor's
 * validate hook saves before it moves. Saving converts each dirty value by its column's declared
 * type and writes them all in one update; dirty marks and undo histories are cleared only when
 * that update succeeds. A refused value stays pending and is told at once, queued until a field
 * leave is over, or kept while refusals are held. The loading_, flushing_ and leaving_ flags keep
 * signals raised by loading and saving from starting another save.
 */
#include "ui/FieldBinder.h"

#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "widgets/FieldRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>
#include <utility>

namespace {

// Takes the already upper-cased type; a type matching here is never numeric, even if it also
// contains a numeric word.
bool isBooleanType(const QString& upper)
{
    return upper.contains(QLatin1String("BOOL")) || upper.startsWith(QLatin1String("BIT"))
           || upper.contains(QLatin1String("YESNO"));
}

} // namespace

// Matches by substring of the upper-cased type, so "INTEGER", "BIGINT" and "DOUBLE PRECISION" all
// count.
bool FieldBinder::isNumericType(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    if (isBooleanType(t))
        return false;
    static const char* const kinds[] = {"INT",   "REAL",    "FLOA",    "DOUB",  "CURRENCY",
                                        "MONEY", "NUMERIC", "DECIMAL", "BYTE",  "SINGLE"};
    for (const char* k : kinds)
        if (t.contains(QLatin1String(k)))
            return true;
    return false;
}

namespace {

// The length a text column allows ("TEXT(50)"), 0 when it sets none.
int textLimit(const QString& declaredType)
{
    // Takes the first parenthesised whole number: "TEXT(50)" gives 50, "TEXT" gives 0, and
    // "DECIMAL(10,2)" gives 0 because the comma breaks the pattern.
    static const QRegularExpression size(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const auto m = size.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The decimals of an amount the catalogue keeps.
constexpr int CurrencyDecimals = 4;

// The program speaks Italian: numbers are shown with a decimal comma whatever the system says.
constexpr QChar DecimalComma = QLatin1Char(',');

// CR LF and lone CR become LF first, then every LF becomes CR LF, so "a\r\nb\rc" ends as
// "a\r\nb\r\nc" without a doubled CR.
QString toStoredLineEnds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString toWidgetLineEnds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// What Ctrl+Z can take back ends where a value is saved or shown anew: an older step would bring
// back a text that was never saved and have it stored as if typed.
void forgetUndo(QLineEdit* field)
{
    // A null field (a non-editable combo box's line edit, an unset source) or an empty history is
    // left alone.
    if (!field || (!field->isUndoAvailable() && !field->isRedoAvailable()))
        return;
    // Setting the same text empties the history and sends no textChanged or textEdited; the caret
    // and the selection are put back as the person left them.
    const int caret = field->cursorPosition();
    const int start = field->selectionStart();
    const int length = int(field->selectedText().size());
    field->setText(field->text());
    // selectionStart is -1 without a selection; a caret at the selection's start means it was made
    // backwards, so it is laid again from its end with a negative length.
    if (start < 0)
        field->setCursorPosition(caret);
    else if (caret == start)
        field->setSelection(start + length, -length);
    else
        field->setSelection(start, length);
}

// Null and invalid read as unchecked; a string is true for "true" in any letter case or a non-zero
// number such as "1" or "-1", while any other text, "yes" included, is false; other types go by
// their numeric value.
bool truthOf(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    return v.toDouble() != 0;
}

} // namespace

FieldBinder::FieldBinder(orv::db::RecordCursor& cursor, orv::sys::Messaggi& messaggi,
                         QObject* parent)
    : QObject(parent), cursor_(cursor), messaggi_(messaggi)
{
    // Each reposition reloads all widgets; what was typed is saved first through the validate hook
    // below, which can cancel the move.
    connect(&cursor_, &orv::db::RecordCursor::repositioned, this, &FieldBinder::load);
    // The cursor asks before it moves while an edit is pending: what was typed goes first.
    connect(&cursor_, &orv::db::RecordCursor::validate, this, [this](bool* cancel) {
        if (isDirty() && !flush())
            *cancel = true;
    });
}

FieldBinder::~FieldBinder() = default;

void FieldBinder::add(QWidget* widget, Kind kind, const QString& column, const QString& label)
{
    // The label falls back to the column name, so a message always names the field; a binding
    // starts clean with no source field.
    bindings_.push_back({widget, kind, column, label.isEmpty() ? column : label, false, nullptr, {}});
    // A destroyed widget leaves the list, so no later load or save reaches it.
    connect(widget, &QObject::destroyed, this, [this, widget] {
        std::erase_if(bindings_, [widget](const Binding& b) { return b.widget == widget; });
    });
}

void FieldBinder::bind(QLineEdit* widget, const QString& column, const QString& label)
{
    add(widget, Kind::Line, column, label);
    // textEdited comes from typing only, not from setText, so showing a value never marks the
    // field; editingFinished saves on Return or when focus leaves.
    connect(widget, &QLineEdit::textEdited, this, [this, widget] { edited(widget); });
    connect(widget, &QLineEdit::editingFinished, this, [this, widget] { saveNow(widget); });
}

void FieldBinder::bind(QPlainTextEdit* widget, const QString& column, const QString& label)
{
    add(widget, Kind::Plain, column, label);
    // textChanged comes from setPlainText too, hence the loading_ check in edited; with no
    // editingFinished, the focus-out filter saves this kind.
    connect(widget, &QPlainTextEdit::textChanged, this, [this, widget] { edited(widget); });
    widget->installEventFilter(this);
}

void FieldBinder::bind(QCheckBox* widget, const QString& column, const QString& label)
{
    add(widget, Kind::Check, column, label);
    connect(widget, &QCheckBox::toggled, this, [this, widget] {
        edited(widget);
        saveNow(widget);
    });
}

void FieldBinder::bindText(QComboBox* widget, const QString& column, const QString& label)
{
    add(widget, Kind::ComboText, column, label);
    connect(widget, &QComboBox::currentIndexChanged, this, [this, widget] {
        edited(widget);
        saveNow(widget);
    });
    // An editable combo box also follows its typed text, saved when its line edit finishes rather
    // than on each keystroke.
    if (widget->isEditable()) {
        connect(widget, &QComboBox::editTextChanged, this, [this, widget] { edited(widget); });
        connect(widget->lineEdit(), &QLineEdit::editingFinished, this,
                [this, widget] { saveNow(widget); });
    }
}

void FieldBinder::bindIndex(QComboBox* widget, const QString& column, const QString& label)
{
    add(widget, Kind::ComboIndex, column, label);
    connect(widget, &QComboBox::currentIndexChanged, this, [this, widget] {
        edited(widget);
        saveNow(widget);
    });
}

void FieldBinder::bind(QLabel* widget, const QString& column)
{
    // Shown only: it is loaded with the record, but edited ignores it, so it is never pending.
    add(widget, Kind::Label, column, column);
}

FieldBinder::Binding* FieldBinder::find(QWidget* widget)
{
    for (Binding& b : bindings_)
        if (b.widget == widget)
            return &b;
    return nullptr;
}

bool FieldBinder::isDirty() const
{
    for (const Binding& b : bindings_)
        if (b.dirty)
            return true;
    return false;
}

void FieldBinder::edited(QWidget* widget)
{
    // Changes made while loading are ignored, and without a record nothing can be pending.
    if (loading_)
        return;
    Binding* b = find(widget);
    if (!b || b->kind == Kind::Label || !cursor_.hasRecord())
        return;
    b->dirty = true;
    // A fresh edit of the widget itself ends any link to a source field, so setTypedIn must come
    // after the edit it describes.
    b->typedIn = nullptr;
    // A pending edit makes the cursor ask (validate) before any move, refresh or reload.
    if (cursor_.editMode() == orv::db::RecordCursor::EditMode::None)
        cursor_.edit();
}

void FieldBinder::setTypedIn(QWidget* widget, QLineEdit* source, const QString& label)
{
    // Only a pending value takes the link.
    if (Binding* b = find(widget); b && b->dirty) {
        b->typedIn = source;
        b->typedInLabel = label;
    }
}

void FieldBinder::saveNow(QWidget* widget)
{
    // Signals raised while a value is shown or while a save runs (a message box taking the focus)
    // must not start another save.
    if (loading_ || flushing_)
        return;
    const Binding* b = find(widget);
    if (!b || !b->dirty)
        return;
    // Return in the field saves it in place; a line edit also ends its edit when the focus goes
    // elsewhere or a menu or list pops up over it.
    QWidget* focus = QApplication::focusWidget();
    // A popup, no focus, or focus outside the widget means the field is being left; Return pressed
    // in the field saves with the message shown at once.
    const bool left = QApplication::activePopupWidget() || !focus
                      || (focus != widget && !widget->isAncestorOf(focus));
    left ? flushOnLeave() : flush();
}

bool FieldBinder::eventFilter(QObject* watched, QEvent* event)
{
    // Installed only on plain text edits, which have no editingFinished; losing focus with a
    // pending edit saves as a leave.
    if (event->type() == QEvent::FocusOut) {
        const Binding* b = find(qobject_cast<QWidget*>(watched));
        if (!loading_ && !flushing_ && b && b->dirty)
            flushOnLeave();
    }
    return QObject::eventFilter(watched, event);
}

QString FieldBinder::displayText(const QVariant& value, const QString& declaredType)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Up to 15 significant digits with a decimal comma: 7.9 shows "7,9"; a value whose short form
    // needs an exponent, such as 1e-7, shows fixed with four decimals, "0,0000".
    if (isNumericType(declaredType)) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok && std::isfinite(d)) {
            QString text = QString::number(d, 'g', 15);
            if (text.contains(QLatin1Char('e')))
                text = QString::number(d, 'f', 4);
            return text.replace(QLatin1Char('.'), DecimalComma);
        }
    }
    return value.toString();
}

bool FieldBinder::parseNumber(const QString& text, QVariant* number)
{
    const QString t = text.trimmed();
    // A blank text stores a null, clearing the column.
    if (t.isEmpty()) {
        *number = QVariant();
        return true;
    }
    double d = 0;
    if (!fieldrules::readNumber(t, &d))
        return false;
    bool whole = false;
    // A text with no comma or dot that fits a 64-bit integer is kept whole ("42" as integer 42);
    // otherwise the double readNumber made of it is kept.
    const qlonglong i = t.contains(QLatin1Char('.')) || t.contains(QLatin1Char(','))
                            ? 0 : t.toLongLong(&whole);
    *number = whole ? QVariant(i) : QVariant(d);
    return true;
}

QString FieldBinder::numberFault(const QString& text, const QString& declaredType, QVariant* number)
{
    if (!parseNumber(text, number))
        return QStringLiteral("Il campo accetta solo un numero.");
    // An amount is kept to the ten-thousandth: more decimals would be rounded away unseen ("1.250,00"
    // typed as 1,25000, say).
    const QString t = declaredType.toUpper();
    // Only currency and money types have the decimal limit; other numeric types take any number of
    // decimals.
    if ((t.contains(QLatin1String("CURRENCY")) || t.contains(QLatin1String("MONEY")))
        && fieldrules::decimalsOf(text) > CurrencyDecimals)
        return QStringLiteral("Il catalogo conserva al massimo %1 decimali: \"%2\" ne ha %3.")
            .arg(CurrencyDecimals)
            .arg(text.trimmed())
            .arg(fieldrules::decimalsOf(text));
    return {};
}

QVariant FieldBinder::widgetValue(const Binding& b) const
{
    switch (b.kind) {
    case Kind::Line:
        return static_cast<QLineEdit*>(b.widget)->text();
    case Kind::Plain:
        return toStoredLineEnds(static_cast<QPlainTextEdit*>(b.widget)->toPlainText());
    case Kind::Check:
        return qlonglong(static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0);
    case Kind::ComboText:
        return static_cast<QComboBox*>(b.widget)->currentText();
    // No selection (index -1) stores a null rather than -1.
    case Kind::ComboIndex: {
        const int i = static_cast<QComboBox*>(b.widget)->currentIndex();
        return i < 0 ? QVariant() : QVariant(qlonglong(i));
    }
    case Kind::Label:
        break;
    }
    return {};
}

void FieldBinder::show(Binding& b, const QVariant& value)
{
    QString type;
    // Only line edits and labels format by type; a column the cursor lacks gets an empty type and
    // is shown as plain text.
    if (b.kind == Kind::Line || b.kind == Kind::Label)
        type = cursor_.hasColumn(b.column) ? cursor_.columnInfo(b.column).declaredType : QString();
    switch (b.kind) {
    case Kind::Line: {
        auto* w = static_cast<QLineEdit*>(b.widget);
        w->setText(displayText(value, type));
        // The caret goes to the start so a long value shows its beginning.
        w->setCursorPosition(0);
        break;
    }
    case Kind::Plain: {
        // Shown as stored: the typing rule's reserved characters stay in a stored text.
        const fieldrules::ShownAsStored stored(b.widget);
        static_cast<QPlainTextEdit*>(b.widget)->setPlainText(
            toWidgetLineEnds(value.isNull() ? QString() : value.toString()));
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox*>(b.widget)->setChecked(truthOf(value));
        break;
    case Kind::ComboText: {
        auto* w = static_cast<QComboBox*>(b.widget);
        const QString text = value.isNull() ? QString() : value.toString();
        // A non-editable combo box selects the item with that text, or none when findText finds no
        // match.
        if (w->isEditable())
            w->setEditText(text);
        else
            w->setCurrentIndex(w->findText(text));
        break;
    }
    case Kind::ComboIndex: {
        auto* w = static_cast<QComboBox*>(b.widget);
        bool ok = false;
        const int i = value.toInt(&ok);
        // A null, non-integer or too large index leaves no item selected.
        w->setCurrentIndex(ok && !value.isNull() && i < w->count() ? i : -1);
        break;
    }
    case Kind::Label:
        static_cast<QLabel*>(b.widget)->setText(displayText(value, type));
        break;
    }
}

void FieldBinder::forgetUndo(Binding& b)
{
    switch (b.kind) {
    case Kind::Line:
        ::forgetUndo(static_cast<QLineEdit*>(b.widget));
        break;
    case Kind::Plain:
        // The document holds a plain text edit's history; check boxes and labels have none.
        static_cast<QPlainTextEdit*>(b.widget)->document()->clearUndoRedoStacks();
        break;
    case Kind::ComboText:
    case Kind::ComboIndex:
        ::forgetUndo(static_cast<QComboBox*>(b.widget)->lineEdit());
        break;
    case Kind::Check:
    case Kind::Label:
        break;
    }
    // The field the value was worked out from (a rate from its reciprocal) likewise.
    ::forgetUndo(b.typedIn);
}

void FieldBinder::load()
{
    // Set for the whole pass so the signals show() raises are not taken as typing.
    loading_ = true;
    const bool record = cursor_.hasRecord();
    for (Binding& b : bindings_) {
        QVariant value;
        // Without a record, or for a column the cursor lacks, the widget is shown empty.
        if (record && cursor_.hasColumn(b.column))
            value = cursor_.value(b.column);
        show(b, value);
        forgetUndo(b);
        b.dirty = false;
        b.typedIn = nullptr;
        // Labels stay enabled; other widgets follow whether a record exists, unless this was
        // switched off.
        if (disableWithoutRecord_ && b.kind != Kind::Label)
            b.widget->setEnabled(record);
    }
    loading_ = false;
    // Sent after loading_ is cleared, so a listener's own changes to bound widgets count as edits.
    emit loaded();
}

bool FieldBinder::convert(const Binding& b, QVariant* out, QString* why) const
{
    const QVariant raw = widgetValue(b);
    const QString type = cursor_.columnInfo(b.column).declaredType;
    if (b.typedIn) {
        // What the person typed is judged as typed, before what the program made of it.
        QVariant typed;
        *why = numberFault(b.typedIn->text(), type, &typed);
        // The typing rule is asked only when the text is a valid number, so one reason is given.
        if (why->isEmpty())
            *why = fieldrules::refusal(b.typedIn, b.typedIn->text());
        if (!why->isEmpty())
            return false;
    }
    // A numeric column stores the number numberFault produced, not the text; check boxes and index
    // combo boxes already hold integers.
    if (b.kind != Kind::Check && b.kind != Kind::ComboIndex && isNumericType(type)) {
        *why = numberFault(raw.toString(), type, out);
        if (why->isEmpty())
            *why = fieldrules::refusal(b.widget, raw.toString());
        return why->isEmpty();
    }
    // Other values are stored as they are, only their length checked: with "TEXT(5)", "abcdef" is
    // refused.
    const int limit = textLimit(type);
    if (raw.typeId() == QMetaType::QString && limit > 0 && raw.toString().size() > limit) {
        *why = QStringLiteral("Il testo supera i %1 caratteri ammessi.").arg(limit);
        return false;
    }
    *out = raw;
    return true;
}

void FieldBinder::refuse(const Binding& b, const QString& why)
{
    // While held, the refusal is kept as a line such as "Prezzo": abc (Il campo accetta solo un
    // numero.), and nothing is told or put into edit mode.
    if (holdRefusals_) {
        const QString label = b.typedIn ? b.typedInLabel : b.label;
        const QString value = b.typedIn ? b.typedIn->text().simplified() : shownValue(b);
        refused_.emplace_back(b.widget, QStringLiteral("\"%1\": %2 (%3)")
                                            .arg(label, value, why.simplified()));
        return;
    }
    // The edit stays pending, so the cursor keeps asking before every move until it is mended.
    if (cursor_.hasRecord() && cursor_.editMode() == orv::db::RecordCursor::EditMode::None)
        cursor_.edit();
    // The message and the focus go to the source field when there is one, since its text is what
    // the person can change.
    QWidget* field = b.typedIn ? static_cast<QWidget*>(b.typedIn) : b.widget;
    const QString& label = b.typedIn ? b.typedInLabel : b.label;
    tell(field, QStringLiteral("Il valore del campo \"%1\" non è valido.\n%2").arg(label, why));
}

void FieldBinder::tell(QWidget* field, const QString& text)
{
    // While leaving, only the latest message is kept and a single queued call shows it; a second
    // one before then replaces the first without queuing again.
    if (leaving_) {
        const bool queued = !waitingText_.isEmpty();
        waitingField_ = field;
        waitingText_ = text;
        if (!queued)
            QMetaObject::invokeMethod(this, &FieldBinder::tellWaiting, Qt::QueuedConnection);
        return;
    }
    // Told now, so anything still waiting is dropped.
    waitingText_.clear();
    waitingField_ = nullptr;
    messaggi_.warning(text);
    if (field)
        field->setFocus();
}

void FieldBinder::tellWaiting()
{
    // Empty means a direct message already replaced what was waiting.
    if (waitingText_.isEmpty())
        return;
    // A menu or list that opened over the field goes first: the message is about the field,
    // and the focus returns there.
    for (QWidget* popup = QApplication::activePopupWidget(); popup && popup->close();
         popup = QApplication::activePopupWidget()) {
    }
    // A field destroyed meanwhile arrives as null through the QPointer and gets no focus; with
    // leaving_ false by now, tell shows the message at once.
    const QPointer<QWidget> field = std::exchange(waitingField_, nullptr);
    tell(field, std::exchange(waitingText_, QString()));
}

bool FieldBinder::flushOnLeave()
{
    // The earlier flag is restored rather than cleared, so a nested leave does not end an outer
    // one.
    const bool before = std::exchange(leaving_, true);
    const bool saved = flush();
    leaving_ = before;
    return saved;
}

bool FieldBinder::flush()
{
    // A call made while a save runs reports failure instead of writing twice.
    if (flushing_)
        return false;
    if (!isDirty())
        return true;
    // With no record there is nowhere to write; the marks are dropped and the call succeeds.
    if (!cursor_.hasRecord()) {
        for (Binding& b : bindings_)
            b.dirty = false;
        return true;
    }
    flushing_ = true;
    // Clears flushing_ on every way out: the early return, the catch and success.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{flushing_};

    QStringList columns;
    std::vector<std::pair<const Binding*, QVariant>> values;
    // Every value is converted before anything is written, so one refused field leaves the record
    // untouched.
    if (!dirtyValues(&values))
        return false;
    // current names the binding being written, so a bad-value error from setValue can name its
    // field; during update no single field is blamed.
    const Binding* current = nullptr;
    try {
        cursor_.edit();
        for (const auto& [b, v] : values) {
            current = b;
            cursor_.setValue(b->column, v);
            columns << b->column;
        }
        current = nullptr;
        cursor_.update();
    } catch (const orv::db::Error& e) {
        if (current && e.kind() == orv::db::ErrorKind::BadValue) {
            refuse(*current, QStringLiteral("Il valore non è adatto al campo."));
        } else {
            // Any other failure keeps the record in edit mode so the values stay pending and the
            // next move asks again; the reason is kept and told unless held.
            if (cursor_.editMode() == orv::db::RecordCursor::EditMode::None)
                cursor_.edit();
            saveFailure_ = orv::db::describe(e);
            if (!holdSaveFailure_)
                tell(nullptr, QStringLiteral("Non è stato possibile salvare le modifiche.\n") + saveFailure_);
        }
        return false;
    }
    // Only a successful update clears marks, histories and source links of every binding and
    // reports the written columns.
    for (Binding& b : bindings_) {
        forgetUndo(b);
        b.dirty = false;
        b.typedIn = nullptr;
    }
    emit saved(columns);
    return true;
}

void FieldBinder::holdSaveFailure(bool hold)
{
    holdSaveFailure_ = hold;
    // Starting a hold forgets an earlier reason; ending one keeps it for the caller.
    if (hold)
        saveFailure_.clear();
}

QString FieldBinder::shownValue(const Binding& b, int longest) const
{
    // A long text is named by its beginning, on one line.
    const int Shown = longest;
    QString text;
    // A check box is named sì or no and an index combo box by its item text rather than the stored
    // number.
    if (b.kind == Kind::Check)
        text = static_cast<QCheckBox*>(b.widget)->isChecked() ? QStringLiteral("sì")
                                                              : QStringLiteral("no");
    else if (b.kind == Kind::ComboIndex)
        text = static_cast<QComboBox*>(b.widget)->currentText();
    else
        text = widgetValue(b).toString().simplified();
    // A longer text is cut to `longest` characters plus one trailing mark: with 5, "abcdefg" shows
    // "abcde" and the mark.
    if (text.size() > Shown)
        text = text.left(Shown) + QChar(0x2026);
    return text;
}

QStringList FieldBinder::unsavedValues(int longest) const
{
    QStringList lines;
    for (const Binding& b : bindings_)
        if (b.dirty)
            lines << QStringLiteral("\"%1\": %2").arg(b.label, shownValue(b, longest));
    return lines;
}

void FieldBinder::holdRefusals(bool hold)
{
    holdRefusals_ = hold;
    if (hold)
        refused_.clear();
}

QStringList FieldBinder::dropRefused()
{
    QStringList lines;
    // The kept list is emptied as it is read; a field that still exists stops being pending, so
    // the next flush saves only the rest.
    for (const auto& [widget, line] : std::exchange(refused_, {})) {
        if (Binding* b = widget ? find(widget) : nullptr) {
            b->dirty = false;
            b->typedIn = nullptr;
        }
        lines << line;
    }
    return lines;
}

void FieldBinder::discard()
{
    // The typed text stays in the widgets until the next load; only the marks and the cursor's
    // edit go.
    if (cursor_.editMode() != orv::db::RecordCursor::EditMode::None)
        cursor_.cancelUpdate();
    for (Binding& b : bindings_)
        b.dirty = false;
}

bool FieldBinder::pendingValues(std::vector<std::pair<QString, QVariant>>* values)
{
    values->clear();
    // Without a record nothing is pending, which counts as success with an empty list.
    if (!cursor_.hasRecord())
        return true;
    std::vector<std::pair<const Binding*, QVariant>> converted;
    if (!dirtyValues(&converted))
        return false;
    for (const auto& [b, v] : converted)
        values->emplace_back(b->column, v);
    return true;
}

// Stops at the first value that cannot be converted: only that one is refused and the list is
// emptied, so a caller gets all values or none.
bool FieldBinder::dirtyValues(std::vector<std::pair<const Binding*, QVariant>>* values)
{
    values->clear();
    for (const Binding& b : bindings_) {
        if (!b.dirty)
            continue;
        QVariant v;
        QString why;
        if (!convert(b, &v, &why)) {
            refuse(b, why);
            values->clear();
            return false;
        }
        values->emplace_back(&b, v);
    }
    return true;
}
