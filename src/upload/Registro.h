#pragma once
// The upload bookkeeping bvftp.mdb of the catalogue folder: one row per file sent (table file:
// nome = host/folder/name, data = the local file's modification time in whole seconds since
// 1970 UTC, peso = its size). Lookups compare nome without regard to case; values are bound.
#include "platform/db/Database.h"

#include <optional>

namespace orv::upload {

class Registro {
public:
    // Opens catalogueFolder/bvftp.mdb; throws orv::db::Error when it cannot.
    explicit Registro(const QString& catalogueFolder);

    // The recorded time of the key: nullopt without a row; a value that is no number reads as
    // the earliest time (so the file is sent again).
    std::optional<qint64> dataInviata(const QString& key);
    // Adds or updates the row of the key; false when the write failed.
    bool registra(const QString& key, qint64 data, qint64 peso);
    // PulisciDB: deletes the rows whose key begins with prefix (letter case ignored).
    void pulisci(const QString& prefix);

private:
    orv::db::Database db_;
};

} // namespace orv::upload
