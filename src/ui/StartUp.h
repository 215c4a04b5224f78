#pragma once
// The program's start: the program folder receives what it lacks, the splash shows and its timer
// opens the catalogue window; the event loop runs until the program ends.
#include "ui/ExitCodes.h"
#include "ui/ImportWindows.h"
#include "ui/MainEditingPort.h"
#include "ui/frmMain.h"

#include <QString>

#include <functional>

namespace orv::sys {
class Messaggi;
}

// shippedData: the installed data folder (or data/ of the source tree). Answers the exit code.
int avviaProgramma(orv::sys::Messaggi& messaggi, const QString& shippedData);

// Called with the catalogue window the splash made, just before it shows; tests stand in for the
// desktop here (one that never activates the window). An empty function: nothing is called.
using CatalogueWindowHook = std::function<void(frmMain&)>;
void setCatalogueWindowHook(CatalogueWindowHook hook);

// The program folder gets whatever shipped file it lacks before anything reads it, and the demo
// shop when it has no catalogue of its own. False, after a warning, when the folder cannot be
// prepared; a demo shop that cannot be made only warns.
bool preparaCartellaProgramma(orv::sys::Messaggi& messaggi, const QString& shippedData);

// The catalogue window with what works around it: its editing commands and the import's windows.
// The program's ports point at them while they live; the window is not shown yet.
struct ProgramWindows {
    explicit ProgramWindows(orv::sys::Messaggi& messaggi);
    ~ProgramWindows();
    frmMain window;
    MainEditingPort editing;  // the window's commands go to the editing
    ImportWindows imports;
};
