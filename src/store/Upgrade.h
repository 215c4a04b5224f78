#pragma once
// The two upgrade stages run on a catalogue folder before every exclusive open: they bring a
// catalogue of an older format up to the current layout. Both are best-effort, show nothing and
// throw nothing; a second run on an upgraded catalogue changes nothing.
#include <QString>

namespace orv::store {

// The format number written into generale.versione.
inline constexpr int kCatalogFormat = 206;

// Stage 1 and, at its end, stage 2. Renumbers ordinamento of articoli and categorie from 100 in
// steps of 5 (one transaction: a failure keeps the old order), strips the remote folders' leading
// "/" below format 206, mends the script addresses that begin "http://https://", adds the
// columns of later formats with their defaults and fills, upgrades source.new and asp.new, fills
// the empty `code` folder from the program's. When catalog.mdb cannot be opened or is not a
// catalogue (isCatalogue), nothing anywhere is written. Every column that is missing is added
// whatever the version; PRAGMA user_version is set once everything succeeded.
void AggiornaDatabase(const QString& folder);

// Stage 2 alone: the page columns of asp.new and source.new, the last settings columns, the
// per-language copies (declared like their plain columns), table `lingue` with its first row,
// the names of variant set 1 and the format number. Each scratch database is upgraded on its own,
// and only once catalog.mdb has opened as a catalogue.
void AggiornaDBLingue(const QString& folder);

}  // namespace orv::store
