#pragma once
// Opening the catalogue of CartellaCatalogo into the state and the main window.
#include <QString>
#include <QStringList>

namespace orv::store {

// Upgrades the catalogue, opens catalog.mdb exclusively as dbCatalogo, counts the articles, binds
// the five cursors, settles the site and script folders and the template and reads the languages.
// Answers 0 when nothing was opened, 1 when the catalogue is open, 2 when the opening failed and
// the user chose another catalogue (whose reload has already happened).
int ApriCatalogo();

// Gives the owner a write permission bit on folder and everything below it (symbolic links are
// not followed). Returns the paths that could not be changed.
QStringList clearReadOnly(const QString& folder);

// Drops the five cursors and closes dbCatalogo, releasing the exclusive hold on catalog.mdb.
void closeCatalogue();

}  // namespace orv::store
