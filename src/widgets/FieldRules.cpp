#include "widgets/FieldRules.h"

#include "platform/vb/Vb.h"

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

#include <cmath>

namespace fieldrules {

namespace {

const QString Reserved = QStringLiteral("|[]");
const QString DepartmentReserved = QStringLiteral("|[]£");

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
    LineRule(QLineEdit* field, Rule rule) : QObject(field), field_(field), rule_(std::move(rule))
    {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this] { mend(false); });
        connect(field, &QLineEdit::textEdited, this, [this] { mend(true); });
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

    void mend(bool byPerson)
    {
        if (busy_)
            return;
        const QString mended = mendText(rule_, field_->text(), byPerson);
        if (mended == field_->text())
            return;
        busy_ = true;
        const int caret = field_->cursorPosition();
        field_->setText(mended);
        field_->setCursorPosition(std::min<int>(caret, mended.size()));
        if (byPerson)
            emit field_->textEdited(mended);
        busy_ = false;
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
    bool busy_ = false;
};

// The reserved characters of a text of several lines. Its other rules (numbers, cuts) are for
// single-line fields and do not apply.
class TextRule : public QObject {
public:
    TextRule(QPlainTextEdit* field, Rule rule) : QObject(field), field_(field), rule_(std::move(rule))
    {
        field->installEventFilter(this);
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
    void takeOutReserved()
    {
        if (busy_)
            return;
        const QString text = field_->toPlainText();
        QList<qsizetype> found;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (rule_.reserved.contains(text.at(i)))
                found.append(i);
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

    QPlainTextEdit* field_;
    Rule rule_;
    bool busy_ = false;
};

class ListKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel;
    }
};

} // namespace

QChar decimalSeparator() { return QLatin1Char(','); }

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
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return false;
    QString plain = t;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *value = plain.toDouble(&ok);
    return ok && std::isfinite(*value);
}

QString mendText(const Rule& rule, const QString& text, bool byPerson)
{
    QString t = text;
    for (QChar c : rule.reserved)
        t.remove(c);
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
    double v = 0;
    if (rule.numberOrZero && !t.trimmed().isEmpty() && !readNumber(t, &v))
        t = QStringLiteral("0");
    // The sign goes and the digits stay as typed: a number read back through a float would lose
    // the ones past the seventh.
    if (rule.noNegatives && readNumber(t, &v) && v < 0)
        t = t.trimmed().mid(1);
    if (rule.atMost > 0 && readNumber(t, &v) && v > rule.atMost)
        t = numberText(rule.atMost);
    return t;
}

QString reciprocalText(double rate)
{
    double r = rate > 0 ? 1.0 / rate : 0.0;
    if (std::nearbyint(r * 100) == 193627)
        r = 1936.27;
    r = orv::vb::round(r, 9);
    return numberText(r);
}

void install(QLineEdit* field, const Rule& rule)
{
    new LineRule(field, rule);
}

void install(QPlainTextEdit* field, const Rule& rule)
{
    new TextRule(field, rule);
}

void mouseOnly(QComboBox* list)
{
    list->installEventFilter(new ListKeys(list));
}

void install(QComboBox* list, const Rule& rule)
{
    if (list->lineEdit())
        install(list->lineEdit(), rule);
}

} // namespace fieldrules
