#pragma once
// The editing commands by code: what each does, which control gives it, the key that enables
// it, and whether it can be given now. The main window enables its buttons and menu items from
// here; EseguiComando refuses what is not available.
#include "editing/EditingPort.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::editing {

struct CommandInfo {
    qint16 code = 0;
    QString tooltip;                  // of the toolbar button with that index ("" for 50, 51)
    QStringList menuItems;            // the menu items that pass the code
    QString key;                      // the enabling key; "" when the command is never disabled
    std::optional<Service> service;   // a window or subsystem it needs
};

// Codes 0 to 34, 50 and 51, in this order.
const QList<CommandInfo>& commandTable();
// nullptr for a code that means nothing.
const CommandInfo* commandInfo(int code);

// The enabling keys that the commands use, in the table's order, each once.
QStringList commandKeys();
// Whether a key is enabled with the catalogue as it stands: a current department or article,
// a stored picture name, a filled clipboard, a department with a parent. Unknown keys: false.
bool keyEnabled(const QString& key);

enum class Availability {
    Available,
    Disabled,      // its key is disabled now (no current record, nothing copied, ...)
    Unavailable,   // the window or subsystem it needs is not there
    Unknown,       // no such command
};
Availability commandAvailability(int code);
bool commandAvailable(int code);

// AbilitaComando: sets the controls of key through the editing port.
void AbilitaComando(const QString& key, bool enabled);
// Sends every command key's state to the port, and the department fields' key.
void aggiornaComandi();

}  // namespace orv::editing
