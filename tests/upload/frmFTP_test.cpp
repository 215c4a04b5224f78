// The upload window shows the run: caption, step, progress, the exchange without the password,
// and the log's path; it starts by itself and closes when the run is over.
#include "platform/db/Database.h"
#include "support/FtpServers.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "upload/KeyValueFile.h"
#include "upload/UpdateFTP.h"
#include "upload/frmFTP.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace orv::upload;

// Runs one whole upload through the window against a local FTP server and checks what the window
// shows while the run is going and once it has ended.
class FrmFTPTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheRun()
    {
        TestEnv env;
        // root is the FTP server's root directory; catalogue is the local catalogue folder that
        // holds the database, the settings files and the site and scripts folders.
        QTemporaryDir root, catalogue;
        // "shop" is the remote folder named in the account below, so the uploaded files land in
        // root/shop, which the check after the run looks in.
        QDir(root.path()).mkpath("shop");
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        // The bookkeeping of an empty catalogue.
        {
            // The database is built from the SQL script in the source data folder; the inner block
            // closes the script file as soon as the database exists.
            QFile sql(QStringLiteral(ORV_SOURCE_DATA_DIR "/new/bvftp.sql"));
            QVERIFY(sql.open(QIODevice::ReadOnly));
            orv::db::Database::createFromScript(catalogue.filePath("bvftp.mdb"), QString::fromUtf8(sql.readAll()));
        }
        QDir(catalogue.path()).mkpath("site");
        QDir(catalogue.path()).mkpath("scripts");
        for (const char* name : {"index.htm", "cat001.htm", "logo.gif"})
            testfiles::writeFile(catalogue.filePath(QStringLiteral("site/") + QLatin1String(name)), "contenuto");
        // FPRT points the upload at the server's own port; nullptr means no error text is
        // collected.
        QVERIFY(writeKeyValueFile(catalogue.filePath("firewall.net"),
                                  {{"FPRT:", QString::number(server.port())}}, nullptr));
        QVERIFY(writeKeyValueFile(catalogue.filePath("bvftp.ini"), {{"SHOP:", "0"}}, nullptr));

        // The run is expected to show exactly one message, which the last check counts; no()
        // scripts the answer that message gets.
        ScriptedMessaggi ui;
        ui.no();
        AccountFTP account{"127.0.0.1", PyFtpServer::kUser, PyFtpServer::kPassword, "shop", "cgi-bin", {}, false};
        UploadRun run(ui, catalogue.path(), catalogue.filePath("site"), catalogue.filePath("scripts"), account);
        frmFTP window(run);
        QString shot;
        // The handler runs while the run is still going, on the log line that stores logo.gif. The
        // title and the screenshot are therefore taken mid-run, not after exec() has returned.
        QObject::connect(&run, &UploadRun::logLine, &window, [&](const QString& line) {
            if (line.startsWith("STOR logo.gif")) {
                window.grab().save(QDir::tempPath() + "/frmFTP.png");
                shot = window.windowTitle();
            }
        });
        // exec() blocks until the run is over and the window has closed itself.
        window.exec();
        QCOMPARE(shot, QStringLiteral("Brenvalo - Aggiornamento cartella del catalogo"));
        QVERIFY(QFile::exists(root.path() + "/shop/logo.gif"));
        // The log path is in the catalogue folder, under the name bvftp1.log.
        QCOMPARE(window.txtLogFile->text(), catalogue.filePath("bvftp1.log"));
        QVERIFY(window.txtLog->toPlainText().contains("PASS (hidden)"));
        // The password must not appear in the exchange shown in the window, only the masked PASS
        // line.
        QVERIFY(!window.txtLog->toPlainText().contains(QLatin1String(PyFtpServer::kPassword)));
        QCOMPARE(ui.texts().size(), 1);
    }
};

QTEST_MAIN(FrmFTPTest)
#include "frmFTP_test.moc"
