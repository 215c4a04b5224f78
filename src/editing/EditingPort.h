#pragma once
// What the editing commands need of the windows and of the other subsystems: the picture chooser,
// the variant-set editor, the search window, the build and update runs, the main window's bound
// fields, tree and command controls. The main window implements it; tests use a scripted one.
// Until one is set a quiet stand-in answers: nothing is shown, every chooser is cancelled and
// every service is missing, so the commands that need one report themselves unavailable.
// Message boxes go through the store's Messaggi port.
#include <QString>
#include <QVariant>

#include <optional>

namespace orv::editing {

// The services that live in other subsystems or windows.
enum class Service {
    PictureChooser,  // frmImmagine
    VariantEditor,   // frmOpzioni
    SearchWindow,    // frmSearch
    Build,           // frmElabora
    Update,          // AggiornaSito and its notices
};

// Which picture the chooser is called for: the small ones (an article's small picture, a
// department's button, the small logo) are fitted to a size of their own.
enum class PictureSize { Large, Small };

struct ChosenPicture {
    QString name;  // bare file name inside the catalogue's work folder
    int width = 0;
    int height = 0;
};

// Where the main window stands: a department (empty for the tree's root) and an article of it
// (nullopt for none).
struct Selection {
    QString department;
    std::optional<qint64> article;

    bool isRoot() const { return department.isEmpty(); }
    friend bool operator==(const Selection&, const Selection&) = default;
};

class EditingPort {
public:
    virtual ~EditingPort() = default;

    // Whether the service is there; a command that needs a missing one is unavailable.
    virtual bool provides(Service service) const = 0;

    // frmImmagine, modal, opening on current (empty for none) and fitting to size's maxima;
    // nullopt when cancelled.
    virtual std::optional<ChosenPicture> choosePicture(const QString& current, PictureSize size) = 0;
    // frmOpzioni, modal: txtID is written first (" " for a Null set). Answers the text of lblID
    // when the editor was left with OK, nullopt when cancelled.
    virtual std::optional<QString> editVariantSets(const QString& txtID) = 0;
    // AggiornaVarianti and the article grid's rebind after a variant set was chosen.
    virtual void showVariantNames() = 0;
    // frmSearch, modeless; returns at once.
    virtual void showSearchWindow() = 0;
    // frmElabora, modal: the build of the site; returns when it is over.
    virtual void runBuild() = 0;
    // AggiornaSito, with its notices.
    virtual void runUpdate() = 0;

    // Saves what the bound fields hold but have not saved yet, before a command changes rows.
    // False when a field could not be saved (the window said which): the command must not run.
    virtual bool flushPendingEdits() = 0;
    // The cursors stand on sel (re-pointed and refreshed from the database): the window shows
    // its tree node, panels, pictures and grids.
    virtual void showSelection(const Selection& sel) = 0;
    // The cursors stand on the article the search window found: the window shows it on the
    // articles tab.
    virtual void showArticleFound() = 0;
    virtual void expandAll() = 0;
    // Every node but the root.
    virtual void collapseAll() = 0;
    // AbilitaComando: the controls of the command key follow enabled.
    virtual void setCommandEnabled(const QString& key, bool enabled) = 0;
};

EditingPort& editingPort();
// nullptr restores the quiet stand-in. The port must outlive its registration.
void setEditingPort(EditingPort* port);

}  // namespace orv::editing
