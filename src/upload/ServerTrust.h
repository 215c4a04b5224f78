#pragma once
// The server's certificate as the owner accepted it, and how the last connection to each server
// went (encrypted or not), kept in the user's settings store by server and port: a trust decision
// of the person at this computer, like the password kept out of the catalogue's files, so a
// catalogue copied from elsewhere brings no certificate accepted by someone else, and a server
// shared by several catalogues is asked about once.
#include "platform/ftp/FtpClient.h"

namespace orv::sys {
class Messaggi;
}

namespace orv::upload {

// The SHA-256 fingerprint accepted for the server, empty when none.
QByteArray acceptedCertificate(const QString& host, int port);
bool acceptCertificate(const QString& host, int port, const QByteArray& sha256);
// Forgets it: the next certificate the system does not vouch for is shown to be accepted.
bool forgetCertificate(const QString& host, int port);

enum class Protezione { Sconosciuta, Cifrata, SoloAccesso, InChiaro };
// How the last login to the server was protected: the login and the files (Cifrata), the login
// only (SoloAccesso: the server keeps the files in clear), nothing (InChiaro).
Protezione lastProtection(const QString& host, int port);
// The sentence the settings show for it.
QString protectionText(const QString& host, Protezione p);

// Connects and logs in with the client's settings. A certificate the system does not vouch for
// is shown once with its fingerprint for the owner to accept; accepted, it is remembered for
// the server and the connection made again. Without a fingerprint accepted in the store, the
// client's trustedCertificate (given by the caller) is the one accepted.
orv::ftp::FtpClient::Outcome ConnettiServer(orv::ftp::FtpClient& client, orv::sys::Messaggi& messaggi);

} // namespace orv::upload
