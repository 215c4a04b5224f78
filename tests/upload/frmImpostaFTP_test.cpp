// The upload options dialog as a person uses it: what a stored choice shows (ticks and which
// groups can be changed), the clicks, and the bytes that OK leaves in bvftp.ini.
#include "store/Ports.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "upload/frmImpostaFTP.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

using testfiles::readFile;

namespace {

// "110": chkImpo(0) and (1) ticked, (2) not.
QString ticks(QCheckBox* const* boxes, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += boxes[i]->isChecked() ? u'1' : u'0';
    return s;
}

QString enabled(QCheckBox* const* boxes, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += boxes[i]->isEnabled() ? u'1' : u'0';
    return s;
}

// Clicks a control where a person does: a check box on its square.
void click(frmImpostaFTP& d, const QString& name)
{
    if (name == "cmdReset") {
        QTest::mouseClick(d.cmdReset, Qt::LeftButton);
        return;
    }
    // The index is the name's last character, so only one-digit indices are reachable: "chkTipo3"
    // gives 3. Any name not starting with chkImpo is taken as a chkTipo box.
    const int i = name.right(1).toInt();
    QCheckBox* box = name.startsWith("chkImpo") ? d.chkImpo[i] : d.chkTipo[i];
    QStyleOptionButton option;
    option.initFrom(box);
    // The indicator's rectangle comes from the box's own style, so the click lands on the square
    // under whatever style the test runs with.
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
}

// Marker for "no bvftp.ini". The comparisons after the clicks and after OK expect readFile to
// return exactly these bytes for an absent file.
const QByteArray kNoFile("<missing>");

}  // namespace

class FrmImpostaFTPTest : public QObject {
    Q_OBJECT
private:
    TestEnv env;
    ScriptedMessaggi ui;
    QString folder;

private slots:
    void init()
    {
        // Messages go to the scripted double, emptied here, so the final check that nothing was
        // shown sees only this row's messages.
        orv::store::setMessaggi(&ui);
        ui.clear();
        // A random folder per row keeps a bvftp.ini written by one row from being read by the
        // next.
        folder = env.root() + "/cat" + QString::number(QRandomGenerator::global()->generate());
        QDir().mkpath(folder);
        testfiles::writeFile(folder + "/bvftp.dat", "index.htm\r\n");  // a build was made
    }
    void cleanup() { orv::store::setMessaggi(nullptr); }

    void fileTicksClicksAndOk_data()
    {
        QTest::addColumn<QByteArray>("stored");   // bvftp.ini before, kNoFile for none
        QTest::addColumn<QString>("impo");        // chkImpo ticks when the dialog opens
        QTest::addColumn<QString>("tipo");        // chkTipo ticks when it opens
        QTest::addColumn<QString>("tipoEnabled"); // which groups can be changed when it opens
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("tipoAfter");   // chkTipo ticks after the clicks
        QTest::addColumn<QString>("enabledAfter");
        QTest::addColumn<QByteArray>("written");  // bvftp.ini after OK

        // With no file, the groups are locked, so clicks on them change nothing. OK with the
        // defaults writes no file.
        QTest::newRow("defaults, groups locked")
            << kNoFile << "110" << "1111" << "0000" << QStringList{"chkTipo0", "chkTipo3"}
            << "1111" << "0000" << kNoFile;
        // Ticking chkImpo2 unlocks the groups. With groups 2 and 3 unticked, TYPE lists only the
        // extensions of groups 0 and 1, each followed by a dot.
        QTest::newRow("ticking the filter frees the groups")
            << kNoFile << "110" << "1111" << "0000"
            << QStringList{"chkImpo2", "chkTipo2", "chkTipo3"} << "1100" << "1111"
            << QByteArray("MODE: 1\r\nSHOP: 1\r\nTYPE: .htm.html.shtm.shtml.css.js.gif.jpg.jpeg.png.bmp.\r\n");
        // The stored ".pl.asp.htm." ticks groups 0 and 3. After chkTipo1 is ticked, the written
        // TYPE puts group 0's and 1's extensions before .pl.asp, so the order follows the groups,
        // not the stored text.
        QTest::newRow("a stored filter opens the groups, ticked by its content")
            << QByteArray("MODE: 0\r\nSHOP: 1\r\nTYPE: .pl.asp.htm.\r\n") << "011" << "1001" << "1111"
            << QStringList{"chkTipo1"} << "1101" << "1111"
            << QByteArray("MODE: 0\r\nSHOP: 1\r\nTYPE: .htm.html.shtm.shtml.css.js.gif.jpg.jpeg.png.bmp.pl.asp.\r\n");
        // "mode:1" and "type:" are still read: chkImpo0 opens ticked and .gif ticks group 1. The
        // file is written back as "MODE: 1" and so on, with "ALL." while the filter is off.
        QTest::newRow("clearing the filter locks the groups, ticks kept")
            << QByteArray("mode:1\r\nSHOP: 0\r\ntype: .gif.\r\n") << "101" << "0100" << "1111"
            << QStringList{"chkImpo2"} << "0100" << "0000"
            << QByteArray("MODE: 1\r\nSHOP: 0\r\nTYPE: ALL.\r\n");
        // With every group unticked, TYPE holds only the closing dot.
        QTest::newRow("the filter with no group lets nothing through")
            << kNoFile << "110" << "1111" << "0000"
            << QStringList{"chkImpo2", "chkTipo0", "chkTipo1", "chkTipo2", "chkTipo3"} << "0000" << "1111"
            << QByteArray("MODE: 1\r\nSHOP: 1\r\nTYPE: .\r\n");
        // MODE 0 opens chkImpo0 unticked. Ticking it gives back "110" with every group, the
        // defaults, so OK deletes the file.
        QTest::newRow("back to the defaults removes the file")
            << QByteArray("MODE: 0\r\nSHOP: 1\r\nTYPE: ALL.\r\n") << "010" << "1111" << "0000"
            << QStringList{"chkImpo0"} << "1111" << "0000" << kNoFile;
        QTest::newRow("reset")
            << QByteArray("MODE: 0\r\nSHOP: 0\r\nTYPE: .csv.\r\n") << "001" << "0010" << "1111"
            << QStringList{"cmdReset"} << "1111" << "0000" << kNoFile;
    }

    void fileTicksClicksAndOk()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, clicks);
        QFETCH(QByteArray, written);
        if (stored != kNoFile)
            testfiles::writeFile(folder + "/bvftp.ini", stored);

        frmImpostaFTP d(folder);
        d.show();
        // Clicks need the window on screen; before exposure they may not reach the boxes.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTEST(ticks(d.chkImpo, 3), "impo");
        QTEST(ticks(d.chkTipo, 4), "tipo");
        QTEST(enabled(d.chkTipo, 4), "tipoEnabled");
        // chkImpo boxes can be changed in every row, whatever is stored.
        QCOMPARE(enabled(d.chkImpo, 3), "111");

        for (const QString& name : clicks)
            click(d, name);
        QTEST(ticks(d.chkTipo, 4), "tipoAfter");
        QTEST(enabled(d.chkTipo, 4), "enabledAfter");
        // Clicks only change the dialog; the file changes on OK alone.
        QCOMPARE(readFile(folder + "/bvftp.ini"), stored);  // nothing is written before OK

        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(readFile(folder + "/bvftp.ini"), written);
        QVERIFY(ui.shown().isEmpty());

        // The next opening shows what was stored.
        frmImpostaFTP again(folder);
        QCOMPARE(ticks(again.chkImpo, 3), ticks(d.chkImpo, 3));
        // chkTipo ticks survive only with the filter on. In the "clearing the filter" row "0100"
        // was kept, but "ALL." is written, so a new dialog would show other ticks.
        if (d.chkImpo[2]->isChecked())
            QCOMPARE(ticks(again.chkTipo, 4), ticks(d.chkTipo, 4));
        QCOMPARE(enabled(again.chkTipo, 4), enabled(d.chkTipo, 4));
    }

    void annullaKeepsTheStoredChoice()
    {
        const QByteArray stored("MODE: 1\r\nSHOP: 1\r\nTYPE: .mdb.csv.\r\n");
        testfiles::writeFile(folder + "/bvftp.ini", stored);
        frmImpostaFTP d(folder);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The screenshot goes to the temp folder and nothing checks it.
        d.grab().save(QDir::temp().filePath("frmImpostaFTP.png"));
        // Reset then Annulla: Reset alone changes only the dialog, so the stored bytes stay as
        // they were.
        QTest::mouseClick(d.cmdReset, Qt::LeftButton);
        QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(readFile(folder + "/bvftp.ini"), stored);
    }
};

QTEST_MAIN(FrmImpostaFTPTest)
#include "frmImpostaFTP_test.moc"
