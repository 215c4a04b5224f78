#pragma once
// Numbered copies of the catalogue database made before an import: catalog.000 to catalog.999 in
// the catalogue folder.
#include <QString>

#include <functional>

namespace orv::importing {

// Copies catalog.mdb of the folder (the catalogue must be closed) to the next free catalog.NNN:
// the highest existing number plus one, 000 when there is none; gaps are not filled. Answers the
// copy's full path, or an empty text when no copy was made: a failed copy, or catalog.999
// already there (an existing backup is never overwritten).
QString BackupCatalogo(const QString& catalogueFolder);

// Closes the catalogue (the main window unloads), runs work while its files are free, then opens
// it again as the main window does and counts the start-up as over.
void withCatalogueClosed(const std::function<void()>& work);

}  // namespace orv::importing
