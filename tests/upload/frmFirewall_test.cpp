// The advanced FTP settings dialog: what it shows without a file, what OK writes (never the
// password), refused ports, and Reset.
#include "platform/ftp/FtpClient.h"
#include "platform/sys/Secrets.h"
#include "store/Ports.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "upload/UploadSettings.h"
#include "upload/frmFirewall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

using testfiles::readFile;

class FrmFirewallTest : public QObject {
    Q_OBJECT
private:
    TestEnv env;
    ScriptedMessaggi ui;
    QString folder;

private slots:
    void init()
    {
        orv::store::setMessaggi(&ui);
        folder = env.root() + "/cat" + QString::number(QRandomGenerator::global()->generate());
        QDir().mkpath(folder);
        ui.clear();
    }

    void defaultsWithoutFile()
    {
        frmFirewall d(folder);
        QVERIFY(d.optConn[1]->isChecked());
        QCOMPARE(d.cboType->currentIndex(), -1);
        QCOMPARE(d.txtFTPport->text(), QStringLiteral("21"));
        QCOMPARE(d.txtPort->text(), QString());
        QVERIFY(!d.chkDisc->isChecked());
        d.grab().save(QDir::tempPath() + "/frmFirewall.png");

        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(readFile(folder + "/firewall.net"),
                 QByteArray("MODE: 1\r\nHOST: \r\nTYPE: -1\r\nPORT: \r\nFPRT: 21\r\nUSER: \r\nDISC: 0\r\n"));
        orv::ftp::FtpClient client;
        QVERIFY(!orv::upload::CaricaFirewall(folder, client));
        QCOMPARE(client.firewallType, 0);
        QCOMPARE(client.port, 21);
        QVERIFY(!client.activeMode);
    }

    // Shown on a small screen (offscreen: 800x600), the dialog fits on it and every note shows
    // whole: wrapped to the dialog's width, no line cut off.
    void notesShowWholeOnASmallScreen()
    {
        frmFirewall d(folder);
        d.resize(800 * 2 / 3, 600 * 2 / 3);  // the most a window is given at first on 800x600
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.grab().save(QDir::tempPath() + "/frmFirewall-800x600.png");
        const QRect screen = d.screen()->availableGeometry();
        QVERIFY2(screen.contains(QRect(screen.topLeft(), d.frameGeometry().size())),
                 qPrintable(QStringLiteral("%1x%2").arg(d.frameGeometry().width()).arg(d.frameGeometry().height())));
        int notes = 0;
        // The settings scroll where the screen is short of room: each note is whole in them.
        auto* scroll = d.findChild<QScrollArea*>();
        QWidget* body = scroll ? scroll->widget() : &d;
        for (QLabel* label : d.findChildren<QLabel*>()) {
            if (!label->wordWrap() || !label->isVisible())
                continue;
            ++notes;
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            const QRect placed(label->mapTo(body, QPoint()), label->size());
            QVERIFY2(body->rect().contains(placed), qPrintable(label->text()));
            for (QWidget* box = label->parentWidget(); box != body; box = box->parentWidget()) {
                const QRect inBox(label->mapTo(box, QPoint()), label->size());
                QVERIFY2(box->rect().contains(inBox), qPrintable(label->text()));
            }
        }
        QCOMPARE(notes, 5); // with the encryption group's note and its state of the last connection
    }

    // Requiring TLS: written only when ticked, read back into the client the upload and the
    // folder browser use.
    void requireTlsRoundTrip()
    {
        frmFirewall d(folder);
        QVERIFY(!d.chkTLS->isChecked());
        d.chkTLS->setChecked(true);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(readFile(folder + "/firewall.net").endsWith("DISC: 0\r\nTLSR: 1\r\n"));
        orv::ftp::FtpClient client;
        orv::upload::CaricaFirewall(folder, client);
        QVERIFY(client.requireTls);
        frmFirewall again(folder);
        QVERIFY(again.chkTLS->isChecked());
    }

    // The connections that send files at once: four unless set, the file unchanged for it;
    // another number is written, read back and shown; a number out of range in the file is
    // brought within 1 to 8.
    void connectionsRoundTrip_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<QByteArray>("line"); // written to the file
        QTest::newRow("default") << 4 << QByteArray();
        QTest::newRow("one") << 1 << QByteArray("CONN: 1\r\n");
        QTest::newRow("eight") << 8 << QByteArray("CONN: 8\r\n");
    }
    void connectionsRoundTrip()
    {
        QFETCH(int, set);
        QFETCH(QByteArray, line);
        frmFirewall d(folder);
        QCOMPARE(d.spnConnessioni->value(), 4);
        d.spnConnessioni->setValue(set);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(readFile(folder + "/firewall.net"),
                 "MODE: 1\r\nHOST: \r\nTYPE: -1\r\nPORT: \r\nFPRT: 21\r\nUSER: \r\nDISC: 0\r\n" + line);
        QCOMPARE(orv::upload::readFirewall(folder).connections, set);
        frmFirewall again(folder);
        QCOMPARE(again.spnConnessioni->value(), set);
    }
    void connectionsOutOfRange()
    {
        for (const auto& [text, read] : {std::pair{"0", 1}, {"99", 8}, {"tre", 4}, {"2", 2}}) {
            testfiles::writeFile(folder + "/firewall.net", QByteArray("MODE: 1\r\nCONN: ") + text + "\r\n");
            QCOMPARE(orv::upload::readFirewall(folder).connections, read);
        }
    }

    // The settings round trip; the password goes to the keyring, never to the file.
    void okWritesTheFileAndKeyring()
    {
        frmFirewall d(folder);
        d.optConn[0]->setChecked(true);
        d.txtHost->setText("  fw.example.it ");
        d.cboType->setCurrentIndex(4);
        d.txtPort->setText("40021");
        d.txtFTPport->setText("2121");
        d.txtUsername->setText("guardia");
        d.txtPassword->setText(" segreta ");
        d.chkDisc->setChecked(true);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(readFile(folder + "/firewall.net"),
                 QByteArray("MODE: 0\r\nHOST: fw.example.it\r\nTYPE: 4\r\nPORT: 40021\r\n"
                            "FPRT: 2121\r\nUSER: guardia\r\nDISC: 1\r\n"));
        QCOMPARE(orv::sys::secretStore().read(orv::upload::firewallPasswordKey(folder)).value_or(QString()), QStringLiteral("segreta"));

        orv::ftp::FtpClient client;
        QVERIFY(orv::upload::CaricaFirewall(folder, client));
        QVERIFY(client.activeMode);
        QCOMPARE(client.firewallType, 4);
        QCOMPARE(client.firewallPort, 40021);
        QCOMPARE(client.port, 2121);
        QCOMPARE(client.firewallPassword, QStringLiteral("segreta"));

        frmFirewall again(folder);
        QCOMPARE(again.cboType->currentIndex(), 4);
        QCOMPARE(again.txtPort->text(), QStringLiteral("40021"));
        QCOMPARE(again.txtPassword->text(), QStringLiteral("segreta"));
        QVERIFY(again.chkDisc->isChecked());
    }

    // A port line of the file that holds no port from 1 to 65535 shows an empty firewall port
    // and applies 21.
    void portsReadFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("applied");
        QTest::newRow("port") << QByteArray("40021") << "40021" << 40021;
        QTest::newRow("highest") << QByteArray("65535") << "65535" << 65535;
        QTest::newRow("too big") << QByteArray("70000") << "" << 21;
        QTest::newRow("zero") << QByteArray("0") << "" << 21;
        QTest::newRow("negative") << QByteArray("-5") << "" << 21;
        QTest::newRow("text") << QByteArray("abc") << "" << 21;
    }
    void portsReadFromTheFile()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        QFETCH(int, applied);
        testfiles::writeFile(folder + "/firewall.net", "PORT: " + value + "\r\nFPRT: " + value + "\r\n");
        frmFirewall d(folder);
        QCOMPARE(d.txtPort->text(), shown);
        QCOMPARE(d.txtFTPport->text(), QString::number(applied));
        orv::ftp::FtpClient client;
        orv::upload::CaricaFirewall(folder, client);
        QCOMPARE(client.firewallPort, applied);
        QCOMPARE(client.port, applied);
    }

    void badPortsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("ftpPort");
        QTest::newRow("ftp port 0") << "" << "0";
        QTest::newRow("ftp port empty") << "" << "";
        QTest::newRow("ftp port 70000") << "" << "70000";
        QTest::newRow("firewall port text") << "abc" << "21";
    }

    void badPortsRefused()
    {
        QFETCH(QString, port);
        QFETCH(QString, ftpPort);
        frmFirewall d(folder);
        d.txtPort->setText(port);
        d.txtFTPport->setText(ftpPort);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(ui.texts(), QStringList{QStringLiteral("La porta deve essere un numero da 1 a 65535")});
        QVERIFY(!QFile::exists(folder + "/firewall.net"));
    }

    void resetAsksFirst()
    {
        QVERIFY(orv::upload::writeFirewall(folder, {}, nullptr));
        frmFirewall d(folder);
        ui.cancel();
        QTest::mouseClick(d.cmdReset, Qt::LeftButton);
        QVERIFY(QFile::exists(folder + "/firewall.net"));
        frmFirewall e(folder);
        ui.ok();
        QTest::mouseClick(e.cmdReset, Qt::LeftButton);
        QVERIFY(!QFile::exists(folder + "/firewall.net"));
    }
};

QTEST_MAIN(FrmFirewallTest)
#include "frmFirewall_test.moc"
