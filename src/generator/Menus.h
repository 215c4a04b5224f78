#pragma once
// Department menus and navigation texts of the generated pages: the menu fragments of the
// template's bvxo_menu.ini (or the fixed form), one menu entry, one drop-down option, the walk of
// the department tree, the path of ancestors and the list of sub-departments. They read the
// department snapshot of the language being built (ctx.departments); "###" is the tree's root.
#include "generator/BuildContext.h"

#include <vector>

namespace orv::generator {

// Reads the sections of a menu file (bvxo_menu.ini) into text; sections that the file lacks keep
// their text. False, text unchanged, when the file is missing or cannot be read whole.
bool readMenuFile(const QString& path, std::array<QString, MenuFragments::Count>& text);

// Loads bvxo_menu.ini of the pool into ctx.menu; loaded stays false when the file is missing or
// cannot be read whole. Sections that the file lacks keep their earlier text.
void CaricaClFile(BuildContext& ctx);

// The menu entry of department id (selected: the page's own department).
QString CatLink(const BuildContext& ctx, const QString& id, bool selected);
// The drop-down option of department id, ended by CR LF.
QString CatMenu(const BuildContext& ctx, const QString& id, bool selected);
// Walks the sub-tree under nID ("###" for the root) depth first: out1 receives the menu entries of
// the departments in visibili ("#" ID "#" ... "#"), out2 the options of every department; sID is
// the page's department ("###" for none).
void CatEsplora(const BuildContext& ctx, const QString& nID, const QString& sID,
                const QString& visibili, QString& out1, QString& out2);
// The menu and the options of the pages of department row (of ctx.departments): CatEsplora from
// the root with the department selected, visible[r] telling whether row r is in the visible set.
void departmentMenu(const BuildContext& ctx, int row, const std::vector<char>& visible,
                    QString& menu, QString& options);
// A plain link to the first page of department id, showing its title.
QString CatLinkRep(const BuildContext& ctx, const QString& id);
// The links to the ancestors of department nID, top level first; empty for a top-level one.
QString MakePercorsoTitolo(const BuildContext& ctx, const QString& nID);
// The links to the sub-departments of nID; empty when it has none.
QString MakeSottoreparti(const BuildContext& ctx, const QString& nID);

// A department's stored livello (any number, infinite or none) as the whole level its menu entries
// are indented by: cut to its whole part, below 0 or no number 0, beyond kLargestLevel that.
constexpr int kLargestLevel = 1 << 16;
int departmentLevel(double stored);

}  // namespace orv::generator
