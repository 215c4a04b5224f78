#include "store/Ports.h"

namespace orv::store {

namespace {

// Every question answers false and chooseFolder gives an empty string, which callers read as No,
// Cancel or no folder.
class QuietMessaggi : public orv::sys::Messaggi {
public:
    void show(Icon, const QString&) override {}
    bool askYesNo(const QString&, Button, Icon) override { return false; }
    bool askOkCancel(const QString&, Button, Icon) override { return false; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

class QuietMainWindow : public MainWindowPort {
public:
    void setCaption(const QString&) override {}
    void enableWindow(bool) override {}
    void unload() override {}
    void showWindow() override {}
    void cursorsBound() override {}
    void catalogueOpened() override {}
    void setArticleCounter(const QString&) override {}
    void setDepartmentTree(const DepartmentTree&) override {}
    void clearPageModels() override {}
    void addPageModel(const QString&) override {}
    QString chooseTemplate(const QString&) override { return {}; }
    void showCompactionNotice() override {}
    void hideCompactionNotice() override {}
};

QuietMessaggi quietMessaggi;
QuietMainWindow quietMainWindow;
// Read on every call, so a port set later takes effect at once.
orv::sys::Messaggi* currentMessaggi = nullptr;
MainWindowPort* currentMainWindow = nullptr;

}  // namespace

orv::sys::Messaggi& messaggi()
{
    return currentMessaggi ? *currentMessaggi : quietMessaggi;
}

MainWindowPort& mainWindow()
{
    return currentMainWindow ? *currentMainWindow : quietMainWindow;
}

void setMessaggi(orv::sys::Messaggi* port)
{
    currentMessaggi = port;
}

void setMainWindow(MainWindowPort* port)
{
    currentMainWindow = port;
}

}  // namespace orv::store
