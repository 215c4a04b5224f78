// FTP over TLS as the headless commands meet it, against real servers that require it (vsftpd
// with session reuse, proftpd with mod_tls, pure-ftpd -Y 2): the site and scripts go
// whole, the login never crosses the wire in clear, the certificate is trusted only by the
// fingerprint given, and a server without TLS is left before the login when TLS is required.
#include "../generator/BuildFixture.h"

#include "platform/ftp/FtpTls.h"
#include "support/TlsFtpServers.h"

namespace {

QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files.insert(name, testfiles::readFile(folder + '/' + name));
    return files;
}

// Runs a headless command on the catalogue as a person runs it; its exit code (-1 when it did
// not end) and its output.
struct Command {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString output;
    Command()
    {
        // The user's own secrets, out of the keyring's reach, as the headless test runs them.
        env.remove("ORVANTA_SECRETS");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    int operator()(const char* tool, const BuildFixture& f)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList args{f.catalogue, f.program};
        // The fixture's output folders lie outside the catalogue folder, as the owner chose them.
        if (QLatin1String(tool).endsWith(QLatin1String("build-catalogue")))
            args.prepend(QStringLiteral("--accept-output-folders"));
        p.start(QLatin1String(tool), args);
        // Events are served meanwhile: the recording proxy lives in this process.
        const bool ended = p.waitForStarted(60000)
                           && QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 300000);
        output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

// The catalogue's account: the server behind port on 127.0.0.1, folders shop and cgi-bin.
void accountFor(const BuildFixture& f, quint16 port, const QString& user, const QString& extra)
{
    testfiles::writeFile(f.catalogue + "/firewall.net",
                         QStringLiteral("MODE: 1\r\nFPRT: %1\r\n%2").arg(port).arg(extra).toUtf8());
    catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', "
                                                  "username = '%1', folderFTP = 'shop', "
                                                  "folderCGI = 'cgi-bin'")
                                       .arg(user));
}

// The exchange as the upload logged it (scripts, then shop), for a failing test's message.
QString uploadLogs(const BuildFixture& f)
{
    QString text;
    for (const char* log : {"bvftp2.log", "bvftp1.log"})
        text += QStringLiteral("\n--- %1\n").arg(QLatin1String(log))
                + QString::fromUtf8(testfiles::readFile(f.catalogue + '/' + QLatin1String(log))).right(6000);
    return text;
}

} // namespace

class TlsUploadTest : public QObject {
    Q_OBJECT
private slots:
    void fingerprints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        const QString hex = "50:57:A8:0B:EE:6E:3C:85:8B:F9:B1:F7:9A:5E:45:E4:E7:A4:DD:4C:10:4C:21:D7:7C:F5:4C:3A:E4:65:F1:AD";
        QTest::newRow("as openssl prints it") << hex << true;
        QTest::newRow("lower case, no colons") << QString(hex).remove(':').toLower() << true;
        QTest::newRow("blanks around") << "  " + hex + "\n" << true;
        QTest::newRow("one digit short") << hex.left(hex.size() - 1) << false;
        QTest::newRow("pairs misplaced") << "5:057" + hex.mid(4) << false;
        QTest::newRow("not hex") << QString(hex).replace("AD", "AG") << false;
        QTest::newRow("SHA-1 length") << hex.left(59) << false;
    }
    void fingerprints()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        const QByteArray digest = orv::ftp::ParseFingerprint(text);
        QCOMPARE(digest.size(), read ? 32 : 0);
        if (read)
            QCOMPARE(orv::ftp::FingerprintText(digest),
                     "50:57:A8:0B:EE:6E:3C:85:8B:F9:B1:F7:9A:5E:45:E4:E7:A4:DD:4C:10:4C:21:D7:7C:F5:4C:3A:E4:65:F1:AD");
    }

    void uploadsToServersRequiringTls_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("colons");
        QTest::addColumn<int>("exitCode");
        // vsftpd's anonymous account may not change permissions: the scripts are stored whole and
        // the end says they may not be executable (3).
        QTest::newRow("vsftpd, session reuse required") << int(TlsFtpServer::Vsftpd) << true << 3;
        QTest::newRow("proftpd mod_tls, TLSRequired on") << int(TlsFtpServer::Proftpd) << false << 0;
        QTest::newRow("pure-ftpd -Y 2") << int(TlsFtpServer::PureFtpd) << true << 0;
    }
    void uploadsToServersRequiringTls()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        QFETCH(int, kind);
        QFETCH(bool, colons);
        QFETCH(int, exitCode);
        if (const QString why = TlsFtpServer::unavailable(TlsFtpServer::Kind(kind)); !why.isEmpty())
            QSKIP(qPrintable(why));
        TestCertificate certificate;
        QVERIFY(certificate.make());
        BuildFixture f;
        f.close();
        QTemporaryDir root;
        TlsFtpServer server;
        QVERIFY2(server.start(TlsFtpServer::Kind(kind), root.path(), {"shop", "cgi-bin"}, certificate),
                 qPrintable(server.output()));
        RecordingProxy wire;
        wire.target = server.port();
        accountFor(f, wire.port(), server.user, "TLSR: 1\r\n");

        Command run;
        run.env.insert("ORVANTA_FTP_PASSWORD", server.password);
        run.env.insert("ORVANTA_TRUST_CERT_SHA256",
                       colons ? certificate.fingerprint : QString(certificate.fingerprint).remove(':').toLower());
        QCOMPARE(run(ORV_BUILD_TOOL, f), 0);
        QVERIFY2(run(ORV_UPLOAD_TOOL, f) == exitCode, qPrintable(run.output + server.output()));
        QCOMPARE(tree(root.path() + "/shop"), withoutAspScripts(tree(f.site)));  // a Perl host
        QCOMPARE(tree(root.path() + "/cgi-bin"), tree(f.scripts));
        // In clear only the request for TLS: the account and every command after it went
        // encrypted.
        QVERIFY(wire.sent.startsWith("AUTH TLS\r\n"));
        QVERIFY2(!wire.sent.contains("PASS") && !wire.sent.contains("USER")
                     && !wire.sent.contains(server.password.toUtf8()),
                 wire.sent.left(200).constData());

        // Another fingerprint: refused before the login, and told.
        const QString other = QString(certificate.fingerprint).replace(0, 2, certificate.fingerprint.startsWith("00") ? "01" : "00");
        run.env.insert("ORVANTA_TRUST_CERT_SHA256", other);
        wire.sent.clear();
        QCOMPARE(run(ORV_UPLOAD_TOOL, f), 1);
        QVERIFY2(run.output.contains("Il certificato del server 127.0.0.1 è cambiato")
                     && run.output.contains(certificate.fingerprint) && run.output.contains(other),
                 qPrintable(run.output));
        QVERIFY(wire.sent.startsWith("AUTH TLS\r\n"));
        QVERIFY(!wire.sent.contains("PASS") && !wire.sent.contains("USER"));

        // No fingerprint and nobody to ask: the certificate is shown with its fingerprint and
        // refused.
        run.env.remove("ORVANTA_TRUST_CERT_SHA256");
        QCOMPARE(run(ORV_UPLOAD_TOOL, f), 1);
        QVERIFY2(run.output.contains("è firmato dal server stesso") && run.output.contains(certificate.fingerprint),
                 qPrintable(run.output));
#endif
    }

    void tlsVersions_data()
    {
        QTest::addColumn<QString>("protocols");
        QTest::addColumn<bool>("required");
        QTest::addColumn<int>("exitCode");
        for (const bool required : {false, true}) {
            const QString tail = required ? QStringLiteral(", required") : QStringLiteral(", not required");
            QTest::newRow(qPrintable("TLS 1.2 only" + tail)) << "TLSv1.2" << required << 0;
            QTest::newRow(qPrintable("TLS 1.2 and 1.3" + tail)) << "TLSv1.2 TLSv1.3" << required << 0;
            QTest::newRow(qPrintable("TLS 1.3 only" + tail)) << "TLSv1.3" << required << 0;
            QTest::newRow(qPrintable("TLS 1.1 only" + tail)) << "TLSv1.1" << required << 1;
        }
    }
    // Whatever TLS version a server offers from 1.2 on, the upload goes encrypted, whether the
    // owner required it or not; with none in common it stops before the login, saying why and
    // what to do, and never goes on in clear.
    void tlsVersions()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        QFETCH(QString, protocols);
        QFETCH(bool, required);
        QFETCH(int, exitCode);
        if (const QString why = TlsFtpServer::unavailable(TlsFtpServer::Proftpd); !why.isEmpty())
            QSKIP(qPrintable(why));
        TestCertificate certificate;
        QVERIFY(certificate.make());
        BuildFixture f;
        f.close();
        QTemporaryDir root;
        TlsFtpServer server;
        server.proftpdProtocols = protocols;
        QVERIFY2(server.start(TlsFtpServer::Proftpd, root.path(), {"shop", "cgi-bin"}, certificate),
                 qPrintable(server.output()));
        RecordingProxy wire;
        wire.target = server.port();
        accountFor(f, wire.port(), server.user, required ? "TLSR: 1\r\n" : "");
        Command run;
        run.env.insert("ORVANTA_FTP_PASSWORD", server.password);
        run.env.insert("ORVANTA_TRUST_CERT_SHA256", certificate.fingerprint);
        QCOMPARE(run(ORV_BUILD_TOOL, f), 0);
        const int code = run(ORV_UPLOAD_TOOL, f);
        if (code != exitCode) // whole, where a failing check's message is cut short
            qWarning().noquote() << run.output << server.output() << uploadLogs(f);
        QCOMPARE(code, exitCode);
        QVERIFY(wire.sent.startsWith("AUTH TLS\r\n"));
        QVERIFY2(!wire.sent.contains("PASS") && !wire.sent.contains("USER")
                     && !wire.sent.contains(server.password.toUtf8()),
                 wire.sent.left(200).constData());
        if (exitCode == 0) {
            QCOMPARE(tree(root.path() + "/shop"), withoutAspScripts(tree(f.site)));
            QCOMPARE(tree(root.path() + "/cgi-bin"), tree(f.scripts));
            return;
        }
        QVERIFY2(run.output.contains("La negoziazione della connessione cifrata (TLS) con il server 127.0.0.1 non "
                                     "è riuscita: il server e questo programma non hanno una versione di TLS in "
                                     "comune. Questo programma usa TLS 1.2 e TLS 1.3")
                     && run.output.contains("chiedere al fornitore dello spazio web di attivare TLS 1.2 o TLS 1.3"),
                 qPrintable(run.output));
        QVERIFY(QDir(root.path() + "/shop").isEmpty());
#endif
    }

    // TLS required, a server that offers none: nothing of the account is sent.
    void requiredTlsRefusesAPlainServer()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        BuildFixture f;
        f.close();
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        RecordingProxy wire;
        wire.target = server.port();
        accountFor(f, wire.port(), PyFtpServer::kUser, "TLSR: 1\r\n");
        Command run;
        run.env.insert("ORVANTA_FTP_PASSWORD", PyFtpServer::kPassword);
        QVERIFY2(run(ORV_BUILD_TOOL, f) == 0, qPrintable(run.output));
        QCOMPARE(run(ORV_UPLOAD_TOOL, f), 1);
        QVERIFY2(run.output.contains("Il server 127.0.0.1 non offre connessioni cifrate (TLS)"), qPrintable(run.output));
        QCOMPARE(wire.sent, QByteArray("AUTH TLS\r\n"));
        QVERIFY(QDir(root.path() + "/shop").isEmpty());

        // Not required: as before, in clear.
        accountFor(f, wire.port(), PyFtpServer::kUser, QString());
        QCOMPARE(run(ORV_UPLOAD_TOOL, f), 0);
        QCOMPARE(tree(root.path() + "/shop"), withoutAspScripts(tree(f.site)));  // a Perl host
#endif
    }
};

QTEST_GUILESS_MAIN(TlsUploadTest)
#include "tls_upload_test.moc"
