#pragma once
// The catalogue window's menus and commands: File, one Modifica menu per tab (the tab handling
// shows the selected tab's), Visualizza and "?"; the command buttons of the panes and the strip
// over them; which commands are enabled (AbilitaComando's table). Items and buttons that give a
// command code run it through the window; the others do their work or ask the window for it.
#include <QString>

#include <array>
#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QToolButton;
class QWidget;

namespace orv::sys {
class Messaggi;
}

class MainMenus {
public:
    // menus by name ("mnuSpostaSuArt", ...)
    QAction* menuItem(const QString& name) const;

    // Whether a command code can run at all (its subsystem is there).
    using CommandAvailability = std::function<bool(int code)>;
    void setCommandAvailability(CommandAvailability available);
    bool commandAvailable(int code) const;
    // Enables or disables a command by its key ("+ articolo prima", "maschera articoli", ...)
    // on every control that gives it; a key that is not known changes nothing.
    void AbilitaComando(const QString& key, bool enabled);

    std::array<QToolButton*, 35> cmdButton{};
    std::array<QToolButton*, 11> imgButton{};

protected:
    explicit MainMenus(orv::sys::Messaggi& messages) : menuMessages_(messages) {}
    virtual ~MainMenus() = default;

    void buildMenus(QMenuBar* bar);
    QAction* addMenuItem(QMenu* menu, const QString& name, const QString& caption, int code = -1);
    QMenu* addSubmenu(QMenu* menu, const QString& name, const QString& caption);
    // The strip over the panes: template, build, update.
    void buildStrip(QWidget* strip);
    // The command button of a code, made for a pane.
    QToolButton* makeCommandButton(int code, QWidget* parent);
    // The start state: only the commands without an enabling key are enabled.
    void disableKeyedCommands();
    // The department's and the article's commands follow whether there is one.
    void enableDepartmentCommands(bool enabled);
    void enableArticleCommands(bool enabled);

    std::map<QString, int> itemCodes_;
    std::map<QString, QAction*> items_;
    std::array<QAction*, 5> languageItems_{};
    std::array<QAction*, 4> viewItems_{};
    std::array<QMenu*, 4> editMenus_{};

    // What the menus ask of the window.
    virtual void runCommand(int code) = 0;
    virtual bool flushPendingEdits() = 0;
    // The tab of that index shown, after what its fields hold is saved; false when it is refused.
    virtual bool showTab(int index) = 0;
    virtual void SwapGridHeight() = 0;
    virtual void showCurrentLanguage(int language, const QString& name) = 0;
    virtual void changeWorkingFolders() = 0;
    virtual void emptyWorkingFolders() = 0;
    virtual void removeUnusedPictures() = 0;
    virtual void ScegliCartellaFTP(int which) = 0;
    virtual void showAdvancedFtpSettings() = 0;
    // mnuEsci: the person quits.
    virtual void quitFromMenu() = 0;
    // The fields that follow a key ("maschera articoli", "maschera categorie", "cartelle FTP").
    virtual void enableFieldGroup(const QString& key, bool enabled) = 0;

private:
    void buildFileMenu();
    void buildEditMenus();
    void buildViewAndHelpMenus();

    CommandAvailability available_;
    QMenuBar* bar_ = nullptr;
    orv::sys::Messaggi& menuMessages_;
};
