/*
 * Maps (application, section, key) onto one INI file per application through QSettings, with the
 * section as the INI group. Each call rebuilds the path and opens a fresh QSettings, so nothing is
 * cached and a changed config location is followed. getSetting and saveSetting build a store just
 * for one call.
 */
#include "platform/sys/Settings.h"

#include "platform/fs/Fs.h"

#include <QSettings>
#include <QStandardPaths>

namespace orv::sys {

namespace {

QString groupKey(const QString& section, const QString& key)
{
    // Example: section "AppIni" and key "previewretry" give "AppIni/previewretry", the key
    // previewretry in group [AppIni].
    return section + u'/' + key;
}

} // namespace

SettingsStore::SettingsStore(const QString& application) : application_(application) {}

QString SettingsStore::fileName() const
{
    // The application name becomes part of a path, so only a name fs::isPlainFileName accepts is
    // used; otherwise every call acts as if there were no file.
    if (!fs::isPlainFileName(application_))
        return {};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/orvanta/") + application_ + QStringLiteral(".ini");
}

QString SettingsStore::value(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    const QString file = fileName();
    if (file.isEmpty())
        return defaultValue;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant v = settings.value(groupKey(section, key));
    if (!v.isValid())
        return defaultValue;
    // A hand-written unquoted value with commas reads back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

bool SettingsStore::setValue(const QString& section, const QString& key, const QString& value)
{
    const QString file = fileName();
    if (file.isEmpty())
        return false;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(groupKey(section, key), value);
    // Writing at once lets status report whether the file was actually written.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    const QString file = fileName();
    if (file.isEmpty())
        return false;
    const QSettings settings(file, QSettings::IniFormat);
    // A key stored with an empty value still counts as present.
    return settings.contains(groupKey(section, key));
}

QString getSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue)
{
    return SettingsStore(application).value(section, key, defaultValue);
}

bool saveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value)
{
    return SettingsStore(application).setValue(section, key, value);
}

} // namespace orv::sys
