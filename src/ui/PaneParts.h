#pragma once
// What the catalogue window's panes are made of: named fields ("txtArticoli(4)"), picture boxes,
// labels that name their field, and the texts of the command buttons by code.
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSize;
class QWidget;

namespace paneparts {

// "name(i)", the objectName of an element of a control array.
QString indexed(const char* name, int i);

template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit* lineEdit(const QString& name, QWidget* parent);
QPlainTextEdit* textEdit(const QString& name, QWidget* parent, int lines = 3);
QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent);
QComboBox* comboBox(const QString& name, const QStringList& items, bool editable, QWidget* parent);
QLabel* pictureBox(const QString& name, QWidget* parent, QSize size);
// A field the window derives from others: shown grey, read-only and skipped by Tab, so nobody
// types over a value that the next change would overwrite anyway.
void lockDerived(QLineEdit* field);
// A label that names its field (its buddy), as the form rows' labels do.
QLabel* labelFor(const QString& text, QWidget* field);
QLineEdit* asLine(QWidget* w);
QPlainTextEdit* asText(QWidget* w);

// Sets a flag for as long as it lives (the events held while code moves the cursors).
struct Blocked {
    bool& flag;
    bool old;
    explicit Blocked(bool& f) : flag(f), old(f) { flag = true; }
    ~Blocked() { flag = old; }
};

// The command buttons, by code: 35 of them.
inline constexpr int kCommandButtons = 35;
QString commandTip(int code);   // its tooltip
QString commandFace(int code);  // the short text on it, so it reads without its tooltip
QString commandName(int code);  // what a screen reader says for it

}  // namespace paneparts
