// The import through the catalogue window's File menu: the demo shop gets the departments and
// articles of qx2.mdb, and the tree shows them.
#include "import/ImportPort.h"
#include "platform/sys/Settings.h"
#include "support/AccessFixtures.h"
#include "support/FirstStart.h"

#include <QAction>
#include <QLabel>

namespace {

// Answers the chooser and the option dialog; the progress is not shown.
class AnsweringImportPort : public orv::importing::ImportPort {
public:
    std::optional<int> chooseEdition() override { return 0; }
    QString chooseOptions(bool) override { return QStringLiteral("111010"); }
    void setBusy(bool) override {}
    void showProgress() override {}
    void setStep(const QString&) override {}
    void setRange(int) override {}
    void advance(int) override {}
    void closeProgress() override {}
    std::optional<qint32> chooseCompany(const QList<orv::importing::Company>&) override
    {
        return std::nullopt;
    }
};

}  // namespace

class FrmMainImportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = testaccess::missing({"qx2.mdb"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void menuImportsIntoTheShownCatalogue()
    {
        FirstStart app;
        frmMain& w = *app.window;
        AnsweringImportPort port;
        orv::importing::setImportPort(&port);
        QVERIFY(orv::sys::saveSetting("quarzo2000", "pathRete", "pathRete",
                                      testaccess::file("qx2.mdb")));
        QAction* item = w.findChild<QAction*>("mnuImporta(0)");
        QVERIFY(item && item->isEnabled());
        QVERIFY(!w.findChild<QAction*>("mnuImporta(1)")->isVisible());
        const int before = w.tvwCategorie->topLevelItem(0)->childCount();
        item->trigger();
        orv::importing::setImportPort(nullptr);
        QCOMPARE(app.messaggi.texts(), QStringList{"Importazione completata"});
        QCOMPARE(w.tvwCategorie->topLevelItem(0)->childCount(), before + 7);
        QVERIFY(w.lblTotaleArticoli->text().endsWith(" 62"));
    }
};

QTEST_MAIN(FrmMainImportTest)
#include "frmmain_import_test.moc"
