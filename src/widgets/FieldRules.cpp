#include "widgets/FieldRules.h"

#include "platform/vb/Vb.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fieldrules {

namespace {

const QString Reserved = QStringLiteral("|[]");
const QString DepartmentReserved = QStringLiteral("|[]£");

// Set on a field while a stored text is put into it (ShownAsStored).
constexpr char ShownAsStoredProperty[] = "fieldrules.shownAsStored";
// Set on a field whose rule takes no negative number.
constexpr char NoNegativesProperty[] = "fieldrules.noNegatives";
// Set on a field whose keys type "." as the decimal separator.
constexpr char PointTypesCommaProperty[] = "fieldrules.pointTypesComma";

bool pointTypesComma(const Rule& rule)
{
    return rule.keys == Keys::Decimal || rule.keys == Keys::DecimalStar;
}

// The part of `after` an edit of `before` brought, guessed from the texts alone: after the
// longest common beginning and before the longest common end.
std::pair<qsizetype, qsizetype> insertedRange(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype from = 0;
    while (from < shorter && before.at(from) == after.at(from))
        ++from;
    qsizetype common = 0;
    while (common < shorter - from
           && before.at(before.size() - 1 - common) == after.at(after.size() - 1 - common))
        ++common;
    return {from, after.size() - common};
}

// The part of `after` an edit of `before` brought, when the edit put it at `start` (where the
// caret or the selection began) and left the caret at `end` (typing, pasting, dropping); else
// (an undo, say) guessed from the texts.
std::pair<qsizetype, qsizetype> insertedRange(const QString& before, const QString& after,
                                              qsizetype start, qsizetype end)
{
    const qsizetype kept = after.size() - end;
    if (0 <= start && start <= end && end <= after.size() && start + kept <= before.size()
        && QStringView(after).left(start) == QStringView(before).left(start)
        && QStringView(after).right(kept) == QStringView(before).right(kept))
        return {start, end};
    return insertedRange(before, after);
}

// The reserved characters of `text` in [from, to).
QList<qsizetype> reservedIn(const Rule& rule, const QString& text, qsizetype from, qsizetype to)
{
    QList<qsizetype> found;
    for (qsizetype i = from; i < to; ++i)
        if (rule.reserved.contains(text.at(i)))
            found.append(i);
    return found;
}

// The mends of numbers and limits (mendText without the reserved characters).
QString mendNumbers(const Rule& rule, QString t, bool byPerson);

// VB text of a number with the program's separator.
QString numberText(double value)
{
    return orv::vb::cstr(value).replace(QLatin1Char('.'), decimalSeparator());
}

bool isEditingShortcut(const QKeyEvent* key)
{
    // Copy, cut, paste, undo and select-all keep working: their results pass the change mends.
    return key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

// Applies a rule's key filter, mends and cut to one line edit.
class LineRule : public QObject {
public:
    LineRule(QLineEdit* field, Rule rule)
        : QObject(field), field_(field), rule_(std::move(rule)), shown_(field->text()),
          editStart_(field->cursorPosition())
    {
        field->installEventFilter(this);
        // A line edit tells the person's edits (textEdited) from the texts the program sets.
        // textEdited comes first, then textChanged, then the caret and selection signals: at
        // textEdited, shown_ is the text before the edit and editStart_ where it began. A text
        // the program sets is shown as it is stored: the mends are for what the person types.
        connect(field, &QLineEdit::textChanged, this, [this] { shown_ = field_->text(); });
        connect(field, &QLineEdit::textEdited, this, [this] { mend(); });
        connect(field, &QLineEdit::selectionChanged, this, [this] { noteEditStart(); });
        connect(field, &QLineEdit::cursorPositionChanged, this, [this] { noteEditStart(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return key(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            if (rule_.selectOnFocus)  // after the click that gave the focus has placed the caret
                QTimer::singleShot(0, field_, [f = QPointer<QLineEdit>(field_)] {
                    if (f)
                        f->selectAll();
                });
            break;
        case QEvent::FocusOut:
            cut();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool key(QKeyEvent* event)
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            cut();
            return false;
        }
        const QString text = event->text();
        if (text.isEmpty() || isEditingShortcut(event) || !text.at(0).isPrint())
            return false;  // navigation, Backspace, Delete and shortcuts
        QString replacement;
        const QString typed = acceptKey(rule_, text, field_->text(), field_->selectedText(),
                                        &replacement);
        if (!replacement.isNull()) {
            field_->setText(replacement);
            emit field_->textEdited(field_->text());
            return true;
        }
        if (typed.isEmpty())
            return true;
        if (typed != text) {
            field_->insert(typed);
            return true;
        }
        return false;
    }

    void noteEditStart()
    {
        editStart_ = field_->hasSelectedText() ? field_->selectionStart() : field_->cursorPosition();
    }

    void mend()
    {
        // An edit that leaves something to redo is an undo: it gives back what the field held,
        // a stored text's reserved characters too.
        if (busy_ || field_->isRedoAvailable())
            return;
        const QString text = field_->text();
        int caret = field_->cursorPosition();
        const auto [from, to] = insertedRange(shown_, text, editStart_, caret);
        const QString mended = mendEdit(rule_, text, from, to);
        if (mended == text)
            return;
        busy_ = true;
        if (!redoWithoutReserved(shown_, from, to, mended)) {
            // The reserved characters taken out before the caret move it back.
            caret -= int(reservedIn(rule_, text, from, std::min<qsizetype>(to, caret)).size());
            field_->setText(mended);
            field_->setCursorPosition(std::clamp<int>(caret, 0, int(mended.size())));
            emit field_->textEdited(mended);
        }
        busy_ = false;
    }

    // An edit that only brought reserved characters too (a paste, a drop) is taken back with the
    // field's own undo and made again without them, so it stays one step that Ctrl+Z takes back
    // whole; setting the text would empty the field's undo history instead. False when the last
    // step of the undo history is not exactly this edit (the caller then sets the text).
    bool redoWithoutReserved(const QString& before, qsizetype from, qsizetype to, const QString& mended)
    {
        const QString after = field_->text();
        const qsizetype replaced = before.size() - (after.size() - to) - from;
        QString brought;
        for (qsizetype i = from; i < to; ++i)
            if (!rule_.reserved.contains(after.at(i)))
                brought += after.at(i);
        if (replaced < 0 || after.left(from) + brought + after.mid(to) != mended
            || field_->echoMode() != QLineEdit::Normal || !field_->isUndoAvailable())
            return false;
        field_->undo();
        if (field_->text() != before) {
            field_->redo();
            return false;
        }
        if (replaced > 0)
            field_->setSelection(int(from), int(replaced));
        else
            field_->setCursorPosition(int(from));
        field_->insert(brought);
        return field_->text() == mended;
    }

    void cut()
    {
        double v = 0;
        if (rule_.numberOrZero && !readNumber(field_->text(), &v)) {
            field_->setText(QStringLiteral("0"));
            emit field_->textEdited(field_->text());
        }
        if (rule_.cutOnLeave > 0 && field_->text().size() > rule_.cutOnLeave) {
            field_->setText(field_->text().left(rule_.cutOnLeave));
            emit field_->textEdited(field_->text());
        }
    }

    QLineEdit* field_;
    Rule rule_;
    QString shown_;
    int editStart_ = 0;
    bool busy_ = false;
};

// The reserved characters of a text of several lines. Its other rules (numbers, cuts) are for
// single-line fields and do not apply.
class TextRule : public QObject {
public:
    TextRule(QPlainTextEdit* field, Rule rule)
        : QObject(field), field_(field), rule_(std::move(rule))
    {
        field->installEventFilter(this);
        // The document says where each change put its text; textChanged follows.
        connect(field->document(), &QTextDocument::contentsChange, this,
                [this](int position, int, int added) {
                    if (busy_ || field_->property(ShownAsStoredProperty).toBool())
                        return;
                    changed_ = changed_.second < changed_.first
                                   ? std::pair<qsizetype, qsizetype>{position, position + added}
                                   : std::pair<qsizetype, qsizetype>{
                                         std::min<qsizetype>(changed_.first, position),
                                         std::max<qsizetype>(changed_.second, position + added)};
                });
        connect(field, &QPlainTextEdit::textChanged, this, [this] { takeOutReserved(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || isEditingShortcut(key) || !text.at(0).isPrint())
            return false;
        for (QChar c : text)
            if (rule_.reserved.contains(c))
                return true;
        return false;
    }

private:
    // Out of what the change brought, unless it is a stored text being shown.
    void takeOutReserved()
    {
        if (busy_)
            return;
        const auto [from, to] = std::exchange(changed_, NoChange);
        if (field_->property(ShownAsStoredProperty).toBool())
            return;
        const QString text = field_->toPlainText();
        const QList<qsizetype> found =
            reservedIn(rule_, text, std::max<qsizetype>(from, 0), std::min(to, text.size()));
        if (found.isEmpty())
            return;
        busy_ = true;
        // One step of undo with the paste that brought them; the caret stays where it was.
        QTextCursor edit(field_->document());
        edit.joinPreviousEditBlock();
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            edit.setPosition(int(*it));
            edit.setPosition(int(*it) + 1, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        edit.endEditBlock();
        busy_ = false;
    }

    static constexpr std::pair<qsizetype, qsizetype> NoChange{0, -1};
    QPlainTextEdit* field_;
    Rule rule_;
    std::pair<qsizetype, qsizetype> changed_ = NoChange;  // what the changes since textChanged brought
    bool busy_ = false;
};

// A list that takes no typed text (nor the wheel) still lets the keyboard move through the
// window, open it, step through it and answer the dialog it is in.
bool movesOrAnswers(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;  // help and the window's own keys
    }
}

class ListKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return !movesOrAnswers(static_cast<QKeyEvent*>(event));
        return event->type() == QEvent::Wheel;
    }
};

} // namespace

QChar decimalSeparator() { return QLatin1Char(','); }

QChar thousandsSeparator(QChar decimal)
{
    return decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
}

Rule articleCode() { return {Keys::Any, Reserved, 50}; }
Rule articleTitle() { return {Keys::Any, Reserved, 200}; }
Rule articleSubtitle() { return {Keys::Any, {}, 200}; }
Rule articleNumber() { return {Keys::DecimalStar, {}, 0, true, 0, false, true}; }
Rule articleLink() { return {Keys::Any, {}, 255}; }
Rule departmentText() { return {Keys::Any, DepartmentReserved}; }
Rule departmentTitle() { return {Keys::Any, DepartmentReserved + QLatin1Char('\\'), 100}; }
Rule departmentDiscount() { return {Keys::Decimal, {}, 0, true, 100, false, true}; }
Rule articlesPerPage() { return {Keys::Digits, {}, 0, true, 0, true, true}; }
Rule decimalField() { return {Keys::Decimal, {}, 0, true, 0, false, true}; }
Rule siteFolder() { return {Keys::Any, {}, 50}; }
Rule shopDiscount()
{
    Rule r = departmentDiscount();
    r.numberOrZero = true;
    return r;
}

QString acceptKey(const Rule& rule, const QString& key, const QString& text,
                  const QString& selected, QString* replacement)
{
    *replacement = QString();
    QString typed;
    for (QChar c : key) {
        if (rule.reserved.contains(c))
            continue;
        switch (rule.keys) {
        case Keys::Any:
            break;
        case Keys::Digits:
            if (!c.isDigit() || c.unicode() > 0x7f)
                continue;
            break;
        case Keys::Decimal:
        case Keys::DecimalStar: {
            if (c == QLatin1Char('*') && rule.keys == Keys::DecimalStar) {
                *replacement = text + QStringLiteral("000");
                return {};
            }
            if (c == QLatin1Char('.'))
                c = decimalSeparator();
            if (c == decimalSeparator()) {
                // One separator at most, counting one the key would replace.
                if (text.contains(c) || typed.contains(c) || selected.contains(c))
                    continue;
                break;
            }
            if (!c.isDigit() || c.unicode() > 0x7f)
                continue;
            break;
        }
        }
        typed += c;
    }
    return typed;
}

bool readNumber(const QString& text, double* value)
{
    return readNumber(text, decimalSeparator(), value);
}

namespace {

// The number text in C notation ("1234.50"), as readNumber reads it; false when it is none.
bool plainNumber(const QString& text, QChar decimal, QString* plain)
{
    static const QRegularExpression plainForm(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    // Groups of three after a first group that starts with a digit other than 0.
    static const QRegularExpression groupedComma(
        QStringLiteral("^[+-]?[1-9][0-9]{0,2}(\\.[0-9]{3})+(,[0-9]*)?$"));
    static const QRegularExpression groupedPoint(
        QStringLiteral("^[+-]?[1-9][0-9]{0,2}(,[0-9]{3})+(\\.[0-9]*)?$"));
    const QString t = text.trimmed();
    const bool comma = decimal == QLatin1Char(',');
    *plain = t;
    if ((comma ? groupedComma : groupedPoint).match(t).hasMatch()) {
        plain->remove(thousandsSeparator(decimal));
        plain->replace(decimal, QLatin1Char('.'));
    } else if (plainForm.match(t).hasMatch()) {
        plain->replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        return false;
    }
    return true;
}

} // namespace

bool readNumber(const QString& text, QChar decimal, double* value)
{
    QString plain;
    if (!plainNumber(text, decimal, &plain))
        return false;
    bool ok = false;
    *value = plain.toDouble(&ok);
    return ok && std::isfinite(*value);
}

int decimalsOf(const QString& text)
{
    QString plain;
    if (!plainNumber(text, decimalSeparator(), &plain))
        return -1;
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(plain.size() - point - 1);
}

QString mendText(const Rule& rule, const QString& text, bool byPerson)
{
    return byPerson ? mendEdit(rule, text, 0, text.size()) : mendNumbers(rule, text, false);
}

QString mendEdit(const Rule& rule, const QString& text, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    QString t = text.left(from);
    for (qsizetype i = from; i < to; ++i)
        if (!rule.reserved.contains(text.at(i)))
            t += text.at(i);
    t += text.mid(to);
    return mendNumbers(rule, t, true);
}

namespace {

QString mendNumbers(const Rule& rule, QString t, bool byPerson)
{
    double v = 0;
    // A text the field refuses (a negative number, a point that may be thousands or decimals)
    // stays as it came, to be refused with the field's message: dropping the sign, reading no
    // leading digits as 0, or a limit applied to one reading, would store another number
    // without a word.
    if (!refusal(rule, t).isEmpty())
        return t;
    if (rule.keys == Keys::Digits || rule.wholeLeadingNumber) {
        if (byPerson && rule.wholeLeadingNumber) {
            static const QRegularExpression lead(QStringLiteral("^\\s*(\\d*)"));
            const QString digits = lead.match(t).captured(1);
            bool ok = false;
            const qlonglong n = digits.toLongLong(&ok);
            const QString whole = ok ? QString::number(n) : QStringLiteral("0");
            if (whole != t)
                t = whole;
        }
    }
    if (rule.numberOrZero && !t.trimmed().isEmpty() && !readNumber(t, &v))
        t = QStringLiteral("0");
    if (rule.atMost > 0 && readNumber(t, &v) && v > rule.atMost)
        t = numberText(rule.atMost);
    return t;
}

} // namespace

QString refusal(const Rule& rule, const QString& text)
{
    double v = 0;
    if (rule.noNegatives && readNumber(text, &v) && v < 0)
        return QStringLiteral("Il campo non accetta numeri negativi.");
    // The keys of these fields type "." as the decimal comma, so "1.250" typed is 1,250, while
    // pasted it reads as thousands: neither reading is taken, the person writes the one meant.
    static const QRegularExpression pointOrThousands(
        QStringLiteral("^[+-]?[1-9][0-9]{0,2}\\.[0-9]{3}$"));
    const QString t = text.trimmed();
    if (pointTypesComma(rule) && pointOrThousands.match(t).hasMatch()) {
        const QString thousands = QString(t).remove(QLatin1Char('.'));
        const QString decimals = QString(t).replace(QLatin1Char('.'), decimalSeparator());
        return QStringLiteral("\"%1\" si può leggere %2 (il punto separa le migliaia) o %3 (il "
                              "punto separa i decimali): scrivere %2 oppure %3.")
            .arg(t, thousands, decimals);
    }
    return {};
}

QString refusal(const QWidget* field, const QString& text)
{
    Rule rule;
    rule.noNegatives = field && field->property(NoNegativesProperty).toBool();
    if (field && field->property(PointTypesCommaProperty).toBool())
        rule.keys = Keys::Decimal;
    return refusal(rule, text);
}

QString reciprocalText(double rate)
{
    double r = rate > 0 ? 1.0 / rate : 0.0;
    if (std::nearbyint(r * 100) == 193627)
        r = 1936.27;
    r = orv::vb::round(r, 9);
    return numberText(r);
}

ShownAsStored::ShownAsStored(QWidget* field)
    : field_(field), before_(field->property(ShownAsStoredProperty).toBool())
{
    field->setProperty(ShownAsStoredProperty, true);
}

ShownAsStored::~ShownAsStored()
{
    if (field_)
        field_->setProperty(ShownAsStoredProperty, before_);
}

void install(QLineEdit* field, const Rule& rule)
{
    new LineRule(field, rule);
    field->setProperty(NoNegativesProperty, rule.noNegatives);
    field->setProperty(PointTypesCommaProperty, pointTypesComma(rule));
}

void install(QPlainTextEdit* field, const Rule& rule)
{
    new TextRule(field, rule);
}

void noTypedText(QComboBox* list)
{
    auto* keys = new ListKeys(list);
    list->installEventFilter(keys);
    // The open list too: a letter there would pick an entry by its name.
    list->view()->installEventFilter(keys);
}

void install(QComboBox* list, const Rule& rule)
{
    if (list->lineEdit())
        install(list->lineEdit(), rule);
    list->setProperty(NoNegativesProperty, rule.noNegatives);
    list->setProperty(PointTypesCommaProperty, pointTypesComma(rule));
}

} // namespace fieldrules
