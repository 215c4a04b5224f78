#include "widgets/AccessibleNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QAbstractButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace accessible {

namespace {

// A control whose name comes from a label beside it (buttons and ticks carry their own text).
bool takesLabel(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

void nameIfUnnamed(QWidget* field, const QString& text)
{
    if (!field || !takesLabel(field) || spoken(text).isEmpty())
        return;
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(spoken(text));
    // The text field of an editable list is what takes the keys: it is said as the list.
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()
        && combo->lineEdit()->accessibleName().isEmpty())
        combo->lineEdit()->setAccessibleName(field->accessibleName());
}

// The label stands for the field: named by it, and (a list most of all, which some screen
// readers say only through the label that stands for it) its buddy.
void labelField(QLabel* label, QWidget* field)
{
    if (!field || !takesLabel(field))
        return;
    nameIfUnnamed(field, label->text());
    if (!label->buddy() && field->parentWidget() == label->parentWidget()
        && field->accessibleName() == spoken(label->text()))
        label->setBuddy(field);
}

// The first field of an item: a widget, or the first field of a layout of several.
QWidget* firstField(QLayoutItem* item)
{
    if (!item)
        return nullptr;
    if (QWidget* w = item->widget())
        return takesLabel(w) ? w : nullptr;
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (QWidget* w = firstField(l->itemAt(i)))
                return w;
    return nullptr;
}

// A label that can name a field: a short text (a note of several lines says more than a name).
QLabel* labelOf(QLayoutItem* item)
{
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label && !label->text().isEmpty() && label->text().size() <= 100 ? label : nullptr;
}

// Whether the item at (row, column) of a grid begins on that row (a list beside several rows
// belongs to the first of them).
bool startsAt(QGridLayout* grid, int row, int column)
{
    QLayoutItem* item = grid->itemAtPosition(row, column);
    const int index = item ? grid->indexOf(item) : -1;
    if (index < 0)
        return false;
    int r = 0, c = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &r, &c, &rows, &columns);
    return r == row;
}

void fromLayout(QLayout* layout)
{
    if (!layout)
        return;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int r = 0; r < form->rowCount(); ++r)
            if (QLabel* label = labelOf(form->itemAt(r, QFormLayout::LabelRole)))
                labelField(label, firstField(form->itemAt(r, QFormLayout::FieldRole)));
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // A label names the field beside it, or where there is none, the field below it.
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                if (QLabel* label = labelOf(grid->itemAtPosition(r, c)); label && !label->buddy()) {
                    QWidget* field = startsAt(grid, r, c + 1) ? firstField(grid->itemAtPosition(r, c + 1)) : nullptr;
                    if (!field && startsAt(grid, r + 1, c))
                        field = firstField(grid->itemAtPosition(r + 1, c));
                    labelField(label, field);
                }
    } else if (qobject_cast<QBoxLayout*>(layout)) {
        for (int i = 0; i + 1 < layout->count(); ++i)
            if (QLabel* label = labelOf(layout->itemAt(i)); label && !label->buddy())
                labelField(label, firstField(layout->itemAt(i + 1)));
    }
    for (int i = 0; i < layout->count(); ++i)
        fromLayout(layout->itemAt(i)->layout());
}

class WindowNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            nameFromLabels(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void nameWindowsFromLabels(QApplication* app)
{
    static QPointer<WindowNamer> namer;
    if (namer)
        return;
    namer = new WindowNamer(app);
    app->installEventFilter(namer);
}

QString spoken(const QString& labelText)
{
    QString t = labelText;
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    t.replace(u'\n', u' ');
    t = t.simplified();
    while (t.endsWith(u':'))
        t.chop(1);
    return t.trimmed();
}

void nameFromLabels(QWidget* root)
{
    if (!root)
        return;
    // Buddies first: they are what the person reaches with the label's key.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->buddy())
            nameIfUnnamed(label->buddy(), label->text());
    fromLayout(root->layout());
    for (QWidget* child : root->findChildren<QWidget*>())
        fromLayout(child->layout());
    // The one field of a titled frame is said by the title; a button that shows only a picture
    // by its tooltip.
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        QList<QWidget*> fields;
        for (QWidget* w : group->findChildren<QWidget*>())
            if (takesLabel(w) && !qobject_cast<QComboBox*>(w->parentWidget()))
                fields << w;
        if (fields.size() == 1)
            nameIfUnnamed(fields.first(), group->title());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text().isEmpty() && button->accessibleName().isEmpty() && !button->toolTip().isEmpty())
            button->setAccessibleName(button->toolTip());
}

void name(QWidget* field, const QString& name, const QString& description)
{
    field->setAccessibleName(name);
    if (!description.isEmpty())
        field->setAccessibleDescription(description);
}

} // namespace accessible
