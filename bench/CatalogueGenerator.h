#pragma once
// Large catalogues for the benchmarks: made from the program's empty catalogue and filled with
// generated content that is the same at every run (a fixed pseudo-random sequence).
#include <QString>

namespace orv::bench {

struct CatalogueSize {
    int departments = 1000;  // over four levels
    int articles = 50000;
    int variantSets = 30;
};

// Version of the generated content; a catalogue made by another version is made again.
inline constexpr int kGeneratorVersion = 2;

// Makes folder (created; must not hold a catalog.mdb) from programFolder/new, made from the SQL
// files of sqlFolder when missing: departments, articles with texts in four languages
// ("Italiano", "Inglese", "Francese", "Tedesco"), variant sets and picture names, template
// "Bottega". olderFormat leaves it as an older program wrote it: without the columns of later
// formats (the per-language copies apart), versione 150, user_version 0 in catalog.mdb,
// source.new and asp.new, ordinamento numbered at that program's last opening and then changed
// for 1% of the articles and 2% of the departments; otherwise it is upgraded as at an opening.
// False with a description in error on failure.
bool makeCatalogue(const QString& folder, const QString& programFolder, const QString& sqlFolder,
                   bool olderFormat, QString* error = nullptr, const CatalogueSize& size = {});

// The surroundings of a benchmark program: its program folder, settings and data folder under
// dir (home, config, data), never the user's; the program folder filled from the shipped data as
// the program's start fills it.
// Answers the program folder, or "" with a description in error. A programFolder given is used
// in place of dir/home.
QString prepareBenchFolders(const QString& dir, const QString& shippedData, QString* error,
                            const QString& programFolder = {});

// A generated catalogue kept in folder across runs: made (from home's empty catalogue) when it is
// missing or was made by another generator version. False with a description in error.
bool ensureCatalogue(const QString& folder, const QString& home, const QString& sqlFolder,
                     bool olderFormat, QString* error, const CatalogueSize& size = {});

}  // namespace orv::bench
