#pragma once
// The department pages of one language: every department of ctx.departments becomes its
// sub-pages, each merged twice (the second time with the department's whole article list).
#include "generator/BuildContext.h"

#include <functional>
#include <optional>
#include <vector>

namespace orv::generator {

// The page model of a department: its template followed by ".htm" when that matches
// "modello*.htm" (letter case respected), otherwise "modello1.htm".
QString pageModel(const QVariant& templateName);

// Sub-pages for n articles at m per page (m below 1: 200); at least 1.
int subPageCount(int n, int m);

// The navigation line of sub-page k of p for the page stem pagina; empty below two sub-pages.
// Returns false (and leaves nav as it stands) when a cancel point ends the run.
bool navigationLine(BuildContext& ctx, const QString& pagina, int k, int p, QString& nav);

// The visible set ("#" ID "#" ... "#") of department row: the department, its siblings and
// children, its ancestors and every department of the first open-levels - 1 levels. rows, when
// given, receives a flag per row of ctx.departments: in the set or not. Every row the walks
// read is a cancel point: nothing when the run is cancelled there.
// cancelPoint, when given, stands for the run's cancel points.
std::optional<QString> visibleSet(BuildContext& ctx, int row, std::vector<char>* rows = nullptr,
                                  const std::function<bool()>& cancelPoint = {});

// Builds every department of the language. Articles come from one prepared statement per
// language; each one goes through steps.articleRow.
StepResult buildDepartments(BuildContext& ctx, LanguageSteps& steps);

}  // namespace orv::generator
