/*
 * Holds the process-wide editing port. setEditingPort installs an implementation, or removes it
 * with nullptr. editingPort returns the installed port, or else a port that does nothing: it
 * provides no service, chooses nothing and reports pending edits as flushed.
 */
#include "editing/EditingPort.h"

namespace orv::editing {

namespace {

class QuietEditingPort : public EditingPort {
public:
    bool provides(Service) const override { return false; }
    std::optional<ChosenPicture> choosePicture(const QString&, PictureSize) override { return {}; }
    std::optional<QString> editVariantSets(const QString&) override { return {}; }
    void showVariantNames() override {}
    void showSearchWindow() override {}
    void runBuild() override {}
    void runUpdate() override {}
    bool flushPendingEdits() override { return true; }
    void showSelection(const Selection&) override {}
    void showArticleFound() override {}
    void expandAll() override {}
    void collapseAll() override {}
    void setCommandEnabled(const QString&, bool) override {}
};

QuietEditingPort quietPort;
// The port is not deleted here, so an installed port must stay alive until it is replaced by
// nullptr.
EditingPort* currentPort = nullptr;

}  // namespace

EditingPort& editingPort()
{
    return currentPort ? *currentPort : quietPort;
}

void setEditingPort(EditingPort* port)
{
    currentPort = port;
}

}  // namespace orv::editing
