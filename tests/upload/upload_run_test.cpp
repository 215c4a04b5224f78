// The upload run against a real FTP server on loopback, after real builds of the fixture
// catalogue: what goes, what stays, the bookkeeping, the permissions and the logs.
#include "../generator/BuildFixture.h"

#include "generator/SiteSteps.h"
#include "support/FtpServers.h"
#include "support/TestFiles.h"
#include "upload/KeyValueFile.h"
#include "upload/UploadSettings.h"
#include "upload/UpdateFTP.h"

#include <QFileInfo>
#include <QSet>

using namespace orv::upload;

namespace {

// The names stored by a pass, read from its log.
QSet<QString> storedNames(const QString& log)
{
    QSet<QString> names;
    for (const QString& line : BuildFixture::read(log).split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("STOR ")))
            names.insert(line.mid(5));
    return names;
}

using testfiles::writeFile;

QSet<QString> namesIn(const QString& folder)
{
    const QStringList list = QDir(folder).entryList(QDir::Files);
    return QSet<QString>(list.begin(), list.end());
}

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

        Setup()
        {
            QDir(root.path()).mkpath(QStringLiteral("www/negozio"));
            QDir(root.path()).mkpath(QStringLiteral("www/cgi-bin"));
            if (!server.start(root.path()))
                qFatal("pyftpdlib did not start");
            QString error;
            writeKeyValueFile(f.catalogue + QStringLiteral("/firewall.net"),
                              {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error);
            account.host = QStringLiteral(" FTP://127.0.0.1/ ");
            account.user = QLatin1String(PyFtpServer::kUser);
            account.password = QLatin1String(PyFtpServer::kPassword);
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

        QCOMPARE(namesIn(s.remote("negozio")), namesIn(s.f.site));
        QCOMPARE(namesIn(s.remote("cgi-bin")), namesIn(s.f.scripts));
        QCOMPARE(BuildFixture::read(s.remote("negozio/index.htm")),
                 BuildFixture::read(s.f.site + "/index.htm"));
        QVERIFY(QFileInfo(s.remote("cgi-bin/bvsearch647C.pl")).permissions() & QFileDevice::ExeOther);
        QVERIFY(BuildFixture::read(s.log(2)).contains("SITE chmod 755 bvsearch647C.pl\r\n"));

        // Keys are the bare host, the normalised folder and the name.
        const QString mdb = s.f.catalogue + "/bvftp.mdb";
        QCOMPARE(catalogue_folder::value(mdb, "SELECT count(*) FROM file"),
                 QString::number(namesIn(s.f.site).size() + namesIn(s.f.scripts).size()));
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
        QVERIFY(!rewrittenScripts.contains("bvsearch647C.pl"));

        QVERIFY(s.upload());
        QCOMPARE(storedNames(s.log(1)), rewrittenSite);
        QCOMPARE(storedNames(s.log(2)), rewrittenScripts);
        QVERIFY(BuildFixture::read(s.remote("negozio/cat001.htm")).contains("Maglia di lana"));

        // The logs never hold the password; the second pass works on the first one's login.
        QVERIFY(BuildFixture::read(s.log(1)).contains("PASS (hidden)\r\n\r\n"));
        QVERIFY(!BuildFixture::read(s.log(2)).contains("PASS"));
        for (int pass : {1, 2})
            QVERIFY(!BuildFixture::read(s.log(pass)).contains(QLatin1String(PyFtpServer::kPassword)));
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
        QCOMPARE(texts.at(0), QStringLiteral("La cartella specificata (/www/nuovo/sub)\rnon è presente "
                                            "sul server. Si desidera crearla?"));
        QCOMPARE(texts.at(1), QStringLiteral("La cartella specificata (cgi/bin)\rnon è presente "
                                            "sul server. Si desidera crearla?"));
        QCOMPARE(namesIn(s.root.path() + "/www/nuovo/sub"), namesIn(s.f.site));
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
        const QString log = BuildFixture::read(s.log(1));
        QCOMPARE(log.count("STOR "), 3);
        QVERIFY(!QFileInfo::exists(s.log(2)));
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
};

QTEST_MAIN(UploadRunTest)
#include "upload_run_test.moc"
