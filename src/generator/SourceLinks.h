#pragma once
// What the build takes from outside the catalogue's data (the template, the language modules and
// their flags, the scripts of the code folders) is published as it stands: a symbolic link among
// them would publish whatever it points to, a private file of this computer included.
#include <QString>

namespace orv::generator {

// The refusal (Italian) naming every symbolic link, and where it points, of the template folder
// (the folder itself, its files and its sub-folders at any depth), the languages folder and the
// code folders of the program and of the catalogue; empty when there is none. Writes nothing.
QString refuseLinkedSources(const QString& programFolder, const QString& templateFolder,
                            const QString& catalogueFolder);

// The refusal (Italian) naming every file of the same folders, the catalogue's work folder (its
// pictures) and personal.tag of the program folder, that is no regular file, folder or link (a FIFO, a device, a socket): reading one would
// wait for ever or without end. Empty when there is none. Writes nothing.
QString refuseSpecialSources(const QString& programFolder, const QString& templateFolder,
                             const QString& catalogueFolder);

}  // namespace orv::generator
