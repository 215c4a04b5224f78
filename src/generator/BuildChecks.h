#pragma once
// What a build refuses before it writes a file of the site, in the order the owner would put
// things right: the catalogue that is open and its settings, its tables, the names its
// departments give the pages, the pictures and numbers the pages are made from, the shop's own
// numbers, the names of the site's files, the folders the build writes, the scripts and language
// modules it needs, and what the department tree's menus make the pages and the site's disk hold.
// The first refusal is told (Italian, naming what is wrong and where) and ends the build.
//
// The articles are read once for all their checks, and the articles of each department counted
// from the catalogue's index, never from a second pass over the article table.
#include "generator/BuildContext.h"
#include "generator/MakePages.h"

#include <optional>

namespace orv::generator {

// What the checks learned that the build uses again.
struct CheckedCatalogue {
    std::optional<qint32> articles;  // the articles on the site, counted while they were checked
};

// Runs the checks on the run's context (its catalogue, folders, settings and messages; the
// template folder is set on the way). False when one refused: its message was told and exit
// says how the build ends. Throws what reading the catalogue threw.
bool runBuildChecks(BuildContext& ctx, BuildExit& exit, CheckedCatalogue& checked);

}  // namespace orv::generator
