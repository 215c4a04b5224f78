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
// Removes the file for the defaults, otherwise writes its three lines in place of the old ones
// (atomically: a failed write keeps the previous choice). error receives the description.
bool writeOpzioni(const QString& catalogueFolder, const OpzioniTrasferimento& opzioni,
                  QString* error);
// The extension lists of the four groups of the options dialog, in file order.
inline constexpr const char* kGruppiEstensioni[] = {".htm.html.shtm.shtml.css.js",
                                                     ".gif.jpg.jpeg.png.bmp", ".mdb.csv", ".pl.asp"};

// firewall.net
struct ImpostazioniFirewall {
    bool present = false;      // the file exists
    bool activeMode = false;   // MODE: 0 active, otherwise passive
    QString host;              // HOST:
    int type = -1;             // TYPE: rounded; -1 when none was chosen (applied as 0)
    int port = 21;             // PORT: firewall port
    bool portGiven = false;    // the PORT line held a valid port
    int ftpPort = 21;          // FPRT: server port
    QString user;              // USER:
    bool disconnect = false;   // DISC: close and reopen the connection between the passes
    bool requireTls = false;   // TLSR: 1 only an encrypted connection (FTP over TLS) is made
    int connections = kDefaultConnections; // CONN: connections that send files at once
    static constexpr int kDefaultConnections = 4, kMaxConnections = 8;
};
// Reads the file; a port outside 1-65535 or no number keeps 21 and the rest is read on. A
// password found in the file (older catalogues) is moved to the keyring and taken out of it.
ImpostazioniFirewall readFirewall(const QString& catalogueFolder);

// The keyring's key of the catalogue's firewall password (beside the FTP password's).
QString firewallPasswordKey(const QString& catalogueFolder);
// The catalogue's firewall password in the keyring, "" without one; saving "" removes it.
QString readFirewallPassword(const QString& catalogueFolder);
bool saveFirewallPassword(const QString& catalogueFolder, const QString& password);

// Writes the file (no password line), atomically. error receives the description on failure.
bool writeFirewall(const QString& catalogueFolder, const ImpostazioniFirewall& settings,
                   QString* error);

// CaricaFirewall: applies the file (when there is one) and the keyring's firewall password to
// the client. Returns whether the connection is to be closed between the passes.
bool CaricaFirewall(const QString& catalogueFolder, orv::ftp::FtpClient& client);

} // namespace orv::upload
