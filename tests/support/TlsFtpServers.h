#pragma once
// FTP servers that require TLS, on 127.0.0.1 with a certificate the test makes: vsftpd, proftpd
// with mod_tls and pure-ftpd as unpacked from their Debian packages by scripts/unpack-ftp-servers
// (installed, they conflict with each other and start as services).
// And a proxy of the test's own that records what the client sends on the control connection.
#include "support/FtpServers.h"
#include "support/TestFiles.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

// Where scripts/unpack-ftp-servers put the servers (ORV_FTP_SERVERS, or its default).
inline QString unpackedFtpServers()
{
    const QString given = qEnvironmentVariable("ORV_FTP_SERVERS");
    return given.isEmpty() ? QStringLiteral("/usr/local/lib/orvanta-ftpd") : given;
}

// A self-signed certificate for localhost, made with openssl.
struct TestCertificate {
    QTemporaryDir dir;
    QString cert, key;
    QString fingerprint; // as openssl prints it: "AB:CD:..."

    bool make()
    {
        cert = dir.filePath("cert.pem");
        key = dir.filePath("key.pem");
        QProcess p;
        p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                            "-days", "2", "-keyout", key, "-out", cert});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        p.start("openssl", {"x509", "-in", cert, "-noout", "-fingerprint", "-sha256"});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return false;
        fingerprint = QString::fromLatin1(p.readAllStandardOutput()).section('=', 1).trimmed();
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(key).constData(), 0644); // read by servers that drop root first
        return fingerprint.size() == 95;
    }
};

class TlsFtpServer {
public:
    enum Kind { Vsftpd, Proftpd, PureFtpd };
    static QString binary(Kind kind)
    {
        const QString base = unpackedFtpServers();
        switch (kind) {
        case Vsftpd:
            return base + "/usr/sbin/vsftpd";
        case Proftpd:
            return base + "/usr/sbin/proftpd";
        case PureFtpd:
            return base + "/usr/sbin/pure-ftpd";
        }
        return {};
    }
    // Why the server cannot run here; empty when it can.
    static QString unavailable(Kind kind)
    {
        if (!QFileInfo::exists(binary(kind)))
            return binary(kind) + " is missing (scripts/unpack-ftp-servers unpacks it)";
        if (::geteuid() != 0)
            return "the server needs root to change to its users";
        if (kind == Vsftpd && !QFileInfo(QStringLiteral("/usr/sbin")).isDir())
            return "no home folder for vsftpd's anonymous user daemon";
        return {};
    }

    QString user, password;
    // The TLS versions proftpd offers, as its TLSProtocol reads them.
    QString proftpdProtocols = QStringLiteral("TLSv1.2 TLSv1.3");
    // For the benchmarks: the loopback address it listens on (its passive ports too), its passive
    // ports ("low-high", empty: the system's), and false for the same server without TLS, as a
    // host that allows plain FTP runs it.
    QString address = QStringLiteral("127.0.0.1");
    QString passivePorts;
    bool tls = true;

    // Serves root (made reachable by the server's user) with the folders given made below it,
    // writable by that user; false when the server did not come up.
    bool start(Kind kind, const QString& root, const QStringList& folders, const TestCertificate& c)
    {
        // The user the server writes as: vsftpd's anonymous user needs a home that exists.
        const passwd* owner = ::getpwnam(kind == Vsftpd ? "daemon" : "nobody");
        if (!owner || ::chmod(QFile::encodeName(root).constData(), 0755) != 0)
            return false;
        for (const QString& folder : folders) {
            const QString path = root + '/' + folder;
            if (!QDir().mkpath(path)
                || ::chown(QFile::encodeName(path).constData(), owner->pw_uid, owner->pw_gid) != 0
                || ::chmod(QFile::encodeName(path).constData(), 0755) != 0)
                return false;
        }
        ::chmod(QFile::encodeName(state_.path()).constData(), 0755);
        QDir().mkpath(state_.filePath("empty"));
        user = kind == Vsftpd || kind == Proftpd ? "anonymous" : "negozio";
        password = "S3gr3t0-tls";
        port_ = freeLoopbackPort();
        const QString conf = state_.filePath("server.conf");
        QStringList args;
        QString text;
        const QString low = passivePorts.section('-', 0, 0), high = passivePorts.section('-', 1, 1);
        switch (kind) {
        case Vsftpd:
            text = QStringLiteral(
                       "listen=YES\nlisten_ipv6=NO\nlisten_address=%4\nlisten_port=%1\nbackground=NO\n"
                       "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\nanon_root=%2\n"
                       "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                       "anon_world_readable_only=NO\nanon_umask=022\nftp_username=daemon\n"
                       "secure_chroot_dir=%3/empty\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                       "xferlog_enable=YES\nlog_ftp_protocol=YES\n"
                       "vsftpd_log_file=%3/vsftpd.log\nconnect_from_port_20=NO\n")
                       .arg(port_)
                       .arg(root, state_.path(), address);
            if (tls)
                text += QStringLiteral(
                            "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                            "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=YES\n"
                            "ssl_ciphers=HIGH\nrsa_cert_file=%1\nrsa_private_key_file=%2\ndebug_ssl=YES\n")
                            .arg(c.cert, c.key);
            if (!passivePorts.isEmpty())
                text += QStringLiteral("pasv_min_port=%1\npasv_max_port=%2\n").arg(low, high);
            args = {conf};
            break;
        case Proftpd:
            text = QStringLiteral(
                       "ServerType standalone\nDefaultServer on\nPort %1\nDefaultAddress %5\n"
                       "SocketBindTight on\nUser nobody\nGroup nogroup\nUseIPv6 off\nWtmpLog off\n"
                       "ScoreboardFile %2/scoreboard\nPidFile %2/pid\nDelayTable none\nTransferLog none\n"
                       "SystemLog %2/system.log\nUseReverseDNS off\nRequireValidShell off\nUseFtpUsers off\n"
                       "%3"
                       "<Anonymous %4>\n  User nobody\n  Group nogroup\n  UserAlias anonymous nobody\n"
                       "  RequireValidShell off\n  AllowOverwrite on\n  <Limit WRITE SITE_CHMOD>\n    AllowAll\n"
                       "  </Limit>\n</Anonymous>\n")
                       .arg(port_)
                       .arg(state_.path(),
                            (passivePorts.isEmpty() ? QString() : "PassivePorts " + low + ' ' + high + '\n')
                                + (tls ? QStringLiteral("ModulePath %1/usr/lib/proftpd\nLoadModule mod_tls.c\n"
                                                        "TLSEngine on\nTLSRequired on\nTLSRSACertificateFile %2\n"
                                                        "TLSRSACertificateKeyFile %3\nTLSProtocol %4\n"
                                                        "TLSLog %5/tls.log\nTLSVerifyClient off\n")
                                             .arg(unpackedFtpServers(), c.cert, c.key, proftpdProtocols, state_.path())
                                       : QString()),
                            root, address);
            args = {"-n", "-q", "-c", conf};
            break;
        case PureFtpd: {
            QProcess pw;
            pw.start(unpackedFtpServers() + "/usr/bin/pure-pw",
                     {"useradd", user, "-u", QString::number(owner->pw_uid), "-g", QString::number(owner->pw_gid),
                      "-d", root, "-f", state_.filePath("passwd"), "-F", state_.filePath("users.pdb"), "-m"});
            pw.write((password + '\n' + password + '\n').toUtf8());
            pw.closeWriteChannel();
            if (!pw.waitForFinished(60000) || pw.exitCode() != 0)
                return false;
            args = {"-S", address + ',' + QString::number(port_), "-l", "puredb:" + state_.filePath("users.pdb"),
                    "-E", "-H", "-A"};
            args += tls ? QStringList{"-Y", "2", "-2", c.cert + ',' + c.key} : QStringList{"-Y", "0"};
            if (!passivePorts.isEmpty())
                args += QStringList{"-p", low + ':' + high};
            break;
        }
        }
        if (!text.isEmpty()) {
            QFile out(conf);
            if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
                return false;
        }
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(binary(kind), args);
        return process_.waitForStarted(60000) && serving(process_, port_, QHostAddress(address));
    }
    ~TlsFtpServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }
    quint16 port() const { return port_; }
    // What the server printed and logged, for a failing test's message.
    QString output()
    {
        QString all = QString::fromLocal8Bit(process_.readAll());
        for (const char* log : {"vsftpd.log", "system.log", "tls.log"})
            if (QFileInfo::exists(state_.filePath(log)))
                all += QString::fromLocal8Bit(testfiles::readFile(state_.filePath(log)));
        return all;
    }

private:
    QTemporaryDir state_;
    QProcess process_;
    quint16 port_ = 0;
};

// Passes the connections made to it on to a port of 127.0.0.1, recording every byte the clients
// send; the target may change between connections.
class RecordingProxy : public QObject {
public:
    RecordingProxy()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection())
                pipe(client);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    quint16 target = 0;
    QByteArray sent; // by the clients, all connections in the order read

private:
    void pipe(QTcpSocket* client)
    {
        auto* upstream = new QTcpSocket(this);
        client->setParent(this);
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pending] {
            const QByteArray bytes = client->readAll();
            sent += bytes;
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(bytes);
            else
                *pending += bytes;
        });
        QObject::connect(upstream, &QTcpSocket::connected, this, [upstream, pending] {
            upstream->write(*pending);
            pending->clear();
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, this,
                         [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, target);
    }

    QTcpServer server_;
};
