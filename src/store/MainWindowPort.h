#pragma once
// What the catalogue store needs of the main window (frmMain) and of the two small windows it
// drives, the template chooser (frmTemplate) and the compaction notice (frmCompattaDB). The Qt
// main window implements it; tests use tests/support/RecordingMainWindow.h. The process's window
// is reached through mainWindow() (store/Ports.h).
#include <QString>

namespace orv::store {

class DepartmentTree;

class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    virtual void setCaption(const QString& caption) = 0;
    // Named apart from QWidget's setEnabled and show, which the window also has: showWindow
    // loads the catalogue, QWidget::show would not.
    virtual void enableWindow(bool enabled) = 0;

    // Unload: the window's unload runs MainSession::unload(). Show (modeless): its load runs
    // MainSession::load(), which opens the catalogue recorded in serverpath.net.
    virtual void unload() = 0;
    virtual void showWindow() = 0;

    // The five cursors of catalogState() were just made for the catalogue being opened and none
    // has been refreshed yet: the window connects its reposition handlers and binds its fields.
    virtual void cursorsBound() = 0;
    // The catalogue opened: the tab strip's click handling (the panels of the selected tab).
    virtual void catalogueOpened() = 0;

    // lblTotaleArticoli.
    virtual void setArticleCounter(const QString& caption) = 0;
    // tvwCategorie: shows a freshly built tree, the root expanded, no node selected.
    virtual void setDepartmentTree(const DepartmentTree& tree) = 0;

    // cboTemplate, the department's page-model list.
    virtual void clearPageModels() = 0;
    virtual void addPageModel(const QString& model) = 0;

    // frmTemplate, modal: lists the templates that hold a page model, with current selected when
    // it is one of them. Answers the chosen folder name, or "" when cancelled or closed.
    virtual QString chooseTemplate(const QString& current) = 0;

    // frmCompattaDB: shown modeless and painted at once; unloaded.
    virtual void showCompactionNotice() = 0;
    virtual void hideCompactionNotice() = 0;
};

}  // namespace orv::store
