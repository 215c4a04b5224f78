#pragma once
// The shop-wide values of the page row (table categoria of the scratch page data): the home row
// of every language and the completion of a department row.
#include "generator/BuildContext.h"

namespace orv::generator {

// Empties categoria and writes the home row (shop window, menus, home list and the shop-wide
// values) as its only row.
void writeHomeRow(BuildContext& ctx, const ShopWindowTexts& shop);

// Writes the shop-wide values into row of categoria (a department row whose own columns are
// written): elenco becomes "<<1-elenco>>" for the second merge.
void completeDepartmentRow(BuildContext& ctx, int row);

// Adds to d the shop-wide values of the language's department rows.
void digestDepartmentRowValues(BuildContext& ctx, Digest& d);

// Sets a column of the page row; a column that the scratch table lacks is a run-time failure.
void setPageValue(BuildContext& ctx, int row, const QString& column, const QString& value);

// The address with suffix put before the last dot of its last path segment (unchanged when that
// segment has no dot, so the suffix never lands in the host name).
QString suffixAddress(const QString& address, const QString& suffix);

}  // namespace orv::generator
