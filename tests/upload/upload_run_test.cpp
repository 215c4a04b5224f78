// The upload run against a real FTP server on loopback, after real builds of the fixture
// catalogue: what goes, what stays, the bookkeeping, the permissions and the logs.
#include "../generator/BuildFixture.h"

#include "generator/SiteSteps.h"
#include "support/FtpProxy.h"
#include "support/FtpServers.h"
#include "support/WebHost.h"
#include "support/SocksServers.h"
#include "support/TestFiles.h"
#include "upload/KeyValueFile.h"
#include "upload/UploadSettings.h"
#include "upload/UpdateFTP.h"

#include "platform/db/Database.h"
#include "store/SiteAddress.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

using namespace orv::upload;

namespace {

// A temporary name as the upload gives it: the prefix, 16 random hex digits, a hyphen.
const QRegularExpression kTemporary(QStringLiteral("orvtmp-[0-9a-f]{16}-"));

// The names stored by a pass, read from its log; a file stored under a temporary name by the
// name it takes.
QSet<QString> storedNames(const QString& log)
{
    QSet<QString> names;
    // A further connection's lines start with its number ("[2] STOR ...").
    static const QRegularExpression store(QStringLiteral("^(?:\\[\\d+\\] )?STOR (?:") + kTemporary.pattern()
                                          + QStringLiteral(")?(.*)$"));
    for (const QString& line : BuildFixture::read(log).split(QStringLiteral("\r\n")))
        if (const QRegularExpressionMatch m = store.match(line); m.hasMatch())
            names.insert(m.captured(1));
    return names;
}

// The lines of a log with each temporary name numbered in the order it first appears
// ("orvtmp-1-a.csv"), so two different ones stay told apart.
QStringList numberedTemporaries(const QString& log)
{
    QStringList lines = BuildFixture::read(log).split(QStringLiteral("\r\n"));
    QHash<QString, int> seen;
    for (QString& line : lines) {
        QString out;
        qsizetype from = 0;
        for (const QRegularExpressionMatch& m : kTemporary.globalMatch(line)) {
            const int n = seen.contains(m.captured()) ? seen.value(m.captured()) : seen.size() + 1;
            seen.insert(m.captured(), n);
            out += line.mid(from, m.capturedStart() - from) + QStringLiteral("orvtmp-%1-").arg(n);
            from = m.capturedEnd();
        }
        line = out + line.mid(from);
    }
    return lines;
}

// Lines of a log as sent on any connection: a further connection's number taken off ("[2] ").
QStringList onAnyConnection(QStringList lines)
{
    static const QRegularExpression number(QStringLiteral("^\\[\\d+\\] "));
    for (QString& line : lines)
        line.remove(number);
    return lines;
}

// The LIST commands of a pass, in order, read from its log.
QStringList listings(const QString& log)
{
    return BuildFixture::read(log).split(QStringLiteral("\r\n")).filter(QRegularExpression(QStringLiteral("^LIST( |$)")));
}

using testfiles::writeFile;

QSet<QString> namesIn(const QString& folder)
{
    const QStringList list = QDir(folder).entryList(QDir::Files);
    return QSet<QString>(list.begin(), list.end());
}

// Name -> bytes of every file directly inside folder.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : namesIn(folder))
        files.insert(name, testfiles::readFile(folder + QLatin1Char('/') + name));
    return files;
}

// What the upload sends of a site folder to a server that is not a Windows one: all but the ASP
// scripts, which it would serve as text.
QSet<QString> sentNames(const QString& site)
{
    QSet<QString> names = namesIn(site);
    names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".asp")); });
    return names;
}

QMap<QString, QByteArray> sentContents(const QString& site)
{
    return withoutAspScripts(contents(site));
}

// The files the server holds under their own names with other bytes than the build's (its
// temporaries apart): none after an upload cut short.
QStringList cutOnServer(const QMap<QString, QByteArray>& held, const QMap<QString, QByteArray>& built)
{
    QStringList cut;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (!it.key().startsWith(QLatin1String("orvtmp-")) && it.value() != built.value(it.key()))
            cut << it.key();
    return cut;
}

// The first file of the folder whose name ends with one of the extensions.
QString firstNamed(const QString& folder, const QStringList& extensions)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        for (const QString& e : extensions)
            if (name.endsWith(e, Qt::CaseInsensitive))
                return name;
    return {};
}

// Every file below root, as paths from it, the other account's home left out.
QSet<QString> filesBelow(const QString& root)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(root.size());
        if (!path.startsWith(QLatin1String("/cliente2/")))
            files.insert(path);
    }
    return files;
}

// The shop's scripts that a page on the server posts to and that the server does not hold, as
// "page -> script"; the address's folders are those of root/www.
QStringList scriptsMissing(const QString& root)
{
    static const QRegularExpression address(
        QStringLiteral("https?://[^/\"'<> ]+/((?:[^\"'<> /]+/)*)(bv(?:order|search)[0-9A-F]+\\.pl)"));
    QStringList missing;
    for (const QString& page : filesBelow(root)) {
        if (!page.endsWith(QLatin1String(".htm")))
            continue;
        for (const QRegularExpressionMatch& m : address.globalMatch(BuildFixture::read(root + page))) {
            const QString script = QStringLiteral("/www/") + m.captured(1) + m.captured(2);
            if (!QFileInfo::exists(root + script))
                missing << page + QStringLiteral(" -> ") + script;
        }
    }
    return missing;
}

// The order scripts of the site code among the files of folder (one per language).
QSet<QString> orderScripts(const QString& folder, const QString& code)
{
    QSet<QString> names = namesIn(folder);
    const QRegularExpression order("^bvorder" + code + "(?:_l[2-4])?\\.pl$");
    names.removeIf([&](const QString& name) { return !order.match(name).hasMatch(); });
    return names;
}

// The files directly in folder whose time differs from the one in before (as times() gave it).
QSet<QString> rewrittenSince(const QMap<QString, QDateTime>& before, const QString& folder)
{
    QSet<QString> rewritten;
    const auto now = BuildFixture::times(folder);
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!it.key().contains('/') && !it.key().startsWith('.') && before.value(it.key()) != it.value())
            rewritten.insert(it.key());
    return rewritten;
}

// Puts other bytes in a file and gives it the time wanted (copies keep their source's time).
void replaceFile(const QString& path, const QByteArray& bytes, const QDateTime& time)
{
    writeFile(path, bytes);
    testfiles::setTime(path, time);
    QCOMPARE(QFileInfo(path).lastModified(), time);
}

// The bookkeeping as an older version of the program left it: the three columns only.
void toOlderBookkeeping(const QString& mdb)
{
    orv::db::Database db;
    db.open(mdb, orv::db::OpenMode::Exclusive);
    db.execScript(QStringLiteral("CREATE TABLE old (nome TEXT COLLATE NOCASE, data DATETIME, peso INTEGER);"
                                 "INSERT INTO old SELECT nome, data, peso FROM file;"
                                 "INSERT INTO old VALUES ('ftp.altrove.it/www/index.htm', 0, 0);"
                                 "DROP TABLE file; ALTER TABLE old RENAME TO file;"
                                 "CREATE INDEX file_nome ON file (nome)"));
}

const QString kEnd = QStringLiteral("Aggiornamento del catalogo terminato. Vuoi vedere il sito?\r\n"
                                   "(aggiornare la pagina del browser se necessario)");

// A catalogue folder whose site (and scripts) are the files given, with the empty bookkeeping of a
// new catalogue, set to send only what changed into the folders shop and cgi-bin of a server; its
// advanced settings are the deriving fixture's.
struct ServedCatalogue {
    TestEnv env;
    QTemporaryDir catalogue;
    const QString site = catalogue.filePath("online"), scripts = catalogue.filePath("scripts");
    AccountFTP account;
    ScriptedMessaggi ui;

    ServedCatalogue(const QMap<QString, QByteArray>& siteFiles, const QMap<QString, QByteArray>& scriptFiles)
    {
        QDir().mkpath(site);
        QDir().mkpath(scripts);
        for (auto [folder, files] : {std::pair{site, &siteFiles}, std::pair{scripts, &scriptFiles}})
            for (auto it = files->cbegin(); it != files->cend(); ++it)
                writeFile(folder + '/' + it.key(), it.value());
        orv::db::Database::createFromScript(catalogue.filePath("bvftp.mdb"),
                                            BuildFixture::read(ORV_SOURCE_DATA_DIR "/new/bvftp.sql"));
        QString error;
        writeOpzioni(catalogue.path(), {true, false, QStringLiteral("ALL.")}, &error);
        account.host = QStringLiteral("127.0.0.1");
        account.user = account.password = QStringLiteral("u");
        account.folderFTP = QStringLiteral("shop");
        account.folderCGI = QStringLiteral("cgi-bin");
    }
    bool advancedSettings(const QList<KeyValue>& lines)
    {
        QString error;
        return writeKeyValueFile(catalogue.filePath("firewall.net"), lines, &error);
    }
    // An upload whose end question is answered No.
    bool upload(const std::function<void(UploadRun&)>& prepare = {})
    {
        ui.clear();
        ui.no();
        UploadRun run(ui, catalogue.path(), site, scripts, account);
        if (prepare)
            prepare(run);
        return run.run();
    }
};

// The same on a scripted server; the commands are those of the last upload.
struct FakeServed : ServedCatalogue {
    FakeFtpServer server;

    FakeServed(const QMap<QString, QByteArray>& siteFiles, const QMap<QString, QByteArray>& scriptFiles)
        : ServedCatalogue(siteFiles, scriptFiles)
    {
        advancedSettings({{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}});
    }
    bool upload(const std::function<void(UploadRun&)>& prepare = {})
    {
        server.commands.clear();
        return ServedCatalogue::upload(prepare);
    }
    // The commands of the verb, a name stored under a temporary one by the name it takes.
    QStringList sent(const char* verb) const
    {
        QStringList lines = server.commands.filter(QRegularExpression(QLatin1Char('^') + QLatin1String(verb) + ' '));
        for (QString& line : lines)
            line.remove(QRegularExpression(QStringLiteral("(?<= )orvtmp-[0-9a-f]{16}-")));
        return lines;
    }
};

} // namespace

class UploadRunTest : public QObject {
    Q_OBJECT
private:
    struct Setup {
        BuildFixture f;
        orv::generator::SiteSteps steps;
        RecordingPort port;
        QTemporaryDir root;
        PyFtpServer server;
        AccountFTP account;
        // A second account of the same server, at home in root/cliente2.
        static constexpr const char* kOtherUser = "cliente2";
        static constexpr const char* kOtherPassword = " Altra pw ";

        // With proftpd, its configuration lines; the anonymous account is served.
        std::optional<ProFtpServer> proftpd;

        // umask: the server's, for the files and folders it makes; -1 for the test's own.
        // proftpdSettings: a real proftpd with these lines serves instead (see ProFtpServer).
        explicit Setup(int umask = -1, const QStringList& quirks = {},
                       const std::optional<QStringList>& proftpdSettings = {})
        {
            server.umask = umask;
            server.quirks = quirks;
            quint16 port = 0;
            if (proftpdSettings) {
                proftpd.emplace();
                if (!proftpd->start(root.path(), {"www/negozio", "www/cgi-bin"}, *proftpdSettings))
                    qFatal("proftpd did not start: %s", qPrintable(proftpd->output()));
                port = proftpd->port();
            } else {
                for (const char* folder : {"www/negozio", "www/cgi-bin", "cliente2/www/negozio", "cliente2/www/cgi-bin"})
                    QDir(root.path()).mkpath(QLatin1String(folder));
                if (!server.start(root.path(), {QLatin1String(kOtherUser), QLatin1String(kOtherPassword),
                                                root.path() + QStringLiteral("/cliente2")}))
                    qFatal("pyftpdlib did not start");
                port = server.port();
            }
            QString error;
            writeKeyValueFile(f.catalogue + QStringLiteral("/firewall.net"),
                              {{"MODE:", "1"}, {"FPRT:", QString::number(port)}}, &error);
            account.host = QStringLiteral(" FTP://127.0.0.1/ ");
            account.user = QLatin1String(proftpdSettings ? "anonymous" : PyFtpServer::kUser);
            account.password = QLatin1String(proftpdSettings ? "negozio@example.com" : PyFtpServer::kPassword);
            account.folderFTP = QStringLiteral("/www/negozio/");
            account.folderCGI = QStringLiteral("www\\cgi-bin");
        }
        bool build() { return f.build(steps, port) == orv::generator::BuildExit::Finished; }
        bool upload(bool seeSite = false)
        {
            f.ui.clear();
            seeSite ? f.ui.yes() : f.ui.no();
            return uploadAsScripted();
        }
        // The answers are queued by the caller.
        bool uploadAsScripted(const std::function<void(UploadRun&)>& prepare = {})
        {
            UploadRun run(f.ui, f.catalogue, f.site, f.scripts, account);
            if (prepare)
                prepare(run);
            return run.run();
        }
        QString rows(const QString& where = QStringLiteral("1")) const
        {
            return catalogue_folder::value(f.catalogue + "/bvftp.mdb",
                                           "SELECT count(*) FROM file WHERE " + where);
        }
        QString remote(const QString& sub) const { return root.path() + QStringLiteral("/www/") + sub; }
        // The shop's address and scripts folder as the main window takes them, with the script
        // addresses it derives; the site code.
        QString address(const QString& url, const QString& cgi)
        {
            const orv::store::SiteSettings site{url, QStringLiteral("negozio"), cgi};
            const QString code = orv::store::CodiceSito(site, QString());
            f.sql(QStringLiteral("UPDATE generale SET URL = '%1', cartellaCGI = '%2', "
                                 "CGIsearch = '%3/bvsearch%4.pl', CGIordine = '%3/bvorder%4.pl'")
                      .arg(url, cgi, orv::store::URLCgi(site), code));
            return code;
        }
        QString log(int pass) const
        {
            return f.catalogue + QStringLiteral("/bvftp%1.log").arg(pass);
        }
    };

private slots:
    // Only the files of the last build's list are considered: whole entries between two "#",
    // letter case aside; the last entry of a list cut short has no closing "#" and is not one.
    void buildListDecidesWhatIsConsidered_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("considered");
        QTest::newRow("listed") << "/s/index.htm" << true;
        QTest::newRow("other case") << "/S/INDEX.HTM" << true;
        QTest::newRow("longer name") << "/s/index.html" << false;
        QTest::newRow("shorter name") << "/s/index.ht" << false;
        QTest::newRow("not listed") << "/s/cat002.htm" << false;
        QTest::newRow("with a #") << "/s/cat#1.htm" << true;
        QTest::newRow("last, cut short") << "/s/last.htm" << false;
    }
    void buildListDecidesWhatIsConsidered()
    {
        QFETCH(QString, path);
        TestEnv env;
        QTemporaryDir catalogue;
        writeFile(catalogue.filePath("bvftp.dat"), "#/s/index.htm#/s/Cat#1.htm#/s/last.htm");
        ScriptedMessaggi ui;
        UploadRun run(ui, catalogue.path(), catalogue.filePath("s"), catalogue.filePath("c"), {});
        QTEST(run.CaricaFile(path), "considered");
    }

    // First upload sends everything, the second nothing; after one article changed and a rebuild
    // only the files the build rewrote go.
    void sendsOnlyWhatChanged()
    {
        Setup s;
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{QStringLiteral(
            "Aggiornamento del catalogo terminato. Vuoi vedere il sito?\r\n"
            "(aggiornare la pagina del browser se necessario)")});

        QCOMPARE(namesIn(s.remote("negozio")), sentNames(s.f.site));
        QCOMPARE(namesIn(s.remote("cgi-bin")), namesIn(s.f.scripts));
        QCOMPARE(BuildFixture::read(s.remote("negozio/index.htm")),
                 BuildFixture::read(s.f.site + "/index.htm"));
        QVERIFY(QFileInfo(s.remote("cgi-bin/bvsearch647C.pl")).permissions() & QFileDevice::ExeOther);
        QVERIFY(numberedTemporaries(s.log(2)).filter(QRegularExpression("^SITE chmod 755 orvtmp-\\d+-bvsearch647C.pl$")).size() == 1);
        // The order script's price list goes beside it, as it is.
        QVERIFY(BuildFixture::read(s.f.scripts + "/prezzi647C.csv").startsWith("prezzi\t3\t2\r\n"));
        QCOMPARE(BuildFixture::read(s.remote("cgi-bin/prezzi647C.csv")),
                 BuildFixture::read(s.f.scripts + "/prezzi647C.csv"));

        // Keys are the bare host, the normalised folder and the name.
        const QString mdb = s.f.catalogue + "/bvftp.mdb";
        QCOMPARE(catalogue_folder::value(mdb, "SELECT count(*) FROM file"),
                 QString::number(sentNames(s.f.site).size() + namesIn(s.f.scripts).size()));
        QCOMPARE(catalogue_folder::value(mdb, "SELECT count(*) FROM file WHERE nome = '127.0.0.1//www/negozio/index.htm'"),
                 QStringLiteral("1"));
        QCOMPARE(catalogue_folder::value(mdb, "SELECT count(*) FROM file WHERE nome = '127.0.0.1/www/cgi-bin/search647C.csv'"),
                 QStringLiteral("1"));

        // Nothing changed: nothing goes.
        QVERIFY(s.upload());
        QVERIFY(storedNames(s.log(1)).isEmpty());
        QVERIFY(storedNames(s.log(2)).isEmpty());

        // One article changed and rebuilt (a second later, so times differ).
        QTest::qWait(1100);
        const auto siteBefore = BuildFixture::times(s.f.site);
        const auto scriptsBefore = BuildFixture::times(s.f.scripts);
        s.f.sql("UPDATE articoli SET titolo = 'Maglia di lana' WHERE codice = 'A1'");
        QVERIFY(s.build());
        QSet<QString> rewrittenSite, rewrittenScripts;
        for (auto [times, before, out] : {std::tuple{BuildFixture::times(s.f.site), siteBefore, &rewrittenSite},
                                          std::tuple{BuildFixture::times(s.f.scripts), scriptsBefore, &rewrittenScripts}})
            for (auto it = times.cbegin(); it != times.cend(); ++it)
                if (!it.key().contains('/') && !it.key().startsWith('.')
                    && before.value(it.key()) != it.value())
                    out->insert(it.key());
        QVERIFY(rewrittenSite.contains("cat001.htm"));
        QVERIFY(!rewrittenSite.contains("cat004.htm"));
        QVERIFY(rewrittenScripts.contains("search647C.csv"));
        QVERIFY(rewrittenScripts.contains("prezzi647C.csv"));
        QVERIFY(!rewrittenScripts.contains("bvsearch647C.pl"));

        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), rewrittenSite);
        QCOMPARE(storedNames(s.log(2)), rewrittenScripts);
        QVERIFY(BuildFixture::read(s.remote("negozio/cat001.htm")).contains("Maglia di lana"));
        QVERIFY(BuildFixture::read(s.remote("cgi-bin/prezzi647C.csv")).contains("\tMaglia di lana\t"));

        // The logs never hold the password; the pages pass works on the scripts pass's login.
        QVERIFY2(BuildFixture::read(s.log(2)).contains("\r\nPASS (hidden)\r\n230 "),
                 qPrintable(BuildFixture::read(s.log(2)).left(300)));
        for (int pass : {1, 2})
            QVERIFY(!BuildFixture::read(s.log(pass)).contains("\r\n\r\n"));
        // The further connections that send files log in, their password hidden.
        for (const QString& line : BuildFixture::read(s.log(1)).split("\r\n").filter("PASS"))
            QVERIFY2(QRegularExpression("^\\[[2-4]\\] PASS \\(hidden\\)$").match(line).hasMatch(), qPrintable(line));
        for (int pass : {1, 2})
            QVERIFY(!BuildFixture::read(s.log(pass)).contains(QLatin1String(PyFtpServer::kPassword)));
    }

    // A file goes when its time, its size or its content differs from what was sent, in either
    // direction (copies keep their source's time, so a template file or a picture replaced by
    // another may have an older time, or the same, and the same size); a file written again as
    // it was stays. Another user or port on the same host is another server, and gets everything;
    // rows of an older program count once the server lists their files with their sizes.
    void sendsWhatDiffersFromItsRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("same time, other size") << "size";
        QTest::newRow("older picture, same size") << "older";
        QTest::newRow("same time, same size") << "same size";
        QTest::newRow("written again as it was") << "rewritten";
        QTest::newRow("page changed in the same second") << "same second";
        QTest::newRow("other user") << "user";
        QTest::newRow("other port") << "port";
        QTest::newRow("older bookkeeping") << "older bookkeeping";
        QTest::newRow("older bookkeeping, other port") << "older bookkeeping, other port";
    }
    void sendsWhatDiffersFromItsRow()
    {
        QFETCH(QString, change);
        Setup s;
        QVERIFY(s.build());
        QVERIFY(s.upload());
        const QSet<QString> site = sentNames(s.f.site), scripts = namesIn(s.f.scripts);
        QSet<QString> expectedSite, expectedScripts;
        QString remote = s.remote(QString());
        QTemporaryDir otherRoot;
        QVERIFY(QDir(otherRoot.path()).mkpath("www/negozio") && QDir(otherRoot.path()).mkpath("www/cgi-bin"));
        PyFtpServer other;
        if (change == "size" || change == "older" || change == "same size" || change == "rewritten") {
            const QString name = firstNamed(s.f.site, change == "size" || change == "rewritten"
                                                          ? QStringList{".css"}
                                                          : QStringList{".gif", ".jpg"});
            QVERIFY(!name.isEmpty());
            const QString path = s.f.site + "/" + name;
            const QDateTime time = QFileInfo(path).lastModified();
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            in.close();
            if (change == "size") {
                replaceFile(path, bytes + "\n/* altro template */\n", time);
            } else if (change == "older") {
                replaceFile(path, QByteArray(bytes.size(), '\x47'), time.addSecs(-3600));
            } else if (change == "same size") {
                // Another template's picture: same name, size and time, other bytes.
                QByteArray other = bytes;
                std::reverse(other.begin() + 6, other.end());
                QVERIFY(other != bytes);
                replaceFile(path, other, time);
            } else {
                replaceFile(path, bytes, time);
            }
            if (change != "rewritten")
                expectedSite = {name};
        } else if (change == "same second") {
            // The title changed for one of the same length, built again within the second of the
            // previous build: the pages rewritten keep their time and their size.
            const auto siteBefore = BuildFixture::times(s.f.site);
            const auto scriptsBefore = BuildFixture::times(s.f.scripts);
            QMap<QString, QByteArray> contentBefore;
            for (const QString& folder : {s.f.site, s.f.scripts})
                for (const QString& name : namesIn(folder))
                    contentBefore.insert(folder + "/" + name, testfiles::readFile(folder + "/" + name));
            s.f.sql("UPDATE articoli SET titolo = 'Maglie' WHERE codice = 'A1' AND titolo = 'Maglia'");
            QVERIFY(s.build());
            for (auto [folder, before, expected] : {std::tuple{s.f.site, siteBefore, &expectedSite},
                                                    std::tuple{s.f.scripts, scriptsBefore, &expectedScripts}})
                for (const QString& name : namesIn(folder)) {
                    const QString path = folder + "/" + name;
                    const QByteArray now = testfiles::readFile(path);
                    if (now == contentBefore.value(path))
                        continue;
                    QCOMPARE(now.size(), contentBefore.value(path).size());
                    testfiles::setTime(path, before.value(name));
                    expected->insert(name);
                }
            QVERIFY2(expectedSite.contains("cat001.htm"), qPrintable(QStringList(expectedSite.values()).join(",")));
            QVERIFY(expectedScripts.contains("prezzi647C.csv"));
        } else if (change == "user") {
            s.account.user = QLatin1String(Setup::kOtherUser);
            s.account.password = QLatin1String(Setup::kOtherPassword);
            expectedSite = site;
            expectedScripts = scripts;
            remote = s.root.path() + "/cliente2/www/";
        } else if (change == "port" || change == "older bookkeeping, other port") {
            // Rows of before accounts were kept, and the catalogue now set to another server
            // that holds nothing: they say nothing of it.
            if (change != "port")
                toOlderBookkeeping(s.f.catalogue + "/bvftp.mdb");
            QVERIFY(other.start(otherRoot.path()));
            QString error;
            QVERIFY(writeKeyValueFile(s.f.catalogue + "/firewall.net",
                                      {{"MODE:", "1"}, {"FPRT:", QString::number(other.port())}}, &error));
            expectedSite = site;
            expectedScripts = scripts;
            remote = otherRoot.path() + "/www/";
        } else {
            toOlderBookkeeping(s.f.catalogue + "/bvftp.mdb");
        }
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), expectedSite);
        QCOMPARE(storedNames(s.log(2)), expectedScripts);
        // Each folder is listed once; rows without a digest are checked against that listing.
        for (int pass : {1, 2})
            QCOMPARE(BuildFixture::read(s.log(pass)).count("LIST\r\n"), 1);
        for (const QString& name : site)
            QVERIFY2(BuildFixture::read(remote + "negozio/" + name) == BuildFixture::read(s.f.site + "/" + name),
                     qPrintable(name));
        QCOMPARE(namesIn(remote + "cgi-bin"), scripts);

        // The rows now hold what was sent: nothing goes again.
        QVERIFY(s.upload());
        QVERIFY(storedNames(s.log(1)).isEmpty());
        QVERIFY(storedNames(s.log(2)).isEmpty());
        QCOMPARE(s.rows("nome LIKE 'ftp.altrove.it/%'"), QStringLiteral("0"));
    }

    // Some servers list only so many entries of a folder, saying so at the end or not ("226
    // Output truncated to 8 matches"): a file past the cut is asked about before it is taken for
    // lost. After one price changed only what the build rewrote goes; a page deleted or cut there
    // past the cut goes again; with every file past the cut gone, a few are asked about and then
    // all of them go.
    void listingCutShort_data()
    {
        QTest::addColumn<bool>("told");
        QTest::addColumn<QString>("change"); // on the server, behind the program's back
        QTest::newRow("cut silently") << false << "";
        QTest::newRow("cut, told") << true << "";
        QTest::newRow("page deleted past the cut") << false << "deleted";
        QTest::newRow("told, page deleted past the cut") << true << "deleted";
        QTest::newRow("page cut there past the cut") << false << "cut";
        QTest::newRow("every file past the cut deleted") << false << "all deleted";
    }
    void listingCutShort()
    {
        QFETCH(bool, told);
        QFETCH(QString, change);
        constexpr int kListed = 8;
        QStringList quirks{QStringLiteral("list-limit=%1").arg(kListed)};
        if (told)
            quirks << QStringLiteral("list-cut-told");
        Setup s(-1, quirks);
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QStringList site = sentNames(s.f.site).values();
        site.sort(); // as the server lists them
        const QStringList past = site.mid(kListed);
        QVERIFY(past.size() > 16); // more than are asked about first

        // One price changed and the site built again, a second later so times differ.
        QTest::qWait(1100);
        const auto siteBefore = BuildFixture::times(s.f.site), scriptsBefore = BuildFixture::times(s.f.scripts);
        s.f.sql("UPDATE articoli SET titolo = 'Maglia di lana' WHERE codice = 'A1'");
        QVERIFY(s.build());
        QSet<QString> expectedSite = rewrittenSince(siteBefore, s.f.site);
        const QSet<QString> expectedScripts = rewrittenSince(scriptsBefore, s.f.scripts);
        QVERIFY2(!expectedSite.isEmpty() && !expectedScripts.isEmpty(), qPrintable(QStringList(expectedSite.values()).join(",") + " | " + QStringList(expectedScripts.values()).join(",")));
        QVERIFY(expectedSite.size() < 5);
        if (change == "deleted" || change == "cut") {
            const auto page = std::find_if(past.cbegin(), past.cend(), [&](const QString& name) {
                return name.endsWith(".htm") && !expectedSite.contains(name);
            });
            QVERIFY(page != past.cend());
            const QString path = s.remote("negozio/" + *page);
            if (change == "cut")
                writeFile(path, testfiles::readFile(path).chopped(7));
            else
                QVERIFY(QFile::remove(path));
            expectedSite << *page;
        } else if (change == "all deleted") {
            for (const QString& name : past)
                QVERIFY(QFile::remove(s.remote("negozio/" + name)));
            expectedSite += QSet<QString>(past.cbegin(), past.cend());
        }
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), expectedSite);
        QCOMPARE(storedNames(s.log(2)), expectedScripts);
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        if (change == "all deleted") {
            // Not one question a file: a few, then every one of them goes.
            const QString log = BuildFixture::read(s.log(1));
            const qsizetype asked = log.left(log.indexOf("\r\nSTOR ")).count("\r\nSIZE ");
            QVERIFY2(asked > 0 && asked <= 16, qPrintable(log.left(log.indexOf("\r\nSTOR "))));
        }

        // Nothing changed: nothing goes.
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), QSet<QString>());
        QCOMPARE(storedNames(s.log(2)), QSet<QString>());
    }

    // What the server holds counts beside the rows: a file it lacks or holds with another size
    // goes again, whatever the rows say (a host restored or reinstalled, a page cut, a script an
    // older upload sent with CR LF); the rest stays.
    void serverChangedBehindTheProgram_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("server emptied") << "emptied";
        QTest::newRow("page cut there") << "cut";
        QTest::newRow("page deleted there") << "deleted";
        QTest::newRow("script with CR LF there") << "crlf";
    }
    void serverChangedBehindTheProgram()
    {
        QFETCH(QString, change);
        Setup s;
        QVERIFY(s.build());
        QVERIFY(s.upload());
        const QSet<QString> site = sentNames(s.f.site), scripts = namesIn(s.f.scripts);
        QSet<QString> expectedSite, expectedScripts;
        if (change == "emptied") {
            for (const QString& folder : {s.remote("negozio"), s.remote("cgi-bin")})
                QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder));
            expectedSite = site;
            expectedScripts = scripts;
        } else if (change == "cut" || change == "deleted") {
            const QString page = s.remote("negozio/cat001.htm");
            const QByteArray bytes = testfiles::readFile(page);
            if (change == "cut")
                writeFile(page, bytes.left(bytes.size() / 2));
            else
                QVERIFY(QFile::remove(page));
            expectedSite = {"cat001.htm"};
        } else {
            const QString script = s.remote("cgi-bin/bvsearch647C.pl");
            QByteArray bytes = testfiles::readFile(script);
            QVERIFY(!bytes.contains('\r'));
            writeFile(script, bytes.replace("\n", "\r\n"));
            expectedScripts = {"bvsearch647C.pl"};
        }
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), expectedSite);
        QCOMPARE(storedNames(s.log(2)), expectedScripts);
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        if (change == "crlf")
            QVERIFY(QFileInfo(s.remote("cgi-bin/bvsearch647C.pl")).permissions() & QFileDevice::ExeOther);
    }

    // A listing that cannot be read (refused, or in a form not understood) leaves the rows to
    // decide, as before listings were read; the log says so, and the end question says that the
    // server's files were not checked and what to do, rather than "terminato".
    void unreadableListingFallsBackToTheRows_data()
    {
        QTest::addColumn<QByteArray>("listReply");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QString>("why");
        QTest::newRow("refused 450") << QByteArray("450 Elenco non disponibile") << QByteArray()
                                     << "elenco dei file rifiutato, 450 Elenco non disponibile";
        QTest::newRow("refused 550") << QByteArray("550 Permesso negato") << QByteArray()
                                     << "elenco dei file rifiutato, 550 Permesso negato";
        QTest::newRow("form not understood") << QByteArray()
                                             << QByteArray("type=file;size=11; index.htm\r\ntype=file;size=9; a.pl\r\n")
                                             << "elenco dei file in una forma non riconosciuta";
    }
    void unreadableListingFallsBackToTheRows()
    {
        QFETCH(QByteArray, listReply);
        QFETCH(QByteArray, listing);
        QFETCH(QString, why);
        FakeServed s({{"index.htm", "<p>ciao</p>"}}, {{"a.pl", "print 1;\n"}});
        QVERIFY(s.upload());
        QCOMPARE(s.sent("STOR"), (QStringList{"STOR a.pl", "STOR index.htm"}));
        QCOMPARE(s.ui.texts(), QStringList{kEnd});

        // The server lost index.htm meanwhile; its listing cannot be had.
        if (!listReply.isEmpty())
            s.server.replies["LIST"] = listReply;
        s.server.listing = listing;
        QVERIFY(s.upload());
        QCOMPARE(s.server.commands.count("LIST"), 2);
        QCOMPARE(s.sent("STOR"), QStringList());
        for (const char* log : {"bvftp1.log", "bvftp2.log"})
            QVERIFY2(BuildFixture::read(s.catalogue.filePath(log))
                         .contains(" sul server non leggibile"),
                     qPrintable(BuildFixture::read(s.catalogue.filePath(log))));
        QCOMPARE(s.ui.texts(),
                 QStringList{"Aggiornamento del catalogo eseguito, ma il sito sul server potrebbe non essere "
                             "completo o leggibile.\r\n\r\nNon è stato possibile controllare i file presenti sul "
                             "server (cartella cgi-bin: " + why + "; cartella shop: " + why + "): i file "
                             "cancellati o troncati sul server non sono stati inviati di nuovo. Per inviarli "
                             "tutti, ripetere l'aggiornamento togliendo la spunta a \"Invia solo i file "
                             "modificati\".\r\n\r\n" + kEnd.mid(kEnd.indexOf("Vuoi"))});

        // Sending everything, nothing is left unchecked.
        QString error;
        QVERIFY(writeOpzioni(s.catalogue.path(), {false, false, QStringLiteral("ALL.")}, &error));
        QVERIFY(s.upload());
        QCOMPARE(s.sent("STOR"), (QStringList{"STOR a.pl", "STOR index.htm"}));
        QCOMPARE(s.ui.texts(), QStringList{kEnd});
    }

    // The server's listing is read in the forms servers give it, the name being all that follows
    // the date: a page deleted there, one cut there, and one of which the server holds only a
    // foreign "x index.htm" go again; the rest, a name with a blank too, stays.
    void listingFormsAreRead_data()
    {
        QTest::addColumn<QString>("form"); // a file's line: %1 the size, %2 the name
        QTest::newRow("month and time") << "-rw-r--r--   1 user group %1 Dec 13 10:00 %2";
        QTest::newRow("iso date") << "-rw-r--r--   1 user group   %1 2026-12-13 10:00 %2";
        QTest::newRow("blanks before each line") << "  -rw-r--r-- 1 user group %1 Dec 13  2025 %2";
        QTest::newRow("iso date, no group") << "-rw-r--r-- 1 negozio %1 2026-12-13 10:00:00 %2";
    }
    void listingFormsAreRead()
    {
        QFETCH(QString, form);
        const QMap<QString, QByteArray> site{{"index.htm", "<p>ciao</p>"},
                                             {"cat001.htm", "<p>reparto</p>"},
                                             {"a b.htm", "<p>spazio</p>"},
                                             {"tagliata.htm", "<p>tagliata</p>"},
                                             {"persa.htm", "<p>cancellata</p>"}};
        FakeServed s(site, {});
        QVERIFY(s.upload());
        QCOMPARE(s.sent("STOR").size(), site.size());

        const auto line = [&form](qsizetype size, const QString& name) {
            return form.arg(size).arg(name).toUtf8() + "\r\n";
        };
        QByteArray listing = line(4096, "x").replace("-rw-r--r--", "drwxr-xr-x");
        listing += line(site["index.htm"].size(), "x index.htm");
        for (const char* name : {"cat001.htm", "a b.htm"})
            listing += line(site[name].size(), name);
        listing += line(site["tagliata.htm"].size() - 3, "tagliata.htm");
        s.server.listing = listing;
        // Asked about on their own, the server holds neither.
        for (const char* name : {"index.htm", "persa.htm"})
            s.server.forget(name);
        QVERIFY(s.upload());
        QStringList stored = s.sent("STOR");
        stored.sort();
        QCOMPARE(stored, (QStringList{"STOR index.htm", "STOR persa.htm", "STOR tagliata.htm"}));
        QCOMPARE(s.ui.texts(), QStringList{kEnd});
    }

    // The web server is another user than the FTP account: whatever the server's default for
    // what it makes (a umask of 077 makes files 0600 and folders 0700), every file sent and
    // every folder made can be read by others, every script run; a page made unreadable there
    // later gets its permissions back without being sent again, and one stored again keeps them.
    // Where the default serves, no permission command is spent on pages.
    void sentFilesReadableByTheWebServer_data()
    {
        QTest::addColumn<int>("umask");
        QTest::newRow("files for the account alone") << 077;
        QTest::newRow("files readable by all") << 022;
    }
    void sentFilesReadableByTheWebServer()
    {
        QFETCH(int, umask);
        Setup s(umask);
        QVERIFY(s.build());
        s.account.folderFTP = QStringLiteral("/www/nuovo/sub");
        s.f.ui.clear();
        s.f.ui.yes().no();
        QVERIFY(s.uploadAsScripted());
        QCOMPARE(s.f.ui.texts().last(), kEnd);
        const QString shop = s.root.path() + "/www/nuovo/sub", cgi = s.remote("cgi-bin");
        QCOMPARE(namesIn(shop), sentNames(s.f.site));
        QCOMPARE(namesIn(cgi), namesIn(s.f.scripts));
        for (const QString& folder : {s.root.path() + "/www/nuovo", shop})
            QVERIFY2((QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther))
                         == (QFileDevice::ReadOther | QFileDevice::ExeOther),
                     qPrintable(folder));
        for (const QString& folder : {shop, cgi})
            for (const QString& name : namesIn(folder)) {
                const auto p = QFileInfo(folder + '/' + name).permissions();
                QVERIFY2(p & QFileDevice::ReadOther, qPrintable(name));
                if (name.endsWith(".pl"))
                    QVERIFY2(p & QFileDevice::ExeOther, qPrintable(name));
            }
        int pages = 0, scripts = 0; // what gets 644, what 755
        for (const QString& folder : {shop, cgi})
            for (const QString& name : namesIn(folder))
                ++(name.endsWith(".pl") ? scripts : pages);
        QVERIFY(scripts > 0);
        const int pagePermissions = BuildFixture::read(s.log(1)).count("SITE chmod 644 ")
                                    + BuildFixture::read(s.log(2)).count("SITE chmod 644 ");
        if (umask == 022)
            QCOMPARE(pagePermissions, 0);
        else
            QCOMPARE(pagePermissions, pages);

        // A page made unreadable on the server: its permissions go back, the page does not.
        QVERIFY(QFile::setPermissions(shop + "/cat001.htm", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), QSet<QString>());
        QCOMPARE(storedNames(s.log(2)), QSet<QString>());
        QCOMPARE(BuildFixture::read(s.log(1)).count("SITE chmod"), 1);
        QVERIFY(BuildFixture::read(s.log(1)).contains("SITE chmod 644 cat001.htm\r\n"));
        QVERIFY(QFileInfo(shop + "/cat001.htm").permissions() & QFileDevice::ReadOther);
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});

        // A page stored again goes as a new file under its temporary name: one look at it tells,
        // and only the server's default that keeps the web server out costs a command (whose
        // effect is looked at once). The folders on the way are looked up in their parents'
        // listings, once per upload.
        const QString page = s.f.site + "/cat001.htm";
        replaceFile(page, testfiles::readFile(page) + "<!-- ancora -->", QFileInfo(page).lastModified().addSecs(5));
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), QSet<QString>{"cat001.htm"});
        // The scripts pass, first, looked up the folders they share.
        QCOMPARE(listings(s.log(2)).mid(0, 2), (QStringList{"LIST /", "LIST /www"}));
        QStringList looks{"LIST /www/nuovo", "LIST", "LIST orvtmp-1-cat001.htm"};
        if (umask != 022)
            looks << "LIST orvtmp-1-cat001.htm";
        QCOMPARE(numberedTemporaries(s.log(1)).filter(QRegularExpression("^LIST( |$)")), looks);
        QCOMPARE(BuildFixture::read(s.log(1)).count("SITE chmod"), umask == 022 ? 0 : 1);
        QVERIFY(QFileInfo(shop + "/cat001.htm").permissions() & QFileDevice::ReadOther);
    }

    // Servers as some hosts run them: after every upload (the first, one after a change, one with
    // nothing changed) every file on the server can be read by the web server, every script run
    // and every folder on the way entered, or the end question names what cannot and the upload
    // is no clean finish; nothing changed, nothing is sent. Once the host's control panel set what
    // the server would not, the next upload finishes clean without a permission command. The
    // servers: pyftpdlib made to behave as some hosts' do, and a real proftpd where installed.
    void everyFileServedOrNamed_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<QStringList>("quirks");
        QTest::addColumn<bool>("closedFolder"); // the shop folder there before, at 0700
        QTest::addColumn<QString>("clean");     // y/n per upload: first, change, nothing, after the panel
        QTest::addColumn<bool>("proftpd");      // quirks: its configuration lines
        QTest::newRow("stored again as a new file") << 077 << QStringList{"store-new"} << false << "yyyy" << false;
        QTest::newRow("chmod answered and ignored") << 077 << QStringList{"chmod-ignored"} << false << "nnny" << false;
        QTest::newRow("chmod refused, files closed") << 077 << QStringList{"chmod-refused"} << false << "nnny" << false;
        QTest::newRow("chmod refused, files open") << 022 << QStringList{"chmod-refused"} << false << "nnny" << false;
        QTest::newRow("owner and numeric group") << 022 << QStringList{"numeric-group"} << false << "yyyy" << false;
        QTest::newRow("empty listing") << 022 << QStringList{"empty-list"} << false << "ynnn" << false;
        QTest::newRow("shop folder closed") << 022 << QStringList{} << true << "yyyy" << false;
        QTest::newRow("shop folder closed, chmod refused") << 022 << QStringList{"chmod-refused"} << true << "nnny"
                                                           << false;
        QTest::newRow("proftpd, hidden stores, umask 077")
            << -1 << QStringList{"HiddenStores on", "Umask 077 077"} << false << "yyyy" << true;
        QTest::newRow("proftpd, SITE CHMOD denied")
            << -1 << QStringList{"Umask 077 077", "<Limit SITE_CHMOD>", "DenyAll", "</Limit>"} << true << "nnny" << true;
        QTest::newRow("proftpd, LIST denied")
            << -1 << QStringList{"HiddenStores on", "<Limit LIST NLST>", "DenyAll", "</Limit>"} << false << "ynnn" << true;
    }
    void everyFileServedOrNamed()
    {
        QFETCH(int, umask);
        QFETCH(QStringList, quirks);
        QFETCH(bool, closedFolder);
        QFETCH(QString, clean);
        QFETCH(bool, proftpd);
        if (proftpd && !ProFtpServer::unavailable().isEmpty())
            QSKIP(qPrintable(ProFtpServer::unavailable()));
        Setup s(umask, proftpd ? QStringList{} : quirks, proftpd ? std::optional(quirks) : std::nullopt);
        if (closedFolder)
            QVERIFY(QFile::setPermissions(s.remote("negozio"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner));
        QVERIFY(s.build());
        // What the web server, another user, could not have: "x/" for a folder.
        const auto closed = [&s] {
            QStringList names;
            for (const QString& folder : {QStringLiteral("negozio"), QStringLiteral("cgi-bin")}) {
                for (const QString& path : {s.root.path() + "/www", s.remote(folder)})
                    if (!(QFileInfo(path).permissions() & (QFileDevice::ExeOther | QFileDevice::ExeGroup)))
                        names << QDir(s.root.path()).relativeFilePath(path) + '/';
                for (const QString& name : namesIn(s.remote(folder))) {
                    const auto p = QFileInfo(s.remote(folder + '/' + name)).permissions();
                    if (!(p & QFileDevice::ReadOther) || (name.endsWith(".pl") && !(p & QFileDevice::ExeOther)))
                        names << name;
                }
            }
            names.removeDuplicates();
            return names;
        };
        const auto check = [&](int step) {
            const QString end = s.f.ui.texts().last();
            const QStringList unreadable = closed();
            if (clean.at(step) == 'y') {
                QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(", ")));
                QCOMPARE(end, kEnd);
                return;
            }
            QVERIFY2(end.startsWith("Aggiornamento del catalogo eseguito, ma il sito sul server potrebbe non essere "
                                    "completo o leggibile."), qPrintable(end));
            if (unreadable.isEmpty())
                return;
            QVERIFY2(end.contains("Il server non ha permesso di rendere leggibili dal server web"), qPrintable(end));
            QVERIFY2(end.contains("pannello di controllo"), qPrintable(end));
            if (!end.contains(" e altri "))
                for (const QString& name : unreadable)
                    QVERIFY2(end.contains(name.endsWith('/') ? name.chopped(1) : name),
                             qPrintable(name + " | " + end));
        };
        QVERIFY(s.upload());
        QCOMPARE(namesIn(s.remote("negozio")), sentNames(s.f.site));
        QCOMPARE(namesIn(s.remote("cgi-bin")), namesIn(s.f.scripts));
        check(0);

        s.f.sql("UPDATE articoli SET titolo = 'Maglia di lana' WHERE codice = 'A1'");
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QVERIFY(storedNames(s.log(1)).contains("cat001.htm"));
        QVERIFY(storedNames(s.log(2)).contains("prezzi647C.csv"));
        QVERIFY(storedNames(s.log(1)).size() < sentNames(s.f.site).size() / 2);
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        check(1);

        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), QSet<QString>());
        QCOMPARE(storedNames(s.log(2)), QSet<QString>());
        check(2);

        // The host's control panel: 644 for files, 755 for scripts and folders.
        for (const QString& folder : {s.root.path() + "/www", s.remote("negozio"), s.remote("cgi-bin")}) {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            for (const QString& name : namesIn(folder))
                QVERIFY(::chmod(QFile::encodeName(folder + '/' + name).constData(), name.endsWith(".pl") ? 0755 : 0644) == 0);
        }
        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), QSet<QString>());
        QCOMPARE(storedNames(s.log(2)), QSet<QString>());
        for (int pass : {1, 2})
            QCOMPARE(BuildFixture::read(s.log(pass)).count("SITE "), 0);
        check(3);
    }

    // The first file a pass stores over one the server held is looked at, as the first new one
    // is: made anew by the server with its default, it and the next ones stored again get the
    // permissions; kept as it was, none does. The first permission change is looked at too. (Files
    // stored in place: a page goes under a temporary name, always a new file.)
    void storedAgainLookedAtOncePerPass_data()
    {
        QTest::addColumn<bool>("madeAnew");
        QTest::newRow("stored into a new file") << true;
        QTest::newRow("truncated in place") << false;
    }
    void storedAgainLookedAtOncePerPass()
    {
        QFETCH(bool, madeAnew);
        FakeServed s({{"index.css", "<p>ciao</p>"}, {"nuovo.css", "<p>nuovo</p>"}, {"prodotti.css", "<p>x</p>"}}, {});
        QVERIFY(s.upload());
        for (const char* name : {"index.css", "prodotti.css"}) {
            const QString path = s.site + "/" + name;
            replaceFile(path, testfiles::readFile(path) + "<!-- di nuovo -->", QFileInfo(path).lastModified().addSecs(5));
        }
        // On the server: both pages as sent before, nuovo.css deleted; once stored, as the server
        // makes them. The server changes what SITE chmod asks.
        s.server.listing = "-rw-r--r-- 1 u g 11 Dec 13 10:00 index.css\r\n-rw-r--r-- 1 u g 8 Dec 13 10:00 prodotti.css\r\n";
        s.server.forget("nuovo.css");
        const QByteArray again = madeAnew ? "-rw-------" : "-rw-r--r--";
        const QByteArray afterStore = again + " 1 u g 28 Dec 13 10:01 index.css\r\n" + again
                                      + " 1 u g 25 Dec 13 10:01 prodotti.css\r\n-rw------- 1 u g 12 Dec 13 10:01 nuovo.css\r\n";
        QVERIFY(s.upload([&s, afterStore](UploadRun& run) {
            QObject::connect(&run, &UploadRun::logLine, &run, [&s, afterStore](const QString& line) {
                if (line.startsWith("STOR ") && !s.server.listing.contains("10:01"))
                    s.server.listing = afterStore;
                if (line.startsWith("SITE chmod 644 ")) {
                    const QByteArray name = line.mid(15).trimmed().toUtf8();
                    QList<QByteArray> lines = s.server.listing.split('\n');
                    for (QByteArray& l : lines)
                        if (l.endsWith(" " + name + "\r"))
                            l.replace(0, 10, "-rw-r--r--");
                    s.server.listing = lines.join('\n');
                }
            });
        }));
        QCOMPARE(s.sent("STOR"), (QStringList{"STOR index.css", "STOR nuovo.css", "STOR prodotti.css"}));
        const QStringList looks = madeAnew ? QStringList{"LIST /home/shop", "LIST index.css", "LIST index.css", "LIST nuovo.css"}
                                           : QStringList{"LIST /home/shop", "LIST index.css", "LIST nuovo.css", "LIST nuovo.css"};
        QCOMPARE(s.sent("LIST"), looks);
        const QStringList permissions = madeAnew ? QStringList{"SITE chmod 644 index.css", "SITE chmod 644 nuovo.css",
                                                               "SITE chmod 644 prodotti.css"}
                                                 : QStringList{"SITE chmod 644 nuovo.css"};
        QCOMPARE(s.sent("SITE"), permissions);
        QCOMPARE(s.ui.texts(), QStringList{kEnd});
    }

    // A server that stores files for the account alone and refuses to change that: the end
    // question names what the web server may not read and what to do; once refused before any
    // was accepted, the server is asked no more.
    void refusedPermissionsAreTold()
    {
        FakeServed s({{"index.htm", "<p>ciao</p>"}, {"cat001.htm", "<p>reparto</p>"}}, {});
        s.server.listing = "-rw------- 1 u g 11 Dec 13 10:00 index.htm\r\n";
        s.server.replies["SITE"] = "550 Permesso negato";
        QVERIFY(s.upload());
        QCOMPARE(s.sent("STOR").size(), 2);
        QCOMPARE(s.sent("SITE"), QStringList{"SITE chmod 644 cat001.htm"});
        QCOMPARE(s.ui.texts(),
                 QStringList{"Aggiornamento del catalogo eseguito, ma il sito sul server potrebbe non essere "
                             "completo o leggibile.\r\n\r\nIl server non ha permesso di rendere leggibili dal "
                             "server web questi file o cartelle (550 Permesso negato): shop/cat001.htm, "
                             "shop/index.htm. Se le pagine rispondono \"403 Forbidden\" o la ricerca non "
                             "funziona, impostare i permessi a 644 (755 per le cartelle e gli script) con il "
                             "pannello di controllo dello spazio web o con un altro programma FTP, oppure "
                             "chiedere al fornitore dello spazio web.\r\n\r\n" + kEnd.mid(kEnd.indexOf("Vuoi"))});
    }

    // The scripts folder changed: the shop's scripts, price lists and search files this account
    // sent into the earlier folder go from there (an order script left there would price orders
    // from its stale list); the user's own file there and the pages stay; their rows go.
    void scriptsFolderChangedLeavesNoEarlierScript_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("cgi-bin to cgi") << "www\\cgi-bin" << "www/cgi";
        QTest::newRow("beside the pages to cgi-bin") << "/www/negozio" << "/www/cgi-bin";
        QTest::newRow("the same folder spelled otherwise") << "www\\cgi-bin" << "/www/./cgi-bin/";
    }
    void scriptsFolderChangedLeavesNoEarlierScript()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        Setup s;
        QVERIFY(s.build());
        s.account.folderCGI = before;
        const QString earlier = s.root.path() + '/' + QString(before).replace('\\', '/');
        writeFile(earlier + "/mio.pl", "print 1;\n");
        QVERIFY(s.upload());
        QVERIFY(namesIn(earlier).contains(namesIn(s.f.scripts)));

        s.account.folderCGI = after;
        const bool same = QDir::cleanPath(s.root.path() + '/' + after) == QDir::cleanPath(earlier);
        s.f.ui.clear();
        if (!same)
            s.f.ui.yes(); // the new folder is made
        s.f.ui.no();
        QVERIFY(s.uploadAsScripted());
        QCOMPARE(s.f.ui.texts().last(), kEnd);
        QSet<QString> left = before.contains("negozio") ? sentNames(s.f.site) : QSet<QString>();
        left << "mio.pl";
        // The order scripts there, no longer those the pages post to, forward their orders.
        if (!same)
            left += orderScripts(s.f.scripts, "647C");
        if (same)
            left += namesIn(s.f.scripts);
        else
            QCOMPARE(contents(s.root.path() + '/' + after), contents(s.f.scripts));
        QCOMPARE(namesIn(earlier), left);
        QVERIFY(namesIn(s.remote("negozio")).contains(sentNames(s.f.site)));
        const QString earlierKey = QString(before).replace('\\', '/');
        if (!same) {
            QCOMPARE(s.rows("nome LIKE '127.0.0.1/" + earlierKey + "/%647C%' AND nome NOT LIKE '%/bvorder647C%.pl'"),
                     QStringLiteral("0"));
            QVERIFY(!orderScripts(s.f.scripts, "647C").isEmpty());
            for (const QString& name : orderScripts(s.f.scripts, "647C"))
                QVERIFY(BuildFixture::read(earlier + "/" + name).contains("Status: 307 Temporary Redirect"));
        }

        // Nothing more to remove.
        QVERIFY(s.upload());
        QVERIFY(!BuildFixture::read(s.log(1)).contains("DELE"));
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
    }

    // Settings changed together before one upload: whatever this account sent for the earlier
    // ones (the earlier code's scripts, lists and search data, the pages of a former pages
    // folder) goes from the server, however the host is written; what another account sent is
    // named in the end question, with the host, the folder and the files.
    void earlierSettingsLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("cgi");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        const QString secure = QStringLiteral("https://www.esempio.it");
        QTest::newRow("address") << secure << "" << "" << "" << "";
        QTest::newRow("scripts folder") << "" << "cgi" << "" << "" << "";
        QTest::newRow("address and scripts folder") << secure << "cgi" << "" << "" << "";
        QTest::newRow("host written otherwise, with the address") << secure << "" << "" << "localhost" << "";
        QTest::newRow("pages folder from the login folder") << "" << "" << "/www/negozio" << "" << "";
        QTest::newRow("pages folder and address") << secure << "" << "/www/negozio" << "" << "";
        QTest::newRow("other account, with the address") << secure << "" << "" << "" << Setup::kOtherUser;
        QTest::newRow("a department gone, with the address") << secure << "" << "" << "" << "";
    }
    void earlierSettingsLeaveNothingBehind()
    {
        QFETCH(QString, url);
        QFETCH(QString, cgi);
        QFETCH(QString, pages);
        QFETCH(QString, host);
        QFETCH(QString, user);
        Setup s;
        const QString first = s.address(QStringLiteral("www.esempio.it"), QStringLiteral("cgi-bin"));
        QCOMPARE(first, QStringLiteral("647C"));
        if (!pages.isEmpty())
            s.account.folderFTP = QString();
        QVERIFY(s.build());
        QVERIFY(s.upload());
        const QSet<QString> forwarders = orderScripts(s.f.scripts, first);
        QVERIFY(!forwarders.isEmpty());
        const QString root = s.root.path();
        const QString firstPages = pages.isEmpty() ? QStringLiteral("/www/negozio/") : QStringLiteral("/");
        // The user's own files beside what was sent: never touched.
        writeFile(root + firstPages + "mio.htm", "<p>mio</p>");
        writeFile(s.remote("cgi-bin/mio.pl"), "print 1;\n");

        QString code = first;
        if (!url.isEmpty() || !cgi.isEmpty())
            code = s.address(url.isEmpty() ? QStringLiteral("www.esempio.it") : url,
                             cgi.isEmpty() ? QStringLiteral("cgi-bin") : cgi);
        QCOMPARE(code != first, !url.isEmpty());
        if (!cgi.isEmpty())
            s.account.folderCGI = "/www/" + cgi;
        if (!pages.isEmpty())
            s.account.folderFTP = pages;
        if (!host.isEmpty())
            s.account.host = host;
        if (!user.isEmpty()) {
            s.account.user = user;
            s.account.password = QLatin1String(Setup::kOtherPassword);
        }
        const bool gone = QString(QTest::currentDataTag()).startsWith("a department gone");
        if (gone)
            s.f.sql("DELETE FROM articoli WHERE catID = 'D'; DELETE FROM categorie WHERE ID = 'D'");
        QVERIFY(s.build());
        s.f.ui.clear();
        if (!cgi.isEmpty())
            s.f.ui.yes(); // the new scripts folder is made
        s.f.ui.no();
        const bool done = s.uploadAsScripted();
        const QString end = s.f.ui.texts().last();

        if (!user.isEmpty()) {
            // Out of this upload's reach: named, and the upload does not count as done.
            QVERIFY(!done);
            QVERIFY2(end.contains("127.0.0.1 (utente " + QLatin1String(PyFtpServer::kUser)
                                  + QStringLiteral(", porta %1), cartella www/cgi-bin: ").arg(s.server.port()))
                         && end.contains("bvorder" + first + ".pl") && end.contains("prezzi" + first + ".csv")
                         && end.contains("ricevono ancora ordini con i prezzi di allora"),
                     qPrintable(end));
            QVERIFY(QFileInfo::exists(s.remote("cgi-bin/prezzi" + first + ".csv")));
            return;
        }
        QVERIFY2(done, qPrintable(s.f.ui.texts().join("\n")));
        QCOMPARE(end, kEnd);
        // On the server: the build's pages and scripts where the settings now put them, and the
        // user's own files; nothing else.
        QSet<QString> expected{firstPages + "mio.htm", "/www/cgi-bin/mio.pl"};
        // The pages the build no longer makes stay in the local folder, off the build's list.
        for (const QString& name : sentNames(s.f.site))
            if (!gone || !name.startsWith("cat004"))
                expected << "/www/negozio/" + name;
        for (const QString& name : namesIn(s.f.scripts))
            expected << "/www/" + (cgi.isEmpty() ? QStringLiteral("cgi-bin") : cgi) + "/" + name;
        // The earlier order scripts, where they no longer are the current ones, stay as forwarders.
        if (code != first || !cgi.isEmpty())
            for (const QString& name : forwarders) {
                expected << "/www/cgi-bin/" + name;
                QVERIFY(BuildFixture::read(root + "/www/cgi-bin/" + name).contains("Status: 307 Temporary Redirect"));
            }
        QCOMPARE(filesBelow(root), expected);
        QCOMPARE(scriptsMissing(root), QStringList());
        if (code != first)
            QCOMPARE(s.rows("nome LIKE '%" + first + "%' AND nome NOT LIKE '%/cgi-bin/bvorder" + first + "%.pl'"),
                     QStringLiteral("0"));

        // Nothing more to remove.
        QVERIFY(s.upload());
        QVERIFY(!BuildFixture::read(s.log(1)).contains("DELE"));
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
    }

    // The pages folder set to another path of the same server folder (a host's "www" as a link to
    // "public_html", and the other way round): the server's folder holds every page of the build,
    // as built, and the next upload deletes nothing.
    void pagesFolderThroughALinkKeepsTheShop_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("online in the folder, then set to its link") << "/public_html" << "/web";
        QTest::newRow("online through the link, then set to the folder") << "/web" << "/public_html";
        QTest::newRow("a link to a folder above, then the folder") << "/sopra/negozio" << "/public_html/negozio";
    }
    void pagesFolderThroughALinkKeepsTheShop()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        Setup s;
        const QString root = s.root.path();
        QVERIFY(QDir(root).mkpath("public_html/negozio"));
        QVERIFY(QFile::link("public_html", root + "/web"));
        QVERIFY(QFile::link("public_html", root + "/sopra"));
        s.address(QStringLiteral("www.esempio.it"), QStringLiteral("cgi-bin"));
        QVERIFY(s.build());
        s.account.folderFTP = before;
        QVERIFY(s.upload());
        const QString served = root + QDir::cleanPath("/public_html/" + QString(before).section('/', 2));
        QCOMPARE(contents(served), sentContents(s.f.site));
        writeFile(served + "/mio.htm", "<p>mio</p>");

        s.account.folderFTP = after;
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QMap<QString, QByteArray> expected = sentContents(s.f.site);
        expected.insert("mio.htm", "<p>mio</p>");
        QCOMPARE(contents(served), expected);
        for (const QString& name : namesIn(served))
            QVERIFY2(!name.startsWith("orvtmp-"), qPrintable(name));

        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QVERIFY(!BuildFixture::read(s.log(1)).contains("DELE"));
        QCOMPARE(contents(served), expected);
    }

    // A catalogue folder copied to start a second shop (another address, its pages in a folder
    // below the first one's): the first shop stays on the server byte for byte, its files are
    // named and the rows it came with forgotten here; a folder only renamed is the same
    // catalogue, whose earlier pages folder is cleared.
    void copiedCatalogueLeavesTheFirstShop_data()
    {
        QTest::addColumn<bool>("copied");
        QTest::newRow("copied") << true;
        QTest::newRow("renamed") << false;
    }
    void copiedCatalogueLeavesTheFirstShop()
    {
        QFETCH(bool, copied);
        Setup s;
        s.address(QStringLiteral("www.esempio.it"), QStringLiteral("cgi-bin"));
        QVERIFY(s.build());
        QVERIFY(s.upload());
        const QMap<QString, QByteArray> shopA = contents(s.remote("negozio"));
        const QMap<QString, QByteArray> scriptsA = contents(s.remote("cgi-bin"));
        QCOMPARE(shopA, sentContents(s.f.site));

        // The second shop's folder, as the owner makes it.
        s.f.close();
        const QString b = s.f.env.root() + "/negozio-b";
        if (copied) {
            QDirIterator it(s.f.catalogue, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString copy = b + '/' + QDir(s.f.catalogue).relativeFilePath(path);
                QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
                QVERIFY(QFile::copy(path, copy));
            }
        } else {
            QVERIFY(QDir().rename(s.f.catalogue, b));
        }
        s.f.catalogue = b;
        // The owner's choice of the output folders, as the window records it for this folder.
        orv::generator::acceptOutputFolder(b, s.f.site);
        orv::generator::acceptOutputFolder(b, s.f.scripts);
        QVERIFY(orv::store::writeServerPath(b));
        s.f.open();
        const QString codeB = s.address(QStringLiteral("www.negozio-b.it"), QStringLiteral("cgi-bin"));
        QVERIFY(codeB != QStringLiteral("647C"));
        QVERIFY(s.build());
        s.account.folderFTP = QStringLiteral("/www/negozio/b");
        s.f.ui.clear();
        s.f.ui.yes(); // the folder b is made
        s.f.ui.no();
        const bool done = s.uploadAsScripted();
        const QString end = s.f.ui.texts().last();
        QCOMPARE(contents(s.remote("negozio/b")), sentContents(s.f.site));
        for (const QString& name : namesIn(s.f.scripts))
            QCOMPARE(testfiles::readFile(s.remote("cgi-bin/" + name)), testfiles::readFile(s.f.scripts + '/' + name));
        if (!copied) {
            QVERIFY2(done, qPrintable(end));
            QCOMPARE(end, kEnd);
            QCOMPARE(namesIn(s.remote("negozio")), QSet<QString>());
            return;
        }
        QVERIFY(!done);
        QCOMPARE(contents(s.remote("negozio")), shopA);
        for (auto it = scriptsA.cbegin(); it != scriptsA.cend(); ++it)
            QCOMPARE(testfiles::readFile(s.remote("cgi-bin/" + it.key())), it.value());
        QVERIFY2(end.contains("inviati dalla cartella del catalogo da cui questa è stata copiata")
                     && end.contains("cartella /www/negozio: ") && end.contains("bvorder647C.pl")
                     && end.contains(" e altri "),
                 qPrintable(end));
        // Nothing deleted but the upload's own marker files.
        QCOMPARE(BuildFixture::read(s.log(1)).split("\r\n").filter(QRegularExpression("^DELE (?!.*/orvtmp-cartella-)")),
                 QStringList());

        // Named once: the next upload of the second shop is a plain one.
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), shopA);
    }

    // A catalogue folder moved (to another disk: the original gone from its folder; a stick
    // mounted at another place: the original's medium gone too, so the owner is asked once),
    // then the shop's address changed: the earlier order scripts forward their orders and the
    // earlier price lists go, as for a folder never moved; the owner's "another shop" leaves them.
    void movedCatalogueKeepsItsShop_data()
    {
        QTest::addColumn<bool>("stick");
        QTest::addColumn<int>("answer"); // to the question; -1: none asked
        QTest::newRow("moved to another disk") << false << -1;
        QTest::newRow("stick mounted elsewhere, moved") << true << 1;
        QTest::newRow("stick mounted elsewhere, another shop") << true << 0;
    }
    void movedCatalogueKeepsItsShop()
    {
        QFETCH(bool, stick);
        QFETCH(int, answer);
        Setup s;
        const QString root = s.f.env.root();
        const auto moveTo = [&s](const QString& to, bool keepInode) {
            s.f.close();
            QVERIFY(QDir().mkpath(QFileInfo(to).path()));
            if (keepInode) {
                QVERIFY(QDir().rename(s.f.catalogue, to));
            } else {
                QDirIterator it(s.f.catalogue, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString path = it.next();
                    const QString copy = to + '/' + QDir(s.f.catalogue).relativeFilePath(path);
                    QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
                    QVERIFY(QFile::copy(path, copy));
                }
            }
            s.f.catalogue = to;
            orv::generator::acceptOutputFolder(to, s.f.site);
            orv::generator::acceptOutputFolder(to, s.f.scripts);
            QVERIFY(orv::store::writeServerPath(to));
            s.f.open();
        };
        if (stick)
            moveTo(root + "/chiavetta-1/negozio", true);
        const QString before = s.f.catalogue;
        const QString first = s.address(QStringLiteral("www.esempio.it"), QStringLiteral("cgi-bin"));
        QVERIFY(s.build());
        QVERIFY(s.upload());
        const QSet<QString> orders = orderScripts(s.f.scripts, first);
        QVERIFY(!orders.isEmpty());
        const QMap<QString, QByteArray> scriptsBefore = contents(s.remote("cgi-bin"));

        // Copied to the new place, the original gone (with its stick).
        moveTo(root + (stick ? "/chiavetta-2/negozio" : "/altro-disco/negozio"), false);
        QVERIFY(QDir(stick ? root + "/chiavetta-1" : before).removeRecursively());
        const QString code = s.address(QStringLiteral("https://www.esempio.it"), QStringLiteral("cgi-bin"));
        QVERIFY(code != first);
        QVERIFY(s.build());
        s.f.ui.clear();
        if (answer == 1)
            s.f.ui.yes();
        else if (answer == 0)
            s.f.ui.no();
        s.f.ui.no();
        const bool done = s.uploadAsScripted();
        const QStringList texts = s.f.ui.texts();
        QCOMPARE(texts.size(), answer < 0 ? 1 : 2);
        if (answer >= 0)
            QVERIFY2(texts.first().contains(before) && texts.first().contains("è stata spostata qui da lì?"),
                     qPrintable(texts.first()));
        for (const QString& name : namesIn(s.f.scripts))
            QCOMPARE(testfiles::readFile(s.remote("cgi-bin/" + name)), testfiles::readFile(s.f.scripts + '/' + name));
        if (answer == 0) {
            QVERIFY(!done);
            QVERIFY2(texts.last().contains("inviati dalla cartella del catalogo da cui questa è stata copiata"),
                     qPrintable(texts.last()));
            for (auto it = scriptsBefore.cbegin(); it != scriptsBefore.cend(); ++it)
                QCOMPARE(testfiles::readFile(s.remote("cgi-bin/" + it.key())), it.value());
        } else {
            QVERIFY2(done, qPrintable(texts.join("\n")));
            QCOMPARE(texts.last(), kEnd);
            for (const QString& name : orders)
                QVERIFY(BuildFixture::read(s.remote("cgi-bin/" + name)).contains("Status: 307 Temporary Redirect"));
            QVERIFY(!QFileInfo::exists(s.remote("cgi-bin/prezzi" + first + ".csv")));
            QCOMPARE(scriptsMissing(s.root.path()), QStringList());
        }

        // Asked once: the next upload is a plain one.
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(QFileInfo::exists(s.remote("cgi-bin/prezzi" + first + ".csv")), answer == 0);
    }

    // Before anything of an earlier setting is deleted or forwarded, the shop's address is asked
    // what it serves: a pages folder it does not show (the login folder set instead of the one it
    // serves), a scripts folder whose scripts it shows as text or does not find: nothing goes,
    // and the end says which folder the address shows or that the scripts are not run. A
    // server that cannot keep the order limit is told.
    void addressServesWhatIsSet_data()
    {
        QTest::addColumn<QString>("pages");  // the pages folder set for the second upload
        QTest::addColumn<QString>("cgi");    // the scripts folder in the address, then on the server
        QTest::addColumn<QString>("scripts");
        QTest::addColumn<QString>("limit");  // the order script's answer
        QTest::addColumn<bool>("sentOn");    // the address written with a folder the host sends on
        QTest::addColumn<QString>("told");   // in the end question; empty: "terminato"
        QTest::addColumn<QString>("missing"); // the host's page for a file it does not hold; empty: its plain one
        QTest::newRow("pages folder set to the login folder")
            << "/" << "cgi-bin" << "" << "ok" << false << "(/) ma la cartella /www/negozio del server." << "";
        QTest::newRow("pages folder set to the login folder, the address sent on within its host")
            << "/" << "cgi-bin" << "" << "ok" << true << "(/) ma la cartella /www/negozio del server." << "";
        QTest::newRow("scripts folder that does not run scripts")
            << "" << "script" << "/www/script" << "ok" << false << "gli script non vengono eseguiti" << "";
        QTest::newRow("scripts folder the address does not show")
            << "" << "cgi-bin" << "/cgi-bin" << "ok" << false
            << "il server web non trova lo script degli ordini (risposta 404)" << "";
        // A script of the host's own page is no Perl source, whatever words it holds.
        QTest::newRow("scripts folder the address does not show, the host's page with a script")
            << "" << "cgi-bin" << "/cgi-bin" << "ok" << false
            << "il server web non trova lo script degli ordini (risposta 404)"
            << "<!DOCTYPE html><html><head><script>'use strict'; var t = 1;</script></head>"
               "<body><h1>Pagina non trovata</h1></body></html>";
        // Sent on to the scripts elsewhere on its host: a browser follows that without the order.
        QTest::newRow("scripts' address sent on to another path")
            << "" << "script-vecchi" << "" << "ok" << false
            << "rimanda l'indirizzo dello script degli ordini" << "";
        QTest::newRow("scripts' address sent on to another path with the form")
            << "" << "script-308" << "" << "ok" << false << "" << "";
        QTest::newRow("served, the limit kept") << "" << "cgi-bin" << "" << "ok" << false << "" << "";
        QTest::newRow("served, no limit") << "" << "cgi-bin" << "" << "non disponibile" << false
                                         << "Il server non può tenere il limite di ordini al minuto" << "";
    }
    void addressServesWhatIsSet()
    {
        QFETCH(QString, pages);
        QFETCH(QString, cgi);
        QFETCH(QString, scripts);
        QFETCH(QString, limit);
        QFETCH(bool, sentOn);
        QFETCH(QString, told);
        QFETCH(QString, missing);
        Setup s;
        WebHost web;
        QVERIFY(missing.isEmpty() ? web.start(s.root.path() + "/www", s.root.path() + "/www/cgi-bin", limit)
                                  : web.start(s.root.path() + "/www", s.root.path() + "/www/cgi-bin", limit, missing));
        const auto setAddress = [&s](const QString& url, const QString& cgiFolder) {
            const QString code = s.address(url, cgiFolder);
            const orv::store::SiteSettings site{url, QStringLiteral("negozio"), cgiFolder};
            s.account.urlNegozio = orv::store::URLSito(site) + "/index.htm";
            s.account.urlOrdine = orv::store::URLCgi(site) + "/bvorder" + code + ".pl";
            return code;
        };
        const QString first = setAddress(QStringLiteral("http://127.0.0.1:%1").arg(web.port), QStringLiteral("cgi-bin"));
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        const QMap<QString, QByteArray> shop = contents(s.remote("negozio"));
        const QMap<QString, QByteArray> scriptsBefore = contents(s.remote("cgi-bin"));
        QCOMPARE(shop, sentContents(s.f.site));

        // The pages folder alone, or the address with the scripts folder.
        const bool addressChanged = pages.isEmpty();
        if (addressChanged)
            QVERIFY(setAddress(QStringLiteral("http://localhost:%1").arg(web.port), cgi) != first);
        else
            s.account.folderFTP = pages;
        // The address as the owner wrote it, which the host sends on to the folder it serves.
        if (sentOn)
            s.account.urlNegozio.replace("/negozio/", "/prima/");
        if (!scripts.isEmpty())
            s.account.folderCGI = scripts;
        QVERIFY(s.build());
        s.f.ui.clear();
        if (!scripts.isEmpty())
            s.f.ui.yes(); // the new scripts folder is made
        s.f.ui.no();
        const bool done = s.uploadAsScripted();
        const QString end = s.f.ui.texts().last();
        const bool held = told.contains("cartella") || told.contains("script");
        if (told.isEmpty()) {
            QVERIFY2(done, qPrintable(end));
            QCOMPARE(end, kEnd);
        } else {
            QVERIFY2(end.contains(told), qPrintable(end));
            QCOMPARE(done, !held);
        }
        if (held) {
            // Nothing deleted, nothing forwarded (the pages sent again for the new address).
            QCOMPARE(contents(s.remote("negozio")), addressChanged ? sentContents(s.f.site) : shop);
            for (auto it = scriptsBefore.cbegin(); it != scriptsBefore.cend(); ++it)
                QCOMPARE(testfiles::readFile(s.remote("cgi-bin/" + it.key())), it.value());
        } else {
            for (const QString& name : orderScripts(s.f.scripts, first))
                QVERIFY(BuildFixture::read(s.remote("cgi-bin/" + name)).contains("Status: 307 Temporary Redirect"));
            QVERIFY(!QFileInfo::exists(s.remote("cgi-bin/prezzi" + first + ".csv")));
        }
        // The markers went.
        for (const QString& file : filesBelow(s.root.path()))
            QVERIFY2(!file.contains("orvtmp-"), qPrintable(file));
    }

    // The upload stopped anywhere after the address and the scripts folder changed (the new
    // folder declined, cancelled in either pass or while deleting, the connection broken): no
    // page on the server posts to a script the server does not hold; the next upload completes.
    void noPageEverPostsToAMissingScript_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("at");
        QTest::newRow("scripts folder declined") << "declined" << 0;
        QTest::newRow("cancelled in the scripts pass") << "STOR " << 3;
        QTest::newRow("cancelled between the passes") << "CWD /www/negozio" << 1;
        QTest::newRow("cancelled in the pages pass") << "after index" << 1;
        QTest::newRow("cancelled at the first deletion") << "DELE " << 1;
        QTest::newRow("cancelled among the deletions") << "DELE " << 4;
        QTest::newRow("connection broken in the pages pass") << "broken" << 1;
    }
    void noPageEverPostsToAMissingScript()
    {
        QFETCH(QString, stop);
        QFETCH(int, at);
        Setup s;
        s.address(QStringLiteral("www.esempio.it"), QStringLiteral("cgi-bin"));
        QVERIFY(s.build());
        QVERIFY(s.upload());
        const QString root = s.root.path();
        QCOMPARE(scriptsMissing(root), QStringList());
        QVERIFY(BuildFixture::read(s.remote("negozio/index.htm")).contains("/cgi-bin/bvsearch647C.pl"));

        s.address(QStringLiteral("https://www.esempio.it"), QStringLiteral("cgi"));
        s.account.folderCGI = QStringLiteral("/www/cgi");
        QVERIFY(s.build());
        s.f.ui.clear();
        if (stop == "declined")
            s.f.ui.no(); // the new scripts folder
        else
            s.f.ui.yes();
        int seen = 0;
        bool indexSent = false;
        QVERIFY(!s.uploadAsScripted([&](UploadRun& run) {
            QObject::connect(&run, &UploadRun::logLine, &run, [&](const QString& sent) {
                const QString line = onAnyConnection({sent}).first();
                if (stop == "broken" || stop == "after index") {
                    // The page after the one that posts to the search script.
                    if (line.startsWith("STOR ") && indexSent && ++seen == at)
                        stop == "broken" ? s.server.stop() : run.cancel();
                    indexSent = indexSent || QRegularExpression("^STOR (orvtmp-[0-9a-f]{16}-)?index\\.htm").match(line).hasMatch();
                } else if (stop != "declined" && line.startsWith(stop) && ++seen == at) {
                    run.cancel();
                }
            });
        }));
        QVERIFY(stop == "declined" || seen >= at);
        QCOMPARE(scriptsMissing(root), QStringList());
        if (stop == "broken")
            return;

        s.f.ui.clear();
        if (stop == "declined")
            s.f.ui.yes();
        s.f.ui.no();
        QVERIFY(s.uploadAsScripted());
        QCOMPARE(s.f.ui.texts().last(), kEnd);
        QCOMPARE(scriptsMissing(root), QStringList());
        // Of the earlier address, only its order script stays, as a forwarder; no marker is left.
        for (const QString& file : filesBelow(root)) {
            QVERIFY2(!file.contains("orvtmp-"), qPrintable(file));
            if (QRegularExpression("^/www/cgi-bin/bvorder647C(?:_l[2-4])?\\.pl$").match(file).hasMatch())
                QVERIFY(BuildFixture::read(root + file).contains("Status: 307 Temporary Redirect"));
            else
                QVERIFY2(!file.contains("647C"), qPrintable(file));
        }
    }

    // The order and search scripts, their lists and data, and the pages go under a temporary name
    // and take their own once whole; pictures and the rest go straight. A server that renames over
    // no existing file gets the earlier one deleted first; one that renames nothing gets the file
    // under its name, and the pages from then on go straight, told once.
    void orderFilesTakeTheirNameWhole_data()
    {
        QTest::addColumn<QString>("quirk");
        QTest::newRow("renames over a file") << "";
        QTest::newRow("renames over no file") << "rename-no-replace";
        QTest::newRow("renames nothing") << "rename-refused";
    }
    void orderFilesTakeTheirNameWhole()
    {
        QFETCH(QString, quirk);
        Setup s(-1, quirk.isEmpty() ? QStringList() : QStringList{quirk});
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        QTest::qWait(1100);
        s.f.sql("UPDATE articoli SET prezzo = prezzo * 2");
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        const QString list = QStringLiteral("prezzi647C.csv");
        QStringList expected;
        if (quirk == "rename-refused")
            expected = {"STOR orvtmp-1-" + list, "RNFR orvtmp-1-" + list, "RNTO " + list, "RNFR orvtmp-1-" + list,
                        "RNTO orvtmp-2-" + list, "STOR " + list, "DELE orvtmp-1-" + list};
        else if (quirk == "rename-no-replace")
            expected = {"STOR orvtmp-1-" + list, "RNFR orvtmp-1-" + list, "RNTO " + list, "RNFR orvtmp-1-" + list,
                        "RNTO orvtmp-2-" + list, "DELE " + list, "RNFR orvtmp-2-" + list, "RNTO " + list};
        else
            expected = {"STOR orvtmp-1-" + list, "RNFR orvtmp-1-" + list, "RNTO " + list};
        QStringList seen;
        for (const QString& line : numberedTemporaries(s.log(2)))
            if (line.endsWith(list) && !line.startsWith("SITE") && !line.startsWith("LIST")
                && !line.startsWith("SIZE"))
                seen << line;
        QCOMPARE(seen, expected);

        // The pages: each stored under a name of its own and renamed, or straight once the
        // server renamed nothing (here learnt in the scripts pass), told once.
        const QStringList pages = onAnyConnection(numberedTemporaries(s.log(1)));
        const QStringList straight = pages.filter(QRegularExpression("^STOR (?!orvtmp-)[^/]*\\.htm$"));
        const QStringList temporary = pages.filter(QRegularExpression("^STOR orvtmp-\\d+-.*\\.htm$"));
        QSet<QString> renamed;
        for (const QString& line : pages.filter(QRegularExpression("^RNTO (?!orvtmp-)[^/]*\\.htm$")))
            renamed.insert(line.mid(5));
        const QString told = "Il server non rinomina i file: le pagine sono inviate direttamente con il loro nome.";
        if (quirk == "rename-refused") {
            QCOMPARE(temporary.size(), 0);
            QVERIFY(straight.size() > 1);
            QCOMPARE(pages.count(told), 1);
        } else {
            QCOMPARE(straight, QStringList());
            QVERIFY(temporary.size() > 1);
            QCOMPARE(renamed.size(), temporary.size());
            QCOMPARE(pages.count(told), 0);
        }
        QVERIFY(renamed.contains("cat001.htm") || straight.contains("STOR cat001.htm"));
        // No temporary name left on the server.
        for (const char* folder : {"negozio", "cgi-bin"})
            for (const QString& name : namesIn(s.remote(folder)))
                QVERIFY2(!name.startsWith("orvtmp-"), qPrintable(name));
    }

    // A visitor who asks for a page while the upload writes its new version gets the earlier one
    // whole: the server, which empties a file as its store begins, is asked at each page's start.
    void pageAskedDuringItsStoreIsWhole()
    {
        Setup s;
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QTest::qWait(1100);
        s.f.sql("UPDATE articoli SET prezzo = prezzo * 2");
        QVERIFY(s.build());
        const QMap<QString, QByteArray> before = contents(s.remote("negozio"));
        QString storing;
        int asked = 0;
        QStringList notWhole;
        s.f.ui.clear();
        s.f.ui.no();
        QVERIFY(s.uploadAsScripted([&](UploadRun& run) {
            QObject::connect(&run, &UploadRun::logLine, &run, [&](const QString& line) {
                if (line.startsWith("STOR ")) {
                    storing = line.mid(5).trimmed().remove(QRegularExpression('^' + kTemporary.pattern()));
                } else if ((line.startsWith("150 ") || line.startsWith("125 ")) && storing.endsWith(".htm")
                           && before.contains(storing)) {
                    ++asked;
                    if (testfiles::readFile(s.remote("negozio/" + storing)) != before.value(storing))
                        notWhole << storing;
                }
            });
        }));
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QVERIFY(asked > 0);
        QCOMPARE(notWhole, QStringList());
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
    }

    // Something planted on the server under a page's name (a folder) is named, and the page is
    // sent nowhere else; one planted under the temporary name of an earlier version is no matter.
    void whatIsInTheWayIsNamed()
    {
        Setup s;
        QVERIFY(s.build());
        QVERIFY(QDir().mkpath(s.remote("negozio/orvtmp-bvorder647C.pl")));
        QVERIFY(QDir().mkpath(s.remote("cgi-bin/orvtmp-bvorder647C.pl")));
        QVERIFY(QDir().mkpath(s.remote("negozio/cat001.htm")));
        QVERIFY(!s.upload());
        const QStringList texts = s.f.ui.texts();
        QVERIFY2(texts.size() == 1 && texts.first().contains("c'è una cartella di nome cat001.htm al posto del file"),
                 qPrintable(texts.join('|')));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        QVERIFY(QFileInfo(s.remote("negozio/cat001.htm")).isDir());
        for (const QString& name : namesIn(s.remote("negozio")))
            QVERIFY2(!name.startsWith("orvtmp-"), qPrintable(name));
    }

    // Servers that take a store or a data connection only their own way: a store refused once for
    // room and taken after ALLO (wherever in the run), a host that opens data connections only by
    // EPSV. The upload finishes and the server holds every file as built.
    void hostsWithTheirOwnWays_data()
    {
        QTest::addColumn<QString>("quirk");
        QTest::newRow("room refused at the 5th store") << "room-once=5";
        QTest::newRow("room refused at the 20th store") << "room-once=20";
        QTest::newRow("room refused at the 60th store") << "room-once=60";
        QTest::newRow("EPSV only") << "epsv-only";
    }
    void hostsWithTheirOwnWays()
    {
        QFETCH(QString, quirk);
        Setup s(-1, {quirk});
        // A shop of some more pages, for a store far into the run.
        s.f.sql("INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, prezzo, offertaprezzo, offerta, "
                "novita, opzione1, inelenco, fuoricatalogo) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                "FROM n WHERE i < 80) SELECT 'A', 10 + i, 'X' || i, 'Articolo ' || i, 'Item ' || i, i, 0, 0, 0, 1, 0, 0 "
                "FROM n");
        QVERIFY(s.build());
        QVERIFY2(sentNames(s.f.site).size() + namesIn(s.f.scripts).size() > 60,
                 qPrintable(QString::number(sentNames(s.f.site).size() + namesIn(s.f.scripts).size())));
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        if (quirk.startsWith("room-once"))
            QVERIFY((BuildFixture::read(s.log(1)) + BuildFixture::read(s.log(2))).contains("452 "));
        else
            QVERIFY(BuildFixture::read(s.log(2)).contains("\r\nEPSV\r\n229 "));
    }

    // A shop of some more pages, for stores shared over several connections.
    static void morePages(Setup& s)
    {
        s.f.sql("INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, prezzo, offertaprezzo, offerta, "
                "novita, opzione1, inelenco, fuoricatalogo) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                "FROM n WHERE i < 80) SELECT 'A', 10 + i, 'X' || i, 'Articolo ' || i, 'Item ' || i, i, 0, 0, 0, 1, 0, 0 "
                "FROM n");
    }
    static void connectionsSet(Setup& s, int connections)
    {
        const orv::upload::ImpostazioniFirewall read = readFirewall(s.f.catalogue);
        orv::upload::ImpostazioniFirewall f = read;
        f.connections = connections;
        QString error;
        QVERIFY2(writeFirewall(s.f.catalogue, f, &error), qPrintable(error));
        QCOMPARE(readFirewall(s.f.catalogue).connections, connections);
    }
    // The numbers of the connections that stored files in a pass, by its log: 1 the first.
    static QSet<int> storingConnections(const QString& log)
    {
        static const QRegularExpression store(QStringLiteral("^(?:\\[(\\d+)\\] )?STOR "));
        QSet<int> found;
        for (const QString& line : BuildFixture::read(log).split(QStringLiteral("\r\n")))
            if (const QRegularExpressionMatch m = store.match(line); m.hasMatch())
                found.insert(m.captured(1).isEmpty() ? 1 : m.captured(1).toInt());
        return found;
    }

    // The files go over several connections at once (as many as set), no file
    // twice; the server holds every file as built, the pages never under their own name half
    // written (they are renamed into place), and the next upload sends only what changed. On
    // plain pyftpdlib, on one that renames nothing (pages straight), and on one that wants ALLO
    // once far into the run.
    void severalConnectionsSendTheShopWhole_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<QStringList>("quirks");
        QTest::newRow("as the settings come") << 0 << QStringList{};
        QTest::newRow("three") << 3 << QStringList{};
        QTest::newRow("pages straight") << 4 << QStringList{"rename-refused"};
        QTest::newRow("room refused at the 40th store") << 4 << QStringList{"room-once=40"};
        QTest::newRow("renamed over no file only") << 4 << QStringList{"rename-no-replace"};
    }
    void severalConnectionsSendTheShopWhole()
    {
        QFETCH(int, connections);
        QFETCH(QStringList, quirks);
        Setup s(-1, quirks);
        morePages(s);
        if (connections > 0)
            connectionsSet(s, connections);
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        const int wanted = connections > 0 ? connections : 4;
        QSet<int> all;
        for (int i = 1; i <= wanted; ++i)
            all.insert(i);
        QCOMPARE(storingConnections(s.log(1)), all);
        // No file went on two connections (a store refused for room goes again on its own).
        const QStringList lines = BuildFixture::read(s.log(1)).split(QStringLiteral("\r\n"));
        QStringList stored;
        QHash<QString, QString> storedOn;
        for (const QString& line : lines) {
            if (!line.contains(QRegularExpression(QStringLiteral("^(\\[\\d\\] )?STOR "))))
                continue;
            const QString name = line.mid(line.indexOf(QStringLiteral("STOR ")) + 5);
            const QString on = line.left(line.indexOf(QStringLiteral("STOR ")));
            QVERIFY2(storedOn.value(name, on) == on, qPrintable(name));
            if (!storedOn.contains(name))
                stored << name;
            storedOn.insert(name, on);
        }
        if (quirks.isEmpty() || quirks.first() != "rename-refused")
            for (const QString& name : stored)
                if (name.endsWith(".htm"))
                    QVERIFY2(kTemporary.match(name).capturedStart() == 0, qPrintable(name));
        QVERIFY(!BuildFixture::read(s.log(1)).contains("non ha accettato"));
        if (quirks.isEmpty() || quirks.first() != "rename-refused")
            QCOMPARE(QDir(s.remote("negozio")).entryList({"orvtmp-*"}, QDir::AllEntries), QStringList());
        if (quirks.isEmpty()) {
            // A further connection's first store follows its PASV at once (the first connection
            // showed what the server takes); the pages found whole are renamed into place with
            // their RNFR and RNTO sent together, not one reply at a time.
            const QString log = BuildFixture::read(s.log(1));
            const QStringList logLines = log.split("\r\n");
            for (int n = 2; n <= wanted; ++n) {
                const QString tag = QStringLiteral("[%1] ").arg(n);
                const QStringList own = logLines.filter(QRegularExpression("^" + QRegularExpression::escape(tag)));
                const qsizetype pasv = own.indexOf(tag + "PASV");
                QVERIFY2(pasv >= 0 && own.value(pasv + 1).startsWith(tag + "STOR "), qPrintable(own.mid(0, 12).join('|')));
            }
            static const QRegularExpression together(
                QStringLiteral("(?:^|\r\n)((?:\\[\\d\\] )?)RNFR [^\r]*\r\n\\1RNTO [^\r]*\r\n\\1RNFR [^\r]*\r\n\\1RNTO "));
            QVERIFY(together.match(log).hasMatch());
        }

        // One article changed: only the pages that show it go.
        const QMap<QString, QByteArray> before = sentContents(s.f.site);
        s.f.sql("UPDATE articoli SET titolo = 'Articolo cambiato' WHERE codice = 'X7'");
        QVERIFY(s.build());
        QSet<QString> changed;
        for (const auto& [name, bytes] : sentContents(s.f.site).asKeyValueRange())
            if (before.value(name) != bytes)
                changed.insert(name);
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QVERIFY(!changed.isEmpty() && changed.size() < before.size() / 2);
        QCOMPARE(storedNames(s.log(1)), changed);
    }

    // A host that takes fewer logins at once (a limit of connections, 421 to the next) is used
    // with those it took, said once in the log; the later pass asks no more than that.
    void fewerConnectionsWhereTheHostLimitsThem_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void fewerConnectionsWhereTheHostLimitsThem()
    {
        QFETCH(int, limit);
        Setup s(-1, {QStringLiteral("per-ip=%1").arg(limit)});
        morePages(s);
        connectionsSet(s, 4);
        QVERIFY(s.build());
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
        const QString logs = BuildFixture::read(s.log(2)) + BuildFixture::read(s.log(1));
        const QString told = logs.split("\r\n").filter(QRegularExpression("^\\[|421|accettato")).join("\n");
        QCOMPARE(logs.count("Il server non ha accettato"), 1);
        const int took = limit;
        QSet<int> storing;
        for (int i = 1; i <= limit; ++i)
            storing.insert(i);
        QCOMPARE(storingConnections(s.log(1)), storing);
        QVERIFY2(logs.contains(QStringLiteral("Il server non ha accettato %1 delle 3 connessioni in più (").arg(4 - took)),
                 qPrintable(told));
        QVERIFY2(logs.contains("421 Too many connections"), qPrintable(told));
        QVERIFY2(logs.contains(took == 1 ? QStringLiteral("i file sono inviati con una sola connessione.")
                                         : QStringLiteral("i file sono inviati con %1 connessioni.").arg(took)),
                 qPrintable(told));
    }

    // The server drops one of the connections at a store far into the run: the upload stops, all
    // connections with it, and says which file could not go and why; nothing is recorded as sent
    // that the server does not hold, and the next upload finishes the shop.
    void failureOnOneConnectionStopsAll()
    {
        Setup s(-1, {QStringLiteral("cut-store=30")});
        morePages(s);
        connectionsSet(s, 4);
        QVERIFY(s.build());
        QVERIFY(!s.upload());
        const QStringList texts = s.f.ui.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith("Errore nell'invio del file "), qPrintable(texts.first()));
        QVERIFY2(texts.first().contains("connessione"), qPrintable(texts.first()));
        // The file named was not recorded as sent, and nothing recorded differs from the server.
        const QString named = texts.first().mid(27, texts.first().indexOf(':') - 27);
        QVERIFY2(!named.isEmpty(), qPrintable(texts.first()));
        QCOMPARE(s.rows(QStringLiteral("nome LIKE '%/") + named + "'"), QStringLiteral("0"));
        const QMap<QString, QByteArray> built = sentContents(s.f.site);
        const QMap<QString, QByteArray> held = contents(s.remote("negozio"));
        QVERIFY(held.size() < built.size());
        // Nothing went after the failure on any connection: no file on the server is cut.
        QCOMPARE(cutOnServer(held, built), QStringList());

        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
    }

    // Cancelled while several connections send: every one stops at once, nothing is told, no
    // file on the server is half written under its name nor recorded as sent unless the server
    // holds it whole, and the next upload finishes the shop.
    void cancelWhileSeveralConnectionsSend()
    {
        Setup s;
        morePages(s);
        QVERIFY(s.build());
        s.f.ui.clear();
        int stores = 0;
        bool cancelled = false;
        QStringList afterCancel;
        QVERIFY(!s.uploadAsScripted([&](UploadRun& run) {
            QObject::connect(&run, &UploadRun::logLine, &run, [&](const QString& line) {
                if (cancelled) {
                    afterCancel << line.trimmed();
                } else if (line.startsWith("[3] STOR ") && ++stores == 5) {
                    cancelled = true;
                    run.cancel();
                }
            });
        }));
        QVERIFY(cancelled);
        QVERIFY(s.f.ui.texts().isEmpty());
        // No command went after the cancel on any connection (but the ones that end it).
        static const QRegularExpression command(QStringLiteral("^(\\[\\d\\] )?(?!ABOR|QUIT)[A-Z]{3,4}( |$)"));
        QCOMPARE(afterCancel.filter(command), QStringList());
        const QMap<QString, QByteArray> built = sentContents(s.f.site);
        const QMap<QString, QByteArray> held = contents(s.remote("negozio"));
        QVERIFY(held.size() < built.size());
        QCOMPARE(cutOnServer(held, built), QStringList());
        const QString recorded = catalogue_folder::value(
            s.f.catalogue + "/bvftp.mdb", "SELECT group_concat(nome, '|') FROM file WHERE nome LIKE '%/negozio/%'");
        for (const QString& row : recorded.split('|', Qt::SkipEmptyParts))
            QVERIFY2(held.value(row.section('/', -1)) == built.value(row.section('/', -1)), qPrintable(row));

        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QCOMPARE(contents(s.remote("negozio")), sentContents(s.f.site));
        QCOMPARE(contents(s.remote("cgi-bin")), contents(s.f.scripts));
    }

    // The ASP scripts go only to a Windows server; those sent to it before go once it is set as
    // another.
    void aspScriptsOnlyWhereTheyRun()
    {
        Setup s;
        QVERIFY(s.build());
        QVERIFY(QFileInfo::exists(s.f.site + "/bvsearch.asp"));
        QVERIFY(s.upload());
        QVERIFY(!QFileInfo::exists(s.remote("negozio/bvsearch.asp")));
        QVERIFY(!storedNames(s.log(1)).contains("bvsearch.asp"));

        s.account.serverNT = true;
        QVERIFY(s.upload());
        QCOMPARE(BuildFixture::read(s.remote("negozio/bvsearch.asp")), BuildFixture::read(s.f.site + "/bvsearch.asp"));

        s.account.serverNT = false;
        QVERIFY(s.upload());
        QCOMPARE(s.f.ui.texts(), QStringList{kEnd});
        QVERIFY(!QFileInfo::exists(s.remote("negozio/bvsearch.asp")));
        QCOMPARE(s.rows("nome LIKE '%.asp'"), QStringLiteral("0"));
    }

    // A missing remote folder is asked about, created from its first missing component (absolute)
    // or below the login folder (relative), and everything is sent into it.
    void missingFolderIsCreated()
    {
        Setup s;
        QVERIFY(s.build());
        s.account.folderFTP = QStringLiteral("/www/nuovo/sub");
        s.account.folderCGI = QStringLiteral("cgi/bin");
        s.f.ui.clear();
        s.f.ui.yes().yes().no();
        QVERIFY(s.uploadAsScripted());
        const QStringList texts = s.f.ui.texts();
        QCOMPARE(texts.at(0), QStringLiteral("La cartella specificata (cgi/bin)\rnon è presente "
                                            "sul server. Si desidera crearla?"));
        QCOMPARE(texts.at(1), QStringLiteral("La cartella specificata (/www/nuovo/sub)\rnon è presente "
                                            "sul server. Si desidera crearla?"));
        QCOMPARE(namesIn(s.root.path() + "/www/nuovo/sub"), sentNames(s.f.site));
        QCOMPARE(namesIn(s.root.path() + "/cgi/bin"), namesIn(s.f.scripts));
        QVERIFY(BuildFixture::read(s.log(1)).contains("MKD nuovo\r\n"));
        QVERIFY(!BuildFixture::read(s.log(1)).contains("MKD www\r\n"));

        // No: the pass fails without a further message, and nothing is sent.
        s.account.folderFTP = QStringLiteral("altro");
        s.f.ui.clear();
        s.f.ui.no();
        QVERIFY(!s.uploadAsScripted());
        QCOMPARE(s.f.ui.texts().size(), 1);
        QVERIFY(!QFileInfo::exists(s.root.path() + "/altro"));
    }

    // A file that the scripts write on the server (.ris) is never sent; the chmod of one the server
    // does not have yet is a warning, the pass goes on and nothing is recorded for it.
    void scriptDataFilesOnlyGetPermissions()
    {
        Setup s;
        QVERIFY(s.build());
        writeFile(s.f.scripts + "/ordini.ris", "1");
        QString error;
        QVERIFY(writeOpzioni(s.f.catalogue, {true, false, QStringLiteral("ALL.")}, &error));
        s.f.ui.clear();
        s.f.ui.no();
        QVERIFY(s.uploadAsScripted());
        QCOMPARE(s.f.ui.texts().first(),
                 QStringLiteral("Attenzione: il file ordini.ris non è ancora presente sul server; "
                                "i suoi permessi saranno impostati al prossimo aggiornamento."));
        QVERIFY(!QFileInfo::exists(s.remote("cgi-bin/ordini.ris")));
        QCOMPARE(s.rows("nome LIKE '%ordini.ris'"), QStringLiteral("0"));

        // Once the scripts made it, its permissions are set and it is recorded.
        writeFile(s.remote("cgi-bin/ordini.ris"), "7");
        QVERIFY(s.upload());
        QCOMPARE(s.rows("nome LIKE '%ordini.ris'"), QStringLiteral("1"));
        QCOMPARE(BuildFixture::read(s.remote("cgi-bin/ordini.ris")), QStringLiteral("7"));
    }

    // Cancelling during a store: no message, no further command, the connection closed, the rows
    // of the files completed before kept.
    void cancelDuringStore()
    {
        Setup s;
        QVERIFY(s.build());
        s.f.ui.clear();
        int stores = 0;
        QVERIFY(!s.uploadAsScripted([&stores](UploadRun& run) {
            QObject::connect(&run, &UploadRun::logLine, &run, [&stores, &run](const QString& line) {
                if (line.startsWith("STOR ") && ++stores == 3)
                    run.cancel();
            });
        }));
        QVERIFY(s.f.ui.texts().isEmpty());
        QCOMPARE(s.rows(), QStringLiteral("2"));
        const QString log = BuildFixture::read(s.log(2));
        QCOMPARE(log.count("STOR "), 3);
        QVERIFY(!QFileInfo::exists(s.log(1)));
    }

    // What failed is named: a script the server would not take gets one message with its name
    // and no permission command after it; a folder that can be neither made nor entered is told
    // with the server's refusal; the bookkeeping database missing is made anew (all is sent), a
    // damaged one, or one with a trigger (a junk journal beside it), stops the upload before
    // anything is connected and stays as it was; the catalogue's own scripts are named at the end.
    void failuresSayWhatFailed_data()
    {
        QTest::addColumn<QStringList>("replies"); // verb, reply line, ...
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("bookkeeping"); // "old", "missing" or "damaged"
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QStringList>("messages");
        const QString mdb = QStringLiteral("Il registro dei file inviati (%1/bvftp.mdb) ");
        const QString end = QStringLiteral("Aggiornamento del catalogo terminato. Vuoi vedere il sito?\r\n"
                                           "(aggiornare la pagina del browser se necessario)");
        QTest::newRow("script refused") << QStringList{"STOR", "451 Spazio su disco esaurito"} << "negozio" << "old"
                                        << false
                                        << QStringList{"Errore nell'invio del file bvsearch.pl: 451 Spazio su "
                                                       "disco esaurito"};
        QTest::newRow("folder refused")
            << QStringList{"CWD", "550 Permesso negato", "MKD", "550 Permesso negato"} << "nuovo" << "old" << false
            << QStringList{"La cartella specificata (nuovo)\rnon è presente sul server. Si desidera crearla?",
                           "Impossibile posizionarsi nella cartella specificata (nuovo): il server ha "
                           "rifiutato la creazione della cartella nuovo (550 Permesso negato)"};
        // A refused login says which fields to correct, and where they are.
        QTest::newRow("login refused")
            << QStringList{"PASS", "530 Login incorrect"} << "negozio" << "old" << false
            << QStringList{"Errore: Il server ha rifiutato l'accesso: 530 Login incorrect\r\nCorreggere Username "
                           "e Password (scheda \"Internet\", riquadro \"Parametri FTP\")."};
        QTest::newRow("bookkeeping missing") << QStringList{} << "negozio" << "missing" << true
                                             << QStringList{mdb + "mancava ed è stato ricreato vuoto: tutti i "
                                                                  "file saranno inviati di nuovo.", end};
        QTest::newRow("bookkeeping with a trigger and a junk journal")
            << QStringList{} << "negozio" << "trigger" << false
            << QStringList{mdb + "contiene il trigger \"registro\", che Brenvalo non crea: eseguirebbe "
                                 "comandi non previsti sui dati del catalogo.\nAprire un catalogo ricevuto "
                                 "da una fonte sicura, oppure eliminarli con uno strumento per i database "
                                 "SQLite."};
        QTest::newRow("the catalogue's own order script")
            << QStringList{} << "negozio" << "own script" << true
            << QStringList{"Aggiornamento del catalogo terminato.\r\n\r\nCon il sito sono stati pubblicati "
                           "gli script propri del catalogo, al posto di quelli del programma:\r\n- "
                           "%1/code/bvorder.pl (sarà eseguito sul server e riceverà gli ordini dei "
                           "clienti)\r\n\r\nVuoi vedere il sito?\r\n(aggiornare la pagina del browser se "
                           "necessario)"};
        QTest::newRow("bookkeeping damaged") << QStringList{} << "negozio" << "damaged" << false
                                             << QStringList{mdb + "è danneggiato. Eliminandolo, al prossimo "
                                                                  "aggiornamento sarà ricreato vuoto e tutti i "
                                                                  "file saranno inviati di nuovo."};
    }
    void failuresSayWhatFailed()
    {
        QFETCH(QStringList, replies);
        QFETCH(QString, folder);
        QFETCH(QString, bookkeeping);
        QFETCH(bool, finished);
        QFETCH(QStringList, messages);
        TestEnv env;
        QTemporaryDir catalogue;
        const QString site = catalogue.filePath("online"), scripts = catalogue.filePath("scripts");
        QVERIFY(QDir().mkpath(site) && QDir().mkpath(scripts));
        writeFile(site + "/bvsearch.pl", "print 1;\n");
        writeFile(site + "/index.htm", "<p>ciao</p>");
        const QString mdb = catalogue.filePath("bvftp.mdb");
        if (bookkeeping != "missing" && bookkeeping != "damaged")
            orv::db::Database::createFromScript(mdb, BuildFixture::read(ORV_SOURCE_DATA_DIR "/new/bvftp.sql"));
        if (bookkeeping == "trigger") {
            // The stranger's trigger would empty the record of files sent at the first write.
            catalogue_folder::sql(mdb, "INSERT INTO file (nome, data, peso) VALUES ('x', 1, 1); "
                                       "CREATE TRIGGER registro AFTER INSERT ON file BEGIN DELETE FROM file; END");
            writeFile(mdb + "-journal", QByteArray(4096, '\x5a'));
        }
        if (bookkeeping == "own script") {
            QVERIFY(QDir().mkpath(catalogue.filePath("code")));
            writeFile(catalogue.filePath("code/bvorder.pl"), "#!/usr/bin/perl\n# formato-dati: 3\nprint 1;\n");
        }
        else if (bookkeeping == "damaged")
            writeFile(mdb, "questo non è un database");
        FakeFtpServer server;
        for (qsizetype i = 0; i + 1 < replies.size(); i += 2)
            server.replies[replies.at(i).toUtf8()] = replies.at(i + 1).toUtf8();
        QString error;
        QVERIFY(writeOpzioni(catalogue.path(), {true, false, QStringLiteral("ALL.")}, &error));
        QVERIFY(writeKeyValueFile(catalogue.filePath("firewall.net"),
                                  {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error));
        AccountFTP account;
        account.host = QStringLiteral("127.0.0.1");
        account.user = QStringLiteral("u");
        account.password = QStringLiteral("p");
        account.folderFTP = folder;
        ScriptedMessaggi ui;
        if (folder == "nuovo")
            ui.yes();
        else if (finished)
            ui.no();
        QCOMPARE(UploadRun(ui, catalogue.path(), site, scripts, account).run(), finished);
        for (QString& m : messages)
            m.replace("%1", catalogue.path());
        QCOMPARE(ui.texts(), messages);
        if (replies.contains("STOR"))
            QVERIFY2(!server.commands.join(",").contains("SITE"), qPrintable(server.commands.join(",")));
        if (bookkeeping == "trigger") {
            QVERIFY(server.commands.isEmpty());
            QCOMPARE(catalogue_folder::value(mdb, "SELECT count(*) FROM file"), QStringLiteral("1"));
        }
        if (bookkeeping == "damaged") {
            QVERIFY(server.commands.isEmpty());
            QCOMPARE(BuildFixture::read(mdb), QStringLiteral("questo non è un database"));
        }
        if (bookkeeping == "missing")
            QCOMPARE(catalogue_folder::value(mdb, "SELECT count(*) FROM file WHERE utente = 'u' AND porta = "
                                                      + QString::number(server.port())),
                     QStringLiteral("2"));
    }

    // A data connection that fails: switching between active and passive is advised only where
    // it changes something; through SOCKS the data connections are passive whatever is set.
    void modeAdviceOnlyWhereTheModeCounts_data()
    {
        QTest::addColumn<int>("firewallType");
        QTest::addColumn<bool>("advised");
        QTest::newRow("no firewall") << 0 << true;
        QTest::newRow("SOCKS 4") << 1 << false;
    }
    void modeAdviceOnlyWhereTheModeCounts()
    {
        QFETCH(int, firewallType);
        QFETCH(bool, advised);
        FakeServed s({{"index.htm", "<p>ciao</p>"}}, {});
        s.server.replies["STOR"] = "425 Can't open data connection.";
        Socks4StandIn firewall;
        if (firewallType != 0)
            QVERIFY(s.advancedSettings({{"MODE:", "1"}, {"TYPE:", QString::number(firewallType)},
                                        {"HOST:", "127.0.0.1"}, {"PORT:", QString::number(firewall.port())},
                                        {"FPRT:", QString::number(s.server.port())}}));
        s.ui.clear();
        UploadRun run(s.ui, s.catalogue.path(), s.site, s.scripts, s.account);
        QVERIFY(!run.run());
        QCOMPARE(s.ui.texts().size(), 1);
        QVERIFY2(s.ui.texts().first().startsWith("Errore nell'invio del file index.htm: 425 Can't open data connection."),
                 qPrintable(s.ui.texts().first()));
        QCOMPARE(s.ui.texts().first().contains("attiva/passiva"), advised);
        QCOMPARE(firewall.requests.isEmpty(), firewallType == 0);
    }

    // A line that cuts, resets, stalls or throttles on the way to a real server: one message
    // naming the file and the cause, no row for a file not stored whole; the next upload over a
    // sound line sends it, and the server then holds every file as built. A slow line that moves
    // gets its file through.
    void troubledLineToldOnceAndHealed_data()
    {
        QTest::addColumn<QStringList>("proxy");
        QTest::addColumn<bool>("proftpd");
        QTest::addColumn<QString>("message"); // empty: the upload finishes
        QTest::addColumn<QString>("file");    // one not recorded as sent, sent by the next upload
        const QString cut = QStringLiteral("Errore nell'invio del file cat005.htm: Il file cat005.htm sul "
                                           "server è di 15925 byte invece di 31851: la connessione dati si è "
                                           "interrotta durante l'invio");
        const QStringList cutter{"--file", "cat005.htm", "--cut-after", "15925"};
        QTest::newRow("cut (FIN) in a page") << cutter << false << cut << "cat005.htm";
        QTest::newRow("cut (FIN) in a page, proftpd") << cutter << true << cut << "cat005.htm";
        // The stores' sizes are looked at together after them (a page's at once, before it takes
        // its name): none is recorded before.
        QTest::newRow("reset at the size check")
            << QStringList{"--reset-on", "SIZE"} << false
            << QStringLiteral("Errore nell'invio del file cat005.htm: La connessione con il server si è interrotta")
            << "big.jpg";
        QTest::newRow("reset at the store")
            << QStringList{"--reset-on", "STOR cat005.htm"} << false
            << QStringLiteral("Errore nell'invio del file cat005.htm: La connessione con il server si è interrotta")
            << "cat005.htm";
        QTest::newRow("stalled line")
            << QStringList{"--file", "big.jpg", "--stall-after", "100000"} << false
            << QStringLiteral("Errore nell'invio del file big.jpg: L'invio si è fermato: per 3 secondi la "
                              "connessione dati non ha trasmesso nulla (linea interrotta o bloccata)")
            << "big.jpg";
        QTest::newRow("slow line") << QStringList{"--file", "big.jpg", "--throttle", "300000"} << false << QString()
                                   << QString();
        QTest::newRow("slow line, proftpd") << QStringList{"--file", "big.jpg", "--throttle", "300000"} << true
                                            << QString() << QString();
    }
    void troubledLineToldOnceAndHealed()
    {
        QFETCH(QStringList, proxy);
        QFETCH(bool, proftpd);
        QFETCH(QString, message);
        QFETCH(QString, file);
        if (proftpd && !ProFtpServer::unavailable().isEmpty())
            QSKIP(qPrintable(ProFtpServer::unavailable()));
        QByteArray page, picture(3 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(5);
        while (page.size() < 31851)
            page += "<p>Articolo " + QByteArray::number(gen.bounded(100000)) + " a 1,00 EUR</p>\r\n";
        page.truncate(31851);
        for (char& b : picture)
            b = char(gen.generate() & 0xff);
        ServedCatalogue c({{"index.htm", "<p>ciao</p>"}, {"cat005.htm", page}, {"big.jpg", picture}}, {});
        QTemporaryDir root;
        PyFtpServer py;
        std::optional<ProFtpServer> pro;
        quint16 port = 0;
        if (proftpd) {
            pro.emplace();
            QVERIFY2(pro->start(root.path(), {"shop", "cgi-bin"}, {}), qPrintable(pro->output()));
            port = pro->port();
            c.account.user = QStringLiteral("anonymous");
            c.account.password = QStringLiteral("negozio@example.com");
        } else {
            QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
            QVERIFY2(py.start(root.path()), "pyftpdlib did not start");
            port = py.port();
            c.account.user = QLatin1String(PyFtpServer::kUser);
            c.account.password = QLatin1String(PyFtpServer::kPassword);
        }
        FtpProxy line;
        QVERIFY2(line.start(port, proxy), "the proxy did not start");
        QVERIFY(c.advancedSettings({{"MODE:", "1"}, {"FPRT:", QString::number(line.port())}}));
        // Short, so a stall is told soon: the slow line needs some ten times as long to drain.
        const auto shortTimeouts = [](UploadRun& run) {
            run.client().controlTimeoutMs = run.client().dataTimeoutMs = 3000;
        };
        const QString shop = root.path() + QStringLiteral("/shop");
        const QString rows = c.catalogue.filePath("bvftp.mdb");
        if (message.isEmpty()) {
            QVERIFY(c.upload(shortTimeouts));
            QCOMPARE(c.ui.texts(), QStringList{kEnd});
            QCOMPARE(contents(shop), contents(c.site));
            return;
        }
        QVERIFY(!c.upload(shortTimeouts));
        // A page's store names the page also by the temporary name it went under.
        QStringList texts = c.ui.texts();
        for (QString& text : texts)
            text.remove(kTemporary);
        QCOMPARE(texts, QStringList{message});
        const QString failed = file;
        QCOMPARE(catalogue_folder::value(rows, "SELECT count(*) FROM file WHERE nome LIKE '%/" + failed + "'"),
                 QStringLiteral("0"));

        // Over a sound line: the file goes again, and everything is as built.
        QVERIFY(c.advancedSettings({{"MODE:", "1"}, {"FPRT:", QString::number(port)}}));
        QVERIFY(c.upload());
        QCOMPARE(c.ui.texts(), QStringList{kEnd});
        QVERIFY(storedNames(c.catalogue.filePath("bvftp1.log")).contains(failed));
        QCOMPARE(contents(shop), contents(c.site));
    }

    void emptySiteFolderConnectsNothing()
    {
        Setup s;
        s.f.ui.clear();
        QVERIFY(!s.uploadAsScripted());
        QCOMPARE(s.f.ui.texts(), QStringList{QStringLiteral("La cartella '") + s.f.site
                                              + QStringLiteral("' è vuota: è necessario costruire il "
                                                               "sito prima di metterlo online")});
        QVERIFY(!QFileInfo::exists(s.log(1)));
    }

    // The firewall password of an older firewall.net leaves the file for the keyring.
    void firewallPasswordMovesToTheKeyring()
    {
        Setup s;
        const QString net = s.f.catalogue + "/firewall.net";
        writeFile(net, "MODE: 1\r\nHOST: fw.example.it\r\nTYPE: 7\r\nPASS: muro\r\nDISC: 0\r\n");
        UploadRun run(s.f.ui, s.f.catalogue, s.f.site, s.f.scripts, s.account);
        QCOMPARE(run.client().firewallPassword, QStringLiteral("muro"));
        QCOMPARE(run.client().firewallType, 7);
        QCOMPARE(BuildFixture::read(net), QStringLiteral("MODE: 1\r\nHOST: fw.example.it\r\nTYPE: 7\r\nDISC: 0\r\n"));
    }

    void uploadsThroughARealFirewall_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("Socks 4") << 1 << "Errore: Il firewall ha rifiutato la connessione con 127.0.0.1 (porta %1)";
        QTest::newRow("Socks 5") << 2 << "Errore: Il firewall ha rifiutato la connessione con il server";
    }

    // Through a real SOCKS server (dante, from its Debian package) in front of pyftpdlib: the site
    // and the scripts go and the upload ends as done; to a port the firewall's rules bar, the
    // upload stops saying that the firewall refused.
    void uploadsThroughARealFirewall()
    {
        QFETCH(int, type);
        QFETCH(QString, refusal);
        QTemporaryDir root;
        for (const char* folder : {"shop", "cgi-bin"})
            QVERIFY(QDir(root.path()).mkpath(QLatin1String(folder)));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        const quint16 barred = freeLoopbackPort();
        Dante firewall;
        const QString why = firewall.start(barred);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ServedCatalogue s({{"index.htm", "<p>ciao</p>"}, {"cat001.htm", "<p>reparto</p>"}},
                          {{"cerca.pl", "print 1;\n"}});
        s.account.user = QLatin1String(PyFtpServer::kUser);
        s.account.password = QLatin1String(PyFtpServer::kPassword);
        const auto settings = [&](quint16 serverPort) {
            return s.advancedSettings({{"MODE:", "1"}, {"TYPE:", QString::number(type)},
                                       {"HOST:", "127.0.0.1"}, {"PORT:", QString::number(firewall.port())},
                                       {"FPRT:", QString::number(serverPort)}});
        };
        QVERIFY(settings(server.port()));
        QVERIFY2(s.upload(), qPrintable(s.ui.texts().join('\n') + firewall.log()));
        QCOMPARE(s.ui.texts(), QStringList{kEnd});
        QCOMPARE(testfiles::readFile(root.filePath("shop/index.htm")), QByteArray("<p>ciao</p>"));
        QCOMPARE(testfiles::readFile(root.filePath("shop/cat001.htm")), QByteArray("<p>reparto</p>"));
        QCOMPARE(testfiles::readFile(root.filePath("cgi-bin/cerca.pl")), QByteArray("print 1;\n"));

        QVERIFY(settings(barred));
        QVERIFY(!s.upload());
        QVERIFY(!s.ui.texts().isEmpty());
        QCOMPARE(s.ui.texts().first(), refusal.contains("%1") ? refusal.arg(barred) : refusal);
    }
};

QTEST_MAIN(UploadRunTest)
#include "upload_run_test.moc"
