// The headless build and upload commands, as a person runs them on a catalogue against a real FTP
// server on loopback: after another template the server holds the site as built, another account
// gets everything, and a firewall password moved out of firewall.net stays in the user's secrets;
// a catalogue folder renamed or copied after its build is uploaded as built, and nothing is sent
// again for a new time alone.
#include "../generator/BuildFixture.h"

#include "platform/sys/ProgramFolder.h"
#include "support/FtpServers.h"
#include "support/WebHost.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "upload/KeyValueFile.h"
#include "store/SiteAddress.h"
#include "upload/UploadSettings.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Name -> content of every file directly inside folder (what an upload sends).
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, f.readAll());
    }
    return files;
}

QMap<QString, QByteArray> servedByUnix(const QString& site)
{
    return withoutAspScripts(tree(site));
}

// The secrets file of the config folder, decoded: key -> value.
QHash<QString, QString> secretsIn(const QString& configFolder)
{
    QHash<QString, QString> all;
    QFile in(configFolder + QStringLiteral("/orvanta/private/secrets"));
    if (!in.open(QIODevice::ReadOnly))
        return all;
    for (const QByteArray& line : in.readAll().split('\n'))
        if (const int blank = line.indexOf(' '); blank > 0)
            all.insert(QString::fromUtf8(QByteArray::fromBase64(line.left(blank))),
                       QString::fromUtf8(QByteArray::fromBase64(line.mid(blank + 1))));
    return all;
}

// The headless commands as a person runs them: the FTP password given, the user's own keyring out
// of reach (secrets go to the config folder's file).
class Commands {
public:
    Commands()
    {
        env_.remove(QStringLiteral("ORVANTA_SECRETS"));
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        setPassword(QLatin1String(PyFtpServer::kPassword));
    }
    void setPassword(const QString& password)
    {
        env_.insert(QStringLiteral("ORVANTA_FTP_PASSWORD"), password);
    }
    // Runs the tool on the catalogue; empty when it ended well, else its output and "!". Events
    // are served meanwhile (a scripted server of the test answers it); the limit only ends a
    // command that never would.
    QString operator()(const char* tool, const QString& catalogue, const QString& program)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        QStringList args{catalogue, program};
        // The fixture's output folders are outside its catalogue folder, chosen by the owner.
        if (acceptOutputFolders && QLatin1String(tool).endsWith(QLatin1String("build-catalogue")))
            args.prepend(QStringLiteral("--accept-output-folders"));
        p.start(QLatin1String(tool), args);
        const bool ended = p.waitForStarted(60000)
                           && QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 300000);
        output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString()
                                                                                     : output + "!";
    }
    QString output; // of the last command
    bool acceptOutputFolders = true;

private:
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
};

// The catalogue's upload settings: the server on 127.0.0.1 at port, folders shop and cgi-bin.
void uploadTo(const BuildFixture& f, quint16 port)
{
    testfiles::writeFile(f.catalogue + "/firewall.net",
                         QStringLiteral("MODE: 1\r\nFPRT: %1\r\n").arg(port).toUtf8());
    catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', "
                                                  "username = '%1', folderFTP = 'shop', "
                                                  "folderCGI = 'cgi-bin'")
                                       .arg(QLatin1String(PyFtpServer::kUser)));
}

// The fixture catalogue, closed for the commands, set to upload to a real server on loopback
// whose folders shop and cgi-bin are empty.
struct Served {
    BuildFixture f;
    QTemporaryDir root;
    PyFtpServer server;
    bool ready = false;
    Served()
    {
        f.close();
        ready = QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin")
                && server.start(root.path());
        if (ready)
            uploadTo(f, server.port());
    }
    // Sets the shop's address, its scripts folder and its pages folder as the window stores
    // them, the scripts' addresses with them; answers the site code.
    QString setAddress(const QString& url, const QString& scripts, const QString& pages = QStringLiteral("negozio")) const
    {
        const orv::store::SiteSettings site{url, pages, scripts};
        const QString code = orv::store::CodiceSito(site, QString());
        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET URL = '%1', cartella = '%5', "
                                                      "cartellaCGI = '%2', folderCGI = '%2', "
                                                      "CGIsearch = '%3/bvsearch%4.pl', CGIordine = '%3/bvorder%4.pl'")
                                           .arg(url, scripts, orv::store::URLCgi(site), code, pages));
        return code;
    }
};

// The output folders of the catalogue folder, as a new catalogue has them.
void defaultOutputFolders(const BuildFixture& f)
{
    catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET siteonline = '', sitescript = ''"));
    QVERIFY(QDir().mkpath(f.catalogue + "/online") && QDir().mkpath(f.catalogue + "/scripts"));
}

// Files opened in the folders while it lives, by path, as the kernel reports them: what an upload
// read, whatever process it ran in.
class OpenedFiles {
public:
    explicit OpenedFiles(const QStringList& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& folder : folders)
            watches_.insert(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN), folder);
    }
    ~OpenedFiles() { ::close(fd_); }
    bool watching() const { return fd_ >= 0 && !watches_.contains(-1); }
    // The opens reported since the last call; "<overflow>" when the kernel dropped some.
    QMap<QString, int> take()
    {
        QMap<QString, int> opened;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & IN_Q_OVERFLOW)
                    ++opened[QStringLiteral("<overflow>")];
                else if (e->len > 0 && !(e->mask & IN_ISDIR))
                    ++opened[watches_.value(e->wd) + '/' + QFile::decodeName(e->name)];
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        return opened;
    }

private:
    int fd_;
    QHash<int, QString> watches_;
};

// Copies the folder as a restore or an unzip does: the same bytes, the times of the copy (an
// hour after the originals', whatever the clock did meanwhile).
void copyWithoutTimes(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = to + '/' + QDir(from).relativeFilePath(path);
        testfiles::writeFile(copy, testfiles::readFile(path));
        testfiles::setTime(copy, it.fileInfo().lastModified().addSecs(3600));
    }
}

// "finished, 3 files" of upload-catalogue's report.
QString outcome(const QString& output)
{
    return QRegularExpression(QStringLiteral("upload: \\d+ ms, (\\w+, \\d+ files)")).match(output).captured(1);
}

} // namespace

class HeadlessUploadTest : public QObject {
    Q_OBJECT
private slots:
    void templateSwitchAndAnotherAccount()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close(); // the commands open the catalogue themselves
        QTemporaryDir root;
        for (const char* folder : {"shop", "cgi-bin", "altro/shop", "altro/cgi-bin"})
            QVERIFY(QDir(root.path()).mkpath(QLatin1String(folder)));
        PyFtpServer server;
        QVERIFY(server.start(root.path(), {"cliente2", "Altra-pw", root.path() + "/altro"}));
        uploadTo(f, server.port());
        const QString net = f.catalogue + "/firewall.net";
        testfiles::writeFile(net, QStringLiteral("MODE: 1\r\nFPRT: %1\r\nPASS: muro\r\nDISC: 0\r\n")
                                      .arg(server.port())
                                      .toUtf8());

        Commands run;
        const auto command = [&](const char* tool) { return run(tool, f.catalogue, f.program); };
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QCOMPARE(tree(root.path() + "/shop"), servedByUnix(f.site));
        // The scripts go byte for byte, as built.
        QCOMPARE(tree(root.path() + "/cgi-bin").keys(), tree(f.scripts).keys());
        QCOMPARE(tree(root.path() + "/cgi-bin"), tree(f.scripts));
        QVERIFY(!BuildFixture::read(net).contains("PASS"));
        QCOMPARE(secretsIn(f.env.root() + "/config").value(orv::upload::firewallPasswordKey(f.catalogue)),
                 QStringLiteral("muro"));

        // Another template, made from the first: its style sheet and a picture of another size
        // with the first one's times (copies keep them), and a picture of the same size and time
        // with other bytes.
        const QString templates = f.program + "/template/";
        QVERIFY(QDir().mkpath(templates + "Altro"));
        orv::store::CopiaCartella(templates + "Prova", templates + "Altro");
        for (const char* name : {"stile.css", "bvxo_col_0.gif"}) {
            const QString path = templates + "Altro/" + QLatin1String(name);
            const QDateTime time = QFileInfo(path).lastModified();
            testfiles::writeFile(path, testfiles::readFile(path) + "\n/* altro */\n");
            testfiles::setTime(path, time);
        }
        const QString samePicture = templates + "Altro/bvxo_offerta.gif";
        const QDateTime sameTime = QFileInfo(samePicture).lastModified();
        QByteArray otherBytes = testfiles::readFile(samePicture);
        std::reverse(otherBytes.begin() + 6, otherBytes.end());
        QVERIFY(otherBytes != testfiles::readFile(samePicture));
        testfiles::writeFile(samePicture, otherBytes);
        testfiles::setTime(samePicture, sameTime);
        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET template = 'Altro'"));
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QCOMPARE(tree(root.path() + "/shop"), servedByUnix(f.site));
        QCOMPARE(tree(root.path() + "/shop").value("bvxo_offerta.gif"), otherBytes);

        // Another account on the same host and port: everything goes into its home.
        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET username = 'cliente2'"));
        run.setPassword(QStringLiteral("Altra-pw"));
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QCOMPARE(tree(root.path() + "/altro/shop"), servedByUnix(f.site));
        QCOMPARE(tree(root.path() + "/altro/cgi-bin").keys(), tree(f.scripts).keys());
        QCOMPARE(tree(root.path() + "/altro/cgi-bin"), tree(f.scripts));

        // Another address as well: every file goes, and the first account's scripts, out of
        // this one's reach, are named; the run is not told as failed.
        // An address on this machine where nothing answers: the upload's look at what the address
        // serves finds no answer and leaves the decision to the server's files, as for any host
        // it cannot reach; no test asks a name of the outside world.
        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET URL = 'https://127.0.0.1:9'"));
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        const QString named = command(ORV_UPLOAD_TOOL);
        QVERIFY2(named.contains("upload: ") && named.contains(", named, ")
                     && named.contains("(utente " + QLatin1String(PyFtpServer::kUser)),
                 qPrintable(named));
        QCOMPARE(tree(root.path() + "/altro/shop"), servedByUnix(f.site));
#endif
    }

    // The shop's address and its scripts folder changed together, then built and uploaded by the
    // commands: the server keeps no script, list or search file of the earlier address anywhere,
    // and no page posts to a script it does not hold.
    void toolLeavesNoScriptOfTheEarlierAddress()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        Served s;
        QVERIFY(s.ready);
        QVERIFY(QDir(s.root.path()).mkpath("cgi"));
        Commands run;
        const auto command = [&](const char* tool) { return run(tool, s.f.catalogue, s.f.program); };
        const QString first = s.setAddress(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("cgi-bin"));
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QVERIFY(QFileInfo::exists(s.root.path() + "/cgi-bin/prezzi" + first + ".csv"));

        const QString now = s.setAddress(QStringLiteral("https://127.0.0.1:9"), QStringLiteral("cgi"));
        QVERIFY(now != first);
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QVERIFY2(outcome(run.output).startsWith("finished, "), qPrintable(run.output));
        // Only the earlier order scripts are left, as forwarders to the current ones.
        const QMap<QString, QByteArray> left = tree(s.root.path() + "/cgi-bin");
        QVERIFY(!left.isEmpty());
        for (const auto& [name, bytes] : left.asKeyValueRange())
            QVERIFY2(name.startsWith("bvorder" + first) && bytes.contains("Status: 307 Temporary Redirect"),
                     qPrintable(name));
        QCOMPARE(tree(s.root.path() + "/cgi"), tree(s.f.scripts));
        QCOMPARE(tree(s.root.path() + "/shop"), servedByUnix(s.f.site));
        QVERIFY(BuildFixture::read(s.root.path() + "/shop/index.htm").contains("/cgi/bvsearch" + now + ".pl"));
#endif
    }

    // The shop's address answered by a web server; then the address changed: where the address
    // (also through the host's redirect within it) serves the pages and runs the order script,
    // the earlier order scripts become forwarders and the rest of the earlier address goes; where
    // the scripts folder set is one whose scripts the server shows as text, the commands forward
    // and delete nothing of the earlier address and say that the scripts are not run there.
    void toolAsksTheAddressBeforeForwarding_data()
    {
        QTest::addColumn<QString>("folder"); // the pages folder in the new address
        QTest::addColumn<QString>("cgi");    // the scripts folder, in the address and on the server
        QTest::addColumn<bool>("held");
        QTest::newRow("scripts folder not run") << "negozio" << "script" << true;
        QTest::newRow("served, the pages' address sent on within its host") << "prima" << "cgi-bin" << false;
    }
    void toolAsksTheAddressBeforeForwarding()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        QFETCH(QString, folder);
        QFETCH(QString, cgi);
        QFETCH(bool, held);
        Served s;
        QVERIFY(s.ready);
        QTemporaryDir web;
        QVERIFY(QDir(s.root.path()).mkpath("script"));
        QVERIFY(QFile::link(s.root.path() + "/shop", web.filePath("negozio")));
        QVERIFY(QFile::link(s.root.path() + "/script", web.filePath("script")));
        WebHost host;
        QVERIFY(host.start(web.path(), s.root.path() + "/cgi-bin", QStringLiteral("ok")));
        Commands run;
        const auto command = [&](const char* tool) { return run(tool, s.f.catalogue, s.f.program); };
        const QString first = s.setAddress(QStringLiteral("http://127.0.0.1:%1").arg(host.port), QStringLiteral("cgi-bin"));
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        const QMap<QString, QByteArray> before = tree(s.root.path() + "/cgi-bin");
        QVERIFY(before.contains("prezzi" + first + ".csv"));

        const QString now = s.setAddress(QStringLiteral("http://localhost:%1").arg(host.port), cgi, folder);
        QVERIFY(now != first);
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        const QString failed = command(ORV_UPLOAD_TOOL);
        QCOMPARE(tree(s.root.path() + "/" + cgi).value("bvorder" + now + ".pl"),
                 tree(s.f.scripts).value("bvorder" + now + ".pl"));
        if (held) {
            QVERIFY(!failed.isEmpty());
            QVERIFY2(outcome(run.output).startsWith("named, ") && run.output.contains("gli script non vengono eseguiti"),
                     qPrintable(run.output));
            QCOMPARE(tree(s.root.path() + "/cgi-bin"), before);
            QCOMPARE(tree(s.root.path() + "/" + cgi), tree(s.f.scripts));
            return;
        }
        QVERIFY2(failed.isEmpty() && outcome(run.output).startsWith("finished, "), qPrintable(run.output));
        for (const auto& [name, bytes] : tree(s.root.path() + "/cgi-bin").asKeyValueRange())
            if (name.contains(first))
                QVERIFY2(name.startsWith("bvorder" + first) && bytes.contains("Status: 307 Temporary Redirect"),
                         qPrintable(name));
        QVERIFY(BuildFixture::read(s.root.path() + "/shop/index.htm").contains("/cgi-bin/bvsearch" + now + ".pl"));
#endif
    }

    // The commands fill the program folder they are given as the program's start does: the
    // sources of the empty catalogue and the demo shop, which the program never copies, are left
    // out, and one an earlier version's command copied there is neither replaced nor logged as
    // changed by the user.
    void toolFillsTheProgramFolderAsTheProgram()
    {
#if !defined(ORV_BUILD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        const QString earlier = f.program + "/new/catalog.sql";
        testfiles::writeFile(earlier, "-- the empty catalogue as an earlier version shipped it\n");
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QCOMPARE(testfiles::readFile(earlier), QByteArray("-- the empty catalogue as an earlier version shipped it\n"));
        for (const char* made : {"new/source.sql", "new/bvftp.sql", "demo"})
            QVERIFY2(!QFileInfo::exists(f.program + '/' + made), made);
        QVERIFY(QFileInfo::exists(f.program + "/help/index.htm"));  // a shipped file it lacked
        const QString log = BuildFixture::read(f.program + '/' + orv::sys::kUpgradeLog);
        QVERIFY2(!log.contains(" new/") && !log.contains(" demo/"), qPrintable(log));
#endif
    }

    // Output folders outside the catalogue folder: the headless build, which nobody can answer,
    // writes there only when told to; otherwise it is refused, printing the window's question,
    // and writes nothing.
    void outsideOutputFoldersNeedTheFlag()
    {
#if !defined(ORV_BUILD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        testfiles::writeFile(f.site + "/index.htm", "mio");
        const auto site = tree(f.site);
        const auto scripts = tree(f.scripts);
        Commands run;
        run.acceptOutputFolders = false;
        QVERIFY(!run(ORV_BUILD_TOOL, f.catalogue, f.program).isEmpty());
        QVERIFY2(run.output.contains("fuori dalla sua cartella") && run.output.contains(f.site)
                     && run.output.contains("refused"),
                 qPrintable(run.output));
        QCOMPARE(tree(f.site), site);
        QCOMPARE(tree(f.scripts), scripts);
        run.acceptOutputFolders = true;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QVERIFY(tree(f.site).value("index.htm") != "mio");
#endif
    }

    // The upload list names each file by its path at build time. A catalogue folder renamed after
    // its build is uploaded whole, whether its output folders lie inside it or elsewhere; a list
    // that names nothing of the site folder (set to another one since the build) stops the upload
    // before anything is sent, rather than ending "done" with nothing sent.
    void renamedCatalogueFolder_data()
    {
        QTest::addColumn<QString>("outputs"); // "inside", "outside" or "another site folder"
        QTest::addColumn<bool>("renamed");
        QTest::newRow("output folders inside") << "inside" << true;
        QTest::newRow("output folders elsewhere") << "outside" << true;
        QTest::newRow("another site folder since the build") << "another site folder" << false;
    }
    void renamedCatalogueFolder()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        QFETCH(QString, outputs);
        QFETCH(bool, renamed);
        Served served;
        QVERIFY(served.ready);
        BuildFixture& f = served.f;
        const QTemporaryDir& root = served.root;
        if (outputs == "inside")
            defaultOutputFolders(f);
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());

        QString catalogue = f.catalogue, site = f.site, scripts = f.scripts;
        if (renamed) {
            catalogue = f.catalogue + " (vecchio)";
            QVERIFY(QDir().rename(f.catalogue, catalogue));
        }
        if (outputs == "inside") {
            site = catalogue + "/online";
            scripts = catalogue + "/scripts";
        } else if (outputs == "another site folder") {
            site = f.site + "2";
            QVERIFY(QDir().mkpath(site));
            orv::store::CopiaCartella(f.site, site);
            catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET siteonline = '%1'").arg(site));
        }
        QVERIFY(!tree(site).isEmpty());
        if (outputs == "another site folder") {
            QVERIFY(!run(ORV_UPLOAD_TOOL, catalogue, f.program).isEmpty());
            QVERIFY2(run.output.contains("E' necessario costruire il catalogo prima di aggiornare il sito"),
                     qPrintable(run.output));
            QVERIFY(!run.output.contains("finished"));
            QVERIFY(tree(root.path() + "/shop").isEmpty());
            QVERIFY(tree(root.path() + "/cgi-bin").isEmpty());
            return;
        }
        QCOMPARE(run(ORV_UPLOAD_TOOL, catalogue, f.program), QString());
        QCOMPARE(outcome(run.output),
                 QStringLiteral("finished, %1 files").arg(servedByUnix(site).size() + tree(scripts).size()));
        QCOMPARE(tree(root.path() + "/shop"), servedByUnix(site));
        QCOMPARE(tree(root.path() + "/cgi-bin"), tree(scripts));
#endif
    }

    // A rebuild that a full disk cuts short, as a person runs the commands: the build fails naming
    // the full disk, and the upload sends nothing and does not say "finished", so the server keeps
    // the earlier site until a build completes.
    void fullDiskRebuildIsNotUploaded()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        QTemporaryDir root;  // the server's, on the usual disk
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        SmallDisk disk(16 << 20);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        BuildFixture f;
        f.close();
        uploadTo(f, server.port());
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, f.catalogue, f.program), QString());
        const auto online = testfiles::tree(root.path());

        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE articoli SET prezzo = prezzo + 1"));
        QVERIFY(disk.fill(32 * 1024));
        QVERIFY(!run(ORV_BUILD_TOOL, f.catalogue, f.program).isEmpty());
        QVERIFY2(run.output.contains("spazio esaurito sul disco"), qPrintable(run.output));
        QVERIFY2(!run.output.contains("No space") && !run.output.contains("progettazione"), qPrintable(run.output));
        QVERIFY(!run(ORV_UPLOAD_TOOL, f.catalogue, f.program).isEmpty());
        QVERIFY2(run.output.contains("E' necessario costruire il catalogo prima di aggiornare il sito"),
                 qPrintable(run.output));
        QVERIFY(!run.output.contains("finished"));
        QCOMPARE(testfiles::tree(root.path()), online);

        disk.empty();
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, f.catalogue, f.program), QString());
        QCOMPARE(tree(root.path() + "/shop"), servedByUnix(f.site));
        QVERIFY(testfiles::tree(root.path()) != online);
#endif
    }

    // An article changed after the build: the upload says so before it sends anything and sends
    // nothing (nobody is there to choose); after a build it sends the change.
    void changedSinceTheBuildIsNotUploadedUnbuilt()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        Served s;
        QVERIFY(s.ready);
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, s.f.catalogue, s.f.program), QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, s.f.catalogue, s.f.program), QString());
        const auto online = testfiles::tree(s.root.path());
        const auto showsNewTitle = [&] {
            const auto files = testfiles::tree(s.root.path() + "/shop");
            return std::any_of(files.cbegin(), files.cend(),
                               [](const QByteArray& b) { return b.contains("Maglione blu"); });
        };

        catalogue_folder::sql(s.f.mdb(), QStringLiteral("UPDATE articoli SET titolo = 'Maglione blu' "
                                                        "WHERE codice = 'A1'"));
        QVERIFY(!run(ORV_UPLOAD_TOOL, s.f.catalogue, s.f.program).isEmpty());
        QVERIFY2(run.output.contains("Il catalogo è stato modificato dopo l'ultima costruzione"),
                 qPrintable(run.output));
        QCOMPARE(outcome(run.output), QStringLiteral("failed, 0 files"));
        QVERIFY(!run.output.contains("terminato"));
        QCOMPARE(testfiles::tree(s.root.path()), online);

        QCOMPARE(run(ORV_BUILD_TOOL, s.f.catalogue, s.f.program), QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, s.f.catalogue, s.f.program), QString());
        QVERIFY(!run.output.contains("modificato dopo"));
        QCOMPARE(tree(s.root.path() + "/shop"), servedByUnix(s.f.site));
        QVERIFY(showsNewTitle());
#endif
    }

    // The commands open the catalogue as the program does, under its lock file: a catalogue open
    // on another computer is neither built nor uploaded (the question is answered No), and the
    // file stays that computer's; once it is gone both run and leave no lock behind.
    void toolsWaitForAnotherComputersLock()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        FakeFtpServer server;
        uploadTo(f, server.port());
        const QString lock = f.catalogue + "/.catalog.lck";
        const QByteArray theirs = "utente=mario\ncomputer=cassa-2\nprocesso=4242\n"
                                  "dal=2026-12-14T09:30:00Z\nchiave=5eed\n";
        testfiles::writeFile(lock, theirs);
        Commands run;
        QVERIFY(!run(ORV_BUILD_TOOL, f.catalogue, f.program).isEmpty());
        QVERIFY2(run.output.contains("did not open"), qPrintable(run.output));
        QVERIFY(QDir(f.site).isEmpty());
        QVERIFY(!run(ORV_UPLOAD_TOOL, f.catalogue, f.program).isEmpty());
        QVERIFY2(run.output.contains("dall'utente mario sul computer cassa-2"), qPrintable(run.output));
        QVERIFY(server.commands.isEmpty());
        QCOMPARE(testfiles::readFile(lock), theirs);

        QVERIFY(QFile::remove(lock));
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QVERIFY(!QDir(f.site).isEmpty());
        QVERIFY(!QFile::exists(lock));
#endif
    }

    // Where a row holds the digest of what was sent, the content decides whatever the time: a
    // catalogue folder copied without its times sends nothing and reads each file once, and the
    // next upload reads none; a file touched is read once and not sent.
    void copiedWithoutTimes()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        Served served;
        QVERIFY(served.ready);
        BuildFixture& f = served.f;
        const QTemporaryDir& root = served.root;
        defaultOutputFolders(f);
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, f.catalogue, f.program), QString());
        const auto onServer = testfiles::tree(root.path());

        const QString copy = f.catalogue + " (ripristino)";
        copyWithoutTimes(f.catalogue, copy);
        const QString site = copy + "/online", scripts = copy + "/scripts";
        QMap<QString, int> eachOnce;
        for (const QString& folder : {site, scripts})
            for (const QString& name : servedByUnix(folder).keys())
                eachOnce.insert(folder + '/' + name, 1);
        QVERIFY(eachOnce.size() > 10);
        QVERIFY(QFileInfo(site + "/index.htm").lastModified() != QFileInfo(f.catalogue + "/online/index.htm").lastModified());
        OpenedFiles opened({site, scripts});
        QVERIFY(opened.watching());

        QCOMPARE(run(ORV_UPLOAD_TOOL, copy, f.program), QString());
        QCOMPARE(outcome(run.output), QStringLiteral("finished, 0 files"));
        QCOMPARE(opened.take(), eachOnce);
        QCOMPARE(run(ORV_UPLOAD_TOOL, copy, f.program), QString());
        QCOMPARE(outcome(run.output), QStringLiteral("finished, 0 files"));
        QCOMPARE(opened.take(), (QMap<QString, int>{}));

        // A plain touch: the page is read once, not sent, and not read again.
        const QString page = site + "/index.htm";
        testfiles::setTime(page, QFileInfo(page).lastModified().addSecs(60));
        opened.take();
        QCOMPARE(run(ORV_UPLOAD_TOOL, copy, f.program), QString());
        QCOMPARE(outcome(run.output), QStringLiteral("finished, 0 files"));
        QCOMPARE(opened.take(), (QMap<QString, int>{{page, 1}}));
        QCOMPARE(run(ORV_UPLOAD_TOOL, copy, f.program), QString());
        QCOMPARE(opened.take(), (QMap<QString, int>{}));
        QCOMPARE(testfiles::tree(root.path()), onServer);
#endif
    }

    // The upload tool counts what the server took: a store refused is no file sent.
    void toolCountsWhatTheServerTook()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        FakeFtpServer server;
        server.replies["STOR"] = "452 Spazio su disco esaurito";
        uploadTo(f, server.port());
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QVERIFY(!run(ORV_UPLOAD_TOOL, f.catalogue, f.program).isEmpty());
        QVERIFY2(run.output.contains("452 Spazio su disco esaurito"), qPrintable(run.output));
        QVERIFY2(server.commands.join(',').contains("STOR "), qPrintable(server.commands.join(',')));
        QCOMPARE(outcome(run.output), QStringLiteral("failed, 0 files"));
        QVERIFY2(run.output.contains("failed, 0 files, 0 bytes"), qPrintable(run.output));
#endif
    }

    // A server that stores files for its account alone and refuses SITE CHMOD: every file goes
    // all the same, the tool names what the web server may not read and what to do, and does
    // not say "finished"; with nothing changed, nothing goes again.
    void toolNamesWhatTheServerWouldNotOpen()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        server.umask = 077;
        server.quirks = QStringList{"chmod-refused"};
        QVERIFY(server.start(root.path()));
        uploadTo(f, server.port());
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QVERIFY(!run(ORV_UPLOAD_TOOL, f.catalogue, f.program).isEmpty());
        const qsizetype sent = tree(root.path() + "/shop").size() + tree(root.path() + "/cgi-bin").size();
        QVERIFY(tree(root.path() + "/cgi-bin").size() > 3);
        QCOMPARE(outcome(run.output), QStringLiteral("unchecked, %1 files").arg(sent));
        for (const char* told : {"Il server non ha permesso di rendere leggibili dal server web",
                                 "550 SITE CHMOD non consentito", "cgi-bin/bvorder647C.pl", "e altri ", "pannello di controllo"})
            QVERIFY2(run.output.contains(QString::fromUtf8(told)), qPrintable(run.output));

        QVERIFY(!run(ORV_UPLOAD_TOOL, f.catalogue, f.program).isEmpty());
        QCOMPARE(outcome(run.output), QStringLiteral("unchecked, 0 files"));
#endif
    }

    // Over a server whose files could not be checked the tool does not say "finished": it prints
    // the end question that says what may be wrong and what to do, and ends with its own status.
    void toolTellsAServerNotChecked()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        FakeFtpServer server;
        uploadTo(f, server.port());
        Commands run;
        QCOMPARE(run(ORV_BUILD_TOOL, f.catalogue, f.program), QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, f.catalogue, f.program), QString());
        QVERIFY2(outcome(run.output).startsWith("finished, "), qPrintable(run.output));

        server.replies["LIST"] = "550 Elenco non disponibile";
        QVERIFY(!run(ORV_UPLOAD_TOOL, f.catalogue, f.program).isEmpty());
        QCOMPARE(outcome(run.output), QStringLiteral("unchecked, 0 files"));
        QVERIFY2(run.output.contains("Non è stato possibile controllare i file presenti sul server (cartella "
                                     "cgi-bin: elenco dei file rifiutato, 550 Elenco non disponibile; cartella "
                                     "shop: elenco dei file rifiutato, 550 Elenco non disponibile"),
                 qPrintable(run.output));
        QVERIFY2(run.output.contains("Invia solo i file modificati"), qPrintable(run.output));
#endif
    }
};

QTEST_MAIN(HeadlessUploadTest)
#include "headless_upload_test.moc"
