/*
 * Reads and writes a catalogue folder's upload options (bvftp.ini) and firewall settings
 * (firewall.net) as key/value lines, and applies the firewall settings to an FTP client. The
 * firewall password is kept in the platform secret store under a key derived from the folder, not
 * in the file. readFirewall also moves any clear-text password it finds into that store.
 * CaricaFirewall builds on readFirewall and the store, so it gets the same migration.
 */
#include "upload/UploadSettings.h"

#include "platform/fs/Fs.h"

#include "platform/ftp/FtpClient.h"
#include "platform/sys/Secrets.h"
#include "platform/vb/Vb.h"
#include "upload/KeyValueFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

namespace orv::upload {

namespace {

// A port from 1 to 65535, its fraction dropped; nullopt for anything else.
std::optional<int> portIn(const QString& text)
{
    // The text is checked with isNumeric before val, so text that is not a number gives nullopt
    // rather than a parsed prefix. The floor drops the fraction: "80.9" gives 80, while "0" and
    // "70000" fall outside the range and give nullopt.
    if (!orv::vb::isNumeric(text))
        return std::nullopt;
    const double p = std::floor(orv::vb::val(text));
    if (p >= 1 && p <= 65535)
        return int(p);
    return std::nullopt;
}

} // namespace

QString firewallPasswordKey(const QString& catalogueFolder)
{
    // The key uses the cleaned absolute path, so "cat/" and "cat" in the same working folder share
    // one stored password.
    return QStringLiteral("firewall:") + QDir::cleanPath(QDir(catalogueFolder).absolutePath());
}

QString readFirewallPassword(const QString& catalogueFolder)
{
    // A folder with no stored entry gives an empty password.
    return orv::sys::secretStore().read(firewallPasswordKey(catalogueFolder)).value_or(QString());
}

bool saveFirewallPassword(const QString& catalogueFolder, const QString& password)
{
    return orv::sys::secretStore().write(firewallPasswordKey(catalogueFolder), password);
}

OpzioniTrasferimento readOpzioni(const QString& catalogueFolder)
{
    OpzioniTrasferimento o;
    // Unknown keys are skipped, and a repeated key ends with its last value, because each match
    // assigns again.
    for (const KeyValue& kv : readKeyValueFile(catalogueFolder + QStringLiteral("/bvftp.ini"))) {
        if (kv.first == QLatin1String("MODE:"))
            o.soloModificati = orv::vb::val(kv.second) != 0;
        else if (kv.first == QLatin1String("SHOP:"))
            o.soloNegozio = orv::vb::val(kv.second) != 0;
        else if (kv.first == QLatin1String("TYPE:"))
            o.estensioni = kv.second;
    }
    return o;
}

bool writeOpzioni(const QString& catalogueFolder, const OpzioniTrasferimento& o, QString* error)
{
    const QString path = catalogueFolder + QStringLiteral("/bvftp.ini");
    // With exactly these three values the file is removed rather than written; a file that is
    // already absent counts as success.
    if (o.soloModificati && o.soloNegozio && o.estensioni == QLatin1String("ALL.")) {
        QFile file(path);
        if (file.exists() && !file.remove()) {
            if (error)
                *error = orv::fs::failure(path, file);
            return false;
        }
        return true;
    }
    return writeKeyValueFile(path,
                             {{QStringLiteral("MODE:"), o.soloModificati ? QStringLiteral("1") : QStringLiteral("0")},
                              {QStringLiteral("SHOP:"), o.soloNegozio ? QStringLiteral("1") : QStringLiteral("0")},
                              {QStringLiteral("TYPE:"), o.estensioni}},
                             error);
}

ImpostazioniFirewall readFirewall(const QString& catalogueFolder)
{
    ImpostazioniFirewall f;
    const QString path = catalogueFolder + QStringLiteral("/firewall.net");
    // present depends only on the file existing, even when no line in it is recognised.
    f.present = QFileInfo(path).isFile();
    const QList<KeyValue> lines = readKeyValueFile(path);
    QString password;
    for (const KeyValue& kv : lines) {
        const QString& k = kv.first;
        if (k == QLatin1String("MODE:"))
            f.activeMode = orv::vb::val(kv.second) == 0;
        else if (k == QLatin1String("HOST:"))
            f.host = kv.second;
        else if (k == QLatin1String("TYPE:"))
            f.type = orv::vb::isNumeric(kv.second) ? int(std::nearbyint(orv::vb::val(kv.second))) : -1;
        else if (k == QLatin1String("PORT:")) {
            const std::optional<int> port = portIn(kv.second);
            // A bad or missing port falls back to 21, and portGiven keeps the fact that no valid
            // port was read.
            f.port = port.value_or(21);
            f.portGiven = port.has_value();
        }
        else if (k == QLatin1String("FPRT:"))
            f.ftpPort = portIn(kv.second).value_or(21);
        else if (k == QLatin1String("USER:"))
            f.user = kv.second;
        else if (k == QLatin1String("DISC:"))
            f.disconnect = orv::vb::val(kv.second) != 0;
        else if (k == QLatin1String("TLSR:"))
            f.requireTls = orv::vb::val(kv.second) != 0;
        else if (k == QLatin1String("CONN:") && orv::vb::isNumeric(kv.second))
            f.connections = std::clamp(int(std::nearbyint(orv::vb::val(kv.second))), 1,
                                       ImpostazioniFirewall::kMaxConnections);
        else if (k == QLatin1String("PASS:"))
            password = kv.second;
    }
    // Older files held the firewall password in clear: it moves to the keyring and leaves the file.
    if (!password.isEmpty()
        && saveFirewallPassword(catalogueFolder, password)) {
        // The file is rewritten only after the secret store accepted the password, so a failed
        // save leaves the password in the file; the rewrite's result is not checked.
        QList<KeyValue> kept;
        for (const KeyValue& kv : lines)
            if (kv.first != QLatin1String("PASS:"))
                kept.append(kv);
        writeKeyValueFile(path, kept, nullptr);
    }
    return f;
}

bool writeFirewall(const QString& catalogueFolder, const ImpostazioniFirewall& f, QString* error)
{
    const auto number = [](int n) { return QString::number(n); };
    QList<KeyValue> lines{
        {QStringLiteral("MODE:"), f.activeMode ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("HOST:"), f.host},
        {QStringLiteral("TYPE:"), number(f.type)},
        {QStringLiteral("PORT:"), f.port > 0 ? number(f.port) : QString()},
        {QStringLiteral("FPRT:"), number(f.ftpPort)},
        {QStringLiteral("USER:"), f.user},
        {QStringLiteral("DISC:"), f.disconnect ? QStringLiteral("1") : QStringLiteral("0")}};
    // Only when asked for: the file stays as it was for everyone else.
    if (f.requireTls)
        lines.append({QStringLiteral("TLSR:"), QStringLiteral("1")});
    // CONN: is written only when it differs from kDefaultConnections, just as TLSR: is written
    // only when set.
    if (f.connections != ImpostazioniFirewall::kDefaultConnections)
        lines.append({QStringLiteral("CONN:"), number(f.connections)});
    return writeKeyValueFile(catalogueFolder + QStringLiteral("/firewall.net"), lines, error);
}

bool CaricaFirewall(const QString& catalogueFolder, orv::ftp::FtpClient& client)
{
    const ImpostazioniFirewall f = readFirewall(catalogueFolder);
    // Without firewall.net the client is left untouched and false is returned.
    if (!f.present)
        return false;
    client.activeMode = f.activeMode;
    client.firewallHost = f.host;
    client.firewallType = qMax(0, f.type);
    client.firewallPort = f.port;
    client.port = f.ftpPort;
    client.firewallUser = f.user;
    // The password comes from the secret store, never from the file.
    client.firewallPassword = readFirewallPassword(catalogueFolder);
    client.requireTls = f.requireTls;
    // The result is the DISC: setting, read alongside the rest of the firewall settings.
    return f.disconnect;
}

} // namespace orv::upload
