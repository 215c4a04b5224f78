/*
 * Puts the FTP control and data connections under TLS with Qt's SSL socket and checks each
 * certificate by its SHA-256 fingerprint. secureControl clears the layer, records the host and the
 * owner's accepted fingerprint, and starts a handshake; on success it keeps the control socket and
 * the server's fingerprint. secureData relies on both: a data handshake resumes the control
 * session, offers the curve agreed there, and accepts only the control connection's certificate.
 * Each handshake reports through its Done callback at most once. The sockets and listener handed
 * out delay an encrypted close until every queued byte is written.
 */
#include "platform/ftp/FtpTls.h"

#include "platform/ftp/FtpClient.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslEllipticCurve>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>

namespace orv::ftp {

namespace {

// A socket that ends an encrypted connection the way servers count a file as whole: its TLS
// close (close_notify) goes after the last byte queued, and a server's own TLS close is answered
// by closing, where a server waits for that before it replies.
class FtpSslSocket : public QSslSocket {
public:
    explicit FtpSslSocket(QObject* parent) : QSslSocket(parent)
    {
        // After disconnectFromHost has deferred a close, each write of encrypted bytes checks
        // whether both the plain and the encrypted queues are now empty and only then really
        // closes, so the TLS close follows the last data byte.
        connect(this, &QSslSocket::encryptedBytesWritten, this, [this] {
            if (closing_ && bytesToWrite() == 0 && encryptedBytesToWrite() == 0)
                QSslSocket::disconnectFromHost();
        });
        // The peer's own close of an encrypted connection still in ConnectedState is answered by
        // closing this end too.
        connect(this, &QSslSocket::errorOccurred, this, [this](SocketError e) {
            if (e == RemoteHostClosedError && isEncrypted() && state() == ConnectedState)
                QSslSocket::disconnectFromHost();
        });
    }
    void disconnectFromHost() override
    {
        // A plain socket, or one with nothing queued, closes at once; otherwise closing_ is set
        // and the encryptedBytesWritten handler finishes the close later.
        if (isEncrypted() && (bytesToWrite() > 0 || encryptedBytesToWrite() > 0)) {
            closing_ = true;
            return;
        }
        QSslSocket::disconnectFromHost();
    }

private:
    bool closing_ = false;
};

// Sockets handed to an active data connection that can turn encrypted.
class SecurableListener : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // Each accepted descriptor is wrapped in an FtpSslSocket, so an active-mode data connection
    // can start client encryption the same way a passive one does; if the descriptor cannot be
    // taken, the socket is deleted and no connection is pending.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new FtpSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

// Why the system does not vouch for the certificate: every reason it gives, the issuer first.
QString certificateProblem(const QList<QSslError>& errors, const QString& host)
{
    // True when any error in the list is of any of the given kinds.
    const auto has = [&errors](std::initializer_list<QSslError::SslError> kinds) {
        for (const QSslError& e : errors)
            for (QSslError::SslError k : kinds)
                if (e.error() == k)
                    return true;
        return false;
    };
    QStringList reasons;
    // At most one issuer reason is given: self-signed is checked first, so it wins over the
    // broader untrusted-issuer kinds.
    if (has({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain}))
        reasons << FtpClient::tr("è firmato dal server stesso e non da un'autorità di certificazione "
                                 "riconosciuta");
    else if (has({QSslError::UnableToGetIssuerCertificate, QSslError::UnableToGetLocalIssuerCertificate,
                  QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted,
                  QSslError::CertificateRejected, QSslError::InvalidCaCertificate}))
        reasons << FtpClient::tr("non è garantito da un'autorità di certificazione riconosciuta");
    if (has({QSslError::HostNameMismatch}))
        reasons << FtpClient::tr("non è rilasciato per il nome %1").arg(host);
    if (has({QSslError::CertificateExpired}))
        reasons << FtpClient::tr("è scaduto");
    if (has({QSslError::CertificateNotYetValid}))
        reasons << FtpClient::tr("non è ancora valido");
    if (has({QSslError::CertificateRevoked}))
        reasons << FtpClient::tr("è stato revocato");
    // When none of the listed kinds occurs, a generic reason keeps the message from having an
    // empty clause.
    if (reasons.isEmpty())
        reasons << FtpClient::tr("non può essere verificato");
    return reasons.join(FtpClient::tr(", "));
}

// A handshake that failed because the two ends offer no version in common (OpenSSL's words).
bool versionRefused(const QString& error)
{
    // A case-insensitive substring match on the library's error text.
    for (const char* words : {"protocol version", "unsupported protocol", "no protocols available",
                              "wrong ssl version", "version too low", "version too high"})
        if (error.contains(QLatin1String(words), Qt::CaseInsensitive))
            return true;
    return false;
}

// Empty when the peer showed no certificate, which the checks below never treat as a match.
QByteArray sha256(const QSslSocket* socket)
{
    const QSslCertificate certificate = socket->peerCertificate();
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

} // namespace

// Upper-case hex pairs joined by colons, e.g. the bytes 0xab 0x01 give "AB:01".
QString FingerprintText(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

// Accepts 64 hex digits, plain or as colon-joined pairs, with blanks trimmed from the ends; any
// other text gives an empty result, e.g. "ab:1" fails because one part has a single digit.
QByteArray ParseFingerprint(const QString& text)
{
    QString hex = text.trimmed();
    if (hex.contains(QLatin1Char(':'))) {
        // Pairs joined by colons: each part exactly two digits.
        const QStringList pairs = hex.split(QLatin1Char(':'));
        for (const QString& p : pairs)
            if (p.size() != 2)
                return {};
        hex = pairs.join(QString());
    }
    // A SHA-256 digest is 32 bytes, so exactly 64 hex digits.
    if (hex.size() != 64)
        return {};
    for (QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return {};
    return QByteArray::fromHex(hex.toLatin1());
}

QTcpSocket* TlsLayer::newSocket(QObject* parent)
{
    return new FtpSslSocket(parent);
}

QTcpServer* TlsLayer::newListener(QObject* parent)
{
    return new SecurableListener(parent);
}

// Clears what belongs to one connection; tls12Only_ is left as it is, so a TLS 1.2-only choice
// outlasts the connection.
void TlsLayer::reset()
{
    control_ = nullptr;
    host_.clear();
    trusted_.clear();
    fingerprint_.clear();
    protectData_ = false;
}

// False while no control connection has finished its handshake.
bool TlsLayer::controlOverTls13() const
{
    return control_ && control_->sessionProtocol() == QSsl::TlsV1_3;
}

void TlsLayer::secureControl(QTcpSocket* socket, const QString& host, const QByteArray& trusted,
                             QObject* context, const Done& done)
{
    // Clearing first keeps a previous connection's socket and fingerprint from being used by this
    // connection's data transfers.
    reset();
    host_ = host;
    trusted_ = trusted;
    // The cast assumes the socket came from newSocket.
    secure(static_cast<QSslSocket*>(socket), false, context, done);
}

void TlsLayer::secureData(QTcpSocket* socket, QObject* context, const Done& done)
{
    // Without data protection the callback runs at once with success and the data socket stays
    // plain.
    if (!dataProtected())
        return done(ResultOk, QString());
    secure(static_cast<QSslSocket*>(socket), true, context, done);
}

void TlsLayer::secure(QSslSocket* socket, bool data, QObject* context, const Done& done)
{
    // The callback is shared among the handlers below; end moves it out and clears it before
    // calling, so only the first of encrypted, errorOccurred or disconnected reports, and later
    // signals do nothing.
    auto pending = std::make_shared<Done>(done);
    auto end = [pending](int result, const QString& message) {
        if (!*pending)
            return;
        const Done d = std::move(*pending);
        *pending = nullptr;
        d(result, message);
    };
    // The reason a refused certificate gives, once sslErrors has told it.
    auto refusal = std::make_shared<std::pair<int, QString>>(ResultTlsFailed, QString());

    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The session is kept so the data connections can resume it.
    c.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // TLS 1.2 or later; TLS 1.2 alone for a server whose data connections failed over TLS 1.3
    // (see FtpClient).
    c.setProtocol(tls12Only_ ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
    if (data) {
        // Needs a control connection that finished its handshake: control_ is dereferenced without
        // a check.
        c.setSessionTicket(control_->sslConfiguration().sessionTicket());
        // The curve the server took for the control connection's key exchange, offered alone: a
        // server that allows only another than the library's first choice (vsftpd: P-256) would
        // otherwise ask for it again on every data connection, a round trip each.
        const QSslKey agreed = control_->sslConfiguration().ephemeralServerKey();
        // Maps the key's size to a curve name, e.g. a 384-bit EC key gives "secp384r1"; a non-EC
        // key or another size leaves the library's curve list as it is.
        const char* curve = agreed.algorithm() != QSsl::Ec ? nullptr
            : agreed.length() == 256                        ? "prime256v1"
            : agreed.length() == 384                        ? "secp384r1"
            : agreed.length() == 521                        ? "secp521r1"
                                                            : nullptr;
        if (curve)
            c.setEllipticCurves({QSslEllipticCurve::fromShortName(QLatin1String(curve))});
    }
    socket->setSslConfiguration(c);
    socket->setPeerVerifyName(host_);

    QObject::connect(socket, &QSslSocket::sslErrors, context,
                     [this, socket, data, refusal](const QList<QSslError>& errors) {
        // For a control connection the fingerprint is kept even when refused, so serverCertificate
        // can show it.
        const QByteArray seen = sha256(socket);
        if (!data)
            fingerprint_ = seen;
        // The owner's choice for the control connection; the control connection's own
        // certificate for a data connection.
        const QByteArray accepted = data ? fingerprint_ : trusted_;
        // Only an exact, non-empty match overrides the verification errors and lets the handshake
        // go on.
        if (!seen.isEmpty() && seen == accepted) {
            socket->ignoreSslErrors();
            return;
        }
        // Otherwise only the reason is recorded: the handshake then fails, and the failed handler
        // below reports this code and text instead of a generic failure. A data certificate
        // differing from the control one, or a control certificate differing from the accepted
        // one, gives ResultCertificateChanged; a control certificate with nothing accepted gives
        // ResultCertificateUnknown.
        if (data) {
            *refusal = {ResultCertificateChanged,
                        FtpClient::tr("Il server %1 ha presentato sulla connessione dati un certificato diverso da "
                                     "quello della connessione di controllo: la connessione dati è stata "
                                     "rifiutata e nulla è stato inviato su di essa. Qualcuno potrebbe "
                                     "trovarsi tra questo computer e il server.\r\nImpronta SHA-256 della "
                                     "connessione di controllo: %2\r\nImpronta SHA-256 ricevuta: %3")
                            .arg(host_, FingerprintText(fingerprint_), FingerprintText(seen))};
        } else if (!trusted_.isEmpty()) {
            *refusal = {ResultCertificateChanged,
                        FtpClient::tr("Il certificato del server %1 è cambiato: non è quello accettato in "
                                     "precedenza (il nuovo %2).\r\nImpronta SHA-256 accettata: %3\r\nImpronta "
                                     "SHA-256 ricevuta: %4\r\nLa connessione è stata rifiutata e la "
                                     "password non è stata inviata.")
                            .arg(host_, certificateProblem(errors, host_), FingerprintText(trusted_),
                                 FingerprintText(seen))};
        } else {
            *refusal = {ResultCertificateUnknown,
                        FtpClient::tr("Il certificato del server %1 %2.\r\nImpronta SHA-256: %3")
                            .arg(host_, certificateProblem(errors, host_), FingerprintText(seen))};
        }
    });
    QObject::connect(socket, &QSslSocket::encrypted, context, [this, socket, data, end] {
        if (!data) {
            // The control socket is remembered only on success, which is what lets data
            // connections take its session ticket and curve.
            control_ = socket;
            fingerprint_ = sha256(socket);
        }
        end(ResultOk, QString());
    });
    // Connected to both errorOccurred and disconnected; whichever fires first reports, through
    // end.
    const auto failed = [this, socket, data, refusal, end] {
        if (!refusal->second.isEmpty())
            return end(refusal->first, refusal->second);
        // A version mismatch is told apart only on the control connection; the message names the
        // versions according to tls12Only_.
        if (!data && versionRefused(socket->errorString()))
            return end(ResultTlsFailed,
                       FtpClient::tr("La negoziazione della connessione cifrata (TLS) con il server %1 non è "
                                    "riuscita: il server e questo programma non hanno una versione di TLS in "
                                    "comune. Questo programma usa %2; il server ne offre solo altre (%3). "
                                    "Connessione chiusa, la password non è stata inviata. Perché "
                                    "l'aggiornamento sia cifrato, chiedere al fornitore dello spazio web di "
                                    "attivare TLS 1.2 o TLS 1.3 per l'FTP.")
                           .arg(host_,
                                tls12Only_ ? FtpClient::tr("TLS 1.2") : FtpClient::tr("TLS 1.2 e TLS 1.3"),
                                tls12Only_ ? FtpClient::tr("TLS 1.3 o versioni più vecchie")
                                           : FtpClient::tr("versioni più vecchie di TLS 1.2, non più sicure")));
        // Any other failure is a data-connection failure (ResultDataConnection) or a failed
        // control negotiation (ResultTlsFailed).
        end(data ? ResultDataConnection : ResultTlsFailed,
            data ? FtpClient::tr("Impossibile aprire la connessione dati: la negoziazione della "
                                "cifratura (TLS) non è riuscita")
                 : FtpClient::tr("La negoziazione della connessione cifrata (TLS) con il server non è "
                                "riuscita: connessione chiusa, la password non è stata inviata"));
    };
    QObject::connect(socket, &QSslSocket::errorOccurred, context, failed);
    QObject::connect(socket, &QSslSocket::disconnected, context, failed);
    // Started only after every handler is connected, so no signal of the handshake can be missed.
    socket->startClientEncryption();
}

} // namespace orv::ftp
