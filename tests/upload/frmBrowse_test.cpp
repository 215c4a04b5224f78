// The working folders dialog from the File menu: each existing folder takes effect at once and is
// recorded in the settings as the person left it (untouched, reset to the default, chosen or
// typed); a missing folder, a file, a relative path or the root are refused; Annulla keeps all.
#include "generator/MakePages.h"
#include "support/FirstStart.h"
#include "upload/frmBrowse.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using orv::store::catalogState;

namespace {

// Opens the dialog from the menu and runs drive on it.
void withDialog(frmMain& w, const std::function<void(frmBrowse&)>& drive)
{
    bool ran = false;
    // trigger() below blocks while the modal dialog runs its own event loop, and this single-shot
    // timer fires inside that loop. It waits up to 5 seconds for the dialog to become the active
    // modal widget and then hands it to drive. Each drive here ends with OK or Annulla, which lets
    // trigger() return.
    QTimer::singleShot(0, [&] {
        frmBrowse* d = nullptr;
        (void)QTest::qWaitFor([&] {
            d = qobject_cast<frmBrowse*>(QApplication::activeModalWidget());
            return d != nullptr;
        }, 5000);
        // When no dialog appeared, ran stays false and the check after trigger() reports it.
        if (!d)
            return;
        ran = true;
        drive(*d);
    });
    w.findChild<QAction*>("mnuCartelle")->trigger();
    QVERIFY2(ran, "the dialog did not open");
}

} // namespace

class FrmBrowseTest : public QObject {
    Q_OBJECT
private slots:
    void pagesFolder_data()
    {
        QTest::addColumn<QString>("steps");   // reset, browse, type (comma separated)
        QTest::addColumn<QString>("typed");   // what type writes, {tmp} and {file} replaced
        QTest::addColumn<QString>("site");    // CartellaSito after OK ("=" unchanged)
        QTest::addColumn<QString>("setting"); // siteonline stored after OK
        QTest::addColumn<QString>("message"); // the warning, "" none
        // With no step, OK keeps the folder chosen earlier, both as the pages folder and as the
        // stored setting.
        QTest::newRow("untouched") << "" << "" << "=" << "{start}" << "";
        // Reset brings the pages folder back to the catalogue's "online" folder and stores an
        // empty setting.
        QTest::newRow("reset") << "reset" << "" << "{cat}/online" << "" << "";
        QTest::newRow("chosen") << "browse" << "" << "{tmp}" << "{tmp}" << "";
        // The typed trailing slash must not survive: "{tmp}/" is expected back as "{tmp}".
        QTest::newRow("reset, then typed") << "reset,type" << "{tmp}/" << "{tmp}" << "{tmp}" << "";
        // The last step wins, so typing and then resetting ends on the default folder.
        QTest::newRow("typed, then reset") << "type,reset" << "{tmp}" << "{cat}/online" << "" << "";
        QTest::newRow("a file") << "type" << "{file}" << "=" << "{start}"
                                << "La cartella '{file}' è un file, non una cartella: "
                                   "l'impostazione non sarà salvata";
        // An emptied box is refused like a missing folder, and its name shows as ''.
        QTest::newRow("emptied") << "type" << "" << "=" << "{start}"
                                 << "La cartella '' non esiste: l'impostazione non sarà salvata";
        QTest::newRow("missing") << "type" << "{tmp}/nessuna" << "=" << "{start}"
                                 << "La cartella '{tmp}/nessuna' non esiste: l'impostazione non "
                                    "sarà salvata";
        QTest::newRow("root") << "type" << "/" << "=" << "{start}"
                              << "La cartella '/' è la root di un disco: l'impostazione non sarà "
                                 "salvata";
        QTest::newRow("relative") << "type" << "." << "=" << "{start}"
                                  << "La cartella '.' non è un percorso completo: l'impostazione "
                                     "non sarà salvata";
    }
    void pagesFolder()
    {
        QFETCH(QString, steps);
        QFETCH(QString, typed);
        QFETCH(QString, site);
        QFETCH(QString, setting);
        QFETCH(QString, message);
        FirstStart app;
        QTemporaryDir tmp;
        // An empty file in the temporary folder, used by the "a file" row.
        QFile file(tmp.filePath("pagina.htm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString cat = catalogState().CartellaCatalogo;
        // At a first start the pages folder is the catalogue's "online" folder.
        QCOMPARE(catalogState().CartellaSito, cat + "/online");
        QVERIFY(QFileInfo(cat + "/online").isDir());
        // A folder of its own chosen earlier, so that the default and "untouched" differ.
        QTemporaryDir start;
        // A first run of the dialog sets a folder of its own, so that "untouched" (keeps it) and
        // "reset" (back to "online") give different results.
        withDialog(*app.window, [&](frmBrowse& d) {
            FirstStart::type(d.txtCart[0], start.path());
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        });
        const QString before = catalogState().CartellaSito, scripts = catalogState().CartellaScript;
        QCOMPARE(before, start.path());
        // Chosen by the owner: the build will not ask about it.
        QVERIFY(orv::generator::outputFolderAccepted(cat, start.path()));
        // Replaces the placeholders with real paths. For example, "{tmp}/nessuna" becomes the
        // temporary path followed by "/nessuna".
        const auto fill = [&](QString text) {
            return text.replace("{tmp}", tmp.path())
                .replace("{file}", file.fileName())
                .replace("{cat}", cat)
                .replace("{start}", start.path());
        };
        // The scripted messages answer the browse with the temporary folder plus a trailing slash,
        // which the "chosen" row expects stored without the slash.
        if (steps.contains("browse"))
            app.messaggi.folder(tmp.path() + "/");
        QString shownFirst;
        withDialog(*app.window, [&](frmBrowse& d) {
            QCOMPARE(d.windowTitle(), "Brenvalo - Selezione cartelle");
            shownFirst = d.txtCart[0]->text();
            // The steps run in the listed order, and any step other than reset or browse types
            // fill(typed) into the pages box.
            for (const QString& step : steps.split(',', Qt::SkipEmptyParts)) {
                if (step == "reset")
                    QTest::mouseClick(d.cmdCartReset[0], Qt::LeftButton);
                else if (step == "browse")
                    QTest::mouseClick(d.cmdCart[0], Qt::LeftButton);
                else
                    FirstStart::type(d.txtCart[0], fill(typed));
            }
            // Only the "chosen" row saves a picture of the dialog, to the system temporary folder.
            if (QTest::currentDataTag() == QLatin1String("chosen")) {
                d.adjustSize();
                d.grab().save(QDir::temp().filePath("frmBrowse.png"));
            }
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        });
        // The dialog must open showing the current pages folder.
        QCOMPARE(shownFirst, before);
        // "=" means the pages folder must not have changed.
        QCOMPARE(catalogState().CartellaSito, site == "=" ? before : fill(site));
        QCOMPARE(catalogState().CartellaScript, scripts);
        QCOMPARE(app.stored("SELECT coalesce(siteonline, '') FROM generale").toString(), fill(setting));
        QCOMPARE(app.window->txtSetting[0]->text(), fill(setting));
        // The temporary folder counts as accepted for output only in the rows that stored it as
        // the setting.
        QCOMPARE(orv::generator::outputFolderAccepted(cat, tmp.path()), fill(setting) == tmp.path());
        // No row touches the scripts box, so its setting stays empty.
        QCOMPARE(app.stored("SELECT coalesce(sitescript, '') FROM generale").toString(), "");
        if (steps.contains("browse")) {
            // The browse asked with the pages-folder prompt and started at the current folder.
            QCOMPARE(app.messaggi.shown().first().text,
                     "Selezionare la cartella in cui verranno generate le pagine del catalogo:");
            QCOMPARE(app.messaggi.shown().first().initialFolder, before);
        }
        // Only messages containing "La cartella" are compared: there must be exactly the expected
        // warning, or none.
        const QStringList warnings = app.messaggi.texts().filter("La cartella");
        QCOMPARE(warnings, message.isEmpty() ? QStringList() : QStringList{fill(message)});
    }

    // A refused pages folder does not stop the scripts folder.
    void theOtherFolderIsStillSaved()
    {
        FirstStart app;
        QTemporaryDir tmp;
        const QString before = catalogState().CartellaSito;
        withDialog(*app.window, [&](frmBrowse& d) {
            // A missing pages folder next to an existing scripts folder.
            FirstStart::type(d.txtCart[0], tmp.filePath("manca"));
            FirstStart::type(d.txtCart[1], tmp.path());
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        });
        // The single message is the warning for the missing pages folder.
        QCOMPARE(app.messaggi.texts().size(), 1);
        QCOMPARE(catalogState().CartellaSito, before);
        QCOMPARE(catalogState().CartellaScript, tmp.path());
        QCOMPARE(app.stored("SELECT coalesce(siteonline, '') FROM generale").toString(), "");
        QCOMPARE(app.stored("SELECT sitescript FROM generale").toString(), tmp.path());
        // Kept for the next opening of the catalogue.
        app.reopen();
        QCOMPARE(catalogState().CartellaScript, tmp.path());
    }

    void annullaStoresNothing()
    {
        FirstStart app;
        QTemporaryDir tmp;
        const QString site = catalogState().CartellaSito, scripts = catalogState().CartellaScript;
        app.messaggi.folder(tmp.path());
        withDialog(*app.window, [&](frmBrowse& d) {
            // The browse fills the scripts box with the folder the scripted messages give. The
            // reset then clears the pages box, and Annulla must discard both.
            QTest::mouseClick(d.cmdCart[1], Qt::LeftButton);
            QCOMPARE(d.txtCart[1]->text(), tmp.path());
            QTest::mouseClick(d.cmdCartReset[0], Qt::LeftButton);
            QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
        });
        QCOMPARE(app.messaggi.shown().first().text,
                 "Selezionare la cartella in cui verranno generati gli script e il database:");
        QCOMPARE(catalogState().CartellaSito, site);
        QCOMPARE(catalogState().CartellaScript, scripts);
        // Both settings stay empty, so the joined text is just "|".
        QCOMPARE(app.stored("SELECT coalesce(siteonline, '') || '|' || coalesce(sitescript, '') "
                            "FROM generale").toString(), "|");
    }
};

QTEST_MAIN(FrmBrowseTest)
#include "frmBrowse_test.moc"
