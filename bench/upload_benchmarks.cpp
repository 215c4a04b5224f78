// upload-benchmarks: the site upload of the 50,000-article catalogue to a local FTP server
// (pyftpdlib on 127.0.0.1, the system Python): the first full upload (its time and rate) and the
// upload after one article's title changed and the site was built again (its time, the files
// sent against the files the build changed, and the commands sent). The catalogue is the one
// run-benchmarks generates beside this program; the built copy and the server's folder are made
// under the same folder and removed at the end. The build and the upload run as the programs
// build-catalogue and upload-catalogue.
#include "BenchSupport.h"

#include "platform/db/Database.h"
#include "store/CopiaCartella.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

const char* const kUser = "bench";
const char* const kPassword = "bench-ftp";

[[noreturn]] void die(const QString& why)
{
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
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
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
};

Upload upload(const QString& tool, const QString& catalogue, const QString& home)
{
    const QString out = runTool(tool, {catalogue, home});
    const QRegularExpression line(
        QStringLiteral("upload: (\\d+) ms, finished, (\\d+) files, (\\d+) bytes\\ncommands: ([^\\n]*)"));
    const auto m = line.match(out);
    if (!m.hasMatch())
        die(QStringLiteral("upload-catalogue said: ") + out);
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const auto [home, source] = orv::bench::benchCatalogue("upload-benchmarks", dir, true);
    const QString buildTool = dir + QStringLiteral("/build-catalogue");
    const QString uploadTool = dir + QStringLiteral("/upload-catalogue");
    const QString work = dir + QStringLiteral("/upload-work");
    const QString catalogue = work + QStringLiteral("/catalogue");
    const QString root = work + QStringLiteral("/server");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(catalogue) || !QDir().mkpath(root + QStringLiteral("/shop"))
        || !QDir().mkpath(root + QStringLiteral("/cgi-bin")))
        die(work + QStringLiteral(": cannot be made"));
    orv::store::CopiaCartella(source, catalogue);
    runTool(buildTool, {catalogue, home});

    FtpServer server;
    const quint16 port = server.start(root);
    {
        orv::db::Database db;
        db.open(catalogue + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
        db.exec(QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', username = ?, "
                               "folderFTP = 'shop', folderCGI = 'cgi-bin', serverNT = 0"),
                {QLatin1String(kUser)});
    }
    QFile net(catalogue + QStringLiteral("/firewall.net"));
    if (!net.open(QIODevice::WriteOnly)
        || net.write("MODE: 1\r\nFPRT: " + QByteArray::number(port) + "\r\n") <= 0)
        die(net.fileName() + QStringLiteral(": cannot be written"));
    net.close();

    const Upload full = upload(uploadTool, catalogue, home);
    report("upload_full_50k", full.ms, "ms");
    report("upload_full_50k_files", full.files, "files");
    report("upload_full_50k_size", full.bytes / 1e6, "MB");
    report("upload_full_50k_rate", full.bytes / 1e6 / (full.ms / 1000.0), "MB/s");

    // One article's title changed, the site built again: only what the build changed goes.
    const QStringList outputs{catalogue + QStringLiteral("/online"), catalogue + QStringLiteral("/scripts")};
    const auto before = times(outputs);
    {
        orv::db::Database db;
        db.open(catalogue + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
        db.exec(QStringLiteral("UPDATE articoli SET titolo = titolo || ' (nuovo)' "
                               "WHERE ID = (SELECT MIN(ID) FROM articoli)"));
    }
    // The upload tells a change by a later modification time, in whole seconds.
    QThread::msleep(1100);
    runTool(buildTool, {catalogue, home});
    const auto after = times(outputs);
    // What is due: a store for each changed file, a permission command after each script and in
    // place of the store for the scripts' data files; one login, the shop folder, back to the
    // login folder and the CGI folder.
    int stores = 0, permissions = 0, dataFiles = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.contains(it.key()) && before.value(it.key()) == it.value())
            continue;
        const QString name = it.key().toLower();
        const bool data = name.endsWith(QLatin1String(".ris")) || name.endsWith(QLatin1String(".ric"));
        stores += data ? 0 : 1;
        dataFiles += data ? 1 : 0;
        permissions += data || name.endsWith(QLatin1String(".pl")) ? 1 : 0;
    }
    QStringList due{QStringLiteral("CWD 3"), QStringLiteral("PASS 1"), QStringLiteral("PWD 1"),
                    QStringLiteral("QUIT 1"), QStringLiteral("USER 1")};
    if (stores + dataFiles > 0)
        due << QStringLiteral("ALLO %1").arg(stores + dataFiles);
    if (stores > 0)
        due << QStringLiteral("PASV %1").arg(stores)
            << QStringLiteral("STOR %1").arg(stores) << QStringLiteral("TYPE %1").arg(stores);
    if (permissions > 0)
        due << QStringLiteral("SITE %1").arg(permissions);
    due.sort();
    const Upload one = upload(uploadTool, catalogue, home);
    report("upload_one_change_50k", one.ms, "ms");
    report("upload_one_change_files", one.files, "files");
    report("upload_one_change_files_built", stores, "files");
    std::printf("upload_one_change_commands: %s\n", qPrintable(one.commands));
    QDir(work).removeRecursively();
    if (one.commands != due.join(QStringLiteral(", "))) {
        std::fprintf(stderr, "upload-benchmarks: commands due: %s\n", qPrintable(due.join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}
