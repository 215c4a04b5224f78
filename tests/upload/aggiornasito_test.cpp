// The update-site command after its reminder, on the open catalogue: the check that the site was
// built, the options, and the upload with the account of the settings row and the keyring.
#include "../generator/BuildFixture.h"

#include "generator/SiteSteps.h"
#include "platform/sys/Secrets.h"
#include "support/FtpServers.h"
#include "upload/AggiornaSito.h"
#include "upload/KeyValueFile.h"

using namespace orv::upload;

namespace {

class ScriptedWindows : public UpdateWindows {
public:
    QStringList shown;
    bool options = true;
    bool confirmOfflineTemplate() override
    {
        shown << "frmAvvisoCD";
        return true;
    }
    bool chooseOptions() override
    {
        shown << "frmImpostaFTP";
        return options;
    }
    void showUpload(UploadRun& run) override
    {
        shown << "frmFTP";
        result = run.run();
    }
    bool result = false;
};

bool built(BuildFixture& f)
{
    orv::generator::SiteSteps steps;
    RecordingPort port;
    return f.build(steps, port) == orv::generator::BuildExit::Finished;
}

} // namespace

class AggiornaSitoTest : public QObject {
    Q_OBJECT
private slots:
    void needsABuildFirst()
    {
        BuildFixture f;
        ScriptedWindows w;
        f.ui.clear();
        AggiornaSito(w);
        QCOMPARE(f.ui.texts(), QStringList{"E' necessario costruire il catalogo prima di aggiornare il sito"});
        QVERIFY(w.shown.isEmpty());
    }

    void cancelledOptionsSendNothing()
    {
        BuildFixture f;
        QVERIFY(built(f));
        ScriptedWindows w;
        w.options = false;
        f.ui.clear();
        AggiornaSito(w);
        QCOMPARE(w.shown, QStringList{"frmImpostaFTP"});
        QVERIFY(f.ui.texts().isEmpty());
    }

    // The account comes from the settings row and the password from the keyring.
    void uploadsWithTheCataloguesAccount()
    {
        BuildFixture f;
        QVERIFY(built(f));
        QTemporaryDir root;
        QDir(root.path()).mkpath("shop");
        QDir(root.path()).mkpath("cgi-bin");
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        QString error;
        QVERIFY(writeKeyValueFile(f.catalogue + "/firewall.net",
                                  {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error));
        f.sql(QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', username = '%1', "
                             "folderFTP = 'shop', folderCGI = 'cgi-bin'")
                  .arg(QLatin1String(PyFtpServer::kUser)));
        QVERIFY(orv::sys::saveFtpPassword(f.catalogue, QLatin1String(PyFtpServer::kPassword)));
        ScriptedWindows w;
        f.ui.clear();
        f.ui.no();
        AggiornaSito(w);
        QCOMPARE(w.shown, (QStringList{"frmImpostaFTP", "frmFTP"}));
        QVERIFY(w.result);
        QVERIFY(QFile::exists(root.path() + "/shop/index.htm"));
        QVERIFY(QFile::exists(root.path() + "/cgi-bin/search647C.csv"));
    }
};

QTEST_MAIN(AggiornaSitoTest)
#include "aggiornasito_test.moc"
