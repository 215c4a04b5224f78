#pragma once
// The upload bookkeeping bvftp.mdb of the catalogue folder: one row per file sent (table file:
// nome = host/folder/name, data = the local file's modification time in whole seconds since
// 1970 UTC, peso = its size). Lookups compare nome without regard to case; values are bound.
#include "platform/db/Database.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>

namespace orv::upload {

class Registro {
public:
    // Opens catalogueFolder/bvftp.mdb; throws orv::db::Error when it cannot.
    explicit Registro(const QString& catalogueFolder);
    // Writes what is still pending.
    ~Registro();

    // The recorded time of the key: nullopt without a row; a value that is no number reads as
    // the earliest time (so the file is sent again).
    std::optional<qint64> dataInviata(const QString& key);
    // Adds or updates the row of the key; false when the write failed.
    bool registra(const QString& key, qint64 data, qint64 peso);
    // PulisciDB: deletes the rows whose key begins with prefix (letter case ignored).
    void pulisci(const QString& prefix);
    // Rows are written to the disk together, at most a second apart, and here (the end of a
    // pass): one sync per file would cost more than sending a page. A row lost to a crash only
    // sends its file once more.
    void salva();

private:
    orv::db::Database db_;
    std::unique_ptr<orv::db::Transaction> pending_;
    QElapsedTimer sincePending_;
};

} // namespace orv::upload
