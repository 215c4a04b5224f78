// The FTP client against a real server (pyftpdlib on loopback) and a scripted one for refusals,
// dropped connections and silence.
#include "platform/ftp/FtpClient.h"
#include "support/FtpProxy.h"
#include "support/FtpServers.h"
#include "support/SocksServers.h"
#include "support/TlsFtpServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace orv::ftp;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Client {
    FtpClient ftp;
    QStringList trace, list;
    Client(quint16 port, const QString& user = QLatin1String(PyFtpServer::kUser),
           const QString& pass = QLatin1String(PyFtpServer::kPassword))
    {
        ftp.hostName = QStringLiteral("127.0.0.1");
        ftp.port = port;
        ftp.userName = user;
        ftp.password = pass;
        // Longer than any answer takes on a busy machine: a time-out here is a hung server, not
        // a slow one. The time-out's own case sets a short one where it means it.
        ftp.controlTimeoutMs = 60000;
        ftp.dataTimeoutMs = 60000;
        QObject::connect(&ftp, &FtpClient::traceLine, [this](const QString& l) { trace << l; });
        QObject::connect(&ftp, &FtpClient::listLine, [this](const QString& l) { list << l; });
    }
    FtpClient::Outcome login()
    {
        ftp.connectToServer();
        return ftp.waitForOperation();
    }
};

// The memory the process holds now (resident pages).
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A server that, once connected, sends head and then the same piece again and again, up to total
// bytes, as fast as the client takes them (never holding much of it at once itself). Told not to
// read, it takes nothing from the connection.
class Flood : public QObject {
public:
    Flood(QByteArray piece, qint64 total, const QByteArray& head = {}, bool reads = true)
        : piece_(std::move(piece)), left_(total)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this, head, reads] {
            socket_ = server_.nextPendingConnection();
            if (!reads)
                socket_->setReadBufferSize(1);
            connect(socket_, &QTcpSocket::bytesWritten, this, &Flood::feed);
            socket_->write(head);
            feed();
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    void feed()
    {
        while (left_ > 0 && socket_->state() == QAbstractSocket::ConnectedState
               && socket_->bytesToWrite() < 256 * 1024) {
            socket_->write(piece_.left(qsizetype(qMin<qint64>(piece_.size(), left_))));
            left_ -= piece_.size();
        }
    }
    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray piece_;
    qint64 left_;
};

// A listener whose connections can turn encrypted.
class SslListener : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        addPendingConnection(s);
    }
};

// An FTP server over explicit TLS (AUTH TLS, PROT P) that takes a store's first bytes and then
// drops its data connection with 426, or shows another certificate on the data connection.
class TroubledTlsServer : public QObject {
public:
    QStringList commands;
    qint64 cutAfter = 1000;
    const TestCertificate* dataCertificate = nullptr; // another than the control connection's

    explicit TroubledTlsServer(const TestCertificate& c) : certificate_(c)
    {
        control_.listen(QHostAddress::LocalHost, 0);
        connect(&control_, &QTcpServer::newConnection, this, [this] {
            auto* s = static_cast<QSslSocket*>(control_.nextPendingConnection());
            configure(s, certificate_);
            s->write("220 Pronto\r\n");
            connect(s, &QSslSocket::readyRead, this, [this, s] { onCommands(s); });
        });
    }
    quint16 port() const { return control_.serverPort(); }

private:
    static void configure(QSslSocket* s, const TestCertificate& c)
    {
        QFile cert(c.cert), key(c.key);
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        s->setLocalCertificate(QSslCertificate(cert.readAll()));
        s->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    }
    void onCommands(QSslSocket* s)
    {
        while (s->canReadLine()) {
            const QByteArray line = s->readLine().trimmed();
            commands << QString::fromUtf8(line);
            const QByteArray verb = line.split(' ').value(0).toUpper();
            if (verb == "AUTH") {
                s->write("234 AUTH TLS ok\r\n");
                s->flush();
                s->startServerEncryption();
            } else if (verb == "USER") {
                s->write("331 Password\r\n");
            } else if (verb == "PASS") {
                s->write("230 Dentro\r\n");
            } else if (verb == "PWD") {
                s->write("257 \"/\"\r\n");
            } else if (verb == "PASV") {
                passive(s);
            } else if (verb == "STOR") {
                s->write("150 Invia\r\n");
            } else if (verb == "QUIT") {
                s->write("221 Ciao\r\n");
            } else {
                s->write("200 Ok\r\n");
            }
        }
    }
    void passive(QSslSocket* control)
    {
        auto* data = new SslListener;
        data->setParent(this);
        data->listen(QHostAddress::LocalHost, 0);
        connect(data, &QTcpServer::newConnection, this, [this, data, control] {
            auto* s = static_cast<QSslSocket*>(data->nextPendingConnection());
            configure(s, dataCertificate ? *dataCertificate : certificate_);
            auto received = std::make_shared<qint64>(0);
            connect(s, &QSslSocket::readyRead, this, [s, control, received, this] {
                *received += s->readAll().size();
                if (*received >= cutAfter && s->state() == QAbstractSocket::ConnectedState) {
                    s->abort();
                    control->write("426 Failure reading network stream.\r\n");
                }
            });
            s->startServerEncryption();
            data->close();
        });
        const quint16 p = data->serverPort();
        control->write("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p >> 8) + ","
                       + QByteArray::number(p & 0xff) + ")\r\n");
    }

    const TestCertificate& certificate_;
    SslListener control_;
};

} // namespace

class FtpClientTest : public QObject {
    Q_OBJECT
private slots:
    void realServer_data();
    void realServer();
    void overTls_data();
    void overTls();
    void refusals_data();
    void refusals();
    void passiveGoesToControlPeer();
    void disconnectDuringStore();
    void silentServerTimesOut();
    void deadAddressFailsWithinTimeout();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void firewallLogins_data();
    void firewallLogins();
    void gatewaySilentOrClosingIsTheFirewall_data();
    void gatewaySilentOrClosingIsTheFirewall();
    void refusedPasvFallsBackToEpsv();
    void endlessListingStopped_data();
    void unendedGreetingIsNoSilence();
    void tlsDataFailuresNamed_data();
    void tlsDataFailuresNamed();
    void unreadableSizeAskedByListing();
    void endlessListingStopped();
    void bracketedIpv6Accepted_data();
    void bracketedIpv6Accepted();
    void gatewayRefusalsNameWhoRefused_data();
    void gatewayRefusalsNameWhoRefused();
    void socks4CarriesTheSession_data();
    void socks4CarriesTheSession();
    void socks4RefusalsNamed_data();
    void socks4RefusalsNamed();
    void socks5RefusalsNamed_data();
    void socks5RefusalsNamed();
    void socks5LoginInUtf8();
    void wholeUploadThroughSocks5_data();
    void wholeUploadThroughSocks5();
    void badSettingsRefused_data();
    void badSettingsRefused();
    void abortEndsWaitingStore();
    void endlessReplyRefused_data();
    void endlessReplyRefused();
    void loginAskedAgainFails_data();
    void loginAskedAgainFails();
    void serverThatNeverReads();
    void parseListedFile_data();
    void parseListedFile();
    void storedDigestIsTheFile();
    void parseListLine_data();
    void parseListLine();
    void storeOverTroubledLine_data();
    void storeOverTroubledLine();
    void storeCheckedByListing_data();
    void storeCheckedByListing();
    void commandsOfStores_data();
    void commandsOfStores();
    void storesCheckedTogether_data();
    void storesCheckedTogether();
    void sizesAskedOneByOne_data();
    void sizesAskedOneByOne();
    void listingEndsWithTheServersWord_data();
    void listingEndsWithTheServersWord();
};

void FtpClientTest::realServer_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("passive") << false;
    QTest::newRow("active") << true;
}

void FtpClientTest::overTls_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("firewall");
    QTest::newRow("vsftpd, passive") << int(TlsFtpServer::Vsftpd) << false << 0;
    QTest::newRow("vsftpd, active") << int(TlsFtpServer::Vsftpd) << true << 0;
    QTest::newRow("vsftpd through SOCKS 4") << int(TlsFtpServer::Vsftpd) << false << 1;
    QTest::newRow("vsftpd through SOCKS 5") << int(TlsFtpServer::Vsftpd) << false << 2;
    QTest::newRow("proftpd, passive") << int(TlsFtpServer::Proftpd) << false << 0;
    QTest::newRow("proftpd, active") << int(TlsFtpServer::Proftpd) << true << 0;
    QTest::newRow("pure-ftpd, passive") << int(TlsFtpServer::PureFtpd) << false << 0;
    QTest::newRow("pure-ftpd, active") << int(TlsFtpServer::PureFtpd) << true << 0;
}

// Servers that require TLS on both connections (vsftpd also the same session on the data
// connection): the login, a store and a listing go encrypted, directly and through SOCKS.
void FtpClientTest::overTls()
{
    QFETCH(int, kind);
    QFETCH(bool, active);
    QFETCH(int, firewall);
    if (const QString why = TlsFtpServer::unavailable(TlsFtpServer::Kind(kind)); !why.isEmpty())
        QSKIP(qPrintable(why));
    TestCertificate certificate;
    QVERIFY(certificate.make());
    QTemporaryDir root, local;
    TlsFtpServer server;
    QVERIFY2(server.start(TlsFtpServer::Kind(kind), root.path(), {"shop"}, certificate),
             qPrintable(server.output()));
    Dante dante;
    Client c(server.port(), server.user, server.password);
    if (firewall != 0) {
        if (const QString why = dante.start(1); !why.isEmpty())
            QSKIP(qPrintable(why));
        c.ftp.firewallType = firewall;
        c.ftp.firewallHost = QStringLiteral("127.0.0.1");
        c.ftp.firewallPort = dante.port();
    }
    c.ftp.activeMode = active;
    c.ftp.requireTls = true;
    c.ftp.trustedCertificate = ParseFingerprint(certificate.fingerprint);
    QStringList notices;
    QObject::connect(&c.ftp, &FtpClient::notice, [&notices](const QString& text) { notices << text; });
    const auto login = c.login();
    QVERIFY2(login.ok(), qPrintable(login.message + c.trace.join(QString()) + server.output()));
    QVERIFY(c.ftp.encrypted());
    QVERIFY(c.ftp.dataEncrypted());
    const qsizetype auth = c.trace.indexOf("AUTH TLS\r\n");
    QVERIFY(auth >= 0 && auth < c.trace.indexOf(QRegularExpression("USER [^\\r]*\\r\\n")));
    QVERIFY(c.trace.contains("PROT P\r\n"));

    c.ftp.changeFolder(QStringLiteral("shop"));
    QVERIFY(c.ftp.waitForOperation().ok());
    QByteArray bytes(1024 * 1024 + 5, Qt::Uninitialized);
    QRandomGenerator gen(11);
    for (char& b : bytes)
        b = char(gen.generate() & 0xff);
    writeFile(local.filePath("pic.jpg"), bytes);
    c.ftp.transferType = Binary;
    for (int i = 0; i < 2; ++i) { // a second data connection resumes the session too
        c.ftp.storeFile(QStringLiteral("pic.jpg"), local.filePath("pic.jpg"));
        const auto stored = c.ftp.waitForOperation();
        QVERIFY2(stored.ok(), qPrintable(stored.message + server.output()));
        QCOMPARE(readFile(root.filePath("shop/pic.jpg")), bytes);
    }
    c.ftp.listFolder();
    const auto listed = c.ftp.waitForOperation();
    QVERIFY2(listed.ok(), qPrintable(listed.message));
    QCOMPARE(c.list.size(), 1);
    QVERIFY(c.list.first().contains(QStringLiteral("pic.jpg")));
    // A server whose data connections fail over TLS 1.3 is served over TLS 1.2, told once; the
    // password never went in clear on the way.
    QVERIFY2(notices.size() <= 1, qPrintable(notices.join('\n')));
    if (!notices.isEmpty())
        QVERIFY(notices.first().contains(QStringLiteral("prosegue con TLS 1.2, sempre cifrato")));
    QVERIFY(c.ftp.encrypted() && c.ftp.dataEncrypted());
    c.ftp.quit();
    c.ftp.waitForOperation();
}

// The whole round against pyftpdlib: login, folders, stores in both modes, SITE, ALLO, LIST, QUIT.
void FtpClientTest::realServer()
{
    QFETCH(bool, active);
    QTemporaryDir root, local;
    PyFtpServer server;
    QVERIFY2(server.start(root.path()), "pyftpdlib did not start");
    Client c(server.port());
    c.ftp.activeMode = active;

    QSignalSpy logins(&c.ftp, &FtpClient::loginComplete);
    QVERIFY(c.login().ok());
    QCOMPARE(logins.count(), 1);
    QCOMPARE(c.ftp.connected(), 1);

    c.ftp.queryFolder();
    QVERIFY(c.ftp.waitForOperation().ok());
    QCOMPARE(c.ftp.currentFolder(), QStringLiteral("/"));

    c.ftp.makeFolder(QStringLiteral("shop"));
    QVERIFY(c.ftp.waitForOperation().ok());
    c.ftp.changeFolder(QStringLiteral("shop"));
    QCOMPARE(c.ftp.waitForOperation().operation, int(OpChangeFolder));
    c.ftp.queryFolder();
    c.ftp.waitForOperation();
    QCOMPARE(c.ftp.currentFolder(), QStringLiteral("/shop"));

    // 3 MB of random bytes go through unchanged in binary mode.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& b : bytes)
        b = char(gen.generate() & 0xff);
    writeFile(local.filePath("pic.jpg"), bytes);
    c.ftp.allocate(bytes.size());
    QVERIFY(c.ftp.waitForOperation().ok());
    c.ftp.transferType = Binary;
    c.ftp.storeFile(QStringLiteral("pic.jpg"), local.filePath("pic.jpg"));
    const auto stored = c.ftp.waitForOperation();
    QVERIFY2(stored.ok(), qPrintable(stored.message));
    QCOMPARE(readFile(root.filePath("shop/pic.jpg")), bytes);

    // ASCII: the server receives CR LF lines (and keeps its own line ends).
    writeFile(local.filePath("s.pl"), "#!/usr/bin/perl\nprint 1;\n");
    c.ftp.transferType = Ascii;
    c.ftp.storeFile(QStringLiteral("s.pl"), local.filePath("s.pl"));
    QVERIFY(c.ftp.waitForOperation().ok());
    QCOMPARE(readFile(root.filePath("shop/s.pl")), QByteArray("#!/usr/bin/perl\nprint 1;\n"));
    QVERIFY(c.trace.contains(QStringLiteral("TYPE A\r\n")));

    c.ftp.sendCommand(QStringLiteral("SITE chmod 755 s.pl"));
    QVERIFY(c.ftp.waitForOperation().ok());
    QVERIFY(QFileInfo(root.filePath("shop/s.pl")).permissions() & QFileDevice::ExeOwner);
    c.ftp.sendCommand(QStringLiteral("SITE chmod 666 missing.ris"));
    QCOMPARE(c.ftp.waitForOperation().result, 20550);

    c.ftp.parentFolder();
    QVERIFY(c.ftp.waitForOperation().ok());
    c.ftp.listFolder();
    QVERIFY(c.ftp.waitForOperation().ok());
    QCOMPARE(c.list.size(), 1);
    const ListEntry e = ParseListLine(c.list.first());
    QCOMPARE(e.kind, ListEntry::Folder);
    QCOMPARE(e.name, QStringLiteral("shop"));

    QSignalSpy closed(&c.ftp, &FtpClient::connectionClosed);
    c.ftp.quit();
    c.ftp.waitForOperation();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(c.ftp.connected(), 0);

    // Every line is traced, the password never.
    const QString all = c.trace.join(QString());
    QVERIFY(all.contains(QStringLiteral("PASS (hidden)\r\n")));
    QVERIFY(!all.contains(QLatin1String(PyFtpServer::kPassword)));
    QVERIFY(all.contains(QStringLiteral("230 ")));
    QVERIFY(c.trace.contains(QStringLiteral("226 Transfer complete.\r\n")));
}

void FtpClientTest::refusals_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("stillConnected");
    QTest::addColumn<QString>("message"); // empty: the server's reply as it came
    QTest::newRow("550 on CWD") << QByteArray("CWD") << QByteArray("550 No such folder") << 20550 << true << QString();
    QTest::newRow("450 on STOR") << QByteArray("STOR") << QByteArray("450 Busy") << 20450 << true << QString();
    QTest::newRow("425 on STOR") << QByteArray("STOR") << QByteArray("425 No data connection")
                                 << int(ResultDataConnection) << true << QString();
    QTest::newRow("503 on PASV") << QByteArray("PASV") << QByteArray("503 Bad sequence") << 20503 << true << QString();
    QTest::newRow("421 on CWD") << QByteArray("CWD") << QByteArray("421 Going down") << 20421 << false << QString();
    QTest::newRow("530 on PASS") << QByteArray("PASS") << QByteArray("530 Login incorrect") << 20530 << false
                                 << QStringLiteral("Il server ha rifiutato l'accesso: 530 Login incorrect");
}

// Each refusal ends the operation with 20000 + its code and the server's text; a refused login
// says that the server refused it.
void FtpClientTest::refusals()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(bool, stillConnected);
    QFETCH(QString, message);
    QTemporaryDir local;
    writeFile(local.filePath("a.htm"), "hello");
    FakeFtpServer server;
    server.replies[verb] = reply;
    Client c(server.port(), "u", "p");
    auto outcome = c.login();
    if (verb != "PASS") {
        QVERIFY(outcome.ok());
        if (verb == "CWD")
            c.ftp.changeFolder(QStringLiteral("shop"));
        else
            c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("a.htm"));
        outcome = c.ftp.waitForOperation();
    }
    QCOMPARE(outcome.result, result);
    if (result != int(ResultDataConnection))
        QCOMPARE(outcome.message, message.isEmpty() ? QString::fromUtf8(reply) : message);
    QCOMPARE(c.ftp.connected() > 0, stillConnected);
    QCOMPARE(c.ftp.busy(), false);
}

// A 227 naming another machine is not followed: the data goes to the control connection's peer.
void FtpClientTest::passiveGoesToControlPeer()
{
    QTemporaryDir local;
    writeFile(local.filePath("a.htm"), "<p>ciao</p>\n");
    FakeFtpServer server;
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("a.htm"));
    const auto outcome = c.ftp.waitForOperation();
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(server.stored, QByteArray("<p>ciao</p>\n"));
    QVERIFY(server.commands.contains(QStringLiteral("TYPE I")));
    QVERIFY(server.commands.contains(QStringLiteral("STOR a.htm")));
}

void FtpClientTest::disconnectDuringStore()
{
    QTemporaryDir local;
    writeFile(local.filePath("big.jpg"), QByteArray(8 * 1024 * 1024, 'x'));
    FakeFtpServer server;
    server.dropStoreAfter = 100000;
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    c.ftp.storeFile(QStringLiteral("big.jpg"), local.filePath("big.jpg"));
    const auto outcome = c.ftp.waitForOperation();
    QVERIFY(!outcome.ok());
    QVERIFY2(outcome.result == ResultConnectionLost || outcome.result == ResultDataConnection,
             qPrintable(QString::number(outcome.result)));
    QVERIFY(!outcome.message.isEmpty());
    QCOMPARE(c.ftp.connected(), 0);
}

// A server that stops answering ends the wait after the time-out with a clear message.
void FtpClientTest::silentServerTimesOut()
{
    FakeFtpServer server;
    server.replies["CWD"] = "silent";
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    c.ftp.controlTimeoutMs = 1000;  // after the login, whose answers may be slow to come
    c.ftp.changeFolder(QStringLiteral("shop"));
    const auto outcome = c.ftp.waitForOperation();
    QCOMPARE(outcome.result, int(ResultTimeout));
    QCOMPARE(outcome.message, QStringLiteral("Il server non ha risposto entro 1 secondi"));
    QCOMPARE(c.ftp.connected(), 0);

    // The greeting never comes: the login ends the same way.
    QTcpServer mute;
    mute.listen(QHostAddress::LocalHost, 0);
    Client d(mute.serverPort(), "u", "p");
    d.ftp.controlTimeoutMs = 1000;
    QCOMPARE(d.login().result, int(ResultTimeout));
}

void FtpClientTest::deadAddressFailsWithinTimeout()
{
    Client c(freeLoopbackPort(), "u", "p");
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultConnectFailed));
    QVERIFY(outcome.message.startsWith(QStringLiteral("Impossibile collegarsi al server")));
}

void FtpClientTest::controlCharactersRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CR LF") << QStringLiteral("a.htm\r\nDELE index.htm");
    QTest::newRow("LF") << QStringLiteral("a\nb");
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}

// No argument may carry a second command to the server.
void FtpClientTest::controlCharactersRefused()
{
    QFETCH(QString, name);
    QTemporaryDir local;
    writeFile(local.filePath("a.htm"), "x");
    FakeFtpServer server;
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    const int before = server.commands.size();
    c.ftp.changeFolder(name);
    QCOMPARE(c.ftp.waitForOperation().result, int(ResultBadArgument));
    c.ftp.makeFolder(name);
    QCOMPARE(c.ftp.waitForOperation().result, int(ResultBadArgument));
    c.ftp.storeFile(name, local.filePath("a.htm"));
    QCOMPARE(c.ftp.waitForOperation().result, int(ResultBadArgument));
    c.ftp.sendCommand(QStringLiteral("SITE chmod 755 ") + name);
    QCOMPARE(c.ftp.waitForOperation().result, int(ResultBadArgument));
    QTest::qWait(50);
    QCOMPARE(server.commands.size(), before);

    Client d(server.port(), name, "p");
    QCOMPARE(d.login().result, int(ResultBadArgument));
}

void FtpClientTest::firewallLogins_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("firewallUser");
    QTest::addColumn<QStringList>("commands");
    const QString user = QStringLiteral("USER shopuser"), pass = QStringLiteral("PASS shoppass");
    const QString fwUser = QStringLiteral("USER fwuser"), fwPass = QStringLiteral("PASS fwpass");
    // The pipe carries the bytes to the server, so TLS is asked for as directly.
    QTest::newRow("simple pipe") << 7 << "fwuser" << QStringList{"AUTH TLS", user, pass};
    QTest::newRow("proxy USER") << 3 << "fwuser" << QStringList{fwUser, fwPass, "USER shopuser@ftp.example.it", pass};
    QTest::newRow("proxy SITE") << 4 << "fwuser" << QStringList{fwUser, fwPass, "SITE ftp.example.it", user, pass};
    QTest::newRow("proxy OPEN") << 6 << "fwuser" << QStringList{fwUser, fwPass, "OPEN ftp.example.it", user, pass};
    QTest::newRow("proxy PROXY") << 5 << "fwuser" << QStringList{fwUser, fwPass, "PROXY ftp.example.it", user, pass};
    // Without a firewall user the firewall is not logged in to: no empty USER and PASS.
    QTest::newRow("proxy USER, no firewall user") << 3 << "" << QStringList{"USER shopuser@ftp.example.it", pass};
    QTest::newRow("proxy SITE, no firewall user") << 4 << "" << QStringList{"SITE ftp.example.it", user, pass};
    QTest::newRow("proxy PROXY, no firewall user") << 5 << "" << QStringList{"PROXY ftp.example.it", user, pass};
    QTest::newRow("proxy OPEN, no firewall user") << 6 << "" << QStringList{"OPEN ftp.example.it", user, pass};
}

// Through a gateway the client connects to the firewall and logs in by its script; the server
// name never needs resolving here.
void FtpClientTest::firewallLogins()
{
    QFETCH(int, type);
    QFETCH(QString, firewallUser);
    QFETCH(QStringList, commands);
    FakeFtpServer firewall;
    Client c(21, "shopuser", "shoppass");
    c.ftp.hostName = QStringLiteral("ftp.example.it");
    c.ftp.firewallType = type;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = firewall.port();
    c.ftp.firewallUser = firewallUser;
    c.ftp.firewallPassword = QStringLiteral("fwpass");
    const auto outcome = c.login();
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(firewall.commands, commands);
    const QString all = c.trace.join(QString());
    QVERIFY(!all.contains(QStringLiteral("shoppass")));
    QVERIFY(!all.contains(QStringLiteral("fwpass")));
}

void FtpClientTest::gatewaySilentOrClosingIsTheFirewall_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("greeting"); // sent first, when not empty
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    const QString silent = QStringLiteral("Il firewall non ha risposto entro 1 secondi");
    const QString closed = QStringLiteral("Il firewall ha chiuso la connessione senza rispondere");
    const QString busy = QStringLiteral("Il firewall ha rifiutato la connessione: 421 Too many users");
    QTest::newRow("proxy USER, silent") << 3 << false << QByteArray() << int(ResultTimeout) << silent;
    QTest::newRow("proxy OPEN, closes at once") << 6 << true << QByteArray() << int(ResultConnectionLost) << closed;
    QTest::newRow("simple pipe, silent") << 7 << false << QByteArray() << int(ResultTimeout) << silent;
    QTest::newRow("simple pipe, closes at once") << 7 << true << QByteArray() << int(ResultConnectionLost) << closed;
    QTest::newRow("proxy USER, too many users") << 3 << true << QByteArray("421 Too many users\r\n") << 20421 << busy;
    QTest::newRow("simple pipe, too many users") << 7 << false << QByteArray("421 Too many users\r\n") << 20421
                                                 << busy;
}

// A gateway that takes the connection and then says nothing, closes it, or greets with a refusal
// never reached the server: the firewall is named, not the server.
void FtpClientTest::gatewaySilentOrClosingIsTheFirewall()
{
    QFETCH(int, type);
    QFETCH(bool, closes);
    QFETCH(QByteArray, greeting);
    QFETCH(int, result);
    QFETCH(QString, message);
    QTcpServer gateway;
    QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&gateway, &QTcpServer::newConnection, [&gateway, closes, greeting] {
        QTcpSocket* s = gateway.nextPendingConnection();
        s->write(greeting);
        if (closes)
            s->disconnectFromHost();
    });
    Client c(21, "shopuser", "shoppass");
    c.ftp.hostName = QStringLiteral("ftp.example.it");
    c.ftp.firewallType = type;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = gateway.serverPort();
    c.ftp.controlTimeoutMs = greeting.isEmpty() ? 1000 : 60000;
    const auto outcome = c.login();
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.result, result);
    QCOMPARE(c.ftp.connected(), 0);
}

// A server that refuses PASV (as one reached over IPv6 does, also through SOCKS 5 where the
// client cannot see it) is asked for EPSV, and only EPSV from then on.
void FtpClientTest::refusedPasvFallsBackToEpsv()
{
    QTcpServer data;
    QVERIFY(data.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&data, &QTcpServer::newConnection, [&data] {
        QTcpSocket* s = data.nextPendingConnection();
        s->write("drwxr-xr-x 2 u g 4096 Jan 1 10:00 shop\r\n");
        s->disconnectFromHost();
    });
    FakeFtpServer server;
    server.replies["PASV"] = "500 PASV non disponibile su IPv6";
    server.replies["EPSV"] = "229 Entering Extended Passive Mode (|||" + QByteArray::number(data.serverPort()) + "|)";
    server.replies["LIST"] = "226 Done";
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    for (int i = 0; i < 2; ++i) {
        c.ftp.listFolder();
        const auto listed = c.ftp.waitForOperation();
        QVERIFY2(listed.ok(), qPrintable(listed.message));
    }
    QCOMPARE(c.list.size(), 2);
    QCOMPARE(server.commands.count("PASV"), 1);
    QCOMPARE(server.commands.count("EPSV"), 2);
}

void FtpClientTest::endlessListingStopped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("many short lines") << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 10:00 a.htm\r\n");
    QTest::newRow("few long lines") << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 10:00 ") + QByteArray(4000, 'a')
                                           + QByteArray(".htm\r\n");
}

// A listing that never ends, its data coming as fast as it is taken, is stopped past what any
// folder holds (in lines or in bytes), naming the server, and the server is left.
void FtpClientTest::endlessListingStopped()
{
    QFETCH(QByteArray, line);
    Flood flood(line.repeated(qMax<qsizetype>(1, 64 * 1024 / line.size())), 8LL * 1024 * 1024 * 1024);
    FakeFtpServer server;
    const quint16 p = flood.port();
    server.replies["PASV"] = "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p >> 8) + ","
                             + QByteArray::number(p & 0xff) + ")";
    server.replies["LIST"] = "150 Here it comes";
    Client c(server.port(), "u", "p");
    QObject::disconnect(&c.ftp, &FtpClient::listLine, nullptr, nullptr);
    qint64 lines = 0;
    QObject::connect(&c.ftp, &FtpClient::listLine, [&lines](const QString&) { ++lines; });
    QVERIFY(c.login().ok());
    c.ftp.listFolder();
    const auto outcome = c.ftp.waitForOperation();
    QCOMPARE(outcome.result, int(ResultListTooLong));
    QCOMPARE(outcome.message, QStringLiteral("Il server 127.0.0.1 invia un elenco dei file che non finisce "
                                             "(oltre 1000000 righe o 256 MB): elenco interrotto, connessione chiusa"));
    QVERIFY2(lines <= 1000000 + 64 * 1024, qPrintable(QString::number(lines)));
    QCOMPARE(c.ftp.connected(), 0);
}

void FtpClientTest::tlsDataFailuresNamed_data()
{
    QTest::addColumn<bool>("otherCertificate");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("said");
    QTest::newRow("data connection cut") << false << 20426 << "426 Failure reading network stream.";
    QTest::newRow("certificate changed on the data connection") << true << int(ResultCertificateChanged)
                                                                << "un certificato diverso";
}

// Over TLS 1.3, a protected data connection cut, or showing another certificate than the control
// connection, is told as what happened: no fall back to TLS 1.2, no word of TLS versions.
void FtpClientTest::tlsDataFailuresNamed()
{
    QFETCH(bool, otherCertificate);
    QFETCH(int, result);
    QFETCH(QString, said);
    TestCertificate certificate, other;
    QVERIFY(certificate.make() && other.make());
    TroubledTlsServer server(certificate);
    if (otherCertificate)
        server.dataCertificate = &other;
    QTemporaryDir local;
    writeFile(local.filePath("a.jpg"), QByteArray(200 * 1024, 'x'));
    Client c(server.port(), "u", "p");
    c.ftp.trustedCertificate = ParseFingerprint(certificate.fingerprint);
    QStringList notices;
    QObject::connect(&c.ftp, &FtpClient::notice, [&notices](const QString& n) { notices << n; });
    const auto login = c.login();
    QVERIFY2(login.ok(), qPrintable(login.message));
    QVERIFY(c.ftp.encrypted() && c.ftp.dataEncrypted());
    c.ftp.storeFile(QStringLiteral("a.jpg"), local.filePath("a.jpg"));
    const auto stored = c.ftp.waitForOperation();
    QVERIFY2(stored.result == result, qPrintable(c.trace.join(QString()) + stored.message));
    QVERIFY2(stored.message.contains(said) && !stored.message.contains("TLS 1.3"), qPrintable(stored.message));
    QCOMPARE(notices, QStringList());
    QCOMPARE(server.commands.count(QStringLiteral("AUTH TLS")), 1);
}

// A greeting begun and never ended is told as such: the server was reached and answered.
void FtpClientTest::unendedGreetingIsNoSilence()
{
    FakeFtpServer server;
    server.greeting = "220-Benvenuto";
    Client c(server.port(), "u", "p");
    c.ftp.controlTimeoutMs = 2000;
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultBadReply));
    QCOMPARE(outcome.message, QStringLiteral("Il server 127.0.0.1 ha cominciato il messaggio di benvenuto senza "
                                             "concluderlo entro 2 secondi: connessione chiusa"));
    QVERIFY(server.commands.isEmpty());
}

// A SIZE reply whose size cannot be read tells nothing: the file is looked up in the listing,
// and the owner is told once, in words, what the server answered.
void FtpClientTest::unreadableSizeAskedByListing()
{
    QTemporaryDir local;
    FakeFtpServer server;
    server.replies["SIZE"] = "213 dimensione sconosciuta";
    Client c(server.port(), "u", "p");
    QStringList notices;
    QObject::connect(&c.ftp, &FtpClient::notice, [&notices](const QString& n) { notices << n; });
    QVERIFY(c.login().ok());
    writeFile(local.filePath("a.htm"), "ciao\n"); // the fake lists a.htm at 5 bytes
    c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("a.htm"));
    const auto stored = c.ftp.waitForOperation();
    QVERIFY2(stored.ok(), qPrintable(stored.message));
    QVERIFY(server.commands.contains(QStringLiteral("LIST a.htm")));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains("213 dimensione sconosciuta") && !notices.first().contains("-1"),
             qPrintable(notices.first()));
    // Cut, the listing shows it so.
    writeFile(local.filePath("b.htm"), "ciao, mondo\n");
    c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("b.htm"));
    const auto cut = c.ftp.waitForOperation();
    QCOMPARE(cut.result, int(ResultIncomplete));
    QVERIFY2(!cut.message.contains("-1"), qPrintable(cut.message));
}

void FtpClientTest::bracketedIpv6Accepted_data()
{
    QTest::addColumn<bool>("asFirewall");
    QTest::newRow("server [::1]") << false;
    QTest::newRow("simple pipe firewall [::1]") << true;
}

// "[::1]" as written in a URL: the address without its brackets.
void FtpClientTest::bracketedIpv6Accepted()
{
    QFETCH(bool, asFirewall);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    QStringList received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        s->write("220 Pronto\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, [s, &received] {
            while (s->canReadLine()) {
                const QByteArray line = s->readLine().trimmed();
                received << QString::fromUtf8(line);
                s->write(line.startsWith("USER") ? "331 Password\r\n"
                         : line.startsWith("PASS") ? "230 Dentro\r\n"
                                                   : "500 Sconosciuto\r\n");
            }
        });
    });
    Client c(server.serverPort(), "u", "p");
    if (asFirewall) {
        c.ftp.hostName = QStringLiteral("ftp.example.it");
        c.ftp.firewallType = 7;
        c.ftp.firewallHost = QStringLiteral("[::1]");
        c.ftp.firewallPort = server.serverPort();
    } else {
        c.ftp.hostName = QStringLiteral(" [::1] ");
    }
    const auto outcome = c.login();
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(received, (QStringList{"AUTH TLS", "USER u", "PASS p"}));
}

void FtpClientTest::gatewayRefusalsNameWhoRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("message");
    const QString reply = QStringLiteral("530 Login incorrect.");
    QTest::newRow("proxy USER: the firewall's login") << 3 << QByteArray("PASS")
        << "Il firewall ha rifiutato l'accesso con l'utente e la password del firewall: " + reply;
    QTest::newRow("proxy SITE: the firewall's way to the server") << 4 << QByteArray("SITE")
        << "Il firewall non ha aperto la connessione con il server: " + reply;
    QTest::newRow("simple pipe: the server's login") << 7 << QByteArray("PASS")
        << "Il server ha rifiutato l'accesso (risposta giunta attraverso il firewall): " + reply;
}

// A refused login through a gateway says whose settings were refused; the code stays the reply's.
void FtpClientTest::gatewayRefusalsNameWhoRefused()
{
    QFETCH(int, type);
    QFETCH(QByteArray, verb);
    QFETCH(QString, message);
    FakeFtpServer firewall;
    firewall.replies[verb] = "530 Login incorrect.";
    Client c(21, "shopuser", "shoppass");
    c.ftp.hostName = QStringLiteral("ftp.example.it");
    c.ftp.firewallType = type;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = firewall.port();
    c.ftp.firewallUser = QStringLiteral("fwuser");
    c.ftp.firewallPassword = QStringLiteral("fwpass");
    const auto outcome = c.login();
    QCOMPARE(outcome.result, 20530);
    QCOMPARE(outcome.message, message);
    QCOMPARE(c.ftp.connected(), 0);
}

void FtpClientTest::socks4CarriesTheSession_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("addressAndUser"); // of the request, after its port
    QTest::newRow("address: plain SOCKS 4") << "127.0.0.1" << QByteArray("\x7f\0\0\x01" "fwuser\0", 11);
    QTest::newRow("name: SOCKS 4a") << "localhost" << QByteArray("\0\0\0\x01" "fwuser\0localhost\0", 21);
}

// Through a SOCKS 4 firewall whose grant comes in one piece with the server's greeting: the login,
// a store and a listing, each data connection asked of the firewall in the same form.
void FtpClientTest::socks4CarriesTheSession()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, addressAndUser);
    QTemporaryDir root, local;
    PyFtpServer server;
    QVERIFY(server.start(root.path()));
    Socks4StandIn firewall;
    writeFile(local.filePath("a.htm"), "<p>ciao</p>");
    Client c(server.port());
    c.ftp.hostName = host;
    c.ftp.firewallType = 1;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = firewall.port();
    c.ftp.firewallUser = QStringLiteral("fwuser");
    const auto login = c.login();
    QVERIFY2(login.ok(), qPrintable(login.message));
    QVERIFY(c.trace.contains(QStringLiteral("USER %1\r\n").arg(QLatin1String(PyFtpServer::kUser))));
    c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("a.htm"));
    const auto stored = c.ftp.waitForOperation();
    QVERIFY2(stored.ok(), qPrintable(stored.message));
    QCOMPARE(readFile(root.filePath("a.htm")), QByteArray("<p>ciao</p>"));
    c.ftp.listFolder();
    QVERIFY(c.ftp.waitForOperation().ok());
    QCOMPARE(c.list.size(), 1);
    QVERIFY(c.list.first().trimmed().endsWith(QStringLiteral(" a.htm")));

    QCOMPARE(firewall.requests.size(), 3);
    QCOMPARE(firewall.requests.first().left(4),
             QByteArray("\x04\x01", 2) + char(server.port() >> 8) + char(server.port() & 0xff));
    for (const QByteArray& request : firewall.requests)
        QCOMPARE(request.mid(4), addressAndUser);
}

void FtpClientTest::socks4RefusalsNamed_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    const QByteArray refused("\0\x5b\0\0\0\0\0\0", 8);
    QTest::newRow("refused") << "127.0.0.1" << refused
                             << "Il firewall ha rifiutato la connessione con 127.0.0.1 (porta 2121)";
    QTest::newRow("refused, server by name") << "ftp.example.it" << refused
        << "Il firewall ha rifiutato la connessione con ftp.example.it (porta 2121). Il server è indicato per "
           "nome, che un firewall Socks 4 accetta solo nella forma Socks 4a: per questo il firewall deve essere "
           "Socks 4a o Socks 5. Scegliere il tipo Socks 5 nelle impostazioni del firewall, se il firewall lo "
           "offre, oppure indicare il server con il suo indirizzo IPv4";
    QTest::newRow("refused, server by IPv6 address") << "[2001:db8::7]" << refused
        << "Il firewall ha rifiutato la connessione con 2001:db8::7 (porta 2121). Il server è indicato con un "
           "indirizzo IPv6, che un firewall Socks 4 non può raggiungere: per questo il firewall deve essere "
           "Socks 4a o Socks 5. Scegliere il tipo Socks 5 nelle impostazioni del firewall, se il firewall lo "
           "offre, oppure indicare il server con il suo indirizzo IPv4";
    QTest::newRow("no identd") << "127.0.0.1" << QByteArray("\0\x5c\0\0\0\0\0\0", 8)
                               << "Il firewall ha rifiutato la connessione: non ha potuto verificare l'utente "
                                  "del computer (identd)";
    QTest::newRow("an FTP server, not a firewall") << "127.0.0.1" << QByteArray("220 FTP server ready\r\n")
                                                   << "Il firewall non ha risposto come un firewall Socks 4";
    QTest::newRow("closed without a word") << "127.0.0.1" << QByteArray()
                                           << "Il firewall ha chiuso la connessione senza rispondere";
}

// A SOCKS 4 firewall that does not grant is named, at once, and nothing goes to a server.
void FtpClientTest::socks4RefusalsNamed()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    Socks4StandIn firewall;
    firewall.answer = answer;
    Client c(2121, "u", "p");
    c.ftp.hostName = host;
    c.ftp.firewallType = 1;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = firewall.port();
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultConnectFailed));
    QCOMPARE(outcome.message, message);
    QCOMPARE(firewall.requests.size(), 1);
    QVERIFY(c.trace.isEmpty());
    QCOMPARE(c.ftp.connected(), 0);
}

void FtpClientTest::socks5RefusalsNamed_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::newRow("no firewall at the port") << false << 0 << 0 << ""
        << "Impossibile collegarsi al firewall: la connessione è stata rifiutata";
    QTest::newRow("login wanted") << true << 0xff << 0 << ""
        << "Il firewall chiede un utente e una password";
    QTest::newRow("login refused") << true << 0x02 << 0 << "fwuser"
        << "Il firewall ha rifiutato l'utente e la password del firewall";
    QTest::newRow("not allowed by its rules") << true << 0 << 0x02 << ""
        << "Il firewall ha rifiutato la connessione con il server";
    QTest::newRow("the server refused") << true << 0 << 0x05 << ""
        << "Il server ha rifiutato la connessione (risposta del firewall)";
    QTest::newRow("the server out of reach") << true << 0 << 0x04 << ""
        << "Il firewall non ha trovato il server o non ha potuto raggiungerlo";
}

// Each way a SOCKS 5 connection fails says in Italian whether the firewall or the server refused.
void FtpClientTest::socks5RefusalsNamed()
{
    QFETCH(bool, listening);
    QFETCH(int, method);
    QFETCH(int, reply);
    QFETCH(QString, user);
    QFETCH(QString, message);
    Socks5Refusing firewall;
    firewall.method = quint8(method);
    firewall.reply = quint8(reply);
    Client c(2121, "u", "p");
    c.ftp.firewallType = 2;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = listening ? firewall.port() : freeLoopbackPort();
    c.ftp.firewallUser = user;
    c.ftp.firewallPassword = user.isEmpty() ? QString() : QStringLiteral("fwsecret");
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultConnectFailed));
    QCOMPARE(outcome.message, message);
    if (method == 0x02)
        QVERIFY(firewall.login.contains("fwuser") && firewall.login.contains("fwsecret"));
    QVERIFY(c.trace.isEmpty());
}

// The firewall's user and password go in UTF-8, as firewalls compare them.
void FtpClientTest::socks5LoginInUtf8()
{
    Socks5Refusing firewall;
    firewall.method = 0x02;
    Client c(2121, "u", "p");
    c.ftp.firewallType = 2;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = firewall.port();
    c.ftp.firewallUser = QStringLiteral("Caffè");
    c.ftp.firewallPassword = QStringLiteral("Caffè#7");
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultConnectFailed));
    QCOMPARE(firewall.login, QByteArray("\x01\x06" "Caff\xc3\xa8" "\x08" "Caff\xc3\xa8#7"));
}

void FtpClientTest::wholeUploadThroughSocks5_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("firewallUser");
    QTest::addColumn<QByteArray>("kind"); // the address type asked of the firewall
    QTest::newRow("plain, IPv4") << false << "127.0.0.1" << "" << QByteArray("\x01", 1);
    QTest::newRow("plain, IPv4, firewall login") << false << "127.0.0.1" << "Caffè" << QByteArray("\x01", 1);
    QTest::newRow("plain, IPv6") << false << "::1" << "" << QByteArray("\x04", 1);
    QTest::newRow("plain, by name") << false << "localhost" << "fw" << QByteArray("\x03", 1);
    QTest::newRow("TLS, IPv4") << true << "127.0.0.1" << "" << QByteArray("\x01", 1);
    QTest::newRow("TLS, by name, firewall login") << true << "localhost" << "fw" << QByteArray("\x03", 1);
}

// A whole upload through a SOCKS 5 firewall: every file stored as it is, over one control
// connection that stays open from the login to the end.
void FtpClientTest::wholeUploadThroughSocks5()
{
    QFETCH(bool, tls);
    QFETCH(QString, host);
    QFETCH(QString, firewallUser);
    QFETCH(QByteArray, kind);
    QTemporaryDir root, local;
    PyFtpServer plain;
    TestCertificate certificate;
    TlsFtpServer encrypted;
    quint16 serverPort = 0;
    QString user = QLatin1String(PyFtpServer::kUser), password = QLatin1String(PyFtpServer::kPassword);
    QString folder = root.path();
    if (tls) {
        if (const QString why = TlsFtpServer::unavailable(TlsFtpServer::Proftpd); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(certificate.make());
        QVERIFY2(encrypted.start(TlsFtpServer::Proftpd, root.path(), {"shop"}, certificate),
                 qPrintable(encrypted.output()));
        serverPort = encrypted.port();
        user = encrypted.user;
        password = encrypted.password;
        folder = root.filePath("shop");
    } else {
        QVERIFY2(plain.start(root.path()), "pyftpdlib did not start");
        serverPort = plain.port();
    }
    Socks5StandIn firewall;
    firewall.user = firewallUser.toUtf8();
    firewall.password = "fw-segreto";
    Client c(serverPort, user, password);
    c.ftp.hostName = host;
    c.ftp.firewallType = 2;
    c.ftp.firewallHost = QStringLiteral("127.0.0.1");
    c.ftp.firewallPort = firewall.port();
    c.ftp.firewallUser = firewallUser;
    c.ftp.firewallPassword = QStringLiteral("fw-segreto");
    c.ftp.requireTls = tls;
    c.ftp.trustedCertificate = ParseFingerprint(certificate.fingerprint);
    const auto login = c.login();
    QVERIFY2(login.ok(), qPrintable(login.message + c.trace.join(QString())));
    QCOMPARE(c.ftp.dataEncrypted(), tls);
    if (tls) {
        c.ftp.changeFolder(QStringLiteral("shop"));
        QVERIFY(c.ftp.waitForOperation().ok());
    }

    constexpr int kFiles = 30;
    QRandomGenerator gen(5);
    QList<QByteArray> contents;
    for (int i = 0; i < kFiles; ++i) {
        // Empty, a few bytes, and some larger than what the system takes at once.
        QByteArray bytes(i == 0 ? 0 : i % 7 == 0 ? 700 * 1024 + i : 100 * i, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(gen.generate() & 0xff);
        contents << bytes;
        const QString name = QStringLiteral("f%1.htm").arg(i);
        writeFile(local.filePath(name), bytes);
        c.ftp.storeFile(name, local.filePath(name));
        const auto stored = c.ftp.waitForOperation();
        QVERIFY2(stored.ok(), qPrintable(QStringLiteral("file %1: ").arg(i) + stored.message));
        QCOMPARE(c.ftp.connected(), 1);
    }
    for (int i = 0; i < kFiles; ++i)
        QVERIFY2(readFile(QDir(folder).filePath(QStringLiteral("f%1.htm").arg(i))) == contents.at(i),
                 qPrintable(QString::number(i)));
    c.ftp.listFolder();
    const auto listed = c.ftp.waitForOperation();
    QVERIFY2(listed.ok(), qPrintable(listed.message));
    QCOMPARE(c.list.size(), kFiles);
    // One login, on the first connection; every other one a data connection.
    QCOMPARE(c.trace.filter(QRegularExpression("^USER ")).size(), 1);
    QCOMPARE(firewall.connections, 1 + kFiles + 1);
    QCOMPARE(firewall.requests.size(), firewall.connections);
    for (const QByteArray& request : std::as_const(firewall.requests))
        QCOMPARE(request.left(1), kind);
    QVERIFY(firewall.requests.first().endsWith(QByteArray(1, char(serverPort >> 8)) + char(serverPort & 0xff)));
    c.ftp.quit();
    c.ftp.waitForOperation();
}

void FtpClientTest::badSettingsRefused_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("port 0") << 0 << 0 << QStringLiteral("La porta deve essere un numero da 1 a 65535");
    QTest::newRow("port 65536") << 65536 << 0 << QStringLiteral("La porta deve essere un numero da 1 a 65535");
    QTest::newRow("type 9") << 21 << 9 << QStringLiteral("Tipo di firewall sconosciuto: 9");
    QTest::newRow("type -1") << 21 << -1 << QStringLiteral("Tipo di firewall sconosciuto: -1");
}

void FtpClientTest::badSettingsRefused()
{
    QFETCH(int, port);
    QFETCH(int, type);
    QFETCH(QString, message);
    FakeFtpServer server;
    Client c(quint16(0), "u", "p");
    c.ftp.port = port;
    c.ftp.firewallType = type;
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultBadArgument));
    QCOMPARE(outcome.message, message);
}

// A gateway asking for an account gets ACCT, masked in the trace; abort ends a store the server
// never answers.
void FtpClientTest::abortEndsWaitingStore()
{
    QTemporaryDir local;
    writeFile(local.filePath("a.htm"), "x");
    FakeFtpServer server;
    server.replies["STOR"] = "silent";
    server.replies["PASS"] = "332 Need account";
    Client c(server.port(), "u", "p");
    c.ftp.firewallPassword = QStringLiteral("fwsecret");
    QVERIFY(c.login().ok());
    QVERIFY(c.trace.contains(QStringLiteral("ACCT (hidden)\r\n")));
    QVERIFY(!c.trace.join(QString()).contains(QStringLiteral("fwsecret")));

    c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("a.htm"));
    QTimer::singleShot(100, &c.ftp, [&c] { c.ftp.abort(); });
    QCOMPARE(c.ftp.waitForOperation().result, int(ResultAborted));
    QSignalSpy closed(&c.ftp, &FtpClient::connectionClosed);
    c.ftp.quit();
    c.ftp.waitForOperation();
    QCOMPARE(closed.count(), 1);
    QVERIFY(server.commands.contains(QStringLiteral("ABOR")));
}

// A server that never ends its line or its reply is cut off at 8 KB a line and 64 KB a reply:
// the login fails with the reason, and neither the memory nor the trace (the upload's log) grows
// with what the server sends.
void FtpClientTest::endlessReplyRefused_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<QString>("message");
    const QString line = QStringLiteral("Il server ha inviato una riga di risposta troppo lunga (oltre 8 KB): "
                                        "connessione chiusa");
    const QString reply = QStringLiteral("Il server ha inviato una risposta troppo lunga (oltre 64 KB): "
                                         "connessione chiusa");
    QTest::newRow("greeting without line end") << QByteArray(64 * 1024, 'x') << line;
    QTest::newRow("greeting of endless lines") << QByteArray("220-Benvenuto\r\n") << reply;
    QTest::newRow("lines that are no reply") << QByteArray("ciao\r\n") << reply;
}

void FtpClientTest::endlessReplyRefused()
{
    QFETCH(QByteArray, piece);
    QFETCH(QString, message);
    Flood flood(piece.repeated(qMax<qsizetype>(1, 64 * 1024 / piece.size())), 10 * 1024 * 1024);
    FtpClient ftp;
    ftp.hostName = QStringLiteral("127.0.0.1");
    ftp.port = flood.port();
    ftp.controlTimeoutMs = 20000;
    qint64 traced = 0;
    QObject::connect(&ftp, &FtpClient::traceLine, [&traced](const QString& l) { traced += l.size(); });
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&peak] { peak = qMax(peak, residentBytes()); });
    sample.start(2);
    ftp.connectToServer();
    const auto outcome = ftp.waitForOperation();
    peak = qMax(peak, residentBytes());
    QCOMPARE(outcome.result, int(ResultBadReply));
    QCOMPARE(outcome.message, message);
    QCOMPARE(ftp.connected(), 0);
    QVERIFY2(traced <= 64 * 1024, qPrintable(QString::number(traced)));
    QVERIFY2(peak - before < 4 * 1024 * 1024, qPrintable(QString::number(peak - before)));
}

// A server that answers every login line by asking for the password (or the account) again gets
// it once: the second request ends the login, with the reason, and nothing more is sent.
void FtpClientTest::loginAskedAgainFails_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<QByteArray>("answer"); // the line sent to it, as traced
    QTest::addColumn<QString>("message");
    QTest::newRow("331 without end") << QByteArray("331 Password\r\n") << QByteArray("PASS ")
                                     << QStringLiteral("Il server ha chiesto di nuovo la password dopo "
                                                       "averla ricevuta: accesso non riuscito");
    QTest::newRow("332 without end") << QByteArray("332 Account\r\n") << QByteArray("ACCT ")
                                     << QStringLiteral("Il server ha chiesto di nuovo l'account dopo "
                                                       "averlo ricevuto: accesso non riuscito");
}

void FtpClientTest::loginAskedAgainFails()
{
    QFETCH(QByteArray, piece);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    Flood flood(piece.repeated(64 * 1024 / piece.size()), 2 * 1024 * 1024, "220 Pronto\r\n");
    Client c(flood.port(), "u", "p");
    c.ftp.controlTimeoutMs = 3000;
    const auto outcome = c.login();
    QCOMPARE(outcome.result, int(ResultBadReply));
    QCOMPARE(outcome.message, message);
    QCOMPARE(c.ftp.connected(), 0);
    // What the client sent, line by line.
    QStringList sent;
    for (const QString& line : c.trace)
        if (!line.at(0).isDigit())
            sent << line;
    QCOMPARE(sent, QStringList({QStringLiteral("AUTH TLS\r\n"), QStringLiteral("USER u\r\n"),
                                QString::fromLatin1(answer) + "(hidden)\r\n"}));
}

// A server that answers but never takes what is sent: once the commands it left unread pass the
// bound, the connection is closed with the reason, so the memory does not grow with each command.
void FtpClientTest::serverThatNeverReads()
{
    Flood flood(QByteArray("200 Ok\r\n").repeated(8 * 1024), 256 * 1024 * 1024,
                "220 Pronto\r\n500 AUTH non previsto\r\n230 Dentro\r\n", false);
    FtpClient ftp;
    ftp.hostName = QStringLiteral("127.0.0.1");
    ftp.port = flood.port();
    ftp.userName = QStringLiteral("u");
    ftp.controlTimeoutMs = 5000;
    ftp.connectToServer();
    QVERIFY(ftp.waitForOperation().ok());
    const QString command = QStringLiteral("SITE ") + QString(1024 * 1024, QLatin1Char('x'));
    const qint64 before = residentBytes();
    FtpClient::Outcome outcome;
    int sent = 0;
    while (sent < 128 && outcome.ok()) {
        ftp.sendCommand(command);
        outcome = ftp.waitForOperation();
        ++sent;
    }
    const qint64 grown = residentBytes() - before;
    QCOMPARE(outcome.result, int(ResultUnsent));
    QCOMPARE(outcome.message, QStringLiteral("Il server non riceve i comandi inviati (oltre 64 KB in "
                                             "attesa): connessione chiusa"));
    QCOMPARE(ftp.connected(), 0);
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QString::number(grown)));
}

void FtpClientTest::parseListedFile_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("mode");
    QTest::newRow("unix file") << "-rw-r--r--   1 user group  5 Jan  1 10:00 a.htm\r\n" << "a.htm" << qint64(5) << 0644;
    QTest::newRow("unix file with blanks") << "-rw-r--r-- 1 u g 1234567890123 Jan 1 2020 la mia foto.jpg"
                                           << "la mia foto.jpg" << qint64(1234567890123) << 0644;
    QTest::newRow("unix folder") << "drwxr-xr-x 2 u g 4096 Jan 1 10:00 shop" << "" << qint64(-1) << -1;
    QTest::newRow("unix link") << "lrwxrwxrwx 1 u g 9 Jan 1 10:00 www -> public_html" << "" << qint64(-1) << -1;
    QTest::newRow("unix without a size") << "-rw-r--r-- 1 u g x Jan 1 10:00 a.htm" << "" << qint64(-1) << -1;
    QTest::newRow("dos file") << "01-02-20  10:00AM                 1234 index.htm\r\n" << "index.htm"
                              << qint64(1234) << -1;
    QTest::newRow("dos folder") << "01-02-2020  10:00AM       <DIR>          cgi-bin" << "" << qint64(-1) << -1;
    QTest::newRow("total") << "total 12" << "" << qint64(-1) << -1;
    // The date is found first: the size is the field before it, the name all after it.
    QTest::newRow("iso date") << "-rw-r--r--   1 user group   1234 2026-12-13 10:00 index.htm\r\n"
                              << "index.htm" << qint64(1234) << 0644;
    QTest::newRow("iso date, name with a blank") << "-rw-r--r--   1 user group   1234 2026-12-13 10:00 x index.htm"
                                                 << "x index.htm" << qint64(1234) << 0644;
    QTest::newRow("iso date with seconds") << "-rw------- 1 u g 7 2026-12-13 10:00:59.5 a b" << "a b"
                                           << qint64(7) << 0600;
    QTest::newRow("blanks before the line") << "   -rw------- 1 user group 5 Dec 13 10:00 a.htm  \r\n" << "a.htm"
                                            << qint64(5) << 0600;
    QTest::newRow("blanks before a dos line") << "  01-02-20  10:00AM   1234 x index.htm" << "x index.htm"
                                              << qint64(1234) << -1;
    QTest::newRow("no group") << "-rw-r----- 1 negozio 1234 Dec 13  2025 x index.htm" << "x index.htm"
                              << qint64(1234) << 0640;
    QTest::newRow("owner and group named like dates")
        << "-rwxr-x--x 1 2026 Dec 12 Dec 13 10:00 Jan 1 10:00.htm" << "Jan 1 10:00.htm" << qint64(12) << 0751;
    QTest::newRow("month of another language") << "-rw-r--r-- 1 u g 5 déc. 13 10:00 a.htm" << "a.htm"
                                               << qint64(5) << 0644;
    // A chrooted host's owner of 3-4 letters and numeric group: neither is a month and day.
    QTest::newRow("owner and numeric group") << "-rw-r--r-- 1 www 33 1234 Dec 13 10:00 index.htm" << "index.htm"
                                             << qint64(1234) << 0644;
    QTest::newRow("owner and numeric group, dated by year")
        << "-rw-r--r-- 1 ftp 12 2025 Dec 13  2025 a b.htm" << "a b.htm" << qint64(2025) << 0644;
    QTest::newRow("owner a month, group a day, size a year")
        << "-rw------- 1 jan 12 2024 Dec 13 10:00 a.htm" << "a.htm" << qint64(2024) << 0600;
    QTest::newRow("a day past 31 is no date") << "-rw-r--r-- 1 u g 5 Dec 32 10:00 a.htm" << "" << qint64(-1) << -1;
    QTest::newRow("set-id and sticky bits") << "-rwsr-S--T 1 u g 5 Dec 13 10:00 a.htm" << "a.htm" << qint64(5)
                                            << 0740;
}

void FtpClientTest::parseListedFile()
{
    QFETCH(QString, line);
    const ListedFile f = ParseListedFile(line);
    QTEST(f.name, "name");
    QTEST(f.size, "size");
    QTEST(f.mode, "mode");
}

// The digest of a store is that of the local bytes, also when they go as text with other line
// ends; a failed store leaves none.
void FtpClientTest::storedDigestIsTheFile()
{
    QTemporaryDir local;
    const QByteArray text = QByteArray("riga uno\nriga due\r\n").repeated(40000);
    writeFile(local.filePath("a.pl"), text);
    FakeFtpServer server;
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    c.ftp.transferType = Ascii;
    c.ftp.storeFile(QStringLiteral("a.pl"), local.filePath("a.pl"));
    QVERIFY(c.ftp.waitForOperation().ok());
    QVERIFY(server.stored != text);
    QCOMPARE(c.ftp.storedDigest(), FileDigest(local.filePath("a.pl")));
    QVERIFY(!FileDigest(local.filePath("a.pl")).isEmpty());
    writeFile(local.filePath("b.pl"), text + "x");
    QVERIFY(FileDigest(local.filePath("b.pl")) != FileDigest(local.filePath("a.pl")));
    QVERIFY(FileDigest(local.filePath("nessuno.pl")).isEmpty());

    server.replies["STOR"] = "452 Pieno";
    c.ftp.storeFile(QStringLiteral("a.pl"), local.filePath("a.pl"));
    QCOMPARE(c.ftp.waitForOperation().result, 20452);
    QVERIFY(c.ftp.storedDigest().isEmpty());
}

void FtpClientTest::parseListLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode"); // of a Unix line: whether others may enter a folder
    QTest::newRow("unix folder") << "drwxr-xr-x   2 user group  4096 Jan  1 10:00 shop\r\n"
                                 << int(ListEntry::Folder) << "shop" << 0755;
    QTest::newRow("folder closed to others, numeric group") << "drwx------ 2 www 33 4096 Dec 13 10:00 public_html"
                                                          << int(ListEntry::Folder) << "public_html" << 0700;
    QTest::newRow("unix folder with blanks") << "drwxr-xr-x 2 user group 4096 Jan 1 2020 my shop 2\r\n"
                                             << int(ListEntry::Folder) << "my shop 2" << 0755;
    QTest::newRow("unix link") << "lrwxrwxrwx 1 user group 9 Jan 1 10:00 www -> public_html"
                               << int(ListEntry::Link) << "www" << 0777;
    QTest::newRow("unix file") << "-rw-r--r-- 1 user group 5 Jan 1 10:00 a.htm"
                               << int(ListEntry::Other) << "" << -1;
    QTest::newRow("dos folder") << "01-02-20  10:00AM       <DIR>          cgi-bin\r\n"
                                << int(ListEntry::Folder) << "cgi-bin" << -1;
    QTest::newRow("dos file") << "01-02-20  10:00AM                 1234 index.htm"
                              << int(ListEntry::Other) << "" << -1;
    QTest::newRow("dot") << "drwxr-xr-x 2 u g 4096 Jan 1 10:00 ." << int(ListEntry::Folder) << "." << 0755;
    QTest::newRow("iso folder with blanks") << "drwxr-xr-x 2 user group 4096 2026-12-13 10:00 x shop\r\n"
                                            << int(ListEntry::Folder) << "x shop" << 0755;
    QTest::newRow("iso link") << "lrwxrwxrwx 1 user group 9 2026-12-13 10:00 my www -> public_html"
                              << int(ListEntry::Link) << "my www" << 0777;
    QTest::newRow("blanks before the line") << "  drwxr-xr-x 2 u g 4096 Jan 1 10:00 shop" << int(ListEntry::Folder)
                                            << "shop" << 0755;
}

void FtpClientTest::parseListLine()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, name);
    const ListEntry e = ParseListLine(line);
    QCOMPARE(int(e.kind), kind);
    QCOMPARE(e.name, name);
    QTEST(e.mode, "mode");
}

void FtpClientTest::storeOverTroubledLine_data()
{
    QTest::addColumn<QStringList>("proxy");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("results"); // empty: stored whole
    QTest::addColumn<QString>("message");    // a part of the failure's message
    QTest::addColumn<int>("firewall");       // the SOCKS type the connections go through, or 0
    // The data connection closed cleanly half way: the server keeps the half and answers 226.
    QTest::newRow("cut, script") << QStringList{"--cut-after", "15925"} << 31851
                                 << QList<int>{ResultIncomplete}
                                 << QStringLiteral("è di 15925 byte invece di 31851") << 0;
    QTest::newRow("cut, picture") << QStringList{"--cut-after", "3000000"} << 6 * 1024 * 1024
                                  << QList<int>{ResultIncomplete, ResultDataConnection} << QString() << 0;
    // The line takes the bytes far slower than the system is given them: what it still holds
    // takes longer to go than the time-out, but it moves.
    QTest::newRow("slow line") << QStringList{"--throttle", "300000"} << 3 * 1024 * 1024 << QList<int>{}
                               << QString() << 0;
    QTest::newRow("slow line, SOCKS 5") << QStringList{"--throttle", "300000"} << 3 * 1024 * 1024
                                        << QList<int>{} << QString() << 2;
    // Nothing moves any more: told after the time-out, through any firewall.
    const QString stalled = QStringLiteral("L'invio si è fermato: per 3 secondi la connessione dati non ha "
                                           "trasmesso nulla");
    for (const int firewall : {0, 1, 2})
        QTest::newRow(qPrintable(QStringLiteral("stalled line, firewall type %1").arg(firewall)))
            << QStringList{"--stall-after", "100000"} << 3 * 1024 * 1024 << QList<int>{ResultTimeout} << stalled
            << firewall;
}

// A store through a proxy that cuts, throttles or stalls its data: stored is only a file the
// server holds whole, with the digest of what went; anything else fails and says why.
void FtpClientTest::storeOverTroubledLine()
{
    QFETCH(QStringList, proxy);
    QFETCH(int, size);
    QFETCH(QList<int>, results);
    QFETCH(QString, message);
    QFETCH(int, firewall);
    QTemporaryDir root, local;
    PyFtpServer server;
    QVERIFY2(server.start(root.path()), "pyftpdlib did not start");
    FtpProxy line;
    QVERIFY2(line.start(server.port(), proxy), "the proxy did not start");
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(11);
    for (char& b : bytes)
        b = char(gen.generate() & 0xff);
    writeFile(local.filePath("file.bin"), bytes);

    Client c(line.port());
    Socks4StandIn socks4;
    Socks5StandIn socks5;
    if (firewall != 0) {
        c.ftp.firewallType = firewall;
        c.ftp.firewallHost = QStringLiteral("127.0.0.1");
        c.ftp.firewallPort = firewall == 1 ? socks4.port() : socks5.port();
    }
    QVERIFY(c.login().ok());
    // Short, so the stall is told soon; the slow line needs ten times as long to drain.
    c.ftp.controlTimeoutMs = c.ftp.dataTimeoutMs = 3000;
    c.ftp.storeFile(QStringLiteral("file.bin"), local.filePath("file.bin"));
    const auto outcome = c.ftp.waitForOperation();
    if (results.isEmpty()) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QCOMPARE(c.ftp.storedDigest(), FileDigest(local.filePath("file.bin")));
        QVERIFY(readFile(root.filePath("file.bin")) == bytes);
        return;
    }
    QVERIFY2(results.contains(outcome.result), qPrintable(QString::number(outcome.result) + ' ' + outcome.message));
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    QVERIFY(c.ftp.storedDigest().isEmpty());
    QVERIFY(readFile(root.filePath("file.bin")) != bytes);
}

void FtpClientTest::storeCheckedByListing_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("result");
    QTest::newRow("whole") << QByteArray("-rw-r--r-- 1 u g 12 Jan 1 10:00 a.htm\r\n") << int(ResultOk);
    QTest::newRow("cut") << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 10:00 a.htm\r\n") << int(ResultIncomplete);
    QTest::newRow("missing") << QByteArray("-rw-r--r-- 1 u g 12 Jan 1 10:00 b.htm\r\n") << int(ResultIncomplete);
}

// A server without SIZE: its listing of the file tells the size it holds.
void FtpClientTest::storeCheckedByListing()
{
    QFETCH(QByteArray, listing);
    QTemporaryDir local;
    writeFile(local.filePath("a.htm"), "<p>ciao</p>\n");
    FakeFtpServer server;
    server.replies["SIZE"] = "502 Command not implemented";
    server.listing = listing;
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    c.ftp.storeFile(QStringLiteral("a.htm"), local.filePath("a.htm"));
    const auto outcome = c.ftp.waitForOperation();
    QTEST(outcome.result, "result");
    QCOMPARE(c.ftp.storedDigest().isEmpty(), !outcome.ok());
    QCOMPARE(server.commands.filter(QStringLiteral("LIST a.htm")).size(), 1);
    QCOMPARE(server.stored, QByteArray("<p>ciao</p>\n"));
}

void FtpClientTest::commandsOfStores_data()
{
    QTest::addColumn<QByteArray>("allocation");
    QTest::addColumn<bool>("needsAllocation");
    QTest::addColumn<bool>("deferred");
    QTest::addColumn<QStringList>("due"); // after AUTH TLS (refused), USER and PASS
    const QStringList each{"PASV", "STOR a.htm", "PASV", "STOR b.htm", "PASV", "STOR c.htm"};
    const QStringList checked{"TYPE I", "PASV", "STOR a.htm", "SIZE a.htm", "PASV", "STOR b.htm", "SIZE b.htm",
                              "PASV", "STOR c.htm", "SIZE c.htm"};
    QTest::newRow("ALLO superfluous (202)") << QByteArray("202 No storage allocation necessary") << false << false
                                            << checked;
    QTest::newRow("ALLO unknown (502)") << QByteArray("502 Not implemented") << false << false << checked;
    QTest::newRow("ALLO taken (200)") << QByteArray("200 Storage reserved") << false << false << checked;
    QTest::newRow("sizes looked at together") << QByteArray("200 Storage reserved") << false << true
                                              << QStringList{"TYPE I"} + each
                                                     + QStringList{"SIZE a.htm", "SIZE b.htm", "SIZE c.htm"};
    // A server that refuses a store for room without ALLO: the first store goes again after one,
    // and every later one has its ALLO first.
    QTest::newRow("ALLO needed") << QByteArray("200 Storage reserved") << true << true
                                 << QStringList{"TYPE I", "PASV", "STOR a.htm", "ALLO 500", "PASV", "STOR a.htm",
                                                "ALLO 500", "PASV", "STOR b.htm", "ALLO 500", "PASV", "STOR c.htm",
                                                "SIZE a.htm", "SIZE b.htm", "SIZE c.htm"};
}

// Each file costs PASV with STOR sent at once, and its SIZE (alone, or with the others' in one
// wait); TYPE goes once; ALLO only to a server that refused a store without it.
void FtpClientTest::commandsOfStores()
{
    QFETCH(QByteArray, allocation);
    QFETCH(bool, needsAllocation);
    QFETCH(bool, deferred);
    QFETCH(QStringList, due);
    QTemporaryDir local;
    FakeFtpServer server;
    server.replies["ALLO"] = allocation;
    server.needsAllocation = needsAllocation;
    Client c(server.port(), "u", "p");
    QVERIFY(c.login().ok());
    c.ftp.deferSizeCheck = deferred;
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
        writeFile(local.filePath(name), QByteArray(name).repeated(100));
        c.ftp.allocate(500);
        QVERIFY(c.ftp.waitForOperation().ok());
        c.ftp.storeFile(QLatin1String(name), local.filePath(name));
        const auto outcome = c.ftp.waitForOperation();
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    }
    c.ftp.checkStored();
    const auto checked = c.ftp.waitForOperation();
    // The fake server answers SIZE with the last store's size, which all three share.
    QVERIFY2(checked.ok(), qPrintable(checked.message));
    QCOMPARE(server.commands.mid(3), due);
    // The first STOR waits for the server's offer of a data connection; from then on STOR goes
    // with PASV, before its reply: one round trip for both; the sizes go together.
    const QString trace = c.trace.join(QString());
    QVERIFY2(trace.contains(QStringLiteral("PASV\r\n227 ")), qPrintable(trace));
    QVERIFY2(trace.contains(QStringLiteral("PASV\r\nSTOR b.htm\r\n")), qPrintable(trace));
    if (deferred)
        QVERIFY2(trace.contains(QStringLiteral("SIZE a.htm\r\nSIZE b.htm\r\nSIZE c.htm\r\n")), qPrintable(trace));
}

void FtpClientTest::storesCheckedTogether_data()
{
    QTest::addColumn<bool>("withSize");
    QTest::addColumn<qint64>("cutAfter"); // bytes the server keeps of the second file; -1 all
    QTest::newRow("SIZE, all whole") << true << qint64(-1);
    QTest::newRow("SIZE, one cut") << true << qint64(1000);
    QTest::newRow("listing, all whole") << false << qint64(-1);
    QTest::newRow("listing, one cut") << false << qint64(1000);
}

// Stores whose sizes are looked at together catch a file the server holds cut, by SIZE or, on a
// server without it, by the folder's listing.
void FtpClientTest::storesCheckedTogether()
{
    QFETCH(bool, withSize);
    QFETCH(qint64, cutAfter);
    QTemporaryDir root, local;
    PyFtpServer real;
    FakeFtpServer withoutSize;
    withoutSize.replies["SIZE"] = "502 Command not implemented";
    QByteArray listing;
    for (const char* name : {"a.htm", "b.jpg", "c.css"})
        listing += QByteArray("-rw-r--r-- 1 u g ") + QByteArray::number(name[0] == 'b' && cutAfter >= 0 ? cutAfter : 5000)
                   + " Jan 1 10:00 " + name + "\r\n";
    withoutSize.listing = listing;
    if (withSize)
        QVERIFY2(real.start(root.path()), "pyftpdlib did not start");
    Client c(withSize ? real.port() : withoutSize.port());
    QVERIFY(c.login().ok());
    c.ftp.deferSizeCheck = true;
    const QStringList names{"a.htm", "b.jpg", "c.css"};
    for (const QString& name : names) {
        writeFile(local.filePath(name), QByteArray(5000, name.at(0).toLatin1()));
        c.ftp.storeFile(name, local.filePath(name));
        const auto stored = c.ftp.waitForOperation();
        QVERIFY2(stored.ok(), qPrintable(stored.message));
    }
    if (withSize && cutAfter >= 0) // as a line that closed the data early leaves it
        QVERIFY(QFile::resize(root.filePath("b.jpg"), cutAfter));
    // A listing between (in ASCII, where pyftpdlib gives no size) changes nothing.
    c.ftp.listFolder();
    QVERIFY(c.ftp.waitForOperation().ok());
    c.ftp.checkStored();
    const auto checked = c.ftp.waitForOperation();
    if (cutAfter < 0) {
        QVERIFY2(checked.ok(), qPrintable(checked.message));
        QVERIFY(c.ftp.notWhole().isEmpty());
    } else {
        QCOMPARE(checked.result, int(ResultIncomplete));
        QCOMPARE(c.ftp.notWhole(), QStringList{"b.jpg"});
        QVERIFY2(checked.message.contains("b.jpg"), qPrintable(checked.message));
    }
    if (!withSize)
        QCOMPARE(withoutSize.commands.filter(QRegularExpression("^(LIST|SIZE)")),
                 (QStringList{"LIST", "SIZE a.htm", "SIZE b.jpg", "SIZE c.css", "LIST"}));
}

void FtpClientTest::sizesAskedOneByOne_data()
{
    QTest::addColumn<QStringList>("quirks");
    QTest::addColumn<QString>("asked"); // the command the sizes are asked by; empty: none tells
    QTest::newRow("SIZE") << QStringList{} << "SIZE";
    QTest::newRow("no SIZE: MLST") << QStringList{"no-size"} << "MLST";
    QTest::newRow("neither") << QStringList{"no-size", "no-mlst"} << "";
}

// Each file named is asked about on its own, whatever the folder's listing shows: its size, or
// -1 where the server holds none (or holds a folder by that name); a server that can tell of none
// tells nothing. The questions go a hundred at a time, each hundred in one wait.
void FtpClientTest::sizesAskedOneByOne()
{
    QFETCH(QStringList, quirks);
    QFETCH(QString, asked);
    QTemporaryDir root;
    QHash<QString, qint64> expected;
    QStringList names;
    for (int i = 0; i < 150; ++i) {
        const QString name = QStringLiteral("p%1.htm").arg(i, 3, 10, QLatin1Char('0'));
        names << name;
        if (i % 3 == 0) {
            expected.insert(name, -1);
            continue;
        }
        writeFile(root.filePath(name), QByteArray(i, 'x'));
        expected.insert(name, i);
    }
    QVERIFY(QDir(root.path()).mkdir("cartella"));
    names << "cartella";
    expected.insert("cartella", -1);
    PyFtpServer server;
    server.quirks = quirks + QStringList{"list-limit=10"};
    QVERIFY2(server.start(root.path()), "pyftpdlib did not start");
    Client c(server.port());
    QVERIFY(c.login().ok());
    c.ftp.askSizes(names);
    const auto outcome = c.ftp.waitForOperation();
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    using Sizes = QHash<QString, qint64>;
    const Sizes got = c.ftp.askedSizes();
    for (auto it = expected.cbegin(); it != expected.cend() && !asked.isEmpty(); ++it)
        QVERIFY2(got.value(it.key(), -2) == it.value(),
                 qPrintable(it.key() + ": " + QString::number(got.value(it.key(), -2))));
    QCOMPARE(got, asked.isEmpty() ? Sizes() : expected);
    if (asked.isEmpty())
        return;
    // The first hundred questions all go before the first answer is read.
    const QStringList trace = c.trace;
    const auto first = std::find_if(trace.cbegin(), trace.cend(),
                                    [&](const QString& line) { return line.startsWith(asked + ' '); })
                       - trace.cbegin();
    QVERIFY(first + 100 <= trace.size());
    for (qsizetype i = first; i < first + 100; ++i)
        QVERIFY2(trace.at(i).startsWith(asked + ' '), qPrintable(trace.mid(first, 102).join(QString())));
}

void FtpClientTest::listingEndsWithTheServersWord_data()
{
    QTest::addColumn<QStringList>("quirks");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("word");
    QTest::newRow("whole") << QStringList{} << 5 << "226 Transfer complete.";
    QTest::newRow("cut, told") << QStringList{"list-limit=3", "list-cut-told"} << 3
                               << "226-Options: -l \n226 Output truncated to 3 matches";
}

// A listing's outcome holds the server's last reply, which may tell that the listing was cut.
void FtpClientTest::listingEndsWithTheServersWord()
{
    QFETCH(QStringList, quirks);
    QFETCH(int, lines);
    QFETCH(QString, word);
    QTemporaryDir root;
    for (const char* name : {"a.htm", "b.htm", "c.htm", "d.htm", "e.htm"})
        writeFile(root.filePath(name), "x");
    PyFtpServer server;
    server.quirks = quirks;
    QVERIFY2(server.start(root.path()), "pyftpdlib did not start");
    Client c(server.port());
    QVERIFY(c.login().ok());
    c.ftp.listFolder();
    const auto outcome = c.ftp.waitForOperation();
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(c.list.size(), lines);
    QCOMPARE(outcome.message, word);
}

QTEST_MAIN(FtpClientTest)
#include "ftpclient_test.moc"
