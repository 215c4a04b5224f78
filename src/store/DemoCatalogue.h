#pragma once
// The demo shop: at the first start the program folder, which is the catalogue while no other is
// recorded, becomes a small example catalogue, so the program opens a real shop at once.
#include <QString>

namespace orv::store {

// When programFolder holds no catalog.mdb and no copy left by a compaction (the person's own
// catalogue, put back by recoverCatalogue), makes the demo catalogue there: the databases and
// folders of programFolder/new (only those it lacks; catalog.mdb always anew), the content of
// demoFolder/catalog.sql applied to catalog.mdb in one transaction and the pictures of
// demoFolder/work copied into work (only those it lacks). catalog.mdb is made under a temporary
// name and renamed last, so a failure never leaves a half-made one and the next start tries again.
// Needs a complete `new` (ensureEmptyCatalogue). Returns false with a message in error.
bool ensureDemoCatalogue(const QString& programFolder, const QString& demoFolder,
                         QString* error = nullptr);

}  // namespace orv::store
