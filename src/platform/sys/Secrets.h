#pragma once
// Passwords (FTP, firewall) kept out of the catalogue: in the system keyring; where no keyring
// answers, in a file of the user's config folder that only its owner can read; in memory when
// ORVANTA_SECRETS is "memory" (tests). Secret values are never written to a log or a message.
#include <QString>

#include <optional>

namespace orv::sys {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored value; nullopt when there is none or it cannot be read.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Stores value under key (an empty value removes it). False when it could not be stored.
    virtual bool write(const QString& key, const QString& value) = 0;
};

// The store of the process (chosen at the first call, which also fixes where the file store
// lies: call it before the settings are pointed elsewhere).
SecretStore& secretStore();
// Replaces the store of the process (nullptr: back to the default choice).
void setSecretStore(SecretStore* store);

// The key of a catalogue's FTP password: the password belongs to the catalogue folder, so it never
// travels with a copy or an export of the catalogue.
QString ftpPasswordKey(const QString& catalogueFolder);
QString readFtpPassword(const QString& catalogueFolder);
bool saveFtpPassword(const QString& catalogueFolder, const QString& password);

} // namespace orv::sys
