/*
 * Makes the widgets the catalogue panes are built from. Each factory creates its widget under the
 * given parent and passes it through named, so the rest of the window can find it by objectName.
 * Three text tables, one entry per command code in the same order, give a command button its
 * tooltip, the short text on its face and the name a screen reader says. A code therefore picks
 * all three texts from the same position.
 */
#include "ui/PaneParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace paneparts {

namespace {

// The toolbar's tooltips by command code.
const char* const CommandTips[35] = {
    "Muovi su", "Muovi giù", "Aggiungi articolo prima", "Aggiungi articolo dopo",
    "Elimina articolo", "Copia articolo", "Incolla articolo", "Espandi tutto", "Comprimi tutto",
    "Imposta immagine", "Elimina immagine", "Incolla reparto", "Copia reparto", "Elimina reparto",
    "Aggiungi reparto dopo", "Aggiungi reparto prima", "Muovi giù", "Muovi su",
    "Elimina immagine", "Imposta immagine", "Aggiungi sottoreparto", "Cerca articolo",
    "Elimina immagine", "Imposta immagine", "Elimina pulsante", "Imposta pulsante",
    "Imposta immagine", "Elimina immagine", "Elimina immagine logo", "Imposta immagine logo",
    "Definisci variante 1", "Definisci variante 2", "Imposta immagine logo",
    "Elimina immagine logo", "Definisci variante 3"};

// Short texts on the toolbar buttons, so each reads without its tooltip.
const char* const CommandFaces[35] = {
    "▲", "▼", "+ Prima", "+ Dopo", "Elimina", "Copia", "Incolla", "⊞", "⊟", "Imposta",
    "Elimina", "Incolla", "Copia", "Elimina", "+ Dopo", "+ Prima", "▼", "▲", "Elimina",
    "Imposta", "+ Sottoreparto", "Cerca...", "Elimina", "Imposta", "Elimina", "Imposta",
    "Imposta", "Elimina", "Elimina", "Imposta", "...", "...", "Imposta", "Elimina", "..."};

// What a screen reader says for each command button.
const char* const CommandNames[35] = {
    "Sposta su", "Sposta giù", "Aggiungi articolo prima", "Aggiungi articolo dopo",
    "Elimina articolo", "Copia articolo", "Incolla articolo", "Espandi tutto", "Comprimi tutto",
    "Imposta immagine 1", "Elimina immagine 1", "Incolla reparto", "Copia reparto",
    "Elimina reparto", "Aggiungi reparto dopo", "Aggiungi reparto prima", "Sposta giù",
    "Sposta su", "Elimina immagine del reparto", "Imposta immagine del reparto",
    "Aggiungi sottoreparto", "Cerca articolo", "Elimina immagine 2", "Imposta immagine 2",
    "Elimina pulsante", "Imposta pulsante", "Imposta immagine piccola", "Elimina immagine piccola",
    "Elimina immagine logo", "Imposta immagine logo", "Definisci variante 1",
    "Definisci variante 2", "Imposta logo piccolo", "Elimina logo piccolo", "Definisci variante 3"};

}  // namespace

QString indexed(const char* name, int i)
{
    // The name is read as Latin-1 and followed by the index: indexed("txtArticoli", 4) gives
    // "txtArticoli(4)". A negative index is written as it stands.
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    return named(new QLineEdit(parent), name);
}

QPlainTextEdit* textEdit(const QString& name, QWidget* parent, int lines)
{
    auto* e = named(new QPlainTextEdit(parent), name);
    // Tab moves on to the next field instead of being typed into the text, so a pane is crossed
    // with Tab as its line fields are.
    e->setTabChangesFocus(true);
    // Room for the asked number of lines plus 10 pixels: with a 16-pixel line spacing and the
    // default 3 lines, 58 pixels.
    e->setMinimumHeight(e->fontMetrics().lineSpacing() * lines + 10);
    return e;
}

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent)
{
    return named(new QCheckBox(caption, parent), name);
}

QComboBox* comboBox(const QString& name, const QStringList& items, bool editable, QWidget* parent)
{
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

QLabel* pictureBox(const QString& name, QWidget* parent, QSize size)
{
    auto* l = named(new QLabel(parent), name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    // The box keeps this size, so a picture put in it later cannot change the pane's layout.
    l->setFixedSize(size);
    return l;
}

void lockDerived(QLineEdit* field)
{
    field->setReadOnly(true);
    // With ClickFocus, Tab no longer stops here, while a click can still select and copy the text.
    field->setFocusPolicy(Qt::ClickFocus);
    QPalette p = field->palette();
    // The edit background takes the window's colour, which is what shows the field as greyed while
    // its text stays readable.
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    field->setPalette(p);
}

QLabel* labelFor(const QString& text, QWidget* field)
{
    // The label is put in the field's parent, so both sit in the same pane. The field must already
    // have its parent, or the label gets none.
    auto* label = new QLabel(text, field->parentWidget());
    // The buddy makes the label's mnemonic move the focus to the field.
    label->setBuddy(field);
    return label;
}

// Each cast gives null when the widget is of another type, so a caller can try one and then the
// other.
QLineEdit* asLine(QWidget* w) { return qobject_cast<QLineEdit*>(w); }
QPlainTextEdit* asText(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }

QString commandTip(int code)
{
    // The code must lie in 0 to kCommandButtons - 1. The tables are UTF-8 text, which the arrow
    // and box signs on the faces need.
    return QString::fromUtf8(CommandTips[code]);
}

QString commandFace(int code)
{
    return QString::fromUtf8(CommandFaces[code]);
}

QString commandName(int code)
{
    return QString::fromUtf8(CommandNames[code]);
}

}  // namespace paneparts
