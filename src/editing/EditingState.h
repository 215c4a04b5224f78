#pragma once
// What the editing commands share: the open catalogue's connection, where the main window's
// cursors stand, putting them on a selection again after a change, and the clipboards' command
// state. Every change runs in one transaction; on failure the catalogue is left as it was and the
// cursors are put back on what they showed before.
#include "editing/EditingPort.h"
#include "editing/Ordering.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace orv::db {
class Database;
}

namespace orv::editing {

// The paste commands: disabled when the main window loads, enabled by the copies.
struct ClipboardCommands {
    bool incollaArticolo = false;
    bool incollaCategoria = false;
};
ClipboardCommands& clipboardCommands();
// The state of a freshly loaded main window.
void resetClipboardCommands();

// The open catalogue; throws orv::db::Error when none is open.
orv::db::Database& catalogue();

// Holds BloccaEventi up while code moves the cursors and puts back what it was, also when the
// move fails.
class EventsBlocked {
public:
    EventsBlocked();
    ~EventsBlocked();
    EventsBlocked(const EventsBlocked&) = delete;
    EventsBlocked& operator=(const EventsBlocked&) = delete;

private:
    bool saved_;
};

// Where dataCategorie and dataArticoli stand now.
Selection currentSelection();
// The current department's ID; empty at the root (or without cursors).
QString currentDepartment();
// The current article's ID; nullopt without one.
std::optional<qint64> currentArticle();

// Puts the cursors on sel, read afresh from the database: dataCategorie on the department (the
// root when it is empty or gone), dataFratelli on its siblings, dataArticoli on its articles and
// on the article (the first when it is not given or gone); sets ArticoliReparto and the counter;
// rebuilds the tree when asked; then tells the window and the command controls.
void mostraSelezione(const Selection& sel, bool rebuildTree);

// Runs change (which opens and commits its own transaction); when it throws, the cursors are
// put back on before (each step of that ignoring its own failure) and the failure goes on.
void guardedChange(const Selection& before, bool rebuildTree, const std::function<void()>& change);

// Saves the bound fields' pending edits and the cursors' open edits. Throws when one fails to save.
bool savePendingEdits();

// The articles of a department and the children of a parent, in the cursors' order.
std::vector<OrderedRow> articleOrder(const QString& department);
std::vector<OrderedRow> departmentOrder(const QString& genitore);  // keys are rowids

// Writes the rows whose order value changed between before and after (same keys).
void writeArticleOrder(const std::vector<OrderedRow>& before, const std::vector<OrderedRow>& after);
void writeDepartmentOrder(const std::vector<OrderedRow>& before,
                          const std::vector<OrderedRow>& after);

}  // namespace orv::editing
