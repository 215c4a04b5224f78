#pragma once
// The command dispatcher of the main window's editing commands and of the two site commands:
// toolbar buttons 0 to 34 pass their index, the menu items the same codes, the picture buttons
// and the File menu 50 (build the site) and 51 (update it).
#include <QtGlobal>

namespace orv::editing {

// Runs the command. Codes that mean nothing, and commands that are not available now (see
// commandAvailability), do nothing; a command whose window or subsystem is missing says so. A
// failure is reported to the person; the catalogue is then as it was before the command.
void EseguiComando(qint16 code);

}  // namespace orv::editing
