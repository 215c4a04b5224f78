#pragma once
// The catalogue folder's lock file (.catalog.lck), which names who has the catalogue open: the
// hold on catalog.mdb is not seen by another computer on a network folder, the file is. Taken at
// every opening before anything is written, kept until the catalogue is closed (its compaction
// included), removed then; a crash leaves it, and it is taken over once its process is gone.
#include <QString>

namespace orv::store {

inline constexpr char kCatalogueLockFile[] = ".catalog.lck";

// Takes the lock of folder, giving up one held for another folder. True when the catalogue may
// be opened: the lock is ours (taken, or taken over from a process of this computer that has
// ended, or from another computer after the person said so), or the folder cannot hold it (a
// read-only medium, which the opening itself tells). False with *refusal saying who holds it.
bool takeCatalogueLock(const QString& folder, QString* refusal);

// What this process is when it is not the catalogue window, as the lock names it to a window it
// refuses ("la costruzione del sito senza finestra (build-catalogue)"); a command calls it before
// it opens the catalogue.
void setCatalogueHolder(const QString& program);

// Removes the lock this process holds, if any.
void releaseCatalogueLock();

}  // namespace orv::store
