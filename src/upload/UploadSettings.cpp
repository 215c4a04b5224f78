#include "upload/UploadSettings.h"

#include "platform/ftp/FtpClient.h"
#include "platform/vb/Vb.h"
#include "upload/KeyValueFile.h"

#include <QFileInfo>
#include <cmath>

namespace orv::upload {

namespace {

int portValue(const QString& text)
{
    if (!orv::vb::isNumeric(text))
        return 21;
    const double p = std::floor(orv::vb::val(text));
    return p >= 1 && p <= 65535 ? int(p) : 21;
}

} // namespace

OpzioniTrasferimento readOpzioni(const QString& catalogueFolder)
{
    OpzioniTrasferimento o;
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

ImpostazioniFirewall readFirewall(const QString& catalogueFolder)
{
    ImpostazioniFirewall f;
    const QString path = catalogueFolder + QStringLiteral("/firewall.net");
    f.present = QFileInfo(path).isFile();
    for (const KeyValue& kv : readKeyValueFile(path)) {
        const QString& k = kv.first;
        if (k == QLatin1String("MODE:"))
            f.activeMode = orv::vb::val(kv.second) == 0;
        else if (k == QLatin1String("HOST:"))
            f.host = kv.second;
        else if (k == QLatin1String("TYPE:"))
            f.type = orv::vb::isNumeric(kv.second) ? qMax(0, int(std::nearbyint(orv::vb::val(kv.second)))) : 0;
        else if (k == QLatin1String("PORT:"))
            f.port = portValue(kv.second);
        else if (k == QLatin1String("FPRT:"))
            f.ftpPort = portValue(kv.second);
        else if (k == QLatin1String("USER:"))
            f.user = kv.second;
        else if (k == QLatin1String("DISC:"))
            f.disconnect = orv::vb::val(kv.second) != 0;
    }
    return f;
}

bool CaricaFirewall(const QString& catalogueFolder, const QString& firewallPassword,
                    orv::ftp::FtpClient& client)
{
    const ImpostazioniFirewall f = readFirewall(catalogueFolder);
    if (!f.present)
        return false;
    client.activeMode = f.activeMode;
    client.firewallHost = f.host;
    client.firewallType = f.type;
    client.firewallPort = f.port;
    client.port = f.ftpPort;
    client.firewallUser = f.user;
    client.firewallPassword = firewallPassword;
    return f.disconnect;
}

} // namespace orv::upload
