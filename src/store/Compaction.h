#pragma once
// Compaction of the catalogue database at the user's quit: every quit is counted in the settings
// (AppIni, Times) and every tenth counted quit compacts catalog.mdb, keeping the file as it was
// as catalog.tmp until the next compaction.
#include <QString>

namespace orv::store {

// Counts the quit and compacts the folder's catalog.mdb on the tenth. The database must be
// closed. True when it was compacted (also when the last rename had to put the old file back);
// false when nothing was done or the compaction failed (told to the user).
bool CompattaDB(const QString& folder);

}  // namespace orv::store
