#pragma once
// The empty catalogue: the program folder's `new` folder, which every new catalogue and every
// export starts from. It is made from the schema shipped as SQL text.
#include <QString>

namespace orv::store {

// Our own schema version, written as PRAGMA user_version into every database of `new`; the
// shipped SQL files set the same number.
inline constexpr int kSchemaVersion = 1;

// True when folder holds catalog.mdb, bvftp.mdb, source.new and asp.new, each a database of
// kSchemaVersion, and the folders work, online and scripts.
bool isEmptyCatalogueComplete(const QString& folder);

// Makes programFolder/new from catalog.sql, bvftp.sql and source.sql (source.new and asp.new) of
// sqlFolder unless it is already complete. The folder is built aside and renamed into place, so a failure leaves
// whatever was there before and never a half-made `new`. Returns false with a message in error.
bool ensureEmptyCatalogue(const QString& programFolder, const QString& sqlFolder,
                          QString* error = nullptr);

}  // namespace orv::store
