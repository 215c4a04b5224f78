#pragma once
// The process's ports: the message boxes and the main window, set by main() and by tests. Until
// one is set, a quiet stand-in answers: no box is shown, every question gets the cautious answer
// (No, Cancel, no folder, no template) and the window does nothing.
#include "platform/sys/Messaggi.h"
#include "store/MainWindowPort.h"

namespace orv::store {

orv::sys::Messaggi& messaggi();
MainWindowPort& mainWindow();

// nullptr restores the quiet stand-in. The port must outlive its registration.
void setMessaggi(orv::sys::Messaggi* port);
void setMainWindow(MainWindowPort* port);

}  // namespace orv::store
