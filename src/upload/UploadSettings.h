#pragma once
// The catalogue folder's upload settings: the options of bvftp.ini and the advanced connection
// settings of firewall.net. The firewall password is never in the file: it lives in the keyring.
#include <QString>

namespace orv::ftp {
class FtpClient;
}

namespace orv::upload {

// bvftp.ini
struct OpzioniTrasferimento {
    bool soloModificati = true;           // MODE: only files changed since their last upload
    bool soloNegozio = true;              // SHOP: only files of the last build's upload list
    QString estensioni = QStringLiteral("ALL."); // TYPE: extensions each followed by ".", or "ALL."
};
OpzioniTrasferimento readOpzioni(const QString& catalogueFolder);

// firewall.net
struct ImpostazioniFirewall {
    bool present = false;      // the file exists
    bool activeMode = false;   // MODE: 0 active, otherwise passive
    QString host;              // HOST:
    int type = 0;              // TYPE: -1 when none was chosen
    int port = 21;             // PORT: firewall port
    int ftpPort = 21;          // FPRT: server port
    QString user;              // USER:
    bool disconnect = false;   // DISC: close and reopen the connection between the passes
};
// Reads the file; a port outside 1-65535 or no number keeps 21 and the rest is read on.
ImpostazioniFirewall readFirewall(const QString& catalogueFolder);

// CaricaFirewall: applies the file (when there is one) and the firewall password to the client.
// Returns whether the connection is to be closed between the passes.
bool CaricaFirewall(const QString& catalogueFolder, const QString& firewallPassword,
                    orv::ftp::FtpClient& client);

} // namespace orv::upload
