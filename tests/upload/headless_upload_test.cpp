// The headless build and upload commands, as a person runs them on a catalogue against a real FTP
// server on loopback: after another template the server holds the site as built, another account
// gets everything, and a firewall password moved out of firewall.net stays in the user's secrets.
#include "../generator/BuildFixture.h"

#include "support/FtpServers.h"
#include "support/TestFiles.h"
#include "upload/KeyValueFile.h"
#include "upload/UploadSettings.h"

#include <QProcess>

#include <algorithm>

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
        const QString net = f.catalogue + "/firewall.net";
        testfiles::writeFile(net, QStringLiteral("MODE: 1\r\nFPRT: %1\r\nPASS: muro\r\nDISC: 0\r\n")
                                      .arg(server.port())
                                      .toUtf8());
        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', "
                                                      "username = '%1', folderFTP = 'shop', "
                                                      "folderCGI = 'cgi-bin'")
                                           .arg(QLatin1String(PyFtpServer::kUser)));

        // The user's own keyring is out of reach: secrets go to the config folder's file.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORVANTA_SECRETS"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        env.insert(QStringLiteral("ORVANTA_FTP_PASSWORD"), QLatin1String(PyFtpServer::kPassword));
        const auto command = [&](const char* tool) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QLatin1String(tool), {f.catalogue, f.program});
            const bool ended = p.waitForFinished(120000);
            const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
            return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString()
                                                                                         : out + "!";
        };
        QCOMPARE(command(ORV_BUILD_TOOL), QString());
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QCOMPARE(tree(root.path() + "/shop"), tree(f.site));
        QCOMPARE(tree(root.path() + "/cgi-bin").keys(), tree(f.scripts).keys()); // scripts go as text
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
        QCOMPARE(tree(root.path() + "/shop"), tree(f.site));
        QCOMPARE(tree(root.path() + "/shop").value("bvxo_offerta.gif"), otherBytes);

        // Another account on the same host and port: everything goes into its home.
        catalogue_folder::sql(f.mdb(), QStringLiteral("UPDATE generale SET username = 'cliente2'"));
        env.insert(QStringLiteral("ORVANTA_FTP_PASSWORD"), QStringLiteral("Altra-pw"));
        QCOMPARE(command(ORV_UPLOAD_TOOL), QString());
        QCOMPARE(tree(root.path() + "/altro/shop"), tree(f.site));
        QCOMPARE(tree(root.path() + "/altro/cgi-bin").keys(), tree(f.scripts).keys());
#endif
    }
};

QTEST_MAIN(HeadlessUploadTest)
#include "headless_upload_test.moc"
