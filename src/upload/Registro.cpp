#include "upload/Registro.h"

#include <limits>

namespace orv::upload {

Registro::Registro(const QString& catalogueFolder)
{
    db_.open(catalogueFolder + QStringLiteral("/bvftp.mdb"), orv::db::OpenMode::Exclusive);
}

Registro::~Registro()
{
    salva();
}

void Registro::salva()
{
    if (!pending_)
        return;
    try {
        pending_->commit();
    } catch (const orv::db::Error&) {
    }
    pending_.reset();
}

std::optional<qint64> Registro::dataInviata(const QString& key)
{
    const auto r = db_.query(QStringLiteral("SELECT data FROM file WHERE nome = ?1 COLLATE NOCASE LIMIT 1"),
                             {key});
    if (r.rows.isEmpty())
        return std::nullopt;
    const QVariant v = r.rows.first().value(0);
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toLongLong();
    return std::numeric_limits<qint64>::min();
}

bool Registro::registra(const QString& key, qint64 data, qint64 peso)
{
    try {
        if (!pending_) {
            pending_ = std::make_unique<orv::db::Transaction>(db_);
            sincePending_.start();
        }
        if (db_.exec(QStringLiteral("UPDATE file SET data = ?2, peso = ?3 WHERE nome = ?1 COLLATE NOCASE"),
                     {key, data, peso}) == 0)
            db_.exec(QStringLiteral("INSERT INTO file (nome, data, peso) VALUES (?1, ?2, ?3)"),
                     {key, data, peso});
    } catch (const orv::db::Error&) {
        return false;
    }
    if (sincePending_.elapsed() >= 1000)
        salva();
    return true;
}

void Registro::pulisci(const QString& prefix)
{
    try {
        db_.exec(QStringLiteral("DELETE FROM file WHERE lower(substr(nome, 1, length(?1))) = lower(?1)"),
                 {prefix});
    } catch (const orv::db::Error&) {
    }
}

} // namespace orv::upload
