#pragma once
// What the department tree alone makes the build write: every department page carries the menu
// of its visible departments and the drop-down of all of them, each entry indented by its level.
// A deep tree makes both grow with the depth and the output with its cube, so the build weighs
// them before it starts.
#include <QString>

namespace orv::db {
class Database;
}

namespace orv::generator {

struct TreeOutputEstimate {
    qint64 largestPage = 0;  // characters of the largest menu and drop-down of one page
    qint64 total = 0;        // bytes of menus and drop-downs in the pages of every language
};

// Reckons from the departments and article counts of db; an entry counts as long as its option
// (the menu entry of the same department carries the same title, page and indent), the visible
// set as the department's and its parent's children, the open levels (below livelliAperti) and
// its ancestors, counted again where they meet (so never less than what is written).
TreeOutputEstimate estimateTreeOutput(db::Database& db, int livelliAperti, int languages);

// The refusal (Italian) of a build whose tree cannot be made: a page's menu beyond what a page
// text may hold, or menus of 64 MB or more beyond what the site folder's disk has free; empty
// when it fits.
QString treeOutputRefusal(const TreeOutputEstimate& e, qint64 pageLimit, const QString& siteFolder);

}  // namespace orv::generator
