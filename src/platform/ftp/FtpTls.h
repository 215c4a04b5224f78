#pragma once
// FTP over TLS in its explicit form, under the FTP client: the control connection turns encrypted
// after AUTH TLS, and each data connection is encrypted resuming the control connection's TLS
// session (servers check that the data comes from the client that logged in, and refuse a data
// connection with a session of its own).
//
// The server's certificate must be vouched for by the system's authorities and carry the server's
// name, or be the very certificate the owner accepted (by its SHA-256 fingerprint). A data
// connection must present the control connection's certificate.
#include <QByteArray>
#include <QString>

#include <functional>

class QObject;
class QSslSocket;
class QTcpServer;
class QTcpSocket;

namespace orv::ftp {

// "AB:CD:...": a SHA-256 fingerprint as `openssl x509 -fingerprint -sha256` prints it.
QString FingerprintText(const QByteArray& sha256);
// A SHA-256 fingerprint written in hex, either case, its pairs joined by colons or not (blanks
// around it ignored); empty when the text is none.
QByteArray ParseFingerprint(const QString& text);

class TlsLayer {
public:
    // result: as FtpClient's (ResultOk, or a failure with its message in Italian).
    using Done = std::function<void(int result, const QString& message)>;

    // A socket that carries plain bytes until it is secured (SOCKS handshakes go through it).
    static QTcpSocket* newSocket(QObject* parent);
    // A listener for active data connections whose sockets can be secured.
    static QTcpServer* newListener(QObject* parent);

    // Forgets the previous connection: its session, its certificate, its protection.
    void reset();
    // Encrypts the control connection (after the server's 234). host: the name the certificate
    // must carry; trusted: the fingerprint the owner accepted for it, or empty. The socket's
    // handlers live as long as context's connections to it. done is called once.
    void secureControl(QTcpSocket* socket, const QString& host, const QByteArray& trusted,
                       QObject* context, const Done& done);
    // Encrypts a data connection when the data is to be protected, otherwise calls done at once.
    void secureData(QTcpSocket* socket, QObject* context, const Done& done);

    // The control connection ended.
    void closed()
    {
        control_ = nullptr;
        protectData_ = false;
    }
    bool controlSecure() const { return control_ != nullptr; }
    void setDataProtected(bool on) { protectData_ = on; }
    bool dataProtected() const { return control_ && protectData_; }
    // The SHA-256 fingerprint of the certificate the server showed last (also one refused).
    QByteArray peerFingerprint() const { return fingerprint_; }
    // TLS 1.2 alone from the next connection on, rather than TLS 1.2 or later.
    void setTls12Only(bool on) { tls12Only_ = on; }
    bool tls12Only() const { return tls12Only_; }
    // Whether the control connection went over TLS 1.3.
    bool controlOverTls13() const;

private:
    void secure(QSslSocket* socket, bool data, QObject* context, const Done& done);

    QSslSocket* control_ = nullptr; // once encrypted
    QString host_;
    QByteArray trusted_, fingerprint_;
    bool protectData_ = false;
    bool tls12Only_ = false; // kept over reset(): it belongs to the server, not the connection
};

} // namespace orv::ftp
