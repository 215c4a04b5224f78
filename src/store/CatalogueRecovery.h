#pragma once
// Putting back a catalogue that a compaction cut short. The compaction keeps the previous file as
// catalog.tmp and writes the compacted one as catalog.tm0; a crash of an older program between its
// renames left a folder without catalog.mdb, holding the person's catalogue under those names.
#include <QString>

namespace orv::sys {
class Messaggi;
}

namespace orv::store {

struct Recovery {
    enum class Outcome {
        NotNeeded,  // catalog.mdb is there, or no copy left by a compaction
        Recovered,  // catalog.mdb is again the newest whole copy
        Failed,     // copies are there but none could be put back; problem says why
    };
    Outcome outcome = Outcome::NotNeeded;
    QString from;     // the name of the copy put back
    QString problem;  // Italian, for the person, when Failed
};

// When folder holds no catalog.mdb but catalog.tm0 and/or catalog.tmp, copies the newest of them
// that is a whole catalogue (its tables there and every page sound) to catalog.mdb, flushed to the
// disk, and tells the person so. Nothing is deleted; the copies stay as they were.
Recovery recoverCatalogue(const QString& folder, orv::sys::Messaggi& messaggi);

// True when folder holds a copy left by a compaction (catalog.tm0 or catalog.tmp).
bool hasCompactionCopy(const QString& folder);

}  // namespace orv::store
