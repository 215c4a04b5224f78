#pragma once
// The upload bookkeeping bvftp.mdb of the catalogue folder: one row per file sent (table file:
// nome = host/folder/name, data = the local file's modification time in whole seconds since
// 1970 UTC, peso = its size, utente and porta = the account that sent it, impronta = the digest
// of the bytes sent, in hex, stato = the local file's identity and change time when it was last
// sent or compared, catalogo = the catalogue folder that sent it). Lookups compare nome without
// regard to case and the account exactly; values are bound.
//
// A catalogue folder copied to start another shop takes the first one's rows with it, and the
// first shop still lives on the server: the table cartella binds a random id to the folder (its
// device and inode, and its path). Opened in a folder that is neither (a copy, or a move to
// another disk), the rows keep the id they had and the folder gets a new one: they are another
// folder's, whose files this one may name but never deletes.
#include "platform/db/Database.h"

#include <QElapsedTimer>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

namespace orv::upload {

// Who the files are sent as: another user or port on the same host name may be another server
// (or another home folder), so what one of them holds says nothing about the other.
struct AccountKey {
    QString host; // normalised, as in the keys
    QString user;
    int port = 21;
};

class Registro {
public:
    // What a row recorded of the local file when it was last sent.
    struct Inviato {
        qint64 data = 0;
        std::optional<qint64> peso; // nullopt when unreadable
        QByteArray impronta;        // empty for a row made before digests were kept
        QByteArray stato;
    };

    // Opens catalogueFolder/bvftp.mdb as the account's bookkeeping; a missing file is made anew
    // and empty (recreated() tells). Rows made before the account was kept are taken as the
    // account's when they are of its host (it is the account of the catalogue's settings), and
    // forgotten otherwise; having no digest, they count only once the server confirms them (see
    // UploadRun). Throws orv::db::Error when the file cannot be used.
    Registro(const QString& catalogueFolder, const AccountKey& account);
    // Writes what is still pending.
    ~Registro();

    bool recreated() const { return recreated_; }

    // The catalogue folder against the one the rows were bound to: the same one (Questa), a copy
    // of it that still lives where it was (Copia: its rows are the other folder's), the same
    // catalogue moved (Spostata: its rows stay its own), or a folder the disk shows as neither
    // (Incerta: taken for a copy until decidiOrigine, and asked again at the next opening).
    enum class Origine { Questa, Copia, Spostata, Incerta };
    Origine origine() const { return origine_; }
    // Where the rows' folder was, when it is not this one.
    QString origineDi() const { return origineDi_; }
    void decidiOrigine(bool spostata);

    // The account's row of the key: nullopt without one; a time that is no number reads as
    // the earliest time (so the file is sent again).
    std::optional<Inviato> inviato(const QString& key);
    // Adds or updates the account's row of the key; false when the write failed.
    bool registra(const QString& key, qint64 data, qint64 peso, const QByteArray& impronta,
                  const QByteArray& stato);
    // The account's keys that begin with prefix (letter case ignored), as recorded, in order;
    // propria: sent from this catalogue folder (not from the one it was copied from).
    struct Chiave {
        QString key;
        bool propria = true;
    };
    std::vector<Chiave> inviatiSotto(const QString& prefix);
    // The keys of the files of the shop's scripts (order, search, price lists, results) that other
    // accounts sent, with the account.
    struct AltroInvio {
        QString key, user;
        int port = 21;
    };
    std::vector<AltroInvio> scriptDiAltri();
    // Drops the account's row of the key: the file is no longer on the server. False when the
    // write failed.
    bool dimentica(const QString& key);
    // PulisciDB: deletes the rows whose key begins with prefix (letter case ignored), of every
    // account: the folder may be the same one seen through another port.
    void pulisci(const QString& prefix);
    // Rows are written to the disk together, at most a second apart, and here (the end of a
    // pass): one sync per file would cost more than sending a page. A row lost to a crash only
    // sends its file once more.
    void salva();

private:
    void adoptOlderRows();
    void bindToFolder(const QString& catalogueFolder, const QStringList& columns);
    void beginPending();
    void bindRow(const QString& id, const QString& node, const QString& path);
    static QString newId();
    static Origine origineDa(const QString& before, const QString& id);
    static QString folded(const QString& key);

    orv::db::Database db_;
    AccountKey account_;
    QString id_; // of this catalogue folder
    bool recreated_ = false;
    Origine origine_ = Origine::Questa;
    QString origineDi_;
    struct Binding {
        QString was, node, path;
    };
    std::optional<Binding> unbound_;
    std::optional<QHash<QString, Inviato>> rows_; // the account's rows by folded key, once read
    std::unique_ptr<orv::db::Transaction> pending_;
    QElapsedTimer sincePending_;
};

} // namespace orv::upload
