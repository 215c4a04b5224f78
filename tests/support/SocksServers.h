#pragma once
// Firewalls for tests, on 127.0.0.1 only: a SOCKS 4 stand-in that grants (relaying to the port
// asked for on 127.0.0.1, whatever address or name it was given) or answers as told, a SOCKS 5
// stand-in that relays the same way, one that refuses at the step it is told, and a real SOCKS
// server (dante) run from its Debian package when it is there.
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

// Passes what from receives on to to, holding little of it, as a firewall does: a line that takes
// nothing more stops the sender too. Once from has ended and all is passed on, to is closed.
inline void forwardHeld(QTcpSocket* from, QTcpSocket* to)
{
    constexpr qint64 kHeld = 64 * 1024;
    from->setReadBufferSize(kHeld);
    // The system's buffers small too, so what the firewall holds is little.
    from->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(kHeld));
    const auto small = [to] { to->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(kHeld)); };
    if (to->state() == QAbstractSocket::ConnectedState)
        small();
    else
        QObject::connect(to, &QTcpSocket::connected, to, small);
    const auto move = [from, to] {
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < kHeld)
            to->write(from->read(kHeld));
        if (from->property("ended").toBool() && from->bytesAvailable() == 0)
            to->disconnectFromHost();
    };
    QObject::connect(from, &QTcpSocket::readyRead, to, move);
    QObject::connect(to, &QTcpSocket::bytesWritten, from, move);
    QObject::connect(from, &QTcpSocket::disconnected, to, [from, move] {
        from->setProperty("ended", true);
        move();
    });
    move();
}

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
        QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, to);
        upstream->write(b.mid(length));
        forwardHeld(client, upstream);
    }

    QTcpServer server_;
};

// A SOCKS 5 firewall that relays every connection asked for to that port of 127.0.0.1, whatever
// address or name it was given, after an optional login (RFC 1929).
class Socks5StandIn : public QObject {
public:
    QByteArray user, password;  // a login is asked for when user is not empty
    QList<QByteArray> requests; // every connection request, from its address type to its port
    int connections = 0;        // taken from clients, open or closed
    int open = 0;               // of those, open now

    Socks5StandIn()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* client = server_.nextPendingConnection();
            client->setParent(this);
            ++connections;
            ++open;
            QObject::connect(client, &QTcpSocket::disconnected, this, [this] { --open; });
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, client] { step(client); });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    void step(QTcpSocket* client)
    {
        int stage = client->property("stage").toInt();
        if (stage == 3)
            return;
        QByteArray b = client->property("buffer").toByteArray() + client->readAll();
        const auto keep = qScopeGuard([&] {
            client->setProperty("buffer", b);
            client->setProperty("stage", stage);
        });
        if (stage == 0 && b.size() >= 2 && b.size() >= 2 + quint8(b.at(1))) {
            const QByteArray methods = b.mid(2, quint8(b.at(1)));
            b.remove(0, 2 + quint8(b.at(1)));
            const char want = user.isEmpty() ? '\x00' : '\x02';
            if (!methods.contains(want)) {
                client->write(QByteArray("\x05\xff", 2));
                client->disconnectFromHost();
                return;
            }
            client->write(QByteArray(1, '\x05') + want);
            stage = user.isEmpty() ? 2 : 1;
        }
        if (stage == 1 && b.size() >= 2) {
            const int u = quint8(b.at(1));
            if (b.size() < 3 + u || b.size() < 3 + u + quint8(b.at(2 + u)))
                return;
            const QByteArray givenUser = b.mid(2, u), givenPassword = b.mid(3 + u, quint8(b.at(2 + u)));
            b.remove(0, 3 + u + givenPassword.size());
            const bool ok = givenUser == user && givenPassword == password;
            client->write(QByteArray("\x01", 1) + char(ok ? 0 : 1));
            if (!ok) {
                client->disconnectFromHost();
                return;
            }
            stage = 2;
        }
        if (stage == 2 && b.size() >= 5) {
            const quint8 kind = quint8(b.at(3));
            const qsizetype length = kind == 1 ? 10 : kind == 4 ? 22 : 7 + quint8(b.at(4));
            if (b.size() < length)
                return;
            requests << b.mid(3, length - 3);
            const quint16 to = quint16((quint8(b.at(length - 2)) << 8) | quint8(b.at(length - 1)));
            b.remove(0, length);
            stage = 3;
            relay(client, to, b);
            b.clear();
        }
    }

    void relay(QTcpSocket* client, quint16 to, const QByteArray& early)
    {
        auto* upstream = new QTcpSocket(this);
        QObject::connect(upstream, &QTcpSocket::connected, this, [client, upstream, early] {
            client->write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01", 8) + char(upstream->localPort() >> 8)
                          + char(upstream->localPort() & 0xff));
            upstream->write(early);
            forwardHeld(client, upstream);
        });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
            if (upstream->state() != QAbstractSocket::ConnectedState && !client->property("answered").toBool())
                client->write(QByteArray("\x05\x05\x00\x01\0\0\0\0\0\0", 10));
            client->disconnectFromHost();
        });
        QObject::connect(upstream, &QTcpSocket::connected, client, [client] { client->setProperty("answered", true); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, to);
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
