#pragma once
// Whether a database file is a catalogue at all, and whether it is sound, before anything writes
// to it: a refused catalogue must stay exactly as it was.
#include <QString>

namespace orv::db {
class Database;
}

namespace orv::store {

// The folder's catalog.mdb, found without regard to letter case; folder/catalog.mdb when absent.
QString catalogueDatabasePath(const QString& folder);

// True when the database has the tables (and their key columns) that every catalogue has and
// that no upgrade makes: articoli, categorie, generale, opzioni, pagamento.
bool isCatalogue(orv::db::Database& db);

// isCatalogue and a check of every page (Database::quickCheck). Throws orv::db::Error, of kind
// Damaged for a database that is not a catalogue or is damaged.
void checkCatalogue(orv::db::Database& db);

// Opens the folder's catalog.mdb shared, checks it with checkCatalogue and closes it again;
// writes nothing. Throws orv::db::Error (Missing, InUse, ReadOnly, Unreadable, Damaged, ...).
void checkCatalogueFolder(const QString& folder);

}  // namespace orv::store
