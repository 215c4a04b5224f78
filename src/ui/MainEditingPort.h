#pragma once
// What the editing commands ask of the catalogue window: its bound fields saved, the views shown
// again after a change, the tree opened or closed, the command controls enabled, and the windows
// of the other subsystems (variant sets, search, site build).
#include "editing/EditingPort.h"

#include <QPointer>

class frmMain;
namespace orv::editing {
class frmSearch;
}
namespace orv::sys {
class Messaggi;
}

// Made after the window: registers itself as the editing port and hands the window's commands,
// drops and availability to the editing; undoes it when destroyed.
class MainEditingPort : public orv::editing::EditingPort {
public:
    MainEditingPort(frmMain& window, orv::sys::Messaggi& messaggi);
    ~MainEditingPort() override;

    bool provides(orv::editing::Service service) const override;
    std::optional<orv::editing::ChosenPicture> choosePicture(const QString& current,
                                                             orv::editing::PictureSize size) override;
    std::optional<QString> editVariantSets(const QString& txtID) override;
    void showVariantNames() override;
    void showSearchWindow() override;
    void runBuild() override;
    void runUpdate() override;
    bool flushPendingEdits() override;
    void showSelection(const orv::editing::Selection& sel) override;
    void showArticleFound() override;
    void expandAll() override;
    void collapseAll() override;
    void setCommandEnabled(const QString& key, bool enabled) override;

private:
    frmMain& window_;
    orv::sys::Messaggi& messaggi_;
    QPointer<orv::editing::frmSearch> search_;
};
