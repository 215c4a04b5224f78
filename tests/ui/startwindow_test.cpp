/*
 * Checks the first start of the program. The program folder is prepared from the shipped data with
 * its "new" and "demo" catalogues, and a StartWindow is built over scripted messages and
 * registered with the store. The shown window must carry the folder in its title, a "Catalogo"
 * root with 8 departments and a counter naming 40, and it must show no message. Closing the window
 * must leave no catalogue database open.
 */
#include <QtTest>

#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"
#include "store/Ports.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "ui/StartWindow.h"

#include <QLabel>
#include <QTreeWidget>

class StartWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The first start opens the demo shop in the program folder and shows its tree.
    void firstStartShowsTheDemoShop()
    {
        TestEnv env;
        const QString shipped = QStringLiteral(ORV_SOURCE_DATA_DIR);
        QString error;
        QVERIFY2(orv::sys::prepareProgramFolder(shipped, &error, {"new", "demo"}), qPrintable(error));
        QVERIFY2(orv::store::ensureEmptyCatalogue(orv::sys::programFolder(), shipped + "/new", &error),
                 qPrintable(error));
        QVERIFY2(orv::store::ensureDemoCatalogue(orv::sys::programFolder(), shipped + "/demo", &error),
                 qPrintable(error));

        ScriptedMessaggi messaggi;
        StartWindow window(messaggi);
        // The window is registered with the store only after it is built, so the store can reach
        // it and the scripted messages while it is shown.
        orv::store::setMessaggi(&messaggi);
        orv::store::setMainWindow(&window);
        window.show();

        QCOMPARE(window.windowTitle(), "Brenvalo - " + orv::sys::programFolder());
        QTreeWidgetItem* root = window.tvwCategorie->topLevelItem(0);
        QVERIFY(root);
        QCOMPARE(root->text(0), QStringLiteral("Catalogo"));
        QCOMPARE(root->childCount(), 8);
        QVERIFY(window.lblContatore->text().contains(QStringLiteral("40")));
        QVERIFY(messaggi.shown().isEmpty());

        window.close();
        // Closing the window must release the catalogue database held in the shared catalogue
        // state.
        QVERIFY(!orv::store::catalogState().dbCatalogo);
        // Both registrations are cleared before the window and messages go out of scope, so the
        // store keeps no pointers to destroyed objects.
        orv::store::setMainWindow(nullptr);
        orv::store::setMessaggi(nullptr);
    }
};

QTEST_MAIN(StartWindowTest)
#include "startwindow_test.moc"
