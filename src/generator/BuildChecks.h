#pragma once
// What a build refuses before it writes a file of the site, in the order the owner would put
// things right: the catalogue that is open and its settings, its tables, the names its
// departments give the pages, the pictures and numbers the pages are made from, the shop's own
// numbers, the names of the site's files, the folders the build writes, the scripts and language
// modules it needs, and what the department tree's menus make the pages and the site's disk hold.
// The first refusal is told (Italian, naming what is wrong and where) and ends the build.
//
// The articles are read once for all their checks, on a thread of their own beside the build's
// first steps, and the articles of each department counted from the catalogue's index.
#include "generator/BuildContext.h"
#include "generator/MakePages.h"

#include "platform/db/Database.h"

#include <exception>
#include <optional>
#include <thread>

namespace orv::generator {

class ArticleChecksBeside;

// Runs the checks on the run's context (its catalogue, folders, settings and messages; the
// template folder is set on the way); the articles' check is started in articles, once the
// catalogue's tables are known whole, for the build to ask for its result. False when one
// refused: its message was told and exit says how the build ends; articlesPassed: the articles
// on the site when they passed already at the data's identity now. Throws what reading the
// catalogue threw.
bool runBuildChecks(BuildContext& ctx, BuildExit& exit, std::optional<ArticleChecksBeside>& articles,
                    std::optional<qint32> articlesPassed = std::nullopt);

// What the articles' check found: the refusal (Italian; empty when they pass) and the articles on
// the site, counted on the way.
struct ArticleCheck {
    QString refusal;
    qint32 articles = 0;
};

// The articles on the site, read once for every check of theirs: the picture names and sizes their
// pages show and the numbers their pages and the order script's price list are made from.
ArticleCheck articlesChecked(db::Database& db);

// The articles' check, the one that reads the whole article table: on a thread and a read
// connection of its own, beside the build's first steps (its pools and languages' set-up). The
// build asks for its result before it puts the first file of the site in place.
class ArticleChecksBeside {
public:
    explicit ArticleChecksBeside(db::Database& db);  // starts the pass
    // The articles as they are passed a finished build's checks: nothing to read again.
    ArticleChecksBeside(db::Database& db, qint32 passedOnSite);
    ~ArticleChecksBeside();                          // waits for it
    ArticleChecksBeside(const ArticleChecksBeside&) = delete;
    ArticleChecksBeside& operator=(const ArticleChecksBeside&) = delete;

    // Waits for the pass (or makes it on db when it could not start beside); throws what reading
    // the catalogue threw.
    ArticleCheck result();

private:
    db::Database& db_;
    db::Database reader_;
    std::thread thread_;
    ArticleCheck result_;
    std::exception_ptr error_;
    bool done_ = false;
};

}  // namespace orv::generator
