#pragma once
// Opening the catalogue of CartellaCatalogo into the state and the main window.
#include <QString>
#include <QStringList>

namespace orv::db {
class Error;
}

namespace orv::store {

// Upgrades the catalogue, opens catalog.mdb exclusively as dbCatalogo, counts the articles, binds
// the five cursors, settles the site and script folders and the template and reads the languages.
// Answers 0 when nothing was opened, 1 when the catalogue is open, 2 when the opening failed and
// the user chose another catalogue (whose reload has already happened).
int ApriCatalogo();

// Why the catalogue of folder cannot be opened when its medium is gone (a stick pulled out or not
// plugged in, a share cut off), as the system tells it: the folder no longer there, or failure's
// own error number (none: nullptr). The catalogue is not to blame: the person is told to
// reconnect it, never that it is damaged or missing. Empty when the medium shows no such cause.
QString mediumGoneText(const QString& folder, const orv::db::Error* failure = nullptr);

// Gives the owner a write permission bit on folder and everything below it (symbolic links are
// not followed). Returns the paths that could not be changed.
QStringList clearReadOnly(const QString& folder);

// Drops the five cursors and closes dbCatalogo, releasing the exclusive hold on catalog.mdb.
void closeCatalogue();

}  // namespace orv::store
