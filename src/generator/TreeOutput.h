#pragma once
// What the department tree alone makes the build write: every department page carries the menu
// of its visible departments and the drop-down of all of them, each entry indented by its level.
// A deep tree makes both grow with the depth and the output with its cube, so the build weighs
// them before it starts.
#include "generator/BuildContext.h"

#include <QString>

#include <array>
#include <vector>

namespace orv::db {
class Database;
}

namespace orv::generator {

struct TreeOutputEstimate {
    qint64 largestPage = 0;  // characters of the largest menu and drop-down of one page
    qint64 total = 0;        // bytes of menus and drop-downs in the pages of every language
    qint64 replaced = 0;     // bytes of the pages of the site folder the build writes anew
};

// How long a language's menu entries come out: from the template's menu fragments (by section,
// each fragment's own characters and how often it names the title, the page, the picture and
// its sizes), or the program's own entries when the template has none.
struct MenuShape {
    struct Piece {
        qint64 fixed = 0;
        qint64 titles = 0, links = 0, images = 0, sizes = 0;
    };
    bool fragments = false;
    std::array<Piece, MenuFragments::Count> pieces{};
};

// The shape of the menu fragments read from a template's menu file (MenuFragments::text).
MenuShape menuShape(const std::array<QString, MenuFragments::Count>& fragments);

// Reckons from the departments and article counts of db, for languages each with its menu
// shape; an option counts its page, title and indent, a menu entry its fragment with what it
// names, its indent ([tab] once per level below the first) and the [children] or [nochildren]
// around it; the visible set counts as the department's and its parent's children, the open
// levels (below livelliAperti) and its ancestors, counted again where they meet (so never less
// than what is written). The articles of each department are counted from the catalogue's index
// of departments, the ones off the site included (so never fewer pages), unless exactCounts.
TreeOutputEstimate estimateTreeOutput(db::Database& db, int livelliAperti,
                                      const std::vector<MenuShape>& languages, bool exactCounts = false);
// The same for languages that all use the program's own entries.
TreeOutputEstimate estimateTreeOutput(db::Database& db, int livelliAperti, int languages);

// The bytes of the files of siteFolder that are pages of the departments of db in the first
// languages (any sub-page): what a build replaces rather than adds.
qint64 departmentPagesInPlace(db::Database& db, const QString& siteFolder, int languages);

// The refusal (Italian) of a build whose tree cannot be made: a page's menu beyond what a page
// text may hold, or menus of 64 MB or more, beyond the pages they replace, beyond what the site
// folder's disk has free; empty when it fits.
QString treeOutputRefusal(const TreeOutputEstimate& e, qint64 pageLimit, const QString& siteFolder);

// The question (Italian) put before a build whose menus alone add more than
// kLargeTreeOutput to the site folder; empty when they add less.
inline constexpr qint64 kLargeTreeOutput = qint64(4) * 1024 * 1024 * 1024;
QString treeOutputQuestion(const TreeOutputEstimate& e, const QString& siteFolder);

}  // namespace orv::generator
