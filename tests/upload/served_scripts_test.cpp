// The demo shop uploaded to a server that stores a text upload's bytes as received (vsftpd's
// default), then its scripts run from the server's folder as a web server runs a CGI program:
// each by its own "#!" line, the request in the environment and on the standard input.
#include "../e2e/DemoAccount.h"

#include "platform/ftp/FtpClient.h"
#include "store/SiteAddress.h"
#include "support/ApacheServer.h"
#include "support/FtpServers.h"
#include "support/TestFiles.h"
#include "support/WebHost.h"
#include "upload/KeyValueFile.h"
#include "upload/UpdateFTP.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

// pyftpdlib turns a text upload's CR LF into LF, as pure-ftpd and proftpd do; vsftpd keeps them.
// Loaded by the server's Python from its path.
const char* const kKeepTextBytes =
    "from pyftpdlib.handlers import DTPHandler\n"
    "DTPHandler._posix_ascii_data_wrapper = lambda self, chunk: chunk\n";

// Runs a script file as the web server does: its "#!" line names the program. after: bytes that
// follow the body on the script's input (a server that hands it its connection), not counted in
// CONTENT_LENGTH; more: more of the environment.
struct CgiAnswer {
    bool started = false;
    QByteArray out, err;
};
CgiAnswer runCgi(const QString& script, const QString& method, const QByteArray& input,
                 const QString& query = {}, const QByteArray& after = {},
                 const QProcessEnvironment& more = {})
{
    QProcess p;
    QProcessEnvironment env = more;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("GATEWAY_INTERFACE", "CGI/1.1");
    env.insert("SERVER_PROTOCOL", "HTTP/1.1");
    env.insert("REQUEST_METHOD", method);
    env.insert("SCRIPT_NAME", "/cgi-bin/" + QFileInfo(script).fileName());
    env.insert("QUERY_STRING", query);
    if (method == "POST") {
        env.insert("CONTENT_TYPE", "application/x-www-form-urlencoded");
        env.insert("CONTENT_LENGTH", QString::number(input.size()));
    }
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QFileInfo(script).absolutePath());
    p.start(script, {});
    CgiAnswer a;
    a.started = p.waitForStarted(60000);
    if (!a.started) {
        a.err = p.errorString().toUtf8();
        return a;
    }
    p.write(input + after);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    a.out = p.readAllStandardOutput();
    a.err = p.readAllStandardError();
    return a;
}

// A server that refuses every DELE while the file %1 exists.
const char* const kRefuseDeletes =
    "import os\n"
    "from pyftpdlib.handlers import FTPHandler\n"
    "_dele = FTPHandler.ftp_DELE\n"
    "def ftp_DELE(self, path):\n"
    "    if os.path.exists('%1'):\n"
    "        self.respond('550 Permesso negato.')\n"
    "        return\n"
    "    return _dele(self, path)\n"
    "FTPHandler.ftp_DELE = ftp_DELE\n";

// Starts the server on root with the Python code customize loaded at its start (from the folder
// python).
bool startServer(PyFtpServer& server, const QString& root, const QString& python, const QByteArray& customize)
{
    testfiles::writeFile(python + "/sitecustomize.py", customize);
    qputenv("PYTHONPATH", python.toUtf8());
    const bool started = server.start(root);
    qunsetenv("PYTHONPATH");
    return started;
}


// The files of the folder named with a site code, by code.
QMultiMap<QString, QString> siteCodeFiles(const QString& folder)
{
    QMultiMap<QString, QString> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QString code = orv::store::siteCodeOfScriptFile(name);
        if (!code.isEmpty())
            files.insert(code, name);
    }
    return files;
}

QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return body;
}

// One of an article of a price list line ("A", key, code, title, price, VAT) posted at price.
QByteArray orderOf(const QStringList& article, const QString& price,
                   const QString& email = QStringLiteral("mario.rossi@example.org"))
{
    return formBody({{"nome", "Mario"}, {"cognome", "Rossi"}, {"indirizzo", "Via Roma 1"},
                     {"cap", "00100"}, {"citta", "Roma"}, {"email", email},
                     {"privacy", "1"}, {"righe", "1"}, {"art_chiave_1", article[1]},
                     {"art_codice_1", article[2]}, {"art_titolo_1", article[3]},
                     {"art_varianti_1", ""}, {"art_qta_1", "1"}, {"art_prezzo_1", price},
                     {"art_iva_1", article[5]}});
}

// A mail program that keeps the message beside itself ("sendmail.mail"), set as the shop's;
// empty when it could not be made.
QString mailKeeper(DemoSite& s)
{
    const QString sendmail = s.env.root() + "/sendmail";
    testfiles::writeFile(sendmail, "#!/bin/sh\ncat > \"$0.mail\"\n");
    if (!QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    s.sql("UPDATE generale SET sendmail = '" + sendmail + "'");
    return sendmail;
}

// The price list line of the article with that code: "A", key, code, title, price, VAT...
QStringList priceListLine(const QString& csv, const QString& code)
{
    QStringList found;
    for (const QByteArray& line : testfiles::readFile(csv).split('\n'))
        if (line.startsWith("A\t") && line.contains("\t" + code.toUtf8() + "\t"))
            found = QString::fromUtf8(line.trimmed()).split('\t');
    return found;
}

// The shop moved to https://www.example.com and the whisk's price doubled, as the main window
// saves them; the address's settings.
const orv::store::SiteSettings kMovedShop{"https://www.example.com", QString(), "cgi-bin"};
void moveShopAndDoubleWhisk(DemoSite& s)
{
    s.sql(QStringLiteral("UPDATE generale SET URL = '%1', CGIsearch = '%2/bvsearch%3.pl', "
                         "CGIordine = '%2/bvorder%3.pl'; UPDATE articoli SET prezzo = prezzo * 2 "
                         "WHERE codice = 'CU-UTE-04'")
              .arg(kMovedShop.url, orv::store::URLCgi(kMovedShop), orv::store::CodiceSito(kMovedShop, QString())));
}

// A request as curl makes it: exit is curl's (0: an answer came whole), status the answer's code,
// out what it printed (the answer's body with printBody).
struct CurlAnswer {
    int exit = -1;
    int status = 0;
    QByteArray out, err;
};
QStringList curlArguments(const QString& url, const QString& bodyFile, bool printBody)
{
    QStringList a{"-sS", "--max-time", "600", "-o", printBody ? "-" : "/dev/null", "-w", "\n%{http_code}"};
    if (!bodyFile.isEmpty())
        a << "-H" << "Content-Type: application/x-www-form-urlencoded" << "--data-binary" << "@" + bodyFile;
    return a << url;
}
CurlAnswer curlAnswer(QProcess& p)
{
    CurlAnswer a;
    p.waitForFinished(660000);
    a.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QByteArray out = p.readAllStandardOutput();
    a.out = out.left(out.lastIndexOf('\n'));
    a.status = out.mid(out.lastIndexOf('\n') + 1).toInt();
    a.err = p.readAllStandardError();
    return a;
}
CurlAnswer curl(const QString& url, const QString& bodyFile = {}, bool printBody = false)
{
    QProcess p;
    p.start("curl", curlArguments(url, bodyFile, printBody));
    return curlAnswer(p);
}
// The same post made n times, at most `together` at once.
QList<CurlAnswer> curlMany(const QString& url, const QString& bodyFile, int n, int together)
{
    QList<CurlAnswer> answers;
    while (answers.size() < n) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < together && answers.size() + int(running.size()) < n; ++i) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start("curl", curlArguments(url, bodyFile, false));
        }
        for (auto& p : running)
            answers << curlAnswer(*p);
    }
    return answers;
}

} // namespace

class ServedScriptsTest : public QObject {
    Q_OBJECT
private slots:
    void scriptsRunAsStoredByTheServer()
    {
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString sendmail = mailKeeper(s);
        QVERIFY(!sendmail.isEmpty());
        QVERIFY(s.build());
        QCOMPARE(s.exit, orv::generator::BuildExit::Finished);

        QTemporaryDir root, python;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(startServer(server, root.path(), python.path(), kKeepTextBytes));

        // The server keeps what a text upload puts on the wire.
        {
            const QString text = s.env.root() + "/prova.txt";
            testfiles::writeFile(text, "a\nb\n");
            orv::ftp::FtpClient ftp;
            ftp.hostName = "127.0.0.1";
            ftp.port = server.port();
            ftp.userName = PyFtpServer::kUser;
            ftp.password = PyFtpServer::kPassword;
            ftp.connectToServer();
            QVERIFY(ftp.waitForOperation().ok());
            ftp.transferType = orv::ftp::Ascii;
            ftp.storeFile("prova.txt", text);
            QVERIFY(ftp.waitForOperation().ok());
            ftp.quit();
            ftp.waitForOperation();
            QCOMPARE(testfiles::readFile(root.filePath("prova.txt")), QByteArray("a\r\nb\r\n"));
        }

        const orv::upload::AccountFTP account = accountOn(s, server);
        QVERIFY(!account.host.isEmpty());
        s.ui.clear();
        s.ui.no(); // no look at the shop
        QVERIFY(orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run());

        // The scripts arrive as built, with LF line ends only.
        const QString cgi = root.filePath("cgi-bin");
        const QString code = QLatin1String(DemoSite::kSiteCode);
        for (const QString& name : QDir(s.scripts).entryList({"*.pl"}, QDir::Files)) {
            const QByteArray served = testfiles::readFile(cgi + "/" + name);
            QCOMPARE(served, testfiles::readFile(s.scripts + "/" + name));
            QVERIFY2(!served.contains('\r'), qPrintable(name));
        }

        // An order of the first article without variants of the price list, at its price.
        QStringList article;
        const QList<QByteArray> lines = testfiles::readFile(cgi + "/prezzi" + code + ".csv").split('\n');
        for (qsizetype i = 0; i + 1 < lines.size() && article.isEmpty(); ++i)
            if (lines[i].startsWith("A\t") && !lines[i + 1].startsWith("V\t"))
                article = QString::fromUtf8(lines[i].trimmed()).split('\t');
        QVERIFY2(article.size() >= 6, qPrintable(lines.value(0)));
        const QByteArray order = orderOf(article, article[4]);
        const CgiAnswer ordered = runCgi(cgi + "/bvorder" + code + ".pl", "POST", order);
        QVERIFY2(ordered.started && ordered.out.startsWith("Status: 303"), ordered.out.left(400) + ordered.err);
        const QByteArray mail = testfiles::readFile(sendmail + ".mail");
        QVERIFY2(mail.contains("Subject:") && mail.contains("Mario"), mail.left(400));
        // The same order followed on the input by a request pipelined behind it, with a UTF-8
        // locale in the environment: the same mail.
        QVERIFY(QFile::remove(sendmail + ".mail"));
        QProcessEnvironment locale;
        locale.insert("LANG", "C.UTF-8");
        const CgiAnswer again = runCgi(cgi + "/bvorder" + code + ".pl", "POST", order, {},
                                       "\r\nPOST /cgi-bin/bvorder" + code.toUtf8() + ".pl HTTP/1.1\r\n", locale);
        QVERIFY2(again.started && again.out.startsWith("Status: 303"), again.out.left(400) + again.err);
        QCOMPARE(testfiles::readFile(sendmail + ".mail"), mail);

        const CgiAnswer found = runCgi(cgi + "/bvsearch" + code + ".pl", "GET", {}, "q=moka");
        QVERIFY2(found.started && found.out.startsWith("Status: 200"), found.out.left(400) + found.err);
        QVERIFY(found.out.contains("moka") || found.out.contains("Moka"));

        // The search data's word index arrives as built, and the search of the word most articles
        // hold answers through it as from the data read whole.
        const QByteArray index = testfiles::readFile(cgi + "/search" + code + ".idx");
        QCOMPARE(index, testfiles::readFile(s.scripts + "/search" + code + ".idx"));
        const QList<QByteArray> head = index.left(index.indexOf('\n')).split('\t');
        QCOMPARE(head.size(), 7);
        QByteArray common;
        int most = 0;
        for (const QByteArray& line : index.mid(index.indexOf('\n') + 1, head[5].toInt()).split('\n')) {
            const QList<QByteArray> word = line.split('\t');
            if (word.size() == 5 && word[1].toInt() > most) {
                most = word[1].toInt();
                common = word[0];
            }
        }
        QVERIFY2(most > 1, index.left(400));
        const CgiAnswer fromIndex = runCgi(cgi + "/bvsearch" + code + ".pl", "GET", {}, "q=" + common);
        QVERIFY(QFile::remove(cgi + "/search" + code + ".idx"));
        const CgiAnswer fromData = runCgi(cgi + "/bvsearch" + code + ".pl", "GET", {}, "q=" + common);
        QVERIFY2(fromIndex.out.startsWith("Status: 200"), fromIndex.out.left(400) + fromIndex.err);
        QCOMPARE(fromIndex.out, fromData.out);
        // Every line that holds the word, and those of longer words that hold it.
        const QRegularExpressionMatch shown = QRegularExpression("trovati: <strong>(\\d+)</strong>").match(QString::fromUtf8(fromData.out));
        QVERIFY2(shown.hasMatch() && shown.captured(1).toInt() >= most, common + " " + fromData.out.left(2000));
    }

    // The shop's address changes (once, or twice before an upload) and the whisk's price with
    // it: the build removes its scripts, lists and search data of the earlier codes from the
    // scripts folder, the upload deletes from the server those it had sent there (a deletion
    // refused is said at the end and done at the next upload), and the files of others stay.
    void earlierSiteCodeGone_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("one change") << QStringList{"https://www.example.com"};
        QTest::newRow("two changes before an upload")
            << QStringList{"https://www.example.com", "https://www.example.it"};
    }
    void earlierSiteCodeGone()
    {
        QFETCH(QStringList, addresses);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString sendmail = mailKeeper(s);
        QVERIFY(!sendmail.isEmpty());
        QVERIFY(s.build());
        QCOMPARE(s.exit, orv::generator::BuildExit::Finished);
        const QString first = QLatin1String(DemoSite::kSiteCode);
        QVERIFY(QFile::exists(s.scripts + "/bvorder" + first + ".pl"));

        QTemporaryDir root, python;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("cgi-bin"));
        // The server refuses every deletion while this file exists.
        const QString refuse = python.filePath("rifiuta");
        PyFtpServer server;
        QVERIFY(startServer(server, root.path(), python.path(),
                            QString::fromLatin1(kRefuseDeletes).arg(refuse).toUtf8()));
        const orv::upload::AccountFTP account = accountOn(s, server);
        QVERIFY(!account.host.isEmpty());
        const auto upload = [&] {
            s.ui.clear();
            s.ui.no(); // no look at the shop
            return orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run();
        };

        // Files of others named like the build's: the user's own in the scripts folder, and
        // another shop's script put on the server by other means.
        const QString cgi = root.filePath("cgi-bin");
        testfiles::writeFile(s.scripts + "/results" + first + "_l3.htm", "mio");
        testfiles::writeFile(cgi + "/bvorder1A2B.pl", "#!/usr/bin/perl\n");
        QVERIFY(upload());
        QVERIFY(QFile::exists(cgi + "/bvorder" + first + ".pl"));
        QVERIFY(QFile::exists(cgi + "/prezzi" + first + ".csv"));
        QVERIFY(!QFile::exists(cgi + "/results" + first + "_l3.htm"));

        // The address as the main window takes it, with the script addresses it derives; the
        // whisk from 7,90 to 15,80.
        QString code;
        for (int i = 0; i < addresses.size(); ++i) {
            const orv::store::SiteSettings site{addresses[i], QString(), "cgi-bin"};
            code = orv::store::CodiceSito(site, QString());
            const QString cgiUrl = orv::store::URLCgi(site);
            s.sql(QStringLiteral("UPDATE generale SET URL = '%1', CGIsearch = '%2/bvsearch%3.pl', "
                                 "CGIordine = '%2/bvorder%3.pl'")
                      .arg(addresses[i], cgiUrl, code));
            if (i + 1 == addresses.size())
                s.sql("UPDATE articoli SET prezzo = prezzo * 2 WHERE codice = 'CU-UTE-04'");
            QVERIFY(s.build());
            QCOMPARE(s.exit, orv::generator::BuildExit::Finished);
        }
        if (addresses.size() == 1)
            QCOMPARE(code, QStringLiteral("68A5"));
        const QMultiMap<QString, QString> built = siteCodeFiles(s.scripts);
        QCOMPARE(QSet<QString>(built.keyBegin(), built.keyEnd()), (QSet<QString>{code, first}));
        QCOMPARE(built.values(first), QStringList{"results" + first + "_l3.htm"});
        QVERIFY(built.values(code).contains("bvorder" + code + ".pl"));
        for (const QString& m : std::as_const(s.messages))
            QVERIFY2(!m.contains("precedente indirizzo"), qPrintable(m));

        // The server refuses the deletions: the new site goes all the same, the end says which
        // files stay, and the upload does not count as done.
        testfiles::writeFile(refuse, "");
        QVERIFY(!upload());
        const QString end = s.ui.texts().value(s.ui.texts().size() - 1);
        QVERIFY2(end.contains("non è stato possibile eliminare dal server") && end.contains("bvsearch" + first + ".pl")
                     && end.contains("prezzi" + first + ".csv") && !end.contains("terminato"),
                 qPrintable(end));
        // The earlier order script is a forwarder to the current one, deleted or not.
        QVERIFY(!end.contains("bvorder" + first + ".pl"));
        QVERIFY(testfiles::readFile(cgi + "/bvorder" + first + ".pl").contains("Status: 307 Temporary Redirect"));
        QCOMPARE(testfiles::readFile(cgi + "/prezzi" + code + ".csv"),
                 testfiles::readFile(s.scripts + "/prezzi" + code + ".csv"));

        // The next upload deletes them.
        QVERIFY(QFile::remove(refuse));
        QVERIFY(upload());
        const QMultiMap<QString, QString> served = siteCodeFiles(cgi);
        QCOMPARE(QSet<QString>(served.keyBegin(), served.keyEnd()), (QSet<QString>{code, first, "1A2B"}));
        for (const QString& name : served.values(first))
            QVERIFY2(name.startsWith("bvorder" + first)
                         && testfiles::readFile(cgi + "/" + name).contains("Status: 307 Temporary Redirect"),
                     qPrintable(name));
        for (const QString& name : built.values(code))
            QCOMPARE(testfiles::readFile(cgi + "/" + name), testfiles::readFile(s.scripts + "/" + name));
        QVERIFY(QFile::exists(s.scripts + "/results" + first + "_l3.htm"));

        // The order of a page opened before the change, at the whisk's price then, reaches only
        // the script of the new address, which prices it from the catalogue.
        const QStringList whisk = priceListLine(cgi + "/prezzi" + code + ".csv", "CU-UTE-04");
        QVERIFY2(whisk.size() >= 6 && whisk[4] == "15.80", qPrintable(whisk.join('|')));
        const QByteArray order = orderOf(whisk, "7.90");
        const CgiAnswer ordered = runCgi(cgi + "/bvorder" + code + ".pl", "POST", order);
        QVERIFY2(ordered.started && ordered.out.startsWith("Status: 303"), ordered.out.left(400) + ordered.err);
        const QByteArray mail = testfiles::readFile(sendmail + ".mail");
        QVERIFY2(mail.contains("[CU-UTE-04] Frusta in acciaio - EUR 15,80") && mail.contains("Totale: EUR 15,80"),
                 mail);
    }

    // The demo shop on Apache with mod_cgid, as Debian ships it, across an address change: the
    // orders of pages of before, posted to the earlier order script (now a forwarder) several at
    // once, are every one answered 307 (a script that answers without reading the posted form
    // has its connection reset there); orders to the current script arrive by mail, priced from
    // today's list, and its count of orders holds where the server's user cannot write beside it;
    // a form past 2 MB is answered 413, not dropped.
    void ordersThroughApache()
    {
        QVERIFY2(ApacheServer::available(), "Apache 2 with mod_cgid (apache2-bin) is missing: scripts/install-deps installs it");
        DemoSite s{QString()};
        QVERIFY(s.ready());
        // Every mail kept in a file of its own, in a folder the scripts' user can write in.
        QTemporaryDir mailRoot;
        const QString mails = mailRoot.filePath("posta");
        QVERIFY(QDir().mkpath(mails));
        QVERIFY(QFile::setPermissions(mails, QFile::Permissions(0x7777)));
        const QString sendmail = mailRoot.filePath("sendmail");
        testfiles::writeFile(sendmail, "#!/bin/sh\nf=$(mktemp '" + mails.toUtf8() + "/mail.XXXXXX') && cat > \"$f\"\n");
        QVERIFY(QFile::setPermissions(sendmail, QFile::Permissions(0x7755)));
        ApacheServer::openToServer(mailRoot.path());
        s.sql("UPDATE generale SET sendmail = '" + sendmail + "'");
        QVERIFY(s.build());
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        const orv::upload::AccountFTP account = accountOn(s, server);
        QVERIFY(!account.host.isEmpty());
        const QString cgi = root.filePath("cgi-bin");
        const QString first = QLatin1String(DemoSite::kSiteCode);
        const auto upload = [&] {
            s.ui.clear();
            s.ui.no(); // no look at the shop
            return orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run();
        };
        QVERIFY(upload());
        const QStringList whisk = priceListLine(cgi + "/prezzi" + first + ".csv", "CU-UTE-04");
        QVERIFY2(whisk.size() >= 6 && whisk[4] == "7.90", qPrintable(whisk.join('|')));

        const orv::store::SiteSettings& site = kMovedShop;
        const QString code = orv::store::CodiceSito(site, QString());
        moveShopAndDoubleWhisk(s);
        QVERIFY(s.build());
        QVERIFY(upload());
        const QString current = orv::store::URLCgi(site) + "/bvorder" + code + ".pl";
        QVERIFY(testfiles::readFile(cgi + "/bvorder" + first + ".pl").contains("Status: 307"));

        ApacheServer::openToServer(cgi);
        ApacheServer::openToServer(root.filePath("www"));
        ApacheServer apache;
        // The scripts' clock stands still, so that the orders of the count's check fall in one
        // minute however slow the machine.
        // (The module copied where the server's user can read it.)
        const QString fixedTime = mailRoot.filePath("lib");
        QVERIFY(QDir().mkpath(fixedTime)
                && QFile::copy(QStringLiteral(ORV_SOURCE_DATA_DIR "/../tests/scripts/lib/BvFixedTime.pm"),
                               fixedTime + "/BvFixedTime.pm"));
        ApacheServer::openToServer(fixedTime);
        apache.more = QStringLiteral("LoadModule env_module %1/mod_env.so\nSetEnv PERL5LIB \"%2\"\n"
                                     "SetEnv PERL5OPT -MBvFixedTime\nSetEnv BV_FIXED_TIME %3\n")
                          .arg(ApacheServer::modules(), fixedTime)
                          .arg(60 * (QDateTime::currentSecsSinceEpoch() / 60) + 5);
        QVERIFY2(apache.start(root.filePath("www"), cgi), qPrintable(apache.errorLog()));
        const QString order = mailRoot.filePath("ordine.txt");
        testfiles::writeFile(order, orderOf(whisk, "7.90"));

        // 40 orders of a page of before, 8 at once.
        const QList<CurlAnswer> forwarded = curlMany(apache.url("cgi-bin/bvorder" + first + ".pl"), order, 40, 8);
        int moved = 0;
        QStringList lost;
        for (const CurlAnswer& a : forwarded) {
            if (a.exit == 0 && a.status == 307)
                ++moved;
            else
                lost << QStringLiteral("%1 %2 %3").arg(a.exit).arg(a.status).arg(QString::fromUtf8(a.err.trimmed()));
        }
        QVERIFY2(moved == 40, qPrintable(QString::number(moved) + " di 40 inoltrati; " + lost.join("; ") + "\n"
                                         + apache.errorLog().right(2000)));
        QVERIFY(QDir(mails).entryList(QDir::Files).isEmpty());
        {
            QProcess p;
            p.start("curl", {"-sS", "-o", "/dev/null", "-w", "%{redirect_url}", "--data-binary", "@" + order,
                             apache.url("cgi-bin/bvorder" + first + ".pl")});
            QVERIFY(p.waitForFinished(660000));
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), current);
        }

        // Where the browser goes on to: the current script, which mails the order at today's price.
        const CurlAnswer ordered = curl(apache.url("cgi-bin/bvorder" + code + ".pl"), order);
        QVERIFY2(ordered.exit == 0 && ordered.status == 303, ordered.err + ordered.out.left(400));
        QStringList sent = QDir(mails).entryList(QDir::Files);
        QCOMPARE(sent.size(), 1);
        const QByteArray mail = testfiles::readFile(mails + "/" + sent[0]);
        QVERIFY2(mail.contains("[CU-UTE-04] Frusta in acciaio - EUR 15,80") && mail.contains("Totale: EUR 15,80"), mail);

        // The order count is kept where the server's user can write, and the check says so.
        const CurlAnswer check = curl(apache.url("cgi-bin/bvorder" + code + ".pl?bvverifica=1"), {}, true);
        QVERIFY2(check.exit == 0 && check.status == 200, check.err);
        QCOMPARE(check.out, QByteArray("orvanta-ordini 1\nlimite: ok\n"));
        const QString flood = mailRoot.filePath("lupo.txt");
        testfiles::writeFile(flood, orderOf(whisk, "15.80", "lupo@example.org"));
        QList<int> statuses;
        for (int i = 0; i < 6; ++i)
            statuses << curl(apache.url("cgi-bin/bvorder" + code + ".pl"), flood).status;
        QCOMPARE(statuses, (QList<int>{303, 303, 303, 303, 303, 429}));

        // A form past 2 MB: answered 413 by the order script and by the forwarder.
        const QString big = mailRoot.filePath("grande.txt");
        testfiles::writeFile(big, orderOf(whisk, "15.80") + "&x=" + QByteArray(3 * 1024 * 1024, 'y'));
        for (const QString& script : {code, first}) {
            const CurlAnswer refused = curl(apache.url("cgi-bin/bvorder" + script + ".pl"), big);
            QVERIFY2(refused.exit == 0 && refused.status == 413,
                     qPrintable(script + ": " + QString::number(refused.exit) + " " + QString::number(refused.status)
                                + " " + refused.err));
        }
        QCOMPARE(QDir(mails).entryList(QDir::Files).size(), 6);

        // The search by a posted form, and one past 2 MB.
        const QString search = mailRoot.filePath("ricerca.txt");
        testfiles::writeFile(search, "q=frusta");
        const CurlAnswer found = curl(apache.url("cgi-bin/bvsearch" + code + ".pl"), search, true);
        QVERIFY2(found.exit == 0 && found.status == 200 && found.out.contains("CU-UTE-04"), found.err + found.out.left(400));
        testfiles::writeFile(search, "q=frusta&x=" + QByteArray(3 * 1024 * 1024, 'y'));
        const CurlAnswer tooBig = curl(apache.url("cgi-bin/bvsearch" + code + ".pl"), search);
        QVERIFY2(tooBig.exit == 0 && tooBig.status == 413, qPrintable(QString::number(tooBig.exit) + " "
                                                                      + QString::number(tooBig.status) + " " + tooBig.err));
    }

    // The address changes, the demo's pages posting to the order script of the new one: the
    // upload asks the new address for that script before it forwards anything to it; where the
    // scripts folder now set is one whose scripts the host shows as text, nothing is forwarded.
    void addressAskedForThePagesOrderScript_data()
    {
        QTest::addColumn<QString>("cgi"); // the scripts folder in the new address
        QTest::addColumn<bool>("held");
        QTest::newRow("scripts run") << "cgi-bin" << false;
        QTest::newRow("scripts shown as text") << "script" << true;
    }
    void addressAskedForThePagesOrderScript()
    {
        QFETCH(QString, cgi);
        QFETCH(bool, held);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("www/cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        WebHost web;
        QVERIFY(web.start(root.filePath("www"), root.filePath("www/cgi-bin"), "ok"));
        orv::upload::AccountFTP account = accountOn(s, server);
        QVERIFY(!account.host.isEmpty());
        account.folderCGI = "www/cgi-bin";
        const auto address = [&](const QString& url, const QString& scripts) {
            s.setAddress(url, QString(), scripts);
            const orv::store::SiteSettings site{url, QString(), scripts};
            account.urlNegozio = orv::store::URLSito(site) + "/index.htm";
            account.urlOrdine = orv::store::URLCgi(site) + "/bvorder" + orv::store::CodiceSito(site, QString()) + ".pl";
            return orv::store::CodiceSito(site, QString());
        };
        const QString first = address(QStringLiteral("http://127.0.0.1:%1").arg(web.port), "cgi-bin");
        QVERIFY(s.build());
        s.ui.clear();
        s.ui.no();
        QVERIFY(orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run());
        const QString scripts = root.filePath("www/cgi-bin");
        const QByteArray before = testfiles::readFile(scripts + "/bvorder" + first + ".pl");
        QVERIFY(before.startsWith("#!"));

        const QString now = address(QStringLiteral("http://localhost:%1").arg(web.port), cgi);
        QVERIFY(now != first);
        account.folderCGI = "www/" + cgi;
        QVERIFY(s.build());
        s.ui.clear();
        if (held)
            s.ui.yes(); // the new scripts folder is made
        s.ui.no();
        const bool done = orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run();
        const QString end = s.ui.texts().value(s.ui.texts().size() - 1);
        const QByteArray after = testfiles::readFile(scripts + "/bvorder" + first + ".pl");
        if (held) {
            QVERIFY2(!done && end.contains("gli script non vengono eseguiti"), qPrintable(end));
            QCOMPARE(after, before);
            return;
        }
        QVERIFY2(done, qPrintable(end));
        QVERIFY2(after.contains("Status: 307 Temporary Redirect")
                     && after.contains("\n" + QStringLiteral("http://localhost:%1/cgi-bin/bvorder%2.pl\n")
                                                   .arg(web.port).arg(now).toUtf8()),
                 after.left(600));
    }

    // The address typed anew with http:// on the same host, which the host sends on to https:
    // an order of a page of before, reaching the earlier script (now a forwarder) over https, is
    // sent on over https at once (a browser following the host's own redirect of the plain
    // address would drop the order); reached over plain http, or by another host name, as typed.
    void forwarderKeepsTheSecureScheme_data()
    {
        QTest::addColumn<QString>("https");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("to");
        QTest::newRow("over https") << "on" << "www.example.com" << "https://www.example.com";
        QTest::newRow("over https, with a port") << "on" << "WWW.example.com:8443" << "https://WWW.example.com:8443";
        QTest::newRow("over http") << "" << "www.example.com" << "http://www.example.com";
        QTest::newRow("over https, another host") << "on" << "shop.example.net" << "http://www.example.com";
    }
    void forwarderKeepsTheSecureScheme()
    {
        QFETCH(QString, https);
        QFETCH(QString, host);
        QFETCH(QString, to);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        QVERIFY(s.build());
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        const orv::upload::AccountFTP account = accountOn(s, server);
        QVERIFY(!account.host.isEmpty());
        const auto upload = [&] {
            s.ui.clear();
            s.ui.no(); // no look at the shop
            return orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run();
        };
        QVERIFY(upload());
        s.setAddress("http://www.example.com", "negozio", "cgi-bin");
        const QString code = orv::store::CodiceSito({"http://www.example.com", "negozio", "cgi-bin"}, QString());
        QVERIFY(s.build());
        QVERIFY(upload());
        const QString cgi = root.filePath("cgi-bin");
        const QString first = QLatin1String(DemoSite::kSiteCode);
        QVERIFY(testfiles::readFile(cgi + "/bvorder" + first + ".pl").contains("Status: 307"));

        QProcessEnvironment request;
        if (!https.isEmpty())
            request.insert("HTTPS", https);
        request.insert("HTTP_HOST", host);
        const QStringList whisk = priceListLine(cgi + "/prezzi" + code + ".csv", "CU-UTE-04");
        QVERIFY(whisk.size() >= 6);
        const CgiAnswer moved = runCgi(cgi + "/bvorder" + first + ".pl", "POST", orderOf(whisk, whisk[4]), {}, {}, request);
        QVERIFY2(moved.started && moved.out.startsWith("Status: 307"), moved.out.left(400) + moved.err);
        QVERIFY2(moved.out.contains("\r\nLocation: " + to.toUtf8() + "/cgi-bin/bvorder" + code.toUtf8() + ".pl\r\n"),
                 moved.out.left(400));
        QVERIFY2(moved.err.isEmpty(), moved.err);
    }

    // The shop's address and the whisk's price change; an order from a page of before (posted
    // during the upload, or after it) or of after reaches the owner once, priced from today's
    // list and marked where the customer saw another price; a link to the earlier order script
    // leads back to the cart.
    void ordersOfEveryPageReachTheOwnerOnce_data()
    {
        QTest::addColumn<bool>("pageOfBefore");
        QTest::addColumn<bool>("duringTheUpload");
        QTest::addColumn<QString>("method");
        QTest::newRow("page of before, after the upload") << true << false << "POST";
        QTest::newRow("page of before, during the pages' upload") << true << true << "POST";
        QTest::newRow("page of after") << false << false << "POST";
        QTest::newRow("a link to the earlier script") << true << false << "GET";
    }
    void ordersOfEveryPageReachTheOwnerOnce()
    {
        QFETCH(bool, pageOfBefore);
        QFETCH(bool, duringTheUpload);
        QFETCH(QString, method);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        // Every mail kept, one after the other.
        const QString sendmail = s.env.root() + "/sendmail";
        testfiles::writeFile(sendmail, "#!/bin/sh\n{ echo '<<<posta>>>'; cat; } >> \"$0.mail\"\n");
        QVERIFY(QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        s.sql("UPDATE generale SET sendmail = '" + sendmail + "'");
        QVERIFY(s.build());
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        const orv::upload::AccountFTP account = accountOn(s, server);
        QVERIFY(!account.host.isEmpty());
        const QString cgi = root.filePath("cgi-bin");
        const QString first = QLatin1String(DemoSite::kSiteCode);
        s.ui.clear();
        s.ui.no();
        QVERIFY(orv::upload::UploadRun(s.ui, s.program, s.site, s.scripts, account).run());
        // The whisk as the page of before shows it.
        const QStringList whisk = priceListLine(cgi + "/prezzi" + first + ".csv", "CU-UTE-04");
        QVERIFY2(whisk.size() >= 6 && whisk[4] == "7.90", qPrintable(whisk.join('|')));

        const orv::store::SiteSettings& site = kMovedShop;
        const QString code = orv::store::CodiceSito(site, QString());
        moveShopAndDoubleWhisk(s);
        QVERIFY(s.build());

        // The order as the customer's browser sends it: to the page's script, and on where it
        // answers 307 with the same form.
        CgiAnswer answer;
        const auto order = [&] {
            const QString script = cgi + "/bvorder" + (pageOfBefore ? first : code) + ".pl";
            const QByteArray body = method == "POST" ? orderOf(whisk, pageOfBefore ? "7.90" : "15.80") : QByteArray();
            answer = runCgi(script, method, body);
            const QRegularExpressionMatch moved =
                QRegularExpression("^Status: 307[^\n]*\r?\n(?:.*\n)*?Location: ([^\r\n]+)")
                    .match(QString::fromUtf8(answer.out));
            if (moved.hasMatch()) {
                const QUrl to(moved.captured(1));
                QCOMPARE(to.toString(), orv::store::URLCgi(site) + "/bvorder" + code + ".pl");
                answer = runCgi(cgi + "/" + to.fileName(), method, body);
            }
        };
        bool ordered = false;
        s.ui.clear();
        s.ui.no();
        orv::upload::UploadRun run(s.ui, s.program, s.site, s.scripts, account);
        bool pagesPass = false;
        QObject::connect(&run, &orv::upload::UploadRun::captionChanged, &run, [&](const QString& caption) {
            pagesPass = caption.endsWith("Aggiornamento cartella del catalogo");
        });
        QObject::connect(&run, &orv::upload::UploadRun::logLine, &run, [&](const QString& line) {
            if (duringTheUpload && pagesPass && !ordered && line.startsWith("STOR ")) {
                ordered = true;
                order();
            }
        });
        QVERIFY(run.run());
        if (!duringTheUpload)
            order();
        QVERIFY2(answer.started, answer.err);
        const QByteArray mails = testfiles::readFile(sendmail + ".mail");
        if (method == "GET") {
            QVERIFY2(answer.out.startsWith("Status: 200") && answer.out.contains("Torna al carrello</a>"),
                     answer.out.left(600) + answer.err);
            QVERIFY(!QFile::exists(sendmail + ".mail"));
            return;
        }
        QVERIFY2(answer.out.startsWith("Status: 303"), answer.out.left(600) + answer.err);
        QCOMPARE(mails.count("<<<posta>>>"), 1);
        QVERIFY2(mails.contains("[CU-UTE-04] Frusta in acciaio - EUR 15,80") && mails.contains("Totale: EUR 15,80"),
                 mails);
        QCOMPARE(mails.contains("diverso dal prezzo del catalogo"), pageOfBefore);
    }
};

QTEST_MAIN(ServedScriptsTest)
#include "served_scripts_test.moc"
