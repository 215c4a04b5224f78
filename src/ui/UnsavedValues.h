#pragma once
// What an end of the session could not save (values their fields refused, or all that was
// typed when the catalogue could not be written) waits in the program folder for the next
// start, which names it.
#include <QString>
#include <QStringList>

namespace orv::sys {
class Messaggi;
}

// The file in the program folder.
inline constexpr char kUnsavedValuesFile[] = "nonsalvati.txt";

// Adds the values (one field a line, with the reason) for catalogue, and what ended the
// session, to the file; written whole or not at all. False when it could not be written.
bool keepUnsavedValues(const QString& catalogue, const QString& cause, const QStringList& lines);

// Tells what earlier ends left unsaved, then removes the file; nothing when there is none.
void tellUnsavedValues(orv::sys::Messaggi& messaggi);
