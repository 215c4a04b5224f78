#pragma once
// The article and department clipboards: tables of the open catalogue (cliparticoli,
// clipcategorie) that a copy fills and a paste reads without changing them. Each copy and each
// paste is one transaction; a paste writes only into the rows it adds, and a failure leaves the
// catalogue as it was (the cursors put back, orv::db::Error thrown).
#include <QStringList>

namespace orv::editing {

// The 42 columns an article copy carries (all languages), and the 31 of a department copy.
const QStringList& colonneArticolo();
const QStringList& colonneReparto();

// Copies the current article; nothing without one. Enables the article paste and disables the
// department paste.
void CopiaArticolo();
// Fills the article clipboard with the current department's articles in their order.
void CopiaArticoliCategoria();
// Pastes the article clipboard after the current article of the current department (asking
// first when it holds more than one article); the last pasted article becomes current. With the
// root selected it only says that a department must be selected.
void IncollaArticoli();

// Copies the current department, with its articles when it has some and the person says so.
// Enables the department paste (and the article paste when the articles were copied).
void CopiaCategoria();
// Pastes the copied department before the current one (at the end of the top level with the
// root selected), with its articles when it was copied with them (asking first when more than
// one); the new department becomes current.
void IncollaCategoria();

}  // namespace orv::editing
