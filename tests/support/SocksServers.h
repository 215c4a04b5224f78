#pragma once
// Firewalls for tests, on 127.0.0.1 only: a SOCKS 4 stand-in that grants (relaying to the port
// asked for on 127.0.0.1, whatever address or name it was given) or answers as told, a SOCKS 5
// stand-in that refuses at the step it is told, and a real SOCKS server (dante) run from its
// Debian package when it is there.
#include "support/FtpServers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

class Socks4StandIn : public QObject {
public:
    // What it answers; anything but a grant (0x5a) is sent alone and the connection closed
    // (empty: closed without a word).
    QByteArray answer = QByteArray("\0\x5a\0\0\0\0\0\0", 8);
    QList<QByteArray> requests; // every request, whole

    Socks4StandIn()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* client = server_.nextPendingConnection();
            client->setParent(this);
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, client] { onRequest(client); });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    // The version, command, port, address, user and NUL; after 0.0.0.x, a name and NUL.
    static qsizetype requestLength(const QByteArray& b)
    {
        if (b.size() < 9)
            return -1;
        const qsizetype user = b.indexOf('\0', 8);
        if (user < 0)
            return -1;
        const bool named = b.at(4) == 0 && b.at(5) == 0 && b.at(6) == 0 && b.at(7) != 0;
        if (!named)
            return user + 1;
        const qsizetype name = b.indexOf('\0', user + 1);
        return name < 0 ? -1 : name + 1;
    }

    void onRequest(QTcpSocket* client)
    {
        if (client->property("relayed").toBool())
            return;
        QByteArray b = client->property("buffer").toByteArray() + client->readAll();
        const qsizetype length = requestLength(b);
        if (length < 0) {
            client->setProperty("buffer", b);
            return;
        }
        client->setProperty("relayed", true);
        requests << b.left(length);
        if (answer.size() < 2 || quint8(answer.at(1)) != 0x5a) {
            client->write(answer);
            client->disconnectFromHost();
            return;
        }
        const quint16 to = quint16((quint8(b.at(2)) << 8) | quint8(b.at(3)));
        auto* upstream = new QTcpSocket(this);
        // The first connection (the FTP control one) gets its grant in the same write as the
        // server's greeting, as a real firewall's often comes.
        const bool withGreeting = requests.size() == 1;
        QObject::connect(upstream, &QTcpSocket::connected, this, [this, client, withGreeting] {
            if (!withGreeting)
                client->write(answer);
        });
        auto granted = std::make_shared<bool>(!withGreeting);
        QObject::connect(upstream, &QTcpSocket::readyRead, this, [this, client, upstream, granted] {
            const QByteArray bytes = upstream->readAll();
            client->write(*granted ? bytes : answer + bytes);
            *granted = true;
        });
        QObject::connect(client, &QTcpSocket::readyRead, this,
                         [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, to);
        upstream->write(b.mid(length));
    }

    QTcpServer server_;
};

// A SOCKS 5 firewall that never connects anywhere: it answers the method, the login and the
// connection request as told, and closes after a refusal.
class Socks5Refusing : public QObject {
public:
    quint8 method = 0x00;     // the method chosen: 0x00 none, 0x02 user and password, 0xff none acceptable
    quint8 loginStatus = 0x01; // the answer to the user and password (0 = accepted)
    quint8 reply = 0x02;       // the answer to the connection request (0 would be success)
    QByteArray login;          // the user and password request received

    Socks5Refusing()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* c = server_.nextPendingConnection();
            c->setParent(this);
            QObject::connect(c, &QTcpSocket::readyRead, this, [this, c] { step(c); });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    // Each connection on its own: Qt tries again after some refusals.
    void step(QTcpSocket* c)
    {
        QByteArray b = c->property("buffer").toByteArray() + c->readAll();
        int stage = c->property("stage").toInt();
        const auto keep = qScopeGuard([&] {
            c->setProperty("buffer", b);
            c->setProperty("stage", stage);
        });
        const auto refuse = [c](const QByteArray& answer) {
            c->write(answer);
            c->disconnectFromHost();
        };
        if (stage == 0 && b.size() >= 2 && b.size() >= 2 + quint8(b.at(1))) {
            b.remove(0, 2 + quint8(b.at(1)));
            stage = method == 0x02 ? 1 : 2;
            if (method == 0xff)
                return refuse(QByteArray("\x05\xff", 2));
            c->write(QByteArray(1, '\x05') + char(method));
        }
        if (stage == 1 && b.size() >= 2) {
            const int user = quint8(b.at(1));
            if (b.size() < 3 + user || b.size() < 3 + user + quint8(b.at(2 + user)))
                return;
            const qsizetype length = 3 + user + quint8(b.at(2 + user));
            login = b.left(length);
            b.remove(0, length);
            stage = 2;
            if (loginStatus != 0)
                return refuse(QByteArray(1, '\x01') + char(loginStatus));
            c->write(QByteArray("\x01\x00", 2));
        }
        if (stage == 2 && b.size() >= 10) {
            b.clear();
            refuse(QByteArray(1, '\x05') + char(reply) + QByteArray("\0\x01\0\0\0\0\0\0", 8));
        }
    }

    QTcpServer server_;
};

// dante's SOCKS server on a free loopback port, taking SOCKS 4 and 5 without a login from
// loopback to loopback, and refusing by rule the one port given. Run by root, it serves as
// nobody.
class Dante {
public:
    static constexpr const char* kBinary = "/usr/sbin/danted";

    // Empty when it serves; otherwise why not, for the test to skip with.
    QString start(quint16 blockedPort)
    {
        if (!QFileInfo(QLatin1String(kBinary)).isExecutable())
            return QStringLiteral("dante-server is not installed (%1)").arg(QLatin1String(kBinary));
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freeLoopbackPort();
            QFile conf(dir_.filePath(QStringLiteral("danted.conf")));
            if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return QStringLiteral("cannot write the dante configuration");
            QByteArray text = "logoutput: stderr\n"
                              "internal: 127.0.0.1 port = " + QByteArray::number(port_) + "\n"
                              "external: 127.0.0.1\n"
                              "clientmethod: none\n"
                              "socksmethod: none\n";
            if (::geteuid() == 0)
                text += "user.privileged: root\nuser.unprivileged: nobody\n";
            text += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                    "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = "
                    + QByteArray::number(blockedPort) + " log: connect error }\n"
                    "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 log: connect error }\n";
            conf.write(text);
            conf.close();
            process_.setProcessChannelMode(QProcess::MergedChannels);
            process_.start(QLatin1String(kBinary),
                           {QStringLiteral("-f"), conf.fileName(), QStringLiteral("-N"), QStringLiteral("1"),
                            QStringLiteral("-p"), dir_.filePath(QStringLiteral("danted.pid"))});
            if (!process_.waitForStarted(30000))
                return QStringLiteral("danted did not start: %1").arg(process_.errorString());
            // However slow the machine; the limit only ends a server that never serves.
            QDeadlineTimer deadline(60000);
            while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port_);
                if (probe.waitForConnected(200)) {
                    probe.abort();
                    return QString();
                }
                QTest::qWait(50);
            }
            stop();
        }
        return QStringLiteral("danted does not serve here: %1")
            .arg(QString::fromLocal8Bit(process_.readAll()).trimmed());
    }
    ~Dante() { stop(); }
    quint16 port() const { return port_; }
    QString log() { return QString::fromLocal8Bit(process_.readAll()); }

private:
    // SIGTERM first: the server then ends the processes it started.
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};
