// The demo shop uploaded to a server that stores a text upload's bytes as received (vsftpd's
// default), then its scripts run from the server's folder as a web server runs a CGI program:
// each by its own "#!" line, the request in the environment and on the standard input.
#include "../e2e/DemoSite.h"

#include "platform/ftp/FtpClient.h"
#include "support/FtpServers.h"
#include "support/TestFiles.h"
#include "upload/KeyValueFile.h"
#include "upload/UpdateFTP.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {

// pyftpdlib turns a text upload's CR LF into LF, as pure-ftpd and proftpd do; vsftpd keeps them.
// Loaded by the server's Python from its path.
const char* const kKeepTextBytes =
    "from pyftpdlib.handlers import DTPHandler\n"
    "DTPHandler._posix_ascii_data_wrapper = lambda self, chunk: chunk\n";

// Runs a script file as the web server does: its "#!" line names the program.
struct CgiAnswer {
    bool started = false;
    QByteArray out, err;
};
CgiAnswer runCgi(const QString& script, const QString& method, const QByteArray& input,
                 const QString& query = {})
{
    QProcess p;
    QProcessEnvironment env;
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
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    a.out = p.readAllStandardOutput();
    a.err = p.readAllStandardError();
    return a;
}

QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return body;
}

} // namespace

class ServedScriptsTest : public QObject {
    Q_OBJECT
private slots:
    void scriptsRunAsStoredByTheServer()
    {
        DemoSite s{QString()};
        QVERIFY(s.ready());
        // A mail program that keeps the message beside itself.
        const QString sendmail = s.env.root() + "/sendmail";
        testfiles::writeFile(sendmail, "#!/bin/sh\ncat > \"$0.mail\"\n");
        QVERIFY(QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        s.sql("UPDATE generale SET sendmail = '" + sendmail + "'");
        QVERIFY(s.build());
        QCOMPARE(s.exit, orv::generator::BuildExit::Finished);

        QTemporaryDir root, python;
        QVERIFY(QDir(root.path()).mkpath("www") && QDir(root.path()).mkpath("cgi-bin"));
        testfiles::writeFile(python.filePath("sitecustomize.py"), kKeepTextBytes);
        PyFtpServer server;
        qputenv("PYTHONPATH", python.path().toUtf8());
        const bool started = server.start(root.path());
        qunsetenv("PYTHONPATH");
        QVERIFY(started);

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

        QString error;
        QVERIFY(orv::upload::writeKeyValueFile(s.program + "/firewall.net",
                                               {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}},
                                               &error));
        orv::upload::AccountFTP account;
        account.host = "127.0.0.1";
        account.user = PyFtpServer::kUser;
        account.password = PyFtpServer::kPassword;
        account.folderFTP = "www";
        account.folderCGI = "cgi-bin";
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
        const QByteArray order = formBody({{"nome", "Mario"}, {"cognome", "Rossi"},
                                           {"indirizzo", "Via Roma 1"}, {"cap", "00100"},
                                           {"citta", "Roma"}, {"email", "mario.rossi@example.org"},
                                           {"privacy", "1"}, {"righe", "1"},
                                           {"art_chiave_1", article[1]}, {"art_codice_1", article[2]},
                                           {"art_titolo_1", article[3]}, {"art_varianti_1", ""}, {"art_qta_1", "1"},
                                           {"art_prezzo_1", article[4]}, {"art_iva_1", article[5]}});
        const CgiAnswer ordered = runCgi(cgi + "/bvorder" + code + ".pl", "POST", order);
        QVERIFY2(ordered.started && ordered.out.startsWith("Status: 303"), ordered.out.left(400) + ordered.err);
        const QByteArray mail = testfiles::readFile(sendmail + ".mail");
        QVERIFY2(mail.contains("Subject:") && mail.contains("Mario"), mail.left(400));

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
};

QTEST_MAIN(ServedScriptsTest)
#include "served_scripts_test.moc"
