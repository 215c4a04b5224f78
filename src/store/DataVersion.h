#pragma once
// The version of a catalogue's data: a number in catalog.mdb that the database itself moves on at
// every change of what a build reads (a row added, removed or changed in any table but the
// clipboards'; the FTP account of the settings apart), whoever writes it. The build records the
// number it read in its upload list, so the upload knows whether the catalogue changed since.
#include <QtGlobal>

#include <optional>

namespace orv::db {
class Database;
}

namespace orv::store {

// Makes the number and the database's triggers that move it on, from the tables and columns the
// catalogue has now; triggers made for other columns are made again, and the number moves on
// (a change of a column they did not watch may have gone unseen). Throws on a failure.
void keepDataVersion(orv::db::Database& db);

// Whether a trigger's text is one keepDataVersion makes (for any columns): it does nothing but
// move the number on.
bool isDataVersionTrigger(const QString& sql);

// The number, or -1 when the catalogue keeps none.
qint64 dataVersion(orv::db::Database& db);

// The data's identity: the number and a random value that every change draws anew, so that a
// catalogue put back from a copy and changed as often since never shows the identity it had
// at another time. Only while every trigger is in place; none otherwise.
struct DataIdentity {
    qint64 number = 0;
    qint64 drawn = 0;
    friend bool operator==(const DataIdentity&, const DataIdentity&) = default;
};
std::optional<DataIdentity> dataIdentity(orv::db::Database& db);

} // namespace orv::store
