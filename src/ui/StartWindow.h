#pragma once
// The program's window until the full catalogue window exists: it carries the catalogue's
// caption, shows the department tree and the article counter, and offers the file commands,
// the template choice and the site build over the headless store and generator.
#include "store/MainWindowPort.h"

#include <QMainWindow>

class QLabel;
class QTreeWidget;

namespace orv::sys {
class Messaggi;
}

class StartWindow : public QMainWindow, public orv::store::MainWindowPort {
    Q_OBJECT
public:
    explicit StartWindow(orv::sys::Messaggi& messaggi, QWidget* parent = nullptr);
    ~StartWindow() override;

    // The main window's load: opens the recorded catalogue. False when the program must end.
    bool loadCatalogue();

    // MainWindowPort
    void setCaption(const QString& caption) override;
    void setEnabled(bool enabled) override;
    void unload() override;
    void show() override;
    void cursorsBound() override {}
    void catalogueOpened() override {}
    void setArticleCounter(const QString& caption) override;
    void setDepartmentTree(const orv::store::DepartmentTree& tree) override;
    void clearPageModels() override;
    void addPageModel(const QString& model) override;
    QString chooseTemplate(const QString& current) override;
    void showCompactionNotice() override;
    void hideCompactionNotice() override;

    QTreeWidget* tvwCategorie = nullptr;
    QLabel* lblContatore = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSite();
    void quit();

    orv::sys::Messaggi& messaggi_;
    QStringList pageModels_;
    QWidget* compactionNotice_ = nullptr;
    bool quitting_ = false;
};
