#pragma once
// The two upgrade stages run on a catalogue folder before every exclusive open: they bring a
// catalogue of an older format up to the current layout. Both are best-effort, show nothing and
// throw nothing; a second run on an upgraded catalogue changes nothing.
#include <QString>

namespace orv::store {

// The format number written into generale.versione.
inline constexpr int kCatalogFormat = 206;

// Stage 1: renumbers ordinamento of articoli and categorie (one transaction; a failure there
// abandons both stages), then adds the missing columns with their defaults and fills, upgrades
// source.new and asp.new, fills the empty `code` folder from the program's, and runs stage 2.
void AggiornaDatabase(const QString& folder);

// Stage 2: page columns of the scratch databases, the last settings columns, the per-language
// copies, table `lingue`, the format number and, at the end, PRAGMA user_version.
void AggiornaDBLingue(const QString& folder);

}  // namespace orv::store
