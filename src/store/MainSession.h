#pragma once
// The main window's load and unload without the window: what frmMain does when it is loaded
// (at start and at every reload of the catalogue) and when it is unloaded. The window calls
// these from its own load and unload; tests call them through the recording window.
namespace orv::store {

class MainSession {
public:
    // Answers of load() besides those of ApriCatalogo (0, 1, 2).
    static constexpr int kOtherCatalogue = -1;  // the user was asked for another catalogue

    // Stores the program folder in the settings, resets the session flags, finds the catalogue
    // folder (serverpath.net, else the program folder), asks for another catalogue when the
    // recorded one holds no catalog.mdb, opens it and acts on the answer: 0 unloads the main
    // window, 1 shows the selected tab's panels and switches to language 1.
    int load();

    // Closes the catalogue and, after a quit by the user (CompattaAllUscita), counts the quit
    // and compacts the catalogue every tenth time; then gives up the folder's lock file.
    // Nothing here fails.
    void unload();
};

}  // namespace orv::store
