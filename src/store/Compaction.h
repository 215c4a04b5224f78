#pragma once
// Compaction of the catalogue database at the user's quit: every quit is counted in the settings
// (AppIni, Times) and every tenth counted quit compacts catalog.mdb, keeping the file as it was
// as catalog.tmp until the next compaction. The compacted copy (catalog.tm0) is flushed to the disk
// and replaces catalog.mdb in one rename, so catalog.mdb always names a whole catalogue.
// The count starts again only once the compacted copy has taken catalog.mdb's place: after a
// failure (a full disk) the next quit tries again.
#include <QString>

namespace orv::store {

// Counts the quit and compacts the folder's catalog.mdb on the tenth. The database must be
// closed. True when it was compacted (also when the last rename failed and catalog.mdb stayed as
// it was); false when nothing was done or the compaction failed (told to the user).
bool CompattaDB(const QString& folder);

}  // namespace orv::store
