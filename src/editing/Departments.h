#pragma once
// Department operations on the open catalogue, through the main window's cursors: insert before
// or after the current department, a new sub-department, move up or down among the siblings,
// delete with its articles, and re-parent by drag and drop. Each is one transaction: a failure
// leaves the catalogue as it was, puts the cursors back and throws orv::db::Error. Afterwards the
// tree is rebuilt and the cursors stand on the department the operation leaves current.
#include <QString>

namespace orv::editing {

// The new department's ID; empty when nothing was created (no current department).
QString InserisciRepartoDopo();
QString InserisciRepartoPrima();
// Under the current department, after its last child; with the root selected, a top-level
// department after the last one.
QString NuovoSottoreparto();

// Moves the current article (kind 0) or department (kind 1) one place up (-1) or down (+1) by
// swapping its order value with its neighbour's.
void SpostaElemento(int kind, int direction);

// Deletes the current department and its articles. Refuses (with its message) the last
// department of the catalogue; the caller has refused a department with sub-departments and
// asked about its articles. False when nothing was deleted.
bool EliminaReparto();
// True when the department has sub-departments (by its flag or by its rows).
bool haSottoreparti(const QString& department);

// Makes source a child of target ("###": the root) with its sub-tree and rewrites every
// department's parent, order (its place in the tree's load order), level (its depth) and
// children flag. Refuses, changing nothing, a drop onto itself or one of its own descendants
// and unknown keys: false.
bool TrascinaReparto(const QString& source, const QString& target);

// The first page model of the chosen template ("modello1" of modello1.htm), as the department
// page-model list shows it; empty when the template has none.
QString primoModello();

}  // namespace orv::editing
