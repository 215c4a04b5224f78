// A shop owner's first steps: a new catalogue starts as the demo does (one currency, the demo's
// VAT), offers its first department where the owner looks, and the Sito tab says what the built
// shop would lack; the folder chooser says what to choose inside the window and starts at home.
#include <QtTest>

#include "support/FirstStart.h"
#include "ui/MessaggiQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QAbstractButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using orv::store::catalogState;

class FirstDayTest : public QObject {
    Q_OBJECT
private slots:
    void aNewCatalogueStartsWhereTheOwnerLooks()
    {
        FirstStart app;
        frmMain& w = *app.window;
        // The demo: departments, a title and its VAT: nothing to say.
        w.tabGestione->setCurrentIndex(0);
        QVERIFY(!w.fraPrimoReparto->isVisible());
        w.tabGestione->setCurrentIndex(2);
        QVERIFY2(!w.shopWarning->isVisible(), qPrintable(w.shopWarning->text()));

        QTemporaryDir dir;
        app.messaggi.folder(dir.path());
        // A new catalogue asks for its template: the first one is taken.
        QTimer person;
        person.setInterval(20);
        connect(&person, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != "frmTemplate")
                return;
            if (auto* list = modal->findChild<QListWidget*>("lstTemplate"); list && list->count())
                list->setCurrentRow(0);
            if (auto* ok = modal->findChild<QAbstractButton*>("cmdOK"))
                ok->click();
        });
        person.start();
        w.menuItem("mnuNuovo")->trigger();
        person.stop();
        QVERIFY(w.isLoaded());
        QCOMPARE(catalogState().CartellaCatalogo, dir.path());
        QCOMPARE(app.stored("SELECT usa_cambio FROM generale").toInt(), 0);
        // Customers see the prices they pay: VAT included.
        QCOMPARE(app.stored("SELECT ivacompresa FROM generale").toInt(), 1);
        QVERIFY(!w.chkCambio->isChecked());
        QVERIFY(!w.txtValuta[1]->isEnabled());

        // The Sito tab says the shop has no title.
        w.tabGestione->setCurrentIndex(2);
        QVERIFY(w.shopWarning->isVisible());
        QVERIFY2(w.shopWarning->text().contains("Manca il titolo del catalogo"), qPrintable(w.shopWarning->text()));

        // The empty catalogue's pane offers its first department.
        w.tabGestione->setCurrentIndex(0);
        QVERIFY(w.fraPrimoReparto->isVisible());
        QTest::mouseClick(w.cmdPrimoReparto, Qt::LeftButton);
        QCOMPARE(app.stored("SELECT count(*) FROM categorie").toInt(), 1);
        QCOMPARE(app.stored("SELECT iva FROM categorie").toDouble(), 22.0);
        QCOMPARE(w.cboIva->currentText(), "22");
        QVERIFY(!w.fraPrimoReparto->isVisible());
        w.grab().save(QDir::temp().filePath("frmMain-primo-reparto.png"));

        // A department at 0 % where prices include VAT (as a new catalogue shows them) is said on
        // the Sito tab, as is the title.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        FirstStart::type(w.cboIva->lineEdit(), "0");
        w.txtCategorie[14]->setFocus();
        QCOMPARE(app.stored("SELECT iva FROM categorie").toDouble(), 0.0);
        w.tabGestione->setCurrentIndex(2);
        QVERIFY(w.chkIvaCompresa->isChecked());
        QVERIFY2(w.shopWarning->text().contains("un reparto ha l'IVA a 0 %"), qPrintable(w.shopWarning->text()));
        QVERIFY(w.shopWarning->text().contains("Manca il titolo del catalogo"));
        w.grab().save(QDir::temp().filePath("frmMain-avvisi-sito.png"));
        QTest::mouseClick(w.chkIvaCompresa, Qt::LeftButton);
        QVERIFY(!w.chkIvaCompresa->isChecked());
        QVERIFY(!w.shopWarning->text().contains("IVA a 0 %"));  // prices without VAT: nothing to say
        QVERIFY(w.shopWarning->text().contains("Manca il titolo del catalogo"));
    }

    // The folder chooser: a short title, the instruction inside, the home folder to start from.
    void theFolderChooserSaysWhatToChoose()
    {
        TestEnv env;
        MessaggiQt messaggi;
        const QString prompt = "Selezionare la cartella del nuovo catalogo (la cartella deve essere "
                               "preferibilmente vuota):";
        QString title, instruction, folder;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            if (auto* label = dialog->findChild<QLabel*>("lblIstruzione"); label && label->isVisible())
                instruction = label->text();
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        QCOMPARE(messaggi.chooseFolder(prompt, QString()), QString());
        QCOMPARE(title, "Brenvalo - Scelta della cartella");
        QCOMPARE(instruction, prompt);
        QCOMPARE(folder, QDir::homePath());
    }
};

QTEST_MAIN(FirstDayTest)
#include "first_day_test.moc"
