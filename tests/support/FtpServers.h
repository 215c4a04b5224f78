#pragma once
// FTP servers for tests, both on 127.0.0.1 only: a real one (pyftpdlib run by the system Python)
// serving a temporary folder, and a scripted fake whose replies a test sets per command.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// What an upload sends of a site folder's files (name -> content) to a server that is not a
// Windows one: all but the ASP scripts, which such a server would serve as text.
inline QMap<QString, QByteArray> withoutAspScripts(QMap<QString, QByteArray> files)
{
    files.removeIf([](const auto& file) { return file.key().endsWith(QLatin1String(".asp")); });
    return files;
}

// A port of 127.0.0.1 that nothing holds, for a server a test starts or for a connection meant
// to be refused. Not one the system hands out (its range for outgoing connections and for
// listeners on any port): until its server listens the test keeps connecting to the port, and
// one from that range may meanwhile have become another server's passive data port, or a
// client's active one, whose data connection such a probe would take: that upload then finds
// its own refused. Below 20000 too, where upload-benchmarks --servers puts its passive ports.
inline quint16 freeLoopbackPort()
{
    constexpr int kFirst = 10000, kLast = 19999;
    int systemLow = 0;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        systemLow = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt();
    if (systemLow > kLast) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const int port = kFirst + int(QRandomGenerator::global()->bounded(kLast - kFirst + 1));
            // Without SO_REUSEADDR: a port still held by a closing connection is passed over too.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (free)
                return quint16(port);
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether the server started as process greets on port (of address). A busy machine takes its
// time; the limit only ends a server that never comes up.
inline bool serving(const QProcess& process, quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(address, port);
        if (probe.waitForConnected(200)) {
            probe.waitForReadyRead(2000); // the greeting, so the server is really serving
            probe.abort();
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

class PyFtpServer {
public:
    static constexpr const char* kUser = "negozio";
    static constexpr const char* kPassword = "S3gr3t0-ftp";

    // The file mode creation mask the server runs with, as a server configured to store files
    // for its own user alone has it (077); -1 for the test's own.
    int umask = -1;
    // How the server departs from pyftpdlib's ways, as some hosts' servers do:
    // "store-new": a file stored over another is made anew (with the umask's mode);
    // "chmod-ignored": SITE CHMOD answers 200 and changes nothing; "chmod-refused": 550;
    // "numeric-group": lines list the owner "www" and the group "33";
    // "empty-list": LIST answers 226 with no line;
    // "rename-no-replace": RNTO over an existing file is refused (553);
    // "rename-refused": every RNTO is refused (550);
    // "list-limit=N": a listing shows the first N entries by name and no more, "list-cut-told"
    // with it says so at its end, as pure-ftpd does ("226 Output truncated to N matches");
    // "no-size": SIZE is not known (502); "no-mlst": nor MLST;
    // "room-once=5/20/60": the stores counted so (over all connections) are refused once for room
    // when no ALLO came before them: the data connection is closed, then 452;
    // "epsv-only": PASV and PORT are not understood (500), EPSV is;
    // "per-ip=N": N logins at once from one address and no more (421 to the next, as hosts limit);
    // "cut-store=N": at the Nth store (over all connections) the server drops that connection.
    QStringList quirks;

    // Starts the server on a free port with root as its folder; false when it did not come up.
    // otherUsers: more accounts, as user, password and home folder, three entries each.
    bool start(const QString& root, const QStringList& otherUsers = {})
    {
        root_ = root;
        if (umask >= 0)
            process_.setChildProcessModifier([mask = umask] { ::umask(mode_t(mask)); });
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freeLoopbackPort();
            process_.setProcessChannelMode(QProcess::MergedChannels);
            if (!quirks.isEmpty()) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("ORV_TEST_FTP_QUIRKS"), quirks.join(QLatin1Char(',')));
                process_.setProcessEnvironment(env);
            }
            if (otherUsers.isEmpty() && quirks.isEmpty())
                process_.start(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                                QStringLiteral("-w"), QStringLiteral("-d"), root, QStringLiteral("-u"),
                                QLatin1String(kUser), QStringLiteral("-P"), QLatin1String(kPassword)});
            else
                process_.start(QStringLiteral("/usr/bin/python3"),
                               QStringList{QStringLiteral("-c"), QLatin1String(kServeUsers), QString::number(port_),
                                           QLatin1String(kUser), QLatin1String(kPassword), root}
                                   + otherUsers);
            if (!process_.waitForStarted(60000))
                return false;
            if (serving(process_, port_))
                return true;
            process_.kill();
            process_.waitForFinished(2000);
        }
        return false;
    }
    ~PyFtpServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    quint16 port() const { return port_; }
    QString root() const { return root_; }
    // The server gone at once, as a broken line leaves it.
    void stop()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    // The server of "-m pyftpdlib -w" with several accounts: port, then user, password, home;
    // the quirks from ORV_TEST_FTP_QUIRKS.
    static constexpr const char* kServeUsers =
        "import os, sys\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.filesystems import AbstractedFS\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "quirks = set(filter(None, os.environ.get('ORV_TEST_FTP_QUIRKS', '').split(',')))\n"
        "limits = [int(q.split('=', 1)[1]) for q in quirks if q.startswith('list-limit=')]\n"
        "rooms = set(int(n) for q in quirks if q.startswith('room-once=') for n in q.split('=', 1)[1].split('/'))\n"
        "stores = [0]\n"
        "perip = [int(q.split('=', 1)[1]) for q in quirks if q.startswith('per-ip=')]\n"
        "cuts = set(int(q.split('=', 1)[1]) for q in quirks if q.startswith('cut-store='))\n"
        "cutcount = [0]\n"
        "class Fs(AbstractedFS):\n"
        "    cut = False\n"
        "    def listdir(self, path):\n"
        "        names = AbstractedFS.listdir(self, path)\n"
        "        if limits:\n"
        "            names = sorted(names)\n"
        "            self.cut = len(names) > limits[0]\n"
        "            names = names[:limits[0]]\n"
        "        return names\n"
        "    def get_user_by_uid(self, uid):\n"
        "        return 'www' if 'numeric-group' in quirks else AbstractedFS.get_user_by_uid(self, uid)\n"
        "    def get_group_by_gid(self, gid):\n"
        "        return '33' if 'numeric-group' in quirks else AbstractedFS.get_group_by_gid(self, gid)\n"
        "    def format_list(self, basedir, listing, ignore_err=True):\n"
        "        if 'empty-list' in quirks:\n"
        "            return iter([])\n"
        "        return AbstractedFS.format_list(self, basedir, listing, ignore_err)\n"
        "class Handler(FTPHandler):\n"
        "    def respond(self, resp, *args, **kwargs):\n"
        "        if 'list-cut-told' in quirks and self.fs is not None and self.fs.cut \\\n"
        "                and resp.startswith('226 Transfer complete'):\n"
        "            self.fs.cut = False\n"
        "            resp = '226-Options: -l \\r\\n226 Output truncated to %d matches' % limits[0]\n"
        "        return FTPHandler.respond(self, resp, *args, **kwargs)\n"
        "    def ftp_SIZE(self, path):\n"
        "        if 'no-size' in quirks:\n"
        "            return self.respond('502 Command SIZE not implemented.')\n"
        "        return FTPHandler.ftp_SIZE(self, path)\n"
        "    def ftp_MLST(self, path):\n"
        "        if 'no-mlst' in quirks:\n"
        "            return self.respond('502 Command MLST not implemented.')\n"
        "        return FTPHandler.ftp_MLST(self, path)\n"
        "    allo = False\n"
        "    refusing = False\n"
        "    def ftp_ALLO(self, line):\n"
        "        self.allo = True\n"
        "        return FTPHandler.ftp_ALLO(self, line)\n"
        "    def refuse_for_room(self):\n"
        "        self.refusing = False\n"
        "        self.data_channel.close()\n"
        "        # the close reaches the client before the refusal, as from a busy server\n"
        "        self.ioloop.call_later(0.3, lambda: self.respond('452 Spazio su disco insufficiente.'))\n"
        "    def _on_dtp_connection(self):\n"
        "        FTPHandler._on_dtp_connection(self)\n"
        "        if self.refusing and self.data_channel is not None:\n"
        "            self.refuse_for_room()\n"
        "    def ftp_PASV(self, line):\n"
        "        if 'epsv-only' in quirks:\n"
        "            return self.respond('500 Command \"PASV\" not understood.')\n"
        "        return FTPHandler.ftp_PASV(self, line)\n"
        "    def ftp_PORT(self, line):\n"
        "        if 'epsv-only' in quirks:\n"
        "            return self.respond('500 Command \"PORT\" not understood.')\n"
        "        return FTPHandler.ftp_PORT(self, line)\n"
        "    def ftp_STOR(self, file, mode='w'):\n"
        "        if cuts:\n"
        "            cutcount[0] += 1\n"
        "            if cutcount[0] in cuts:\n"
        "                return self.close()\n"
        "        allo, self.allo = self.allo, False\n"
        "        if rooms:\n"
        "            stores[0] += 1\n"
        "            if stores[0] in rooms and not allo:\n"
        "                self.refusing = True\n"
        "                if self.data_channel is not None:\n"
        "                    self.refuse_for_room()\n"
        "                return\n"
        "        if 'store-new' in quirks and 'a' not in mode and os.path.isfile(file):\n"
        "            os.remove(file)\n"
        "        return FTPHandler.ftp_STOR(self, file, mode)\n"
        "    def ftp_SITE_CHMOD(self, path, mode):\n"
        "        if 'chmod-refused' in quirks:\n"
        "            return self.respond('550 SITE CHMOD non consentito.')\n"
        "        if 'chmod-ignored' in quirks:\n"
        "            return self.respond('200 SITE CHMOD successful.')\n"
        "        return FTPHandler.ftp_SITE_CHMOD(self, path, mode)\n"
        "    def ftp_RNTO(self, path):\n"
        "        if 'rename-refused' in quirks or ('rename-no-replace' in quirks and os.path.exists(path)):\n"
        "            self._rnfr = None\n"
        "            return self.respond('553 Rinomina non consentita.' if 'rename-refused' in quirks\n"
        "                                else '553 Il file esiste già.')\n"
        "        return FTPHandler.ftp_RNTO(self, path)\n"
        "a = DummyAuthorizer()\n"
        "args = sys.argv[1:]\n"
        "for i in range(1, len(args), 3):\n"
        "    a.add_user(args[i], args[i + 1], args[i + 2], perm='elradfmwMT')\n"
        "Handler.authorizer = a\n"
        "Handler.abstracted_fs = Fs\n"
        "server = FTPServer(('127.0.0.1', int(args[0])), Handler)\n"
        "if perip:\n"
        "    server.max_cons_per_ip = perip[0]\n"
        "server.serve_forever()\n";

    QProcess process_;
    quint16 port_ = 0;
    QString root_;
};

// A real proftpd on 127.0.0.1 serving a folder to the anonymous account (any password) as the
// system user ftp, with the configuration lines given (HiddenStores, Umask, Limit ...). It needs
// root and the proftpd binary; the test skips without them.
class ProFtpServer {
public:
    // The installed one, or else the one scripts/unpack-ftp-servers unpacked from the same
    // Debian package (ORV_FTP_SERVERS, or its default).
    static QString binary()
    {
        const QString installed = QStringLiteral("/usr/sbin/proftpd");
        if (QFileInfo::exists(installed))
            return installed;
        const QString given = qEnvironmentVariable("ORV_FTP_SERVERS");
        return (given.isEmpty() ? QStringLiteral("/usr/local/lib/orvanta-ftpd") : given)
            + QStringLiteral("/usr/sbin/proftpd");
    }
    // Why it cannot run here; empty when it can.
    static QString unavailable()
    {
        if (!QFileInfo::exists(binary()))
            return QStringLiteral("proftpd is neither installed (Debian package proftpd-core) nor unpacked "
                                  "by scripts/unpack-ftp-servers");
        if (::geteuid() != 0)
            return QStringLiteral("proftpd needs root to serve as the user ftp");
        if (!::getpwnam("ftp"))
            return QStringLiteral("no system user ftp");
        return {};
    }
    // root: the anonymous account's folder; folders: made below it, owned by ftp. False when the
    // server did not come up.
    bool start(const QString& root, const QStringList& folders, const QStringList& settings)
    {
        const passwd* ftp = ::getpwnam("ftp");
        if (!ftp || ::chmod(QFile::encodeName(root).constData(), 0755) != 0
            || ::chmod(QFile::encodeName(state_.path()).constData(), 0755) != 0)
            return false;
        for (const QString& folder : folders) {
            QString path = root;
            for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                path += QLatin1Char('/') + part;
                if (!QDir().mkpath(path) || ::chown(QFile::encodeName(path).constData(), ftp->pw_uid, ftp->pw_gid) != 0
                    || ::chmod(QFile::encodeName(path).constData(), 0755) != 0)
                    return false;
            }
        }
        port_ = freeLoopbackPort();
        const QString conf = state_.filePath(QStringLiteral("proftpd.conf"));
        QFile out(conf);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(QStringLiteral(
                      "ServerType standalone\nDefaultServer on\nPort %1\nDefaultAddress 127.0.0.1\n"
                      "SocketBindTight on\nUser nobody\nGroup nogroup\nUseIPv6 off\nWtmpLog off\n"
                      "ScoreboardFile %2/scoreboard\nPidFile %2/pid\nDelayTable none\nTransferLog none\n"
                      "SystemLog %2/system.log\nUseReverseDNS off\nRequireValidShell off\n"
                      "<Anonymous %3>\n  User ftp\n  Group nogroup\n  UserAlias anonymous ftp\n"
                      "  RequireValidShell off\n  AllowOverwrite on\n  <Limit WRITE SITE_CHMOD>\n    AllowAll\n"
                      "  </Limit>\n%4\n</Anonymous>\n")
                      .arg(port_)
                      .arg(state_.path(), root, settings.join(QLatin1Char('\n')))
                      .toUtf8());
        out.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(binary(), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), conf});
        return process_.waitForStarted(60000) && serving(process_, port_);
    }
    ~ProFtpServer()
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
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }

private:
    QTemporaryDir state_;
    QProcess process_;
    quint16 port_ = 0;
};

// A scripted FTP server: answers every command from a table (verb -> reply line), with defaults for
// a plain login and passive stores. A reply "close" drops the connection, "silent" answers nothing.
// PASV names a foreign address so a test sees whether the client goes where it is told. It serves
// one login at a time, as hosts that limit logins do: a connection while another is open gets
// "421 Too many connections" and is closed.
class FakeFtpServer : public QObject {
public:
    FakeFtpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* next = server_.nextPendingConnection();
            if (stillOpen(control_)) {
                ++refused;
                next->write("421 Too many connections (1 allowed)\r\n");
                next->disconnectFromHost();
                QObject::connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
                return;
            }
            control_ = next;
            control_->write(greeting + "\r\n");
            QObject::connect(control_, &QTcpSocket::readyRead, this, [this] { onCommand(); });
        });
        replies = {{"USER", "331 Password required"}, {"PASS", "230 Logged in"},
                   {"ACCT", "230 Account ok"},        {"PWD", "257 \"/home/shop\" is current"},
                   {"CWD", "250 Ok"},                 {"CDUP", "250 Ok"},
                   {"TYPE", "200 Type set"},          {"MKD", "257 Created"},
                   {"ALLO", "202 No storage needed"}, {"SITE", "200 Ok"},
                   {"QUIT", "221 Bye"},               {"ABOR", "226 Aborted"},
                   {"OPEN", "220 Connected"},         {"PROXY", "220 Connected"}};
    }
    quint16 port() const { return server_.serverPort(); }

    QHash<QByteArray, QByteArray> replies;
    QByteArray greeting = "220 Fake server ready"; // sent as it stands (without its line end)
    QStringList commands;    // every line received, in order
    QByteArray stored;       // what the last STOR received
    qint64 dropStoreAfter = -1; // close both connections after this many stored bytes
    bool needsAllocation = false; // a STOR without an ALLO before it is refused for room (452)
    int refused = 0; // connections turned away while another was open
    // A file deleted there behind the client's back: SIZE answers 550 until it is stored again.
    void forget(const QByteArray& name)
    {
        sizes_.remove(name);
        if (storingName_ == name)
            storingName_.clear();
    }

private:
    // Whether the client has not closed that connection, also where the close is not yet read.
    static bool stillOpen(QTcpSocket* socket)
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return false;
        char byte;
        const ssize_t got = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    void reply(const QByteArray& line)
    {
        if (line == "close") {
            control_->disconnectFromHost();
        } else if (line != "silent") {
            control_->write(line + "\r\n");
        }
    }

    void onCommand()
    {
        while (control_ && control_->canReadLine()) {
            const QByteArray line = control_->readLine().trimmed();
            commands << QString::fromUtf8(line);
            const QByteArray verb = line.split(' ').value(0).toUpper();
            if (verb == "PASV" && !replies.contains("PASV")) {
                openPassive();
                continue;
            }
            if (verb == "STOR" && needsAllocation && !allocated_) {
                reply("452 Insufficient storage space: ALLO first");
                continue;
            }
            allocated_ = verb == "ALLO";
            if (verb == "STOR" && !replies.contains("STOR")) {
                startStore(line.mid(5));
                continue;
            }
            if (verb == "RNFR" && !replies.contains("RNFR")) {
                renameFrom_ = line.mid(5);
                reply("350 Ready for RNTO");
                continue;
            }
            if (verb == "RNTO" && !replies.contains("RNTO")) { // a file it stored, by its new name
                const QByteArray to = line.mid(5);
                if (!sizes_.contains(renameFrom_) && storingName_ != renameFrom_) {
                    reply("550 No such file");
                    continue;
                }
                if (sizes_.contains(renameFrom_))
                    sizes_.insert(to, sizes_.take(renameFrom_));
                if (storingName_ == renameFrom_)
                    storingName_ = to;
                reply("250 Renamed");
                continue;
            }
            if (verb == "SIZE" && !replies.contains("SIZE")) { // of what the file's last store received
                const QByteArray name = line.mid(5);
                reply(name == storingName_ || sizes_.contains(name)
                          ? "213 " + QByteArray::number(name == storingName_ ? stored.size() : sizes_.value(name))
                          : QByteArray("550 No such file"));
                continue;
            }
            if (verb == "LIST" && !replies.contains("LIST")) {
                reply("150 Here it comes");
                if (data_)
                    sendListing();
                else
                    pendingList_ = true;
                continue;
            }
            reply(replies.value(verb, "502 Not implemented"));
        }
    }

    void sendListing()
    {
        pendingList_ = false;
        data_->write(listing);
        data_->disconnectFromHost();
        reply("226 Done");
    }

    void openPassive()
    {
        delete passive_;
        data_ = nullptr;
        passive_ = new QTcpServer(this);
        passive_->listen(QHostAddress::LocalHost, 0);
        QObject::connect(passive_, &QTcpServer::newConnection, this, [this] {
            data_ = passive_->nextPendingConnection();
            if (pendingList_)
                return sendListing();
            QObject::connect(data_, &QTcpSocket::readyRead, this, [this] {
                stored += data_->readAll();
                if (dropStoreAfter >= 0 && stored.size() >= dropStoreAfter) {
                    data_->abort();
                    control_->abort();
                }
            });
            QObject::connect(data_, &QTcpSocket::disconnected, this, [this] {
                if (storing_) {
                    storing_ = false;
                    if (data_->isOpen())
                        stored += data_->readAll();
                    sizes_.insert(storingName_, stored.size());
                    reply("226 Transfer complete");
                }
            });
        });
        const quint16 p = passive_->serverPort();
        reply(QByteArray("227 Entering Passive Mode (10,0,0,99,") + QByteArray::number(p >> 8) + ","
              + QByteArray::number(p & 0xff) + ")");
    }

    void startStore(const QByteArray& name)
    {
        storingName_ = name;
        stored.clear();
        storing_ = true;
        reply("150 Ok to send data");
    }

public:
    QByteArray listing = "drwxr-xr-x 2 u g 4096 Jan 1 10:00 shop\r\n-rw-r--r-- 1 u g 5 Jan 1 10:00 a.htm\r\n";

private:
    QTcpServer server_;
    QTcpServer* passive_ = nullptr;
    QTcpSocket* control_ = nullptr;
    QTcpSocket* data_ = nullptr;
    bool storing_ = false;
    bool pendingList_ = false;
    bool allocated_ = false; // the last command was ALLO
    QByteArray storingName_, renameFrom_;
    QHash<QByteArray, qint64> sizes_; // of each file by its last store
};
