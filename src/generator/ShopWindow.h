#pragma once
// The home pages' shop window (a table of the articles marked "In vetrina") and their department
// menu and drop-down list, seen from the top of the catalogue.
#include "generator/BuildContext.h"

namespace orv::generator {

// The shop-window table: columns cells per row (below 1: 3, above 10: 10) (each width Int(100 / columns)%), cells aligned
// by align with the font size fontSize; a last row that is not full is closed as it stands. The
// empty text when there is no item.
QString shopWindowTable(const QStringList& items, int columns, const QString& align, int fontSize);

// The visible set of the home pages: "#" and the ID of every department whose level is below
// the open levels L, then "#".
QString homeVisibleSet(const BuildContext& ctx);

// The shop window of ctx.lang.shopWindowItems and the home pages' menu and drop-down list.
ShopWindowTexts shopWindowTexts(const BuildContext& ctx);

} // namespace orv::generator
