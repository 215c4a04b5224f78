#pragma once
// What the catalogue window's fields wait to save, written through the catalogue opened anew: the
// connection open may be the one lost with a medium put back since (a stick taken out and put in
// again), and only a new one reaches the catalogue.
#include <QString>

#include <array>

class FieldBinder;

namespace orv::db {
class RecordCursor;
}

// Writes what the binders wait to save through a connection of its own, after the lock and the
// checks of an opening. False with *why when the catalogue is held by someone else, refused by
// the checks or lacks the record; false and empty otherwise (nothing to write, a value refused
// and told, the medium still away). Written, the binders' edits are dropped.
bool saveThroughReopenedCatalogue(const std::array<FieldBinder*, 3>& binders, QString* why);

// The record a value kept for the next start belongs to, as the person knows it: an article by
// its code and title, a department by its title and ID; empty for the shop's settings.
QString recordNamed(const orv::db::RecordCursor& c);
