#pragma once
// Whether a database file is a catalogue at all, and whether it is sound, before anything writes
// to it: a refused catalogue must stay exactly as it was.
#include "platform/db/Error.h"

#include <QString>

namespace orv::db {
class Database;
}

namespace orv::store {

// A catalogue refused by the checks below: reason() says in Italian which file and what is wrong
// with it. Of kind Damaged.
class CatalogueRefused : public orv::db::Error {
public:
    explicit CatalogueRefused(const QString& reason);
    QString reason() const { return message(); }
};

// The folder's catalog.mdb, found without regard to letter case; folder/catalog.mdb when absent.
QString catalogueDatabasePath(const QString& folder);

// What keeps the database from being a catalogue, in Italian ("manca la tabella "articoli"");
// empty when it has the tables (and their key columns) that every catalogue has and that no
// upgrade makes: articoli, categorie, generale, opzioni, pagamento.
QString catalogueProblem(orv::db::Database& db);
bool isCatalogue(orv::db::Database& db);

// A column the opening reads that the catalogue has lost and no upgrade adds again, in Italian
// ("alla tabella "categorie" manca la colonna "titolo""); empty when there is none.
QString openingColumnsProblem(orv::db::Database& db);

// isCatalogue, openingColumnsProblem and a check of every page (Database::quickCheck). Throws orv::db::Error, of kind
// Damaged for a database that is not a catalogue (a CatalogueRefused) or is damaged; a table or
// index in an ordering of texts ("collation") that the engine does not know is a CatalogueRefused
// naming it.
void checkCatalogue(orv::db::Database& db);

// What is wrong with the triggers or views of the file, in Italian ("contiene il trigger "x", ...");
// empty when it has none. The program makes none but, in catalog.mdb (ownTriggers), those that
// move the data version on: any other would run at the program's own writes.
QString foreignSchemaProblem(orv::db::Database& db, bool ownTriggers = false);

// Opens the folder's catalog.mdb shared, checks it with checkCatalogue and closes it again;
// writes nothing. The program makes no trigger and no view in its files: one in catalog.mdb,
// source.new, asp.new or bvftp.mdb (a catalogue received from elsewhere) would run at the
// program's own writes, so it refuses the catalogue. Throws CatalogueRefused for a file that is
// not a catalogue, is damaged or holds a trigger or view, orv::db::Error otherwise (Missing,
// InUse, ReadOnly, Unreadable, ...). The other databases are never skipped: one that is a link,
// or that cannot be looked into even after its journal was rolled back, is refused naming it.
void checkCatalogueFolder(const QString& folder);

}  // namespace orv::store
