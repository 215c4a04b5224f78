/*
 * Keeps two things per server in the user's settings store, both under a "host:port" key: the
 * certificate fingerprint the person accepted, and how the last successful login was protected.
 * ConnettiServer puts a stored fingerprint into the client before connecting. When the certificate
 * is unknown, it asks the person once, and if they accept, it stores the fingerprint and connects
 * again. After the attempt it adds hints to the outcome's message, and only a successful login
 * records TLS, LOGIN or PLAIN, which lastProtection and protectionText read back.
 */
#include "upload/ServerTrust.h"

#include "platform/sys/Messaggi.h"
#include "platform/sys/Settings.h"

namespace orv::upload {

using orv::ftp::FtpClient;

namespace {

const QString kCertificates = QStringLiteral("CertificatiFTP");
const QString kProtection = QStringLiteral("ConnessioniFTP");

// The host is trimmed and lowercased and the port appended, so " Example.com " on port 21 gives
// "example.com:21": case or blanks in the setting make no second entry.
QString serverKey(const QString& host, int port)
{
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port);
}

// A new store object for every read or write: these functions keep no state of their own between
// calls.
orv::sys::SettingsStore store()
{
    return orv::sys::SettingsStore();
}

// The field the person corrects after a refused login or a server that could not be reached:
// the cause alone ("530 ...", "il nome non è stato trovato") does not say where to look.
QString whereToCorrect(const FtpClient& client, const FtpClient::Outcome& o)
{
    const QString internet = QStringLiteral("scheda \"Internet\", riquadro \"Parametri FTP\"");
    const QString advanced = QStringLiteral("scheda \"Internet\", pulsante \"Avanzate...\"");
    // A firewall's own refusal is recognised only when a firewall type is set and the message
    // names the firewall.
    const bool viaFirewall = client.firewallType != 0 && o.message.contains(QStringLiteral("firewall"));
    // Refused before any user went (a 530 greeting): no user or password to correct.
    if ((o.result == 20530 || o.result == 20332) && client.loginSent()) {
        if (o.message.contains(QStringLiteral("password del firewall")))
            return QStringLiteral("Correggere Username e Password del firewall (%1).").arg(advanced);
        return QStringLiteral("Correggere Username e Password (%1).").arg(internet);
    }
    // A firewall's refusal already says whose answer it is.
    if ((o.result == orv::ftp::ResultConnectFailed || o.result == orv::ftp::ResultTimeout) && !viaFirewall) {
        return QStringLiteral("Controllare \"Nome Host o indirizzo IP\" (%1), la porta FTP (%2) e la "
                              "connessione a Internet.")
            .arg(internet, advanced);
    }
    return {};
}

} // namespace

QByteArray acceptedCertificate(const QString& host, int port)
{
    return orv::ftp::ParseFingerprint(store().value(kCertificates, serverKey(host, port)));
}

bool acceptCertificate(const QString& host, int port, const QByteArray& sha256)
{
    return store().setValue(kCertificates, serverKey(host, port), orv::ftp::FingerprintText(sha256));
}

bool forgetCertificate(const QString& host, int port)
{
    // The entry is overwritten with an empty text rather than removed.
    return store().setValue(kCertificates, serverKey(host, port), QString());
}

Protezione lastProtection(const QString& host, int port)
{
    const QString v = store().value(kProtection, serverKey(host, port));
    // Any other stored text, an empty one included, reads as Sconosciuta, the state of a server
    // never connected to.
    return v == QLatin1String("TLS")     ? Protezione::Cifrata
           : v == QLatin1String("LOGIN") ? Protezione::SoloAccesso
           : v == QLatin1String("PLAIN") ? Protezione::InChiaro
                                         : Protezione::Sconosciuta;
}

QString protectionText(const QString& host, Protezione p)
{
    // A blank host setting is named generically instead of leaving an empty name in the sentence.
    const QString server = host.trimmed().isEmpty() ? QStringLiteral("il server") : host.trimmed();
    switch (p) {
    case Protezione::Cifrata:
        return QStringLiteral("Ultima connessione con %1: cifrata (TLS), password e file compresi.").arg(server);
    case Protezione::SoloAccesso:
        return QStringLiteral("Ultima connessione con %1: accesso cifrato (TLS), file inviati non cifrati "
                              "(il server non cifra i dati).").arg(server);
    case Protezione::InChiaro:
        return QStringLiteral("Ultima connessione con %1: NON cifrata. Il server non offre TLS: la password "
                              "e i file viaggiano in chiaro.").arg(server);
    case Protezione::Sconosciuta:
        break;
    }
    return QStringLiteral("Nessuna connessione ancora effettuata con %1.").arg(server);
}

FtpClient::Outcome ConnettiServer(FtpClient& client, orv::sys::Messaggi& messaggi)
{
    const QString host = client.hostName.trimmed();
    // A fingerprint found in the store replaces whatever trustedCertificate the caller set; with
    // none stored, the caller's value stays.
    if (const QByteArray stored = acceptedCertificate(host, client.port); !stored.isEmpty())
        client.trustedCertificate = stored;
    client.connectToServer();
    FtpClient::Outcome o = client.waitForOperation();
    // Only the first attempt's outcome is checked for an unknown certificate, so the person is
    // asked at most once per call; No is the default button.
    if (o.result == orv::ftp::ResultCertificateUnknown && !client.serverCertificate().isEmpty()) {
        const QByteArray seen = client.serverCertificate();
        if (!messaggi.askYesNo(o.message
                                   + QStringLiteral("\r\n\r\nAccettare il certificato solo se l'impronta è "
                                                    "quella comunicata dal fornitore dello spazio web. "
                                                    "Sarà ricordato per %1 e un certificato diverso sarà "
                                                    "rifiutato.\r\n\r\nAccettare il certificato?")
                                         .arg(host),
                               orv::sys::Messaggi::Button::No, orv::sys::Messaggi::Icon::Warning)) {
            o.message += QStringLiteral("\r\nCertificato non accettato: la connessione non è stata "
                                        "stabilita e la password non è stata inviata.");
            // Returning here skips the hints and the protection record, so a refused certificate
            // leaves the stored protection as it was.
            return o;
        }
        // The fingerprint is stored before the new attempt, so it stays accepted even if that
        // attempt fails; the store's answer is not looked at.
        acceptCertificate(host, client.port, seen);
        client.trustedCertificate = seen;
        client.connectToServer();
        o = client.waitForOperation();
    }
    if (o.result == orv::ftp::ResultCertificateChanged)
        o.message += QStringLiteral("\r\nSe il fornitore dello spazio web conferma di aver cambiato il "
                                    "certificato, premere \"Dimentica il certificato accettato\" nelle "
                                    "impostazioni FTP avanzate: alla prossima connessione il nuovo "
                                    "certificato sarà mostrato per essere accettato.");
    // The hint is added to whatever outcome came last, the retried one included.
    if (const QString where = whereToCorrect(client, o); !where.isEmpty())
        o.message += QStringLiteral("\r\n") + where;
    // Data encryption is checked first: encrypted data gives TLS, an encrypted login alone gives
    // LOGIN, and neither gives PLAIN.
    if (o.ok())
        store().setValue(kProtection, serverKey(host, client.port),
                         client.dataEncrypted() ? QStringLiteral("TLS")
                         : client.encrypted()   ? QStringLiteral("LOGIN")
                                                : QStringLiteral("PLAIN"));
    return o;
}

} // namespace orv::upload
