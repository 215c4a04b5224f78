#include "upload/Registro.h"

#include "store/CatalogueCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <limits>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::upload {

namespace {

const char* const kSchema =
    "PRAGMA user_version = 1;\n"
    "CREATE TABLE file (nome TEXT COLLATE NOCASE, data DATETIME, peso INTEGER, utente TEXT,"
    " porta INTEGER, impronta TEXT, stato TEXT);\n"
    "CREATE INDEX file_nome ON file (nome);\n";

} // namespace

Registro::Registro(const QString& catalogueFolder, const AccountKey& account) : account_(account)
{
    const QString path = catalogueFolder + QStringLiteral("/bvftp.mdb");
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        orv::db::Database::createFromScript(path, QString::fromLatin1(kSchema));
        recreated_ = true;
    }
    db_.open(path, orv::db::OpenMode::Exclusive);
    // Looked into before the first write (the opening has rolled back any journal): a trigger or
    // a view would run at the bookkeeping's own writes.
    if (const QString problem = orv::store::foreignSchemaProblem(db_); !problem.isEmpty())
        throw orv::store::CatalogueRefused(problem);
    QStringList columns;
    for (const auto& c : db_.query(QStringLiteral("PRAGMA table_info(file)")).rows)
        columns << c.value(1).toString().toLower();
    if (!columns.contains(QLatin1String("nome")) || !columns.contains(QLatin1String("data"))
        || !columns.contains(QLatin1String("peso")))
        throw orv::db::Error(orv::db::ErrorKind::Damaged, QStringLiteral("no table file"));
    const bool hasAccount = columns.contains(QLatin1String("utente")) && columns.contains(QLatin1String("porta"));
    if (!hasAccount)
        adoptOlderRows();
    if (!columns.contains(QLatin1String("impronta")) || !columns.contains(QLatin1String("stato"))) {
        orv::db::Transaction t(db_);
        for (const char* column : {"impronta", "stato"})
            if (!columns.contains(QLatin1String(column)))
                db_.exec(QStringLiteral("ALTER TABLE file ADD COLUMN %1 TEXT").arg(QLatin1String(column)));
        t.commit();
    }
    bindToFolder(catalogueFolder, columns);
}

// The folder's id: kept where the folder is the one it was bound to (the same inode, or the same
// path: renamed in place, restored where it was); a new one for a copy, whose rows stay the
// original's. Rows without an id, made before ids were kept or by an older version since, are
// the folder's where they are found, unless the folder is a copy.
void Registro::bindToFolder(const QString& catalogueFolder, const QStringList& columns)
{
    struct stat st {};
    const QString path = QDir::cleanPath(QFileInfo(catalogueFolder).absoluteFilePath());
    const QString node = ::stat(QFile::encodeName(path).constData(), &st) == 0
                             ? QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino))
                             : QString();
    orv::db::Transaction t(db_);
    if (!columns.contains(QLatin1String("catalogo")))
        db_.exec(QStringLiteral("ALTER TABLE file ADD COLUMN catalogo TEXT"));
    db_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS cartella (id TEXT, nodo TEXT, percorso TEXT)"));
    const auto bound = db_.query(QStringLiteral("SELECT id, nodo, percorso FROM cartella ORDER BY rowid LIMIT 1"));
    QString id;
    bool bind = true;
    if (!bound.rows.empty()) {
        const QVariantList& row = bound.rows.front();
        const QString was = row.value(0).toString();
        const bool same = (!node.isEmpty() && row.value(1).toString() == node) || row.value(2).toString() == path;
        if (same && !was.isEmpty()) {
            id = was;
        } else if (!was.isEmpty()) {
            db_.exec(QStringLiteral("UPDATE file SET catalogo = ?1 WHERE catalogo IS NULL"), {was});
            // Asked about only where the folder sent something.
            const bool sent = db_.query(QStringLiteral("SELECT 1 FROM file WHERE catalogo = ?1 LIMIT 1"), {was})
                                  .rows.size() > 0;
            origine_ = sent ? origineDa(row.value(2).toString(), was) : Origine::Copia;
            if (origine_ == Origine::Spostata) {
                id = was;
            } else if (origine_ == Origine::Incerta) {
                // Taken for a copy until the owner says otherwise; bound once answered.
                bind = false;
                unbound_ = Binding{was, node, path};
            }
            origineDi_ = row.value(2).toString();
        }
    }
    if (id.isEmpty())
        id = newId();
    if (bind)
        bindRow(id, node, path);
    t.commit();
    id_ = id;
}

QString Registro::newId()
{
    const quint64 random[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
}

void Registro::bindRow(const QString& id, const QString& node, const QString& path)
{
    db_.exec(QStringLiteral("DELETE FROM cartella"));
    db_.exec(QStringLiteral("INSERT INTO cartella (id, nodo, percorso) VALUES (?1, ?2, ?3)"), {id, node, path});
    db_.exec(QStringLiteral("UPDATE file SET catalogo = ?1 WHERE catalogo IS NULL"), {id});
}

// What became of the folder the rows were bound to, as far as the disk shows it: still there and
// still bound to the same id, it is the original and this folder its copy; there but bound to
// another id, or gone from a folder that is still there, this folder is the original moved. A
// medium not mounted, a folder that cannot be read or one holding no bookkeeping shows neither.
Registro::Origine Registro::origineDa(const QString& before, const QString& id)
{
    if (before.isEmpty() || !before.startsWith(QLatin1Char('/')))
        return Origine::Incerta;
    struct stat st {};
    if (::stat(QFile::encodeName(before).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return Origine::Incerta;
        // The parent there, the folder gone from it: moved. The parent gone as well may be a
        // medium not plugged in (or mounted elsewhere).
        struct stat parent {};
        const QString up = QFileInfo(before).path();
        return ::stat(QFile::encodeName(up).constData(), &parent) == 0 && S_ISDIR(parent.st_mode)
                       && up != QLatin1String("/") && ::access(QFile::encodeName(up).constData(), R_OK | X_OK) == 0
                   ? Origine::Spostata
                   : Origine::Incerta;
    }
    if (!S_ISDIR(st.st_mode))
        return Origine::Spostata;
    const QString mdb = before + QStringLiteral("/bvftp.mdb");
    if (!QFileInfo::exists(mdb))
        return Origine::Incerta;
    try {
        orv::db::Database other;
        other.open(mdb, orv::db::OpenMode::ReadOnly);
        const auto r = other.query(QStringLiteral("SELECT id FROM cartella ORDER BY rowid LIMIT 1"));
        if (r.rows.empty())
            return Origine::Incerta;
        return r.rows.front().value(0).toString() == id ? Origine::Copia : Origine::Spostata;
    } catch (const orv::db::Error&) {
        return Origine::Incerta;
    }
}

// The owner's word on a folder the disk did not show to be a copy or a move.
void Registro::decidiOrigine(bool spostata)
{
    if (!unbound_)
        return;
    salva();
    orv::db::Transaction t(db_);
    const QString id = spostata ? unbound_->was : newId();
    bindRow(id, unbound_->node, unbound_->path);
    t.commit();
    rows_.reset();
    id_ = id;
    origine_ = spostata ? Origine::Spostata : Origine::Copia;
    unbound_.reset();
}

// The rows of an older bookkeeping name no account. They were made by the account the catalogue
// is set to now (unless it was changed since the last upload, which nothing recorded): those of
// its host become its own; rows of other hosts could belong to anyone and go, so that host gets
// everything once more.
void Registro::adoptOlderRows()
{
    orv::db::Transaction t(db_);
    db_.exec(QStringLiteral("ALTER TABLE file ADD COLUMN utente TEXT"));
    db_.exec(QStringLiteral("ALTER TABLE file ADD COLUMN porta INTEGER"));
    const QString prefix = account_.host + QLatin1Char('/');
    db_.exec(QStringLiteral("UPDATE file SET utente = ifnull(?2, ''), porta = ?3 "
                            "WHERE lower(substr(nome, 1, length(?1))) = lower(?1)"),
             {prefix, account_.user, account_.port});
    db_.exec(QStringLiteral("DELETE FROM file WHERE utente IS NULL"));
    t.commit();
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

void Registro::beginPending()
{
    if (!pending_) {
        pending_ = std::make_unique<orv::db::Transaction>(db_);
        sincePending_.start();
    }
}

// Rows are found as SQLite's NOCASE finds them: ASCII letters alone fold.
QString Registro::folded(const QString& key)
{
    QString k = key;
    for (QChar& c : k)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return k;
}

std::optional<Registro::Inviato> Registro::inviato(const QString& key)
{
    // The account's rows are read in one query: one per file cost more than the comparison.
    if (!rows_) {
        rows_.emplace();
        const auto r = db_.query(QStringLiteral("SELECT nome, data, peso, impronta, stato FROM file "
                                                "WHERE utente = ifnull(?1, '') AND porta = ?2 ORDER BY rowid"),
                                 {account_.user, account_.port});
        const auto number = [](const QVariant& v) -> std::optional<qint64> {
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
                return v.toLongLong();
            return std::nullopt;
        };
        for (const QVariantList& row : r.rows) {
            const QString k = folded(row.value(0).toString());
            if (rows_->contains(k))
                continue;
            Inviato i;
            i.data = number(row.value(1)).value_or(std::numeric_limits<qint64>::min());
            i.peso = number(row.value(2));
            i.impronta = QByteArray::fromHex(row.value(3).toString().toLatin1());
            i.stato = row.value(4).toString().toLatin1();
            rows_->insert(k, i);
        }
    }
    const auto it = rows_->constFind(folded(key));
    if (it == rows_->cend())
        return std::nullopt;
    return *it;
}

bool Registro::registra(const QString& key, qint64 data, qint64 peso, const QByteArray& impronta,
                        const QByteArray& stato)
{
    const QVariant hex = impronta.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(impronta.toHex()));
    const QVariant state = stato.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(stato));
    try {
        beginPending();
        if (db_.exec(QStringLiteral("UPDATE file SET data = ?2, peso = ?3, impronta = ?6, stato = ?7, "
                                    "catalogo = ?8 WHERE nome = ?1 COLLATE NOCASE AND utente = ifnull(?4, '') "
                                    "AND porta = ?5"),
                     {key, data, peso, account_.user, account_.port, hex, state, id_}) == 0)
            db_.exec(QStringLiteral("INSERT INTO file (nome, data, peso, utente, porta, impronta, stato, catalogo) "
                                    "VALUES (?1, ?2, ?3, ifnull(?4, ''), ?5, ?6, ?7, ?8)"),
                     {key, data, peso, account_.user, account_.port, hex, state, id_});
    } catch (const orv::db::Error&) {
        rows_.reset();
        return false;
    }
    if (rows_)
        rows_->insert(folded(key), Inviato{data, peso, impronta, stato});
    if (sincePending_.elapsed() >= 1000)
        salva();
    return true;
}

std::vector<Registro::Chiave> Registro::inviatiSotto(const QString& prefix)
{
    std::vector<Chiave> keys;
    const auto r = db_.query(QStringLiteral("SELECT nome, catalogo = ?4 FROM file WHERE utente = ifnull(?1, '') "
                                            "AND porta = ?2 AND lower(substr(nome, 1, length(?3))) = lower(?3) "
                                            "ORDER BY nome"),
                             {account_.user, account_.port, prefix, id_});
    for (const QVariantList& row : r.rows)
        keys.push_back({row.value(0).toString(), row.value(1).toLongLong() != 0});
    return keys;
}

std::vector<Registro::AltroInvio> Registro::scriptDiAltri()
{
    std::vector<AltroInvio> rows;
    const auto r = db_.query(QStringLiteral("SELECT nome, utente, porta FROM file "
                                            "WHERE NOT (utente = ifnull(?1, '') AND porta = ?2) "
                                            "AND (nome LIKE '%/bvorder%' OR nome LIKE '%/bvsearch%' "
                                            "OR nome LIKE '%/prezzi%' OR nome LIKE '%/search%' "
                                            "OR nome LIKE '%/results%') ORDER BY nome"),
                             {account_.user, account_.port});
    for (const QVariantList& row : r.rows)
        rows.push_back({row.value(0).toString(), row.value(1).toString(), row.value(2).toInt()});
    return rows;
}

bool Registro::dimentica(const QString& key)
{
    try {
        beginPending();
        db_.exec(QStringLiteral("DELETE FROM file WHERE nome = ?1 COLLATE NOCASE AND utente = ifnull(?2, '') "
                                "AND porta = ?3"),
                 {key, account_.user, account_.port});
    } catch (const orv::db::Error&) {
        rows_.reset();
        return false;
    }
    if (rows_)
        rows_->remove(folded(key));
    return true;
}

void Registro::pulisci(const QString& prefix)
{
    rows_.reset();
    try {
        db_.exec(QStringLiteral("DELETE FROM file WHERE lower(substr(nome, 1, length(?1))) = lower(?1)"),
                 {prefix});
    } catch (const orv::db::Error&) {
    }
}

} // namespace orv::upload
