#pragma once
// The settings store (application, section, key -> text), in place of the registry section the
// program used. One INI file per application in the user's config folder
// ($XDG_CONFIG_HOME/orvanta/<application>.ini), read again at every call so a changed
// XDG_CONFIG_HOME is honoured. The program's own application is "Brenvalo"; the invoicing
// program's editions are read under their own application names.
#include <QString>

namespace orv::sys {

inline constexpr char kApplication[] = "Brenvalo";

class SettingsStore {
public:
    explicit SettingsStore(const QString& application = QString::fromLatin1(kApplication));

    // The stored text, or defaultValue when the key is missing.
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = {}) const;
    // Stores the text; false when the file cannot be written.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool contains(const QString& section, const QString& key) const;

    // Path of the INI file of this application (empty for an unusable application name).
    QString fileName() const;

private:
    QString application_;
};

QString getSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue = {});
bool saveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value);

} // namespace orv::sys
