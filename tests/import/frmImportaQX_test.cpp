// The option dialogs: what they show for a recorded option line and what OK answers.
#include "import/frmImportaQX.h"
#include "import/frmImportaQXProg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class FrmImportaQXTest : public QObject {
    Q_OBJECT

private slots:
    void recordedLine_data()
    {
        QTest::addColumn<bool>("edition3");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("answer");
        QTest::newRow("first import 2") << false << "" << "111011";
        QTest::newRow("first import 3") << true << "" << "1110111100";
        QTest::newRow("recorded") << false << "121110" << "121110";
        QTest::newRow("offer unselected") << false << "110110" << "110110";
        QTest::newRow("one digit") << false << "1" << "100000";
        QTest::newRow("out of range list") << false << "191011" << "111011";
        QTest::newRow("grey box") << false << "211211" << "211211";
        QTest::newRow("edition 3") << true << "1671102021" << "1671102021";
        QTest::newRow("six prices refused in 2") << false << "167011" << "111011";
    }

    void recordedLine()
    {
        QFETCH(bool, edition3);
        QFETCH(QString, recorded);
        QFETCH(QString, answer);
        frmImportaQX dialog(edition3, recorded);
        QCOMPARE(dialog.objectName(), edition3 ? QString("frmImportaQX3") : QString("frmImportaQX"));
        QVERIFY(dialog.answer().isEmpty());
        dialog.findChild<QPushButton*>("cmdOK")->click();
        QCOMPARE(dialog.answer(), answer);
    }

    void initialState()
    {
        frmImportaQX dialog(true, {});
        QCOMPARE(dialog.cboPrezzo->count(), 6);
        QCOMPARE(dialog.cboOfferta->count(), 7);
        QCOMPARE(dialog.cboPrezzo->currentText(), QString("prezzo 1"));
        QCOMPARE(dialog.cboOfferta->currentText(), QString("(nessuno)"));
        QVERIFY(dialog.findChild<QRadioButton*>("optAggiornamento(0)")->isChecked());
        QVERIFY(dialog.findChild<QCheckBox*>("chkVista(1)")->isChecked());
        QVERIFY(!dialog.findChild<QCheckBox*>("chkVista(2)")->isChecked());
        QCOMPARE(dialog.windowTitle(), QString("Brenvalo - Importazione da Ordalis"));
        dialog.findChild<QPushButton*>("cmdAnnulla")->click();
        QVERIFY(dialog.answer().isEmpty());
        dialog.grab().save(QDir::temp().filePath("frmImportaQX3.png"));
    }

    void progressCannotBeClosed()
    {
        frmImportaQXProg w(false);
        w.show();
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(w.findChild<QLabel*>("lblProg(0)")->text(), QString("Importazione in corso..."));
    }
};

QTEST_MAIN(FrmImportaQXTest)
#include "frmImportaQX_test.moc"
