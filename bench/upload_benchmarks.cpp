// upload-benchmarks [--tools <folder>]: the site upload of the 50,000-article catalogue to a local
// FTP server (pyftpdlib on 127.0.0.1, the system Python): the first full upload (its time and
// rate), the upload after one article's title changed and the site was built again (its time, the
// files sent against the files the build changed, and the commands sent), the upload with nothing
// changed, and the upload of the catalogue folder restored from a copy without its times (a
// backup, an unzip), each with the upload process's peak memory. The catalogue is the one
// run-benchmarks generates beside this program; the built copy and the server's folder are made
// under the same folder and removed at the end. The build and the upload run as the programs
// build-catalogue and upload-catalogue of this folder; with --tools the upload is that of another
// build's bench folder (which makes its program folder from its own shipped data), for figures
// side by side on the same built site. Each figure is the median of up to 3 runs
// (ORV_BENCH_REPEAT; nothing changed: that count), the restored folder's of one.
// Then the same first upload and upload after one change of a smaller shop (make-catalogue
// --articles 300 --departments 20) through the proxy of tests/support that delays every command
// by 100 ms, as a distant server does: the time of each, and of each file sent in round trips of
// 100 ms. With --delayed only these.
// With --servers (not part of make bench: about ten minutes) the demo shop's first upload to
// vsftpd, proftpd and pure-ftpd (scripts/unpack-ftp-servers, as the TLS tests start them; needs
// root), each plain and requiring TLS, through ftp_proxy.py --packets: every piece either way
// half of 100 ms late, TLS unread. Each upload goes once without the delay and once with it; the
// round trips a file are the time the delay added over the files sent, in round trips of 100 ms.
// ORV_BENCH_FTP_SERVERS picks some ("proftpd-plain,vsftpd-tls"; default all six); with
// --fifty instead the 50,000-article shop's upload after one change (its first upload without
// the delay first); with --fifty-first the 50,000-article shop's first upload (the whole built site
// into emptied folders) as the demo shop's, without the delay and at each delay, by the program
// and the peers (ORV_BENCH_PROGRAM=no leaves the program's out, so that another run can do them
// beside: each run has its own work folder and server; ORV_BENCH_NODELAY=no leaves out the uploads
// without the delay, whose times the round trips a file then take from another run). ORV_BENCH_DELAYS gives the round trips
// (default "100"; "100,300"). The same site and scripts folders also go by rclone (sync, its
// defaults: 4 transfers) and lftp (mirror -R, its defaults) through the same proxy, where they are
// installed (ORV_BENCH_PEERS picks: "rclone,lftp", "none"); for each upload, whether the server
// then holds every file byte for byte.
#include "BenchSupport.h"

#include "platform/db/Database.h"
#include "store/CopiaCartella.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"
#include "store/SiteAddress.h"
#include "support/TlsFtpServers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

extern char** environ;

namespace {

const char* const kUser = "bench";
const char* const kPassword = "bench-ftp";

QProcess* serverProcess = nullptr; // the FTP server while it runs: a failed run ends it too
TlsFtpServer* realServer = nullptr; // the same for the servers of --servers
QProcess* proxyProcess = nullptr;   // the delaying proxy while it runs

[[noreturn]] void die(const QString& why)
{
    if (serverProcess) {
        serverProcess->kill();
        serverProcess->waitForFinished(3000);
    }
    if (realServer)
        std::fprintf(stderr, "%s\n", qPrintable(realServer->output().right(3000)));
    delete realServer;
    realServer = nullptr;
    if (proxyProcess) {
        proxyProcess->kill();
        proxyProcess->waitForFinished(3000);
    }
    orv::bench::die("upload-benchmarks", why);
}

using orv::bench::report;

// Runs a tool of this folder with the server's password.
QString runTool(const QString& tool, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANTA_FTP_PASSWORD"), QLatin1String(kPassword));
    return orv::bench::runTool("upload-benchmarks", tool, args, env);
}

// The server, quiet (no line per command), serving root to the one user.
class FtpServer {
public:
    quint16 start(const QString& root)
    {
        // Probed below until it answers: not a port the system may give another server meanwhile.
        port_ = freeLoopbackPort();
        const QString script = QStringLiteral(
            "import logging, sys\n"
            "from pyftpdlib.authorizers import DummyAuthorizer\n"
            "from pyftpdlib.handlers import FTPHandler\n"
            "from pyftpdlib.servers import FTPServer\n"
            "logging.basicConfig(level=logging.WARNING)\n"
            "a = DummyAuthorizer()\n"
            "a.add_user(sys.argv[1], sys.argv[2], sys.argv[3], perm='elradfmwMT')\n"
            "FTPHandler.authorizer = a\n"
            "FTPServer(('127.0.0.1', int(sys.argv[4])), FTPHandler).serve_forever()\n");
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), script, QLatin1String(kUser), QLatin1String(kPassword),
                        root, QString::number(port_)});
        if (!process_.waitForStarted(5000))
            die(QStringLiteral("pyftpdlib does not start (Debian package python3-pyftpdlib)"));
        serverProcess = &process_;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(200) && s.waitForReadyRead(2000))
                return port_;
            QThread::msleep(50);
        }
        die(QStringLiteral("pyftpdlib did not answer"));
    }
    ~FtpServer()
    {
        serverProcess = nullptr;
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};

// Modification times of the files of the folders (no sub-folders: the upload sends none).
QMap<QString, qint64> times(const QStringList& folders)
{
    QMap<QString, qint64> result;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            result.insert(it.filePath(), it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
    }
    return result;
}

struct Upload {
    double ms = 0, files = 0, bytes = 0;
    QString commands;
    double peakMb = 0; // the upload process's peak resident memory
};

// Runs upload-catalogue with the server's password and waits for it itself, for its peak memory
// (QProcess keeps the child's resource use to itself).
// home: the program folder, "" for one the tool makes. env: more variables (NAME=value); a
// password there replaces kPassword. unchecked: an upload that ends sent but unchecked (3: the
// scripts' permissions could not be set) counts too.
Upload upload(const QString& tool, const QString& catalogue, const QString& home,
              const QList<QByteArray>& more = {}, bool unchecked = false)
{
    QTemporaryFile out, err;
    if (!out.open() || !err.open())
        die(QStringLiteral("no temporary file for the upload's output"));
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("ORVANTA_FTP_PASSWORD="))
            env.emplace_back(*e);
    env.emplace_back(QByteArray("ORVANTA_FTP_PASSWORD=") + kPassword);
    for (const QByteArray& e : more) {
        std::erase_if(env, [&e](const QByteArray& v) { return v.startsWith(e.left(e.indexOf('=') + 1)); });
        env.push_back(e);
    }
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray program = QFile::encodeName(tool), first = QFile::encodeName(catalogue),
               second = QFile::encodeName(home);
    char* argv[] = {program.data(), first.data(), home.isEmpty() ? nullptr : second.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.handle(), 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        die(tool + QStringLiteral(" does not start"));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            die(tool + QStringLiteral(": lost"));
    // The child wrote through the same open files: read them from their start.
    out.seek(0);
    err.seek(0);
    const QString said = QString::fromLocal8Bit(out.readAll());
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !(unchecked && WEXITSTATUS(status) == 3)))
        die(tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(err.readAll()) + said);
    const QRegularExpression line(
        QStringLiteral("upload: (\\d+) ms, (?:finished|unchecked), (\\d+) files, (\\d+) bytes\\ncommands: ([^\\n]*)"));
    const auto m = line.match(said);
    if (!m.hasMatch())
        die(QStringLiteral("upload-catalogue said: ") + said);
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4),
            double(usage.ru_maxrss) / 1024.0};
}

// The run of median time (its files and peak as they were).
Upload median(std::vector<Upload> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Upload& a, const Upload& b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

void reportUpload(const char* name, const Upload& u)
{
    report(name, u.ms, "ms");
    report(QByteArray(name).append("_files").constData(), u.files, "files");
    report(QByteArray(name).append("_peak_rss").constData(), u.peakMb, "MB");
}

// The proxy of the tests between the upload and the server, every command delayed by ms (with
// options, as they say: --packets, every piece).
class DelayingProxy {
public:
    quint16 start(quint16 serverPort, int ms, const QStringList& options = {})
    {
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(ORV_FTP_PROXY), QStringLiteral("--target-port"),
                                   QString::number(serverPort), QStringLiteral("--delay"), QString::number(ms)}
                           + options);
        if (!process_.waitForStarted(5000))
            die(QStringLiteral("the proxy does not start"));
        proxyProcess = &process_;
        QDeadlineTimer deadline(10000);
        while (!process_.canReadLine() && !deadline.hasExpired())
            process_.waitForReadyRead(200);
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith("PORT "))
            die(QStringLiteral("the proxy said: ") + QString::fromLocal8Bit(line));
        return quint16(line.mid(5).toUInt());
    }
    ~DelayingProxy()
    {
        proxyProcess = nullptr;
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
};

// Points the catalogue's account at the server (through port) as user (kUser by default); more:
// more lines of firewall.net.
void serveTo(const QString& catalogue, quint16 port, const QString& user = QLatin1String(kUser),
             const QByteArray& more = {})
{
    {
        orv::db::Database db;
        db.open(catalogue + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
        db.exec(QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', username = ?, "
                               "folderFTP = 'shop', folderCGI = 'cgi-bin', serverNT = 0"),
                {user});
    }
    QFile net(catalogue + QStringLiteral("/firewall.net"));
    if (!net.open(QIODevice::WriteOnly)
        || net.write("MODE: 1\r\nFPRT: " + QByteArray::number(port) + "\r\n" + more) <= 0)
        die(net.fileName() + QStringLiteral(": cannot be written"));
}

// Empties the server's shop and CGI folders and gives the catalogue the empty bookkeeping.
void startAfresh(const QString& root, const QString& bookkeeping, const QString& emptyBookkeeping)
{
    QFile::remove(bookkeeping);
    for (const QString& folder : {root + QStringLiteral("/shop"), root + QStringLiteral("/cgi-bin")})
        if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
            die(folder + QStringLiteral(": cannot be made empty"));
    if (!QFile::copy(emptyBookkeeping, bookkeeping))
        die(bookkeeping + QStringLiteral(": cannot be copied"));
}

// Changes one article's title and builds the site again.
void changeOneTitle(const QString& buildTool, const QString& catalogue, const QString& home)
{
    {
        orv::db::Database db;
        db.open(catalogue + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
        db.exec(QStringLiteral("UPDATE articoli SET titolo = titolo || ' (nuovo)' "
                               "WHERE ID = (SELECT MIN(ID) FROM articoli)"));
    }
    // A change is told apart by a later modification time, in whole seconds, too.
    QThread::msleep(1100);
    runTool(buildTool, {catalogue, home});
}

// The first upload and the one after a change of a smaller shop, each command 100 ms late.
void delayedFigures(const QString& dir, const QString& home, const QString& uploadTool,
                    const QString& uploadHome, int repeats)
{
    constexpr int kDelayMs = 100;
    const QString work = dir + QStringLiteral("/upload-delay-work");
    const QString catalogue = work + QStringLiteral("/catalogue");
    const QString root = work + QStringLiteral("/server");
    const QString bookkeeping = catalogue + QStringLiteral("/bvftp.mdb");
    const QString emptyBookkeeping = work + QStringLiteral("/bvftp.mdb");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(root))
        die(work + QStringLiteral(": cannot be made"));
    runTool(dir + QStringLiteral("/make-catalogue"),
            {catalogue, QStringLiteral("--articles"), QStringLiteral("300"), QStringLiteral("--departments"),
             QStringLiteral("20")});
    const QString buildTool = dir + QStringLiteral("/build-catalogue");
    runTool(buildTool, {catalogue, home});
    if (!QFile::copy(bookkeeping, emptyBookkeeping))
        die(bookkeeping + QStringLiteral(": cannot be copied"));
    FtpServer server;
    DelayingProxy proxy;
    serveTo(catalogue, proxy.start(server.start(root), kDelayMs));

    std::vector<Upload> fulls, ones;
    for (int i = 0; i < repeats; ++i) {
        startAfresh(root, bookkeeping, emptyBookkeeping);
        fulls.push_back(upload(uploadTool, catalogue, uploadHome));
    }
    const Upload full = median(fulls);
    reportUpload("upload_delay100_full", full);
    report("upload_delay100_full_per_file", full.ms / full.files, "ms");
    std::printf("upload_delay100_full_per_two_round_trips: %.2f\n", full.ms / full.files / (2 * kDelayMs));
    std::printf("upload_delay100_full_commands: %s\n", qPrintable(full.commands));
    for (int i = 0; i < repeats; ++i) {
        changeOneTitle(buildTool, catalogue, home);
        ones.push_back(upload(uploadTool, catalogue, uploadHome));
    }
    const Upload one = median(ones);
    reportUpload("upload_delay100_one_change", one);
    std::printf("upload_delay100_one_change_commands: %s\n", qPrintable(one.commands));
    std::fflush(stdout);
    QDir(work).removeRecursively();
}

// Empties the server's shop and CGI folders, keeping them (the server's user owns them), and
// gives the catalogue the empty bookkeeping.
void emptyServerFolders(const QString& root, const QString& bookkeeping, const QString& emptyBookkeeping)
{
    QFile::remove(bookkeeping);
    for (const QString& folder : {root + QStringLiteral("/shop"), root + QStringLiteral("/cgi-bin")}) {
        QDir d(folder);
        for (const QFileInfo& entry : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (entry.isDir() ? !QDir(entry.filePath()).removeRecursively() : !QFile::remove(entry.filePath()))
                die(entry.filePath() + QStringLiteral(": cannot be removed"));
    }
    if (!QFile::copy(emptyBookkeeping, bookkeeping))
        die(bookkeeping + QStringLiteral(": cannot be copied"));
}

// What the server's folder holds against the local one: "equal", or how many local files it
// lacks or holds with other bytes.
QString heldAs(const QString& local, const QString& remote)
{
    int missing = 0, differing = 0, files = 0;
    QDirIterator it(local, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        ++files;
        QFile a(it.filePath()), b(remote + QLatin1Char('/') + it.fileName());
        if (!b.open(QIODevice::ReadOnly))
            ++missing;
        else if (!a.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            ++differing;
    }
    if (missing == 0 && differing == 0)
        return QStringLiteral("equal (%1 files)").arg(files);
    return QStringLiteral("%1 of %2 files missing, %3 differing").arg(missing).arg(files).arg(differing);
}

// Another program's upload of the site and scripts folders, timed, with its peak memory.
struct PeerRun {
    double ms = 0, peakMb = 0;
    int status = -1;
    QString said;
};
PeerRun runPeer(const QStringList& command)
{
    QTemporaryFile out;
    if (!out.open())
        die(QStringLiteral("no temporary file for a peer's output"));
    std::vector<QByteArray> args;
    for (const QString& a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 2);
    pid_t pid = 0;
    QElapsedTimer timer;
    timer.start();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        die(command.first() + QStringLiteral(" does not start"));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            die(command.first() + QStringLiteral(": lost"));
    PeerRun r;
    r.ms = double(timer.elapsed());
    r.peakMb = double(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.seek(0);
    r.said = QString::fromLocal8Bit(out.readAll().right(2000));
    return r;
}

bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// One server of --servers, plain or requiring TLS, listening on 127.0.0.2 (the proxy takes the
// same ports of 127.0.0.1).
struct ServerCase {
    const char* name;
    TlsFtpServer::Kind kind;
    bool tls;
};

// The demo shop's first upload (with fiftySource instead the 50,000-article shop's upload after
// one change, or with fiftyFirst its first upload) to each server of ORV_BENCH_FTP_SERVERS,
// without the delay and with it.
void serverFigures(const QString& dir, const QString& home, const QString& uploadTool, const QString& uploadHome,
                   const QString& fiftySource, bool fiftyFirst)
{
    constexpr int kDelayMs = 100;
    // One work folder for each run: a run with --fifty may go beside one without.
    const QString work = dir + QStringLiteral("/upload-servers-work-") + QString::number(QCoreApplication::applicationPid());
    QDir(work).removeRecursively();
    const QString demo = work + QStringLiteral("/demo");
    const QString buildTool = dir + QStringLiteral("/build-catalogue");
    QString error;
    if (!QDir().mkpath(demo)
        || !orv::store::ensureEmptyCatalogue(demo, QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), &error)
        || !orv::store::ensureDemoCatalogue(demo, QStringLiteral(ORV_SOURCE_DATA_DIR "/demo"), &error))
        die(demo + QStringLiteral(": ") + error);
    const QString emptyBookkeeping = work + QStringLiteral("/bvftp.mdb");
    if (fiftySource.isEmpty()) {
        runTool(buildTool, {demo, home});
        if (!QFile::copy(demo + QStringLiteral("/bvftp.mdb"), emptyBookkeeping))
            die(demo + QStringLiteral("/bvftp.mdb: cannot be copied"));
    }
    // The 50,000-article shop built once, its empty bookkeeping beside.
    const QString fifty = work + QStringLiteral("/fifty");
    const QString fiftyEmpty = work + QStringLiteral("/bvftp-fifty.mdb");
    if (!fiftySource.isEmpty()) {
        QDir().mkpath(fifty);
        orv::store::CopiaCartella(fiftySource, fifty);
        runTool(buildTool, {fifty, home});
        if (!QFile::copy(fifty + QStringLiteral("/bvftp.mdb"), fiftyEmpty))
            die(fifty + QStringLiteral("/bvftp.mdb: cannot be copied"));
    }
    TestCertificate certificate;
    if (!certificate.make())
        die(QStringLiteral("no test certificate (openssl)"));
    const ServerCase cases[] = {{"vsftpd-plain", TlsFtpServer::Vsftpd, false}, {"vsftpd-tls", TlsFtpServer::Vsftpd, true},
                                {"proftpd-plain", TlsFtpServer::Proftpd, false}, {"proftpd-tls", TlsFtpServer::Proftpd, true},
                                {"pure-ftpd-plain", TlsFtpServer::PureFtpd, false}, {"pure-ftpd-tls", TlsFtpServer::PureFtpd, true}};
    const QStringList chosen = qEnvironmentVariable("ORV_BENCH_FTP_SERVERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<int> delays;
    for (const QString& d : qEnvironmentVariable("ORV_BENCH_DELAYS", QStringLiteral("100")).split(QLatin1Char(',')))
        if (d.toInt() > 0)
            delays << d.toInt();
    if (delays.isEmpty())
        die(QStringLiteral("ORV_BENCH_DELAYS: round trips in ms, as 100,300"));
    QStringList peers = qEnvironmentVariable("ORV_BENCH_PEERS", QStringLiteral("rclone,lftp")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    peers.removeAll(QStringLiteral("none"));
    for (const ServerCase& c : cases) {
        const QString name = QLatin1String(c.name);
        if (!chosen.isEmpty() && !chosen.contains(name))
            continue;
        if (const QString why = TlsFtpServer::unavailable(c.kind); !why.isEmpty())
            die(name + QStringLiteral(": ") + why);
        const QString root = work + QStringLiteral("/server-") + name;
        QDir().mkpath(root);
        // Passive ports out of the system's range for its own, in a place of their own each run.
        const int low = 20000 + int(QRandomGenerator::global()->bounded(200)) * 50;
        const QString ports = QStringLiteral("%1-%2").arg(low).arg(low + 49);
        realServer = new TlsFtpServer;
        realServer->address = QStringLiteral("127.0.0.2");
        realServer->passivePorts = ports;
        realServer->tls = c.tls;
        if (!realServer->start(c.kind, root, {QStringLiteral("shop"), QStringLiteral("cgi-bin")}, certificate))
            die(name + QStringLiteral(" does not start"));
        const QList<QByteArray> env{"ORVANTA_FTP_PASSWORD=" + realServer->password.toUtf8(),
                                    "ORVANTA_TRUST_CERT_SHA256=" + certificate.fingerprint.toLatin1()};
        const QByteArray require = c.tls ? "TLSR: 1\r\n" : "";
        // One port for every proxy of this server: the account, and what it holds, stays the same.
        const QStringList same{QStringLiteral("--port"), QString::number(freeLoopbackPort()),
                               QStringLiteral("--target-host"), QStringLiteral("127.0.0.2")};
        const QStringList packets =
            same + QStringList{QStringLiteral("--packets"), QStringLiteral("--data-ports"), ports};
        // The upload of catalogue at the delay, into the server's emptied folders or not; every
        // piece delayed, or (commandsOnly) the commands alone, as the figures against pyftpdlib.
        const auto timed = [&](const QString& catalogue, int ms, const QString& empty, bool commandsOnly = false) {
            DelayingProxy proxy;
            serveTo(catalogue,
                    proxy.start(realServer->port(), ms,
                                commandsOnly ? same : packets),
                    realServer->user, require);
            if (!empty.isEmpty())
                emptyServerFolders(root, catalogue + QStringLiteral("/bvftp.mdb"), empty);
            return upload(uploadTool, catalogue, uploadHome, env, true);
        };
        const QByteArray key = "servers_" + QByteArray(c.name).replace('-', '_');
        const bool withoutDelay = qEnvironmentVariable("ORV_BENCH_NODELAY") != QLatin1String("no");
        // The same folders of shop by the peers, on the same line, into emptied folders.
        const auto byPeers = [&](const QString& shop, const QString& empty, const QByteArray& prefix) {
            for (const QString& peer : peers) {
                if (!installed(peer)) {
                    std::printf("%s_%s: skipped, %s is not installed (apt-get install %s)\n", prefix.constData(),
                                qPrintable(peer), qPrintable(peer), qPrintable(peer));
                    continue;
                }
                double nearMs = 0;
                for (const int ms : (withoutDelay ? QList<int>{0} : QList<int>{}) + delays) {
                    DelayingProxy proxy;
                    const quint16 port = proxy.start(realServer->port(), ms, packets);
                    emptyServerFolders(root, shop + QStringLiteral("/bvftp.mdb"), empty);
                    const QString host = QStringLiteral("127.0.0.1");
                    std::vector<PeerRun> runs;
                    const QList<std::pair<QString, QString>> folders{{shop + QStringLiteral("/online"), QStringLiteral("shop")},
                                                                   {shop + QStringLiteral("/scripts"), QStringLiteral("cgi-bin")}};
                    if (peer == QLatin1String("rclone")) {
                        QProcess obscure;
                        obscure.start(QStringLiteral("rclone"), {QStringLiteral("obscure"), realServer->password});
                        obscure.waitForFinished(30000);
                        const QString obscured = QString::fromLocal8Bit(obscure.readAllStandardOutput()).trimmed();
                        for (const auto& [local, remote] : folders) {
                            QStringList cmd{QStringLiteral("rclone"), QStringLiteral("sync"), local, QStringLiteral(":ftp:") + remote,
                                            QStringLiteral("--config"), QStringLiteral("/dev/null"),
                                            QStringLiteral("--ftp-host"), host, QStringLiteral("--ftp-port"), QString::number(port),
                                            QStringLiteral("--ftp-user"), realServer->user, QStringLiteral("--ftp-pass"), obscured};
                            if (c.tls)
                                cmd << QStringLiteral("--ftp-explicit-tls") << QStringLiteral("--ftp-no-check-certificate");
                            runs.push_back(runPeer(cmd));
                        }
                    } else {
                        const QString settings = QStringLiteral(
                            "set net:max-retries 2; set net:timeout 60; set ftp:ignore-pasv-address yes; ")
                            + (c.tls ? QStringLiteral("set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                                                      "set ssl:verify-certificate no; ")
                                     : QStringLiteral("set ftp:ssl-allow no; "));
                        QString mirror;
                        for (const auto& [local, remote] : folders)
                            mirror += QStringLiteral("mirror -R %1 %2; ").arg(local, remote);
                        runs.push_back(runPeer({QStringLiteral("lftp"), QStringLiteral("-u"),
                                                realServer->user + QLatin1Char(',') + realServer->password,
                                                QStringLiteral("-p"), QString::number(port), QStringLiteral("-e"),
                                                settings + mirror + QStringLiteral("quit"), host}));
                    }
                    PeerRun all;
                    all.status = 0;
                    for (const PeerRun& r : runs) {
                        all.ms += r.ms;
                        all.peakMb = std::max(all.peakMb, r.peakMb);
                        if (r.status != 0) {
                            all.status = r.status;
                            all.said = r.said;
                        }
                    }
                    const QByteArray at = prefix + "_" + peer.toLatin1() + (ms == 0 ? QByteArray("_nodelay")
                                                                             : "_delay" + QByteArray::number(ms));
                    int files = 0;
                    for (const auto& [local, remote] : folders)
                        files += int(QDir(local).entryList(QDir::Files | QDir::Hidden).size());
                    report(at.constData(), all.ms, "ms");
                    report((at + "_peak_rss").constData(), all.peakMb, "MB");
                    if (ms == 0)
                        nearMs = all.ms;
                    else if (withoutDelay)
                        std::printf("%s_round_trips_per_file: %.2f\n", at.constData(), (all.ms - nearMs) / files / ms);
                    std::printf("%s_held: exit %d, %s / %s%s\n", at.constData(), all.status,
                                qPrintable(heldAs(shop + QStringLiteral("/online"), root + QStringLiteral("/shop"))),
                                qPrintable(heldAs(shop + QStringLiteral("/scripts"), root + QStringLiteral("/cgi-bin"))),
                                all.status == 0 ? "" : qPrintable(QStringLiteral(" (") + all.said.simplified().right(300) + ')'));
                    std::fflush(stdout);
                }
            }
        };
        if (fiftySource.isEmpty()) {
            const Upload near = timed(demo, 0, emptyBookkeeping);
            reportUpload((key + "_demo_nodelay").constData(), near);
            std::printf("%s_demo_nodelay_held: %s / %s\n", key.constData(),
                        qPrintable(heldAs(demo + QStringLiteral("/online"), root + QStringLiteral("/shop"))),
                        qPrintable(heldAs(demo + QStringLiteral("/scripts"), root + QStringLiteral("/cgi-bin"))));
            for (const int ms : delays) {
                const Upload far = timed(demo, ms, emptyBookkeeping);
                const QByteArray at = key + "_demo_delay" + QByteArray::number(ms);
                reportUpload(at.constData(), far);
                std::printf("%s_round_trips_per_file: %.2f\n", at.constData(), (far.ms - near.ms) / far.files / ms);
                std::printf("%s_commands: %s\n", at.constData(), qPrintable(far.commands));
                std::printf("%s_held: %s / %s\n", at.constData(),
                            qPrintable(heldAs(demo + QStringLiteral("/online"), root + QStringLiteral("/shop"))),
                            qPrintable(heldAs(demo + QStringLiteral("/scripts"), root + QStringLiteral("/cgi-bin"))));
                std::fflush(stdout);
            }
            byPeers(demo, emptyBookkeeping, key);
            // In clear the proxy can read the commands: each 100 ms late, the data and replies not.
            if (!c.tls) {
                const Upload commands = timed(demo, kDelayMs, emptyBookkeeping, true);
                reportUpload((key + "_demo_command_delay100").constData(), commands);
                std::printf("%s_demo_command_round_trips_per_file: %.2f\n", key.constData(),
                            (commands.ms - near.ms) / commands.files / kDelayMs);
                std::fflush(stdout);
            }
        } else if (fiftyFirst) {
            const QByteArray at = key + "_50k_first";
            const auto held = [&] {
                return heldAs(fifty + QStringLiteral("/online"), root + QStringLiteral("/shop")) + QStringLiteral(" / ")
                       + heldAs(fifty + QStringLiteral("/scripts"), root + QStringLiteral("/cgi-bin"));
            };
            if (qEnvironmentVariable("ORV_BENCH_PROGRAM") != QLatin1String("no")) {
                Upload near;
                if (withoutDelay) {
                    near = timed(fifty, 0, fiftyEmpty);
                    reportUpload((at + "_nodelay").constData(), near);
                    std::printf("%s_nodelay_held: %s\n", at.constData(), qPrintable(held()));
                    std::fflush(stdout);
                }
                for (const int ms : delays) {
                    const Upload far = timed(fifty, ms, fiftyEmpty);
                    const QByteArray atDelay = at + "_delay" + QByteArray::number(ms);
                    reportUpload(atDelay.constData(), far);
                    if (withoutDelay)
                        std::printf("%s_round_trips_per_file: %.2f\n", atDelay.constData(),
                                    (far.ms - near.ms) / far.files / ms);
                    std::printf("%s_commands: %s\n", atDelay.constData(), qPrintable(far.commands));
                    std::printf("%s_held: %s\n", atDelay.constData(), qPrintable(held()));
                    std::fflush(stdout);
                }
            }
            byPeers(fifty, fiftyEmpty, key + "_50k");
        } else {
            const Upload full = timed(fifty, 0, fiftyEmpty);
            reportUpload((key + "_50k_full_nodelay").constData(), full);
            changeOneTitle(buildTool, fifty, home);
            const Upload one = timed(fifty, delays.first(), QString());
            reportUpload((key + "_50k_one_change_delay100").constData(), one);
            std::printf("%s_50k_one_change_commands: %s\n", key.constData(), qPrintable(one.commands));
            std::fflush(stdout);
        }
        delete realServer;
        realServer = nullptr;
    }
    QDir(work).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool delayedOnly = args.removeAll(QStringLiteral("--delayed")) > 0;
    const bool servers = args.removeAll(QStringLiteral("--servers")) > 0;
    const bool fiftyFirst = args.removeAll(QStringLiteral("--fifty-first")) > 0;
    const bool fifty = args.removeAll(QStringLiteral("--fifty")) > 0 || fiftyFirst;
    if (!args.isEmpty() && (args.size() != 2 || args[0] != QLatin1String("--tools")))
        die(QStringLiteral("usage: upload-benchmarks [--delayed | --servers [--fifty | --fifty-first]] "
                           "[--tools <bench folder of another build>]"));
    const QString dir = QCoreApplication::applicationDirPath();
    if (servers) {
        QString home, source;
        if (fifty) {
            const auto b = orv::bench::benchCatalogue("upload-benchmarks", dir, true);
            home = b.home;
            source = b.catalogue;
        } else {
            QString error;
            home = orv::bench::prepareBenchFolders(dir, QStringLiteral(ORV_SOURCE_DATA_DIR), &error);
            if (home.isEmpty())
                die(error);
        }
        const QString tools = args.isEmpty() ? dir : QDir(args[1]).absolutePath();
        serverFigures(dir, home, tools + QStringLiteral("/upload-catalogue"), args.isEmpty() ? home : QString(), source,
                      fiftyFirst);
        return 0;
    }
    if (delayedOnly) { // the smaller shop needs the program folder, not the large catalogue
        QString error;
        const QString home = orv::bench::prepareBenchFolders(dir, QStringLiteral(ORV_SOURCE_DATA_DIR), &error);
        if (home.isEmpty())
            die(error);
        const QString tools = args.isEmpty() ? dir : QDir(args[1]).absolutePath();
        delayedFigures(dir, home, tools + QStringLiteral("/upload-catalogue"), args.isEmpty() ? home : QString(),
                       std::min(orv::bench::repeatCount(), 3));
        return 0;
    }
    const auto [home, source] = orv::bench::benchCatalogue("upload-benchmarks", dir, true);
    const QString buildTool = dir + QStringLiteral("/build-catalogue");
    const QString uploadTool = (args.isEmpty() ? dir : QDir(args[1]).absolutePath())
                               + QStringLiteral("/upload-catalogue");
    // Another build's upload makes its own program folder from its own shipped data.
    const QString uploadHome = args.isEmpty() ? home : QString();
    const int repeats = std::min(orv::bench::repeatCount(), 3);
    const QString work = dir + QStringLiteral("/upload-work");
    const QString catalogue = work + QStringLiteral("/catalogue");
    const QString root = work + QStringLiteral("/server");
    const QString bookkeeping = catalogue + QStringLiteral("/bvftp.mdb");
    const QString emptyBookkeeping = work + QStringLiteral("/bvftp.mdb");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(catalogue) || !QDir().mkpath(root))
        die(work + QStringLiteral(": cannot be made"));
    orv::store::CopiaCartella(source, catalogue);
    runTool(buildTool, {catalogue, home});
    if (!QFile::copy(bookkeeping, emptyBookkeeping))
        die(bookkeeping + QStringLiteral(": cannot be copied"));

    std::optional<FtpServer> server(std::in_place);
    serveTo(catalogue, server->start(root));

    // The first upload, into empty server folders with the empty bookkeeping of a new catalogue.
    std::vector<Upload> fulls;
    for (int i = 0; i < repeats; ++i) {
        startAfresh(root, bookkeeping, emptyBookkeeping);
        fulls.push_back(upload(uploadTool, catalogue, uploadHome));
    }
    const Upload full = median(fulls);
    reportUpload("upload_full_50k", full);
    report("upload_full_50k_size", full.bytes / 1e6, "MB");
    report("upload_full_50k_rate", full.bytes / 1e6 / (full.ms / 1000.0), "MB/s");

    // One article's title changed, the site built again: only what the build changed goes.
    const QStringList outputs{catalogue + QStringLiteral("/online"), catalogue + QStringLiteral("/scripts")};
    std::vector<Upload> ones;
    int stores = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto before = times(outputs);
        changeOneTitle(buildTool, catalogue, home);
        const auto after = times(outputs);
        // What is due: a store for each changed file, a permission command after each script and
        // in place of the store for the scripts' data files; one login, the shop folder, back to
        // the login folder and the CGI folder.
        int permissions = 0, dataFiles = 0, renames = 0;
        QSet<QString> looked;   // folders where a new page or list was stored: the first one is listed
        QSet<QString> replaced; // folders where a page or list was stored again: the first one is listed
        stores = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (before.contains(it.key()) && before.value(it.key()) == it.value())
                continue;
            const QString name = it.key().toLower();
            const bool data = name.endsWith(QLatin1String(".ris")) || name.endsWith(QLatin1String(".ric"));
            stores += data ? 0 : 1;
            dataFiles += data ? 1 : 0;
            permissions += data || name.endsWith(QLatin1String(".pl")) ? 1 : 0;
            // The order and search files go under a temporary name, a new file, then RNFR and RNTO.
            const bool renamed = !orv::store::siteCodeOfScriptFile(QFileInfo(it.key()).fileName()).isEmpty();
            renames += renamed ? 1 : 0;
            if (!data && !name.endsWith(QLatin1String(".pl")))
                (before.contains(it.key()) && !renamed ? replaced : looked).insert(QFileInfo(it.key()).path());
        }
        // The listing of each folder: TYPE, PASV and LIST (builds from before it send none).
        ones.push_back(upload(uploadTool, catalogue, uploadHome));
        // After the first new page or list stored in a folder, a LIST of it tells whether the
        // web server may read it (builds from before it look at none).
        // Builds from before the per-file exchange was cut down send TYPE with every file and no
        // SIZE; later ones TYPE only when it changes (between a listing and a store) and a SIZE
        // for each store (after it, or with the others' after the folder's stores). ALLO went
        // with each file, then once (the server answers that it needs none), now never to a
        // server that stores without it; AUTH TLS goes first at every login, and this server
        // refuses it. Those two are compared apart.
        const int types = QRegularExpression(QStringLiteral("TYPE (\\d+)")).match(ones.back().commands).captured(1).toInt();
        const auto dueWith = [&](int lists, bool fewer) {
            QStringList due{QStringLiteral("CWD 3"), QStringLiteral("PASS 1"), QStringLiteral("PWD 1"),
                            QStringLiteral("QUIT 1"), QStringLiteral("USER 1")};
            if (stores + lists > 0)
                due << QStringLiteral("PASV %1").arg(stores + lists)
                    << QStringLiteral("TYPE %1").arg(fewer ? qBound(1, types, stores + lists) : stores + lists);
            if (stores > 0)
                due << QStringLiteral("STOR %1").arg(stores);
            if (fewer && stores > 0)
                due << QStringLiteral("SIZE %1").arg(stores);
            if (lists > 0)
                due << QStringLiteral("LIST %1").arg(lists);
            if (permissions > 0)
                due << QStringLiteral("SITE %1").arg(permissions);
            if (renames > 0)
                due << QStringLiteral("RNFR %1").arg(renames) << QStringLiteral("RNTO %1").arg(renames);
            due.sort();
            return due.join(QStringLiteral(", "));
        };
        // The commands sent, without ALLO and AUTH, and those two on their own.
        QStringList others;
        int allocations = 0, auths = 0;
        for (const QString& entry : ones.back().commands.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
            const QString verb = entry.section(QLatin1Char(' '), 0, 0);
            const int count = entry.section(QLatin1Char(' '), 1, 1).toInt();
            if (verb == QLatin1String("ALLO"))
                allocations = count;
            else if (verb == QLatin1String("AUTH"))
                auths = count;
            else
                others << entry;
        }
        const QString sent = others.join(QStringLiteral(", "));
        // Then also a LIST of the login folder (whether the web server may enter the shop and CGI
        // folders) and of the first page or list stored again in each folder (builds from before
        // it send neither).
        const int lists = ones.back().commands.contains(QLatin1String("LIST ")) ? 2 : 0;
        // Builds from before the renames send none.
        const QString due = dueWith(lists + 1 + int(looked.size() + replaced.size()), true);
        bool asDue = false;
        const int renamed = renames;
        for (const int r : {renamed, 0}) {
            renames = r;
            for (const int l : {lists + 1 + int(looked.size() + replaced.size()), lists + int(looked.size()), lists})
                for (const bool fewer : {false, true})
                    asDue = asDue || sent == dueWith(l, fewer);
        }
        renames = renamed;
        const int files = stores + dataFiles;
        asDue = asDue && auths <= 1
                && (allocations == 0 || allocations == 1 || allocations == files);
        // Another exchange than the one due is named, and the figures go on.
        if (!asDue)
            std::printf("upload_one_change_commands_unexpected: sent %s (ALLO %d, AUTH %d); due %s (ALLO 0, AUTH 1)\n",
                        qPrintable(sent), allocations, auths, qPrintable(due));
    }
    const Upload one = median(ones);
    reportUpload("upload_one_change_50k", one);
    report("upload_one_change_files_built", stores, "files");
    std::printf("upload_one_change_commands: %s\n", qPrintable(one.commands));
    std::fflush(stdout);

    // Nothing changed: every file's state is the one recorded, so none is read.
    std::vector<Upload> nones;
    for (int i = 0; i < orv::bench::repeatCount(); ++i)
        nones.push_back(upload(uploadTool, catalogue, uploadHome));
    reportUpload("upload_nochange_50k", median(nones));

    // The catalogue folder restored in its place from a copy without times, as a backup or an
    // unzip leaves it: the same bytes with the time of the copy. Once: it changes the folder.
    const QString saved = work + QStringLiteral("/salvato");
    std::error_code error;
    if (!QDir().rename(catalogue, saved))
        die(catalogue + QStringLiteral(": cannot be moved"));
    std::filesystem::copy(QFile::encodeName(saved).constData(), QFile::encodeName(catalogue).constData(),
                          std::filesystem::copy_options::recursive, error);
    if (error)
        die(catalogue + QStringLiteral(": ") + QString::fromLocal8Bit(error.message().c_str()));
    QDir(saved).removeRecursively();
    reportUpload("upload_copied_50k", upload(uploadTool, catalogue, uploadHome));
    QDir(work).removeRecursively();
    server.reset();
    delayedFigures(dir, home, uploadTool, uploadHome, repeats);
    return 0;
}
