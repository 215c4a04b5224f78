/*
 * Provides the process's secret store through three implementations of SecretStore: an in-memory
 * hash, an owner-only file of base64 pairs, and a keyring store that asks QtKeychain first and
 * falls back to that file. secretStore() returns the store installed by setSecretStore; without
 * one it picks the memory or the keyring store from ORVANTA_SECRETS, both function statics. The
 * FTP password helpers build a key from the catalogue folder and go through whichever store is
 * current. The keyring store keeps a flag so that once no keyring backend answers, every later
 * call goes straight to the file.
 */
#include "platform/sys/Secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

namespace orv::sys {

namespace {

// The keyring service name every job of KeyringStore uses; entries are told apart by key within
// it.
const QString Service = QStringLiteral("Brenvalo");

class MemoryStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
        const auto it = values_.constFind(key);
        // Nullopt only for a key never written or last written empty, since an empty value removes
        // the entry.
        return it == values_.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool write(const QString& key, const QString& value) override
    {
        // An empty value deletes rather than stores, so a later read gives nullopt as the
        // interface requires.
        if (value.isEmpty())
            values_.remove(key);
        else
            values_.insert(key, value);
        return true;
    }

private:
    QHash<QString, QString> values_;
};

// One line per secret: key and value, each in base64, separated by a blank. The file and its
// folder are readable by their owner alone; a rewrite replaces the file in one step. Its place is
// the user's config folder as it was when the store was first used: a headless command that then
// points the settings at a scratch folder still keeps the user's secrets where they belong.
class FileStore : public SecretStore {
public:
    // The path is fixed at construction, so a later change of the config location does not move
    // the file. Example: with GenericConfigLocation at ~/.config the file is
    // ~/.config/orvanta/private/secrets.
    FileStore() : path_(defaultFileName()) {}

    std::optional<QString> read(const QString& key) override
    {
        // Every read loads and parses the whole file; a missing or unreadable file reads as empty,
        // so the answer is then nullopt.
        const auto all = load();
        const auto it = all.constFind(key);
        return it == all.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool write(const QString& key, const QString& value) override
    {
        auto all = load();
        // Skips the rewrite when nothing would change: removing an absent key, or storing the
        // value already held. This returns true before the path is checked.
        if (value.isEmpty() ? !all.contains(key) : all.value(key) == value)
            return true;
        if (value.isEmpty())
            all.remove(key);
        else
            all.insert(key, value);
        const QString& path = path_;
        // An empty path means no config folder was found at construction; storing then fails.
        if (path.isEmpty())
            return false;
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return false;
        // The folder is narrowed to owner-only on every write, also when it already existed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either
        // the old file or the new one whole.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        // Owner-only permissions are set on the open file before any secret is written into it.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            out.write(it.key().toUtf8().toBase64() + ' ' + it.value().toUtf8().toBase64() + '\n');
        // Commit fails when a write failed or the rename did not happen, and that failure is the
        // result of write.
        return out.commit();
    }

private:
    static QString defaultFileName()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return config.isEmpty() ? QString() : config + QStringLiteral("/orvanta/private/secrets");
    }
    QHash<QString, QString> load() const
    {
        QHash<QString, QString> all;
        QFile in(path_);
        if (!in.open(QIODevice::ReadOnly))
            return all;
        for (const QByteArray& line : in.readAll().split('\n')) {
            // Lines without a blank, or starting with one, are skipped, so the empty piece after
            // the final newline adds nothing; a key repeated on a later line overrides the earlier
            // one.
            const int blank = line.indexOf(' ');
            if (blank <= 0)
                continue;
            all.insert(QString::fromUtf8(QByteArray::fromBase64(line.left(blank))),
                       QString::fromUtf8(QByteArray::fromBase64(line.mid(blank + 1))));
        }
        return all;
    }

    QString path_;
};

// The system keyring; the owner-only file when the keyring does not answer.
class KeyringStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
        // Without a QCoreApplication the job's event loop cannot run, so the file answers instead.
        if (keyringUsable()) {
            QKeychain::ReadPasswordJob job(Service);
            job.setAutoDelete(false);
            job.setKey(key);
            // Any keyring error, a missing entry included, falls through to the file, so a secret
            // stored while the keyring was unusable is still found.
            if (run(job) == QKeychain::NoError)
                return job.textData();
        }
        return file_.read(key);
    }
    bool write(const QString& key, const QString& value) override
    {
        if (keyringUsable()) {
            QKeychain::Error error;
            if (value.isEmpty()) {
                QKeychain::DeletePasswordJob job(Service);
                job.setAutoDelete(false);
                job.setKey(key);
                error = run(job);
                // Deleting an entry the keyring never had counts as success.
                if (error == QKeychain::EntryNotFound)
                    error = QKeychain::NoError;
            } else {
                QKeychain::WritePasswordJob job(Service);
                job.setAutoDelete(false);
                job.setKey(key);
                job.setTextData(value);
                error = run(job);
            }
            if (error == QKeychain::NoError)
                return file_.write(key, QString());  // no older copy left behind in the file
            // Only these two errors mark the keyring as absent for the rest of the process; other
            // failures fall back to the file for this call alone.
            if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
                noKeyring_ = true;
        }
        // Reached when the keyring is not usable or failed: the value goes to the file instead.
        return file_.write(key, value);
    }

private:
    bool keyringUsable() const { return !noKeyring_ && QCoreApplication::instance(); }

    // Runs a job synchronously: a local event loop waits for its finished signal, with user input
    // excluded meanwhile.
    QKeychain::Error run(QKeychain::Job& job)
    {
        QEventLoop loop;
        bool done = false;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        job.start();
        // The done flag covers a job that finishes inside start(); exec would otherwise wait for a
        // signal already emitted.
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented)
            noKeyring_ = true;
        return job.error();
    }

    FileStore file_;
    // Once set it is never cleared.
    bool noKeyring_ = false;
};

// Set by setSecretStore and not owned here: the caller keeps the object alive while it is
// installed.
SecretStore* chosen = nullptr;

} // namespace

SecretStore& secretStore()
{
    if (chosen)
        return *chosen;
    // Both statics are built at the first call that reaches here, whichever is returned, and this
    // fixes the file path of the keyring store.
    static MemoryStore memory;
    static KeyringStore keyring;
    // The environment is read again on every call while no store is installed.
    return qgetenv("ORVANTA_SECRETS") == "memory" ? static_cast<SecretStore&>(memory)
                                                   : static_cast<SecretStore&>(keyring);
}

void setSecretStore(SecretStore* store)
{
    chosen = store;
}

QString ftpPasswordKey(const QString& catalogueFolder)
{
    // Example: "/home/u/cat/../cat2/" gives "ftp:/home/u/cat2"; a relative folder is first
    // resolved against the current directory, so different spellings of one folder share a key.
    return QStringLiteral("ftp:") + QDir::cleanPath(QDir(catalogueFolder).absolutePath());
}

QString readFtpPassword(const QString& catalogueFolder)
{
    // An empty folder would otherwise resolve to the current directory's key.
    if (catalogueFolder.isEmpty())
        return {};
    // Missing and unreadable both come back as an empty string.
    return secretStore().read(ftpPasswordKey(catalogueFolder)).value_or(QString());
}

bool saveFtpPassword(const QString& catalogueFolder, const QString& password)
{
    if (catalogueFolder.isEmpty())
        return false;
    // An empty password removes the stored one.
    return secretStore().write(ftpPasswordKey(catalogueFolder), password);
}

} // namespace orv::sys
