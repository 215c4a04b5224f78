#pragma once
// Article operations on the open catalogue, through the main window's cursors: insert before or
// after the current article of the current department, and delete the current article. Each is
// one transaction: a failure leaves the catalogue as it was, puts the cursors back and throws
// orv::db::Error. Moving an article is SpostaElemento(0, direction) (Departments.h).
#include <QtGlobal>

#include <optional>

namespace orv::editing {

// The new article's ID, now the current row of dataArticoli; nullopt when no department is
// current (nothing is created). The article counters grow by one.
std::optional<qint64> InserisciArticoloDopo();
std::optional<qint64> InserisciArticoloPrima();

// Deletes the current article (the caller has asked); the previous article becomes current, or
// the next one when it was the first. The article counters go down by one. False without a
// current article.
bool EliminaArticolo();

}  // namespace orv::editing
