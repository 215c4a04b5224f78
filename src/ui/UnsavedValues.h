#pragma once
// What an end of the session could not save (values their fields refused, or all that was
// typed when the catalogue could not be written) waits in the program folder for the next
// start, which names it.
#include <QDateTime>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace orv::sys {
class Messaggi;
}

// The file in the program folder.
inline constexpr char kUnsavedValuesFile[] = "nonsalvati.txt";

// Adds the values (one field a line, with the reason) for catalogue, and what ended the
// session, to the file; written whole or not at all. False when it could not be written.
// when: the time the values were last typed (now when not given).
bool keepUnsavedValues(const QString& catalogue, const QString& cause, const QStringList& lines,
                       const QDateTime& when = {});

// Tells what earlier ends left unsaved, then removes the file; nothing when there is none.
void tellUnsavedValues(orv::sys::Messaggi& messaggi);

// Remembers what the choices of a dialog being shown hold (check boxes, options, lists of
// values, a list marked as the dialog's choice), so that typedInDialog can tell the changed ones.
void noteShownValues(QWidget& dialog);
// The current item of view is what the dialog answers (a template chosen): a changed one is
// named like a typed value.
void markAsChoice(QAbstractItemView* view);

// What was typed or changed in a dialog and not confirmed, one line per field with the dialog's
// title and the field's label, "(la finestra era aperta)"; a longer text by its first `longest`
// characters.
QStringList typedInDialog(const QWidget& dialog, int longest = 300);

// How much of a long text the values kept while typing name.
inline constexpr int kTypedLongest = 2000;
