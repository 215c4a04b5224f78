#pragma once
// The program's start: the program folder receives what it lacks, the splash shows and its timer
// opens the catalogue window; the event loop runs until the program ends.
#include <QString>

namespace orv::sys {
class Messaggi;
}

// Exit codes of the program.
inline constexpr int ExitNormal = 0;
inline constexpr int ExitNoCatalogue = 1;   // no catalogue was opened (declined or failed)
inline constexpr int ExitNoProgramFolder = 2;  // the program folder could not be prepared

// shippedData: the installed data folder (or data/ of the source tree). Answers the exit code.
int avviaProgramma(orv::sys::Messaggi& messaggi, const QString& shippedData);
