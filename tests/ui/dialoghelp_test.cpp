// The settings dialogs open their help page from "?" and from F1; so do the import's dialogs,
// reached through File › Importa da Ordalis.
#include "support/AccessFixtures.h"
#include "support/FirstStart.h"

#include "platform/sys/Settings.h"

#include "platform/sys/SystemServices.h"
#include "store/ChooseCatalog.h"
#include "ui/frmLingue.h"
#include "ui/frmReplica.h"
#include "ui/frmTags.h"
#include "ui/frmTemplate.h"
#include "ui/frmVetrina.h"
#include "upload/frmBrowse.h"
#include "upload/frmFirewall.h"
#include "upload/frmImpostaFTP.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

using Factory = std::function<std::unique_ptr<QDialog>(QWidget*)>;
// Registering the factory type lets the data rows carry a dialog factory through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(Factory)

namespace {

template <typename T>
Factory make()
{
    // Each row builds its own dialog with the given parent, and the unique_ptr destroys it when
    // the test body's scope ends.
    return [](QWidget* parent) { return std::unique_ptr<QDialog>(new T(parent)); };
}

// The upload's dialogs work on the open catalogue's folder.
template <typename T>
Factory makeForCatalogue()
{
    // The catalogue folder is read when the factory runs, inside the test body after FirstStart,
    // not when the data rows are made.
    return [](QWidget* parent) {
        return std::unique_ptr<QDialog>(new T(orv::store::catalogState().CartellaCatalogo, parent));
    };
}

// The dialogs of one run, in the order they come up; each step gets the modal dialog shown.
using Step = std::function<void(QDialog*)>;

// A modal dialog's exec blocks the code that opened it, so the steps run from timers that poll
// every 10 ms for the active modal dialog.
void whenShown(QList<Step> steps)
{
    if (steps.isEmpty())
        return;
    QTimer::singleShot(10, [steps]() mutable {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // While no modal dialog is shown yet, or one is closing and the next is not up, the same
        // list is tried again.
        if (!d || !d->isVisible()) {
            whenShown(steps);
            return;
        }
        // The timer for the remaining steps is armed before this step runs, because the step's
        // click may open the next modal dialog at once and block until that one closes.
        const Step step = steps.takeFirst();
        whenShown(steps);
        step(d);
    });
}

// "?" and F1 of the dialog shown.
void askHelp(QDialog* d)
{
    // qFail records the failure but does not leave the function, so the return keeps the click
    // away from a null button.
    auto* help = d->findChild<QPushButton*>("cmdHelp");
    if (!help) {
        QTest::qFail(qPrintable(d->objectName() + " has no \"?\""), __FILE__, __LINE__);
        return;
    }
    // Help is asked twice per dialog, which is why the import test expects two URLs for each
    // dialog seen.
    QTest::mouseClick(help, Qt::LeftButton);
    QTest::keyClick(d, Qt::Key_F1);
}

}  // namespace

class DialogHelpTest : public QObject {
    Q_OBJECT
private slots:
    void helpFromButtonAndF1_data()
    {
        QTest::addColumn<Factory>("dialog");
        QTest::addColumn<QString>("page");
        QTest::newRow("frmLingue") << make<frmLingue>() << "pagine/lingue1.htm";
        QTest::newRow("frmReplica") << make<frmReplica>() << "pagine/lingue1.htm";
        QTest::newRow("frmTemplate") << make<frmTemplate>() << "pagine/template.htm";
        QTest::newRow("frmVetrina") << make<frmVetrina>() << "pagine/vetrina.htm";
        QTest::newRow("frmBrowse") << make<frmBrowse>() << "pagine/cartelle.htm";
        QTest::newRow("frmFirewall") << makeForCatalogue<frmFirewall>() << "pagine/ftpadv.htm";
        QTest::newRow("frmImpostaFTP") << makeForCatalogue<frmImpostaFTP>() << "pagine/impostaftp.htm";
        QTest::newRow("frmTags") << make<frmTags>() << "pagine/tag.htm";
    }
    void helpFromButtonAndF1()
    {
        QFETCH(Factory, dialog);
        QFETCH(QString, page);
        FirstStart app;
        QList<QUrl> opened;
        // The opener records each URL and reports success, so no browser starts during the test.
        orv::sys::setDocumentOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        {
            // The inner scope destroys the dialog before the opener is reset.
            const std::unique_ptr<QDialog> d = dialog(app.window);
            d->show();
            d->activateWindow();
            // F1 only reaches the dialog once it is the active window.
            QVERIFY(QTest::qWaitForWindowActive(d.get()));
            QTest::mouseClick(d->findChild<QPushButton*>("cmdHelp"), Qt::LeftButton);
            QTest::keyClick(d.get(), Qt::Key_F1);
            d->close();
        }
        // The opener captures opened by reference, so it is cleared before opened goes out of
        // scope.
        orv::sys::setDocumentOpener({});
        const QUrl expected = QUrl::fromLocalFile(orv::sys::programFolder() + "/help/" + page);
        // One URL comes from the "?" button and one from F1, both for the row's page below the
        // program's help folder.
        QCOMPARE(opened, (QList<QUrl>{expected, expected}));
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    void importDialogsFromTheMenu_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QStringList>("dialogs");
        // edition is the row chosen in lstQX, key the settings group, and database the fixture
        // file; the multi-company run has a third dialog.
        QTest::newRow("single company") << 0 << "quarzo2000" << "qx2.mdb"
                                        << QStringList{"frmQXChoose", "frmImportaQX"};
        QTest::newRow("edition 3") << 3 << "QXV3" << "qx3.mdb"
                                   << QStringList{"frmQXChoose", "frmImportaQX3"};
        QTest::newRow("multi company") << 2 << "QXMA2002" << "qxma_main.mdb"
                                       << QStringList{"frmQXChoose", "frmImportaQX", "frmImportaQXMAProg"};
    }
    // Each dialog of the import opens the import's page; the run is cancelled at its last dialog.
    void importDialogsFromTheMenu()
    {
        QFETCH(int, edition);
        QFETCH(QString, key);
        QFETCH(QString, database);
        QFETCH(QStringList, dialogs);
        QVERIFY2(testaccess::missing({database}).isEmpty(), qPrintable(testaccess::missing({database})));
        FirstStart app;
        // pathRete points the settings group at the fixture database.
        QVERIFY(orv::sys::saveSetting(key, "pathRete", "pathRete", testaccess::file(database)));
        // The import is offered once the settings name the invoicing program.
        QVERIFY(orv::sys::saveSetting(key, "AppPath", "AppPath", "/opt/ordalis"));
        // The reload comes after both settings are saved.
        orv::store::RicaricaCatalogo();
        QList<QUrl> opened;
        orv::sys::setDocumentOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        QStringList seen;
        QList<Step> steps;
        steps << [&](QDialog* d) {
            seen << d->objectName();
            askHelp(d);
            auto* list = d->findChild<QListWidget*>("lstQX");
            list->setCurrentRow(edition);
            d->findChild<QPushButton*>("cmdOK")->click();
        };
        steps << [&](QDialog* d) {
            seen << d->objectName();
            askHelp(d);
            d->findChild<QCheckBox*>("chkBackup")->setChecked(false);
            // With three dialogs, the second goes on with cmdOK to reach the third; otherwise the
            // run is cancelled here.
            d->findChild<QPushButton*>(dialogs.size() == 3 ? "cmdOK" : "cmdAnnulla")->click();
        };
        if (dialogs.size() == 3)
            steps << [&](QDialog* d) {
                seen << d->objectName();
                askHelp(d);
                d->findChild<QPushButton*>("cmdAnnulla")->click();
            };
        // The steps are armed before the menu item, because trigger returns only when the whole
        // chain of modal dialogs has ended.
        whenShown(steps);
        app.window->menuItem("mnuImporta(0)")->trigger();
        orv::sys::setDocumentOpener({});
        QCOMPARE(seen, dialogs);
        const QUrl page = QUrl::fromLocalFile(orv::sys::programFolder() + "/help/pagine/importa.htm");
        // For example, the multi-company row sees three dialogs and expects six openings of
        // importa.htm.
        QCOMPARE(opened, QList<QUrl>(2 * dialogs.size(), page));
        QVERIFY2(app.messaggi.shown().isEmpty(), qPrintable(app.messaggi.texts().join(u'\n')));
    }
};

QTEST_MAIN(DialogHelpTest)
#include "dialoghelp_test.moc"
