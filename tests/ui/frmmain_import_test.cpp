// The import through the catalogue window's File menu: the demo shop gets the departments and
// articles of qx2.mdb, and the tree shows them; the real edition chooser (its Database... button
// and the file it remembers), option dialog and company chooser answered as a person does; a
// damaged file refused with nothing written.
#include "import/ImportPort.h"
#include "import/frmImportaQX.h"
#include "import/frmImportaQXProg.h"
#include "import/frmQXChoose.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/ChooseCatalog.h"
#include "support/AccessFixtures.h"
#include "support/FirstStart.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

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

// Answers the modal windows as they open, in order: each step names the window it expects (object
// name, or class for the file dialog) and acts on it. A window the script does not expect is noted
// and rejected, so a wrong turn fails the test instead of hanging it.
class ModalScript : public QObject {
public:
    using Act = std::function<void(QWidget*)>;

    ModalScript& then(const QString& name, Act act)
    {
        steps_.append({name, std::move(act)});
        return *this;
    }
    // Runs the command with the script answering; answers the windows seen, in order.
    QStringList run(const std::function<void()>& command)
    {
        poll();
        command();
        stopped_ = true;
        return seen_;
    }
    qsizetype pending() const { return steps_.size(); }

private:
    void poll()
    {
        if (stopped_)
            return;
        // The next look is scheduled first: an action may open a window of its own and wait.
        QTimer::singleShot(10, this, [this] { poll(); });
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        for (const QPointer<QWidget>& done : handled_)
            if (done == w) {
                closeIfStuck(w);
                return;
            }
        handled_.append(w);
        answered_.restart();
        const QString name = qobject_cast<QFileDialog*>(w) ? QStringLiteral("QFileDialog")
                                                            : w->objectName();
        seen_ << name;
        if (steps_.isEmpty() || steps_.first().name != name) {
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->done(QDialog::Rejected);
            return;
        }
        const Act act = steps_.takeFirst().act;
        act(w);
        // A failed check inside the action leaves its window open: closed here, the test ends.
        if (QTest::currentTestFailed() && w->isVisible())
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->done(QDialog::Rejected);
    }

    // A window that its answer did not close would hang the test until its timeout, with the
    // output lost: it is noted and closed instead, and the comparison of the windows seen fails.
    void closeIfStuck(QWidget* w)
    {
        if (w != handled_.last() || answered_.elapsed() < 20000)
            return;
        seen_ << QStringLiteral("%1 rimasta aperta").arg(w->objectName().isEmpty()
                                                           ? QString::fromLatin1(w->metaObject()->className())
                                                           : w->objectName());
        answered_.restart();
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(QDialog::Rejected);
    }

    struct Step {
        QString name;
        Act act;
    };
    QElapsedTimer answered_;
    QList<Step> steps_;
    QList<QPointer<QWidget>> handled_;
    QStringList seen_;
    bool stopped_ = false;
};

template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("%s has no %s", qPrintable(w->objectName()), name);
    return c;
}

// Selects the chooser's entry of the edition code, as a click does.
void selectEdition(QWidget* chooser, int code)
{
    auto* list = child<QListWidget>(chooser, "lstQX");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == code) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(i)).center());
            return;
        }
    qWarning("no entry for edition %d", code);
}

void click(QWidget* w, const char* button)
{
    if (auto* b = child<QPushButton>(w, button))
        b->click();
}

// The option dialog answers OK, with or without the backup.
ModalScript::Act optionsOk(bool backup)
{
    return [backup](QWidget* w) {
        child<QCheckBox>(w, "chkBackup")->setChecked(backup);
        click(w, "cmdOK");
    };
}


QString catalogueFolder()
{
    return orv::store::catalogState().CartellaCatalogo;
}

// The invoicing program as its installation leaves the settings: the window's next load (here
// the program's reload) offers the import.
void installInvoicingProgram()
{
    QVERIFY(orv::sys::saveSetting("quarzo2000", "AppPath", "AppPath", "/opt/ordalis"));
    orv::store::RicaricaCatalogo();
}

}  // namespace

class FrmMainImportTest : public QObject {
    Q_OBJECT

    QAction* importItem(FirstStart& app)
    {
        return app.window->findChild<QAction*>("mnuImporta(0)");
    }
    int topDepartments(FirstStart& app) { return app.window->tvwCategorie->topLevelItem(0)->childCount(); }

private slots:
    void initTestCase()
    {
        const QString missing = testaccess::missing({"qx2.mdb", "qx2_large.mdb", "qxma_main.mdb",
                                                     "az1.mdb", "az2.mdb", "az1_damaged_tdef.mdb"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void menuImportsIntoTheShownCatalogue()
    {
        FirstStart app;
        installInvoicingProgram();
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
        QCOMPARE(app.messaggi.texts(), QStringList{testaccess::kQx2Done});
        QCOMPARE(w.tvwCategorie->topLevelItem(0)->childCount(), before + 7);
        QVERIFY(w.lblTotaleArticoli->text().endsWith(" 62"));
    }

    // Every load decides the import items: the first is enabled when the settings name one of the
    // invoicing program's six editions, the second shown when the external importer is there.
    void importItemsDecidedAtEveryLoad_data()
    {
        QTest::addColumn<QString>("application");  // empty: nothing stored
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("importer");  // vastigoimp.exe in the program folder
        QTest::addColumn<bool>("enabled");

        QTest::newRow("nothing installed") << "" << "" << "" << false << false;
        QTest::newRow("first edition") << "quarzo2000" << "AppPath" << "/opt/ordalis" << false << true;
        QTest::newRow("last edition") << "QXMA2002V3" << "AppPath" << "/opt/ordalis3" << false << true;
        QTest::newRow("edition 3") << "QXV3" << "AppPath" << "/opt/ordalis3" << true << true;
        QTest::newRow("empty path") << "QXCASSA2002" << "AppPath" << "" << false << false;
        QTest::newRow("only a remembered database") << "quarzo2000" << "pathRete" << "/tmp/qx2.mdb"
                                                    << false << false;
        QTest::newRow("another program") << "QXMA2003" << "AppPath" << "/opt/altro" << false << false;
        QTest::newRow("only the external importer") << "" << "" << "" << true << false;
    }

    void importItemsDecidedAtEveryLoad()
    {
        QFETCH(QString, application);
        QFETCH(QString, section);
        QFETCH(QString, value);
        QFETCH(bool, importer);
        QFETCH(bool, enabled);
        FirstStart app;
        QAction* first = app.window->findChild<QAction*>("mnuImporta(0)");
        QAction* second = app.window->findChild<QAction*>("mnuImporta(1)");
        QVERIFY(!first->isEnabled());
        QVERIFY(!second->isVisible());
        if (!application.isEmpty())
            QVERIFY(orv::sys::saveSetting(application, section, section, value));
        const QString exe = orv::sys::programFolder() + "/vastigoimp.exe";
        if (importer)
            testfiles::writeFile(exe, "MZ");
        orv::store::RicaricaCatalogo();
        QCOMPARE(first->isEnabled(), enabled);
        QCOMPARE(second->isVisible(), importer);
        if (auto* menu = app.window->findChild<QMenu*>("mnuFile")) {
            menu->popup(app.window->mapToGlobal(QPoint(0, 20)));
            menu->grab().save(QDir::temp().filePath(
                QString("frmMain-importa-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
            menu->hide();
        }

        // The next load follows what is there then.
        if (!application.isEmpty())
            QVERIFY(orv::sys::saveSetting(application, section, section, ""));
        QFile::remove(exe);
        orv::store::RicaricaCatalogo();
        QVERIFY(!first->isEnabled());
        QVERIFY(!second->isVisible());
        QVERIFY(app.messaggi.shown().isEmpty());
    }

    // The edition chooser as the program shows it: OK without a choice and Annulla end the
    // command; a chosen edition goes on to its option dialog and the import.
    void editionChooser_data()
    {
        QTest::addColumn<QString>("answer");  // "ok", "annulla" or the code chosen
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<int>("departments");
        QTest::newRow("OK without a choice") << "ok" << QStringList{"frmQXChoose"} << 0;
        QTest::newRow("Annulla") << "annulla" << QStringList{"frmQXChoose"} << 0;
        QTest::newRow("edition 2") << "0" << QStringList{"frmQXChoose", "frmImportaQX"} << 7;
        QTest::newRow("edition 3") << "3" << QStringList{"frmQXChoose", "frmImportaQX3"} << 7;
    }

    void editionChooser()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, windows);
        QFETCH(int, departments);
        FirstStart app;
        installInvoicingProgram();
        QVERIFY(orv::sys::saveSetting("quarzo2000", "pathRete", "pathRete", testaccess::file("qx2.mdb")));
        QVERIFY(orv::sys::saveSetting("QXV3", "pathRete", "pathRete", testaccess::file("qx3.mdb")));
        const int before = topDepartments(app);
        const auto files = testfiles::tree(catalogueFolder());
        ModalScript script;
        script.then("frmQXChoose", [&](QWidget* w) {
            QCOMPARE(w->windowTitle(), QString("Brenvalo - Importazione da Ordalis"));
            auto* list = child<QListWidget>(w, "lstQX");
            QCOMPARE(list->count(), 6);
            QVERIFY(list->selectedItems().isEmpty());
            QVERIFY(!child<QPushButton>(w, "cmdDatabase")->isEnabled());
            if (answer == "annulla")
                return click(w, "cmdAnnulla");
            if (answer != "ok")
                selectEdition(w, answer.toInt());
            click(w, "cmdOK");
        });
        if (windows.size() > 1)
            script.then(windows[1], optionsOk(false));
        QCOMPARE(script.run([&] { importItem(app)->trigger(); }), windows);
        QCOMPARE(script.pending(), 0);
        QCOMPARE(topDepartments(app), before + departments);
        if (departments) {
            QCOMPARE(app.messaggi.texts(), QStringList{testaccess::kQx2Done});
            QVERIFY(app.window->isVisible());
        } else {
            QVERIFY(app.messaggi.texts().isEmpty());
            QCOMPARE(testfiles::tree(catalogueFolder()), files);
        }
    }

    // Database... picks an edition's file in the file dialog; the chooser shows it, remembers it
    // for the next time, and opens the dialog in its folder.
    void databaseButtonRemembersTheFile()
    {
        FirstStart app;
        installInvoicingProgram();
        const QString qx2 = QFileInfo(testaccess::file("qx2.mdb")).absoluteFilePath();
        QString shownDirectory;
        ModalScript script;
        script.then("frmQXChoose", [&](QWidget* w) {
            selectEdition(w, 1);
            QVERIFY(child<QPushButton>(w, "cmdDatabase")->isEnabled());
            click(w, "cmdDatabase");
            auto* list = child<QListWidget>(w, "lstQX");
            QVERIFY(list->currentItem()->isSelected());
            QCOMPARE(list->currentItem()->data(Qt::UserRole).toInt(), 1);
            QVERIFY2(list->currentItem()->text().endsWith(qx2), qPrintable(list->currentItem()->text()));
            click(w, "cmdOK");
        });
        script.then("QFileDialog", [&](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            // Typed as a person does: selectFile() leaves the name field alone while it has the
            // focus, and the list selects only once its folder is read.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(qx2);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        script.then("frmImportaQX", optionsOk(false));
        QCOMPARE(script.run([&] { importItem(app)->trigger(); }),
                 (QStringList{"frmQXChoose", "QFileDialog", "frmImportaQX"}));
        QCOMPARE(app.messaggi.texts(), QStringList{testaccess::kQx2Done});
        QCOMPARE(orv::sys::getSetting("QXCASSA2002", "pathRete", "pathRete"), qx2);

        // The next time: the file is shown and the dialog opens in its folder; cancelled, the
        // remembered file stays.
        ModalScript again;
        again.then("frmQXChoose", [&](QWidget* w) {
            auto* list = child<QListWidget>(w, "lstQX");
            QVERIFY(list->item(1)->text().endsWith(qx2));
            selectEdition(w, 1);
            click(w, "cmdDatabase");
            click(w, "cmdAnnulla");
        });
        again.then("QFileDialog", [&](QWidget* w) {
            shownDirectory = static_cast<QFileDialog*>(w)->directory().absolutePath();
            static_cast<QFileDialog*>(w)->reject();
        });
        QCOMPARE(again.run([&] { importItem(app)->trigger(); }),
                 (QStringList{"frmQXChoose", "QFileDialog"}));
        QCOMPARE(shownDirectory, QFileInfo(qx2).absolutePath());
        QCOMPARE(orv::sys::getSetting("QXCASSA2002", "pathRete", "pathRete"), qx2);
        QCOMPARE(app.messaggi.texts().size(), 1);
    }

    // A truncated file chosen in the window is refused: the message names the damage, and the
    // catalogue folder (rows, option file, backup) and the tree stay as they were.
    void damagedFileRefusedThroughTheWindow()
    {
        QTemporaryDir dir;
        const QString cut = testaccess::damagedCopy(dir, "qx2_large.mdb", 454656, -1);
        QVERIFY(!cut.isEmpty());
        FirstStart app;
        installInvoicingProgram();
        QVERIFY(orv::sys::saveSetting("quarzo2000", "pathRete", "pathRete", cut));
        const int before = topDepartments(app);
        const auto files = testfiles::tree(catalogueFolder());
        ModalScript script;
        script.then("frmQXChoose", [&](QWidget* w) {
            selectEdition(w, 0);
            click(w, "cmdOK");
        });
        script.then("frmImportaQX", [&](QWidget* w) {
            QVERIFY(child<QCheckBox>(w, "chkBackup")->isChecked());
            click(w, "cmdOK");
        });
        QCOMPARE(script.run([&] { importItem(app)->trigger(); }),
                 (QStringList{"frmQXChoose", "frmImportaQX"}));
        QCOMPARE(app.messaggi.texts().size(), 1);
        QVERIFY2(app.messaggi.last().text.startsWith(
                     "Non è stato possibile importare i dati:\nil database " + cut
                     + " è danneggiato o incompleto (tabella Articoli: 2828 righe lette su 30000)"),
                 qPrintable(app.messaggi.last().text));
        QCOMPARE(testfiles::tree(catalogueFolder()), files);
        QCOMPARE(topDepartments(app), before);
        QVERIFY(app.window->isVisible());
    }

    // A file that keeps its row counts but not its table definition (a column or its usage map), a pipe or a link to nothing
    // named as the database, and an edition-2 database chosen as edition 3, chosen in the window
    // with the backup ticked: refused and named, and the catalogue folder (rows, option file,
    // backup) and the tree stay as they were.
    void refusedThroughTheWindow_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");  // {path} stands for the file, {dir} for its folder
        QTest::newRow("az1, articles' definition")
            << 0 << "az1_damaged_tdef.mdb"
            << "il database {path} è danneggiato o incompleto (tabella Articoli: la definizione "
               "della colonna IdCategoria non è valida)";
        // The usage map pointer sent to page 0: libmdb read far past its buffers.
        QTest::newRow("az1, articles' usage map")
            << 0 << "usage map"
            << "il database {path} è danneggiato o incompleto (tabella Articoli: l'elenco delle sue "
               "pagine non è valido)";
        QTest::newRow("pipe") << 3 << "pipe"
                              << "{path} non è un database Access di Ordalis 3 (non è un file "
                                 "ordinario)";
        QTest::newRow("link to nothing") << 0 << "link"
                                         << "{path} non è un database Access di Ordalis 2 (è un "
                                            "collegamento a {dir}/spostato.mdb, che non porta a "
                                            "nessun file)";
        QTest::newRow("edition-2 database as edition 3")
            << 3 << "qx2.mdb"
            << "la tabella Articoli non ha la colonna Vista\n(tabella Articoli, riga 1)";
    }

    void refusedThroughTheWindow()
    {
        QFETCH(int, edition);
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("gestionale.mdb");
        if (kind == "pipe")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(dir.filePath("spostato.mdb"), path));
        else if (kind == "usage map")
            QCOMPARE(testaccess::patchedAt(dir, "az1.mdb", 27 * 4096 + 55,
                                           QByteArray::fromHex("ff000000"), "gestionale.mdb"),
                     path);
        else
            QVERIFY(QFile::copy(testaccess::file(kind), path));
        FirstStart app;
        installInvoicingProgram();
        const char* key = edition == 3 ? "QXV3" : "quarzo2000";
        QVERIFY(orv::sys::saveSetting(key, "pathRete", "pathRete", path));
        const int before = topDepartments(app);
        const auto files = testfiles::tree(catalogueFolder());
        const QString stored = app.stored("SELECT COUNT(*) FROM articoli").toString();
        ModalScript script;
        script.then("frmQXChoose", [&](QWidget* w) {
            selectEdition(w, edition);
            click(w, "cmdOK");
        });
        const QString options = edition == 3 ? "frmImportaQX3" : "frmImportaQX";
        script.then(options, [&](QWidget* w) {
            QVERIFY(child<QCheckBox>(w, "chkBackup")->isChecked());
            click(w, "cmdOK");
        });
        QCOMPARE(script.run([&] { importItem(app)->trigger(); }),
                 (QStringList{"frmQXChoose", options}));
        QCOMPARE(app.messaggi.texts(),
                 QStringList{"Non è stato possibile importare i dati:\n"
                             + QString(why).replace("{path}", path).replace("{dir}", dir.path())});
        QCOMPARE(testfiles::tree(catalogueFolder()), files);
        QCOMPARE(app.stored("SELECT COUNT(*) FROM articoli").toString(), stored);
        QCOMPARE(topDepartments(app), before);
        QVERIFY(app.window->isVisible());
    }

    // The company chooser of the multi-company edition: its list in table order with the first
    // entry selected, over the main window still shown; the chosen company is imported, Annulla
    // ends the run silently.
    void companyChooser_data()
    {
        QTest::addColumn<int>("entry");  // -1: Annulla
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("done");
        QTest::newRow("second company") << 1 << "B-ZAINO-01" << "Importazione completata";
        QTest::newRow("first company") << 0 << "R-PINZA-180" << testaccess::kAz1Done;
        QTest::newRow("Annulla") << -1 << "" << "";
    }

    void companyChooser()
    {
        QFETCH(int, entry);
        QFETCH(QString, code);
        QFETCH(QString, done);
        FirstStart app;
        installInvoicingProgram();
        QVERIFY(orv::sys::saveSetting("QXMA2002", "pathRete", "pathRete",
                                      testaccess::file("qxma_main.mdb")));
        const int before = topDepartments(app);
        bool mainShown = false;
        ModalScript script;
        script.then("frmQXChoose", [&](QWidget* w) {
            selectEdition(w, 2);
            click(w, "cmdOK");
        });
        script.then("frmImportaQX", optionsOk(false));
        script.then("frmImportaQXMAProg", [&](QWidget* w) {
            mainShown = app.window->isVisible();
            auto* list = child<QComboBox>(w, "cboSelect");
            QCOMPARE(list->count(), 4);
            QCOMPARE(list->currentIndex(), 0);
            QCOMPARE(list->itemText(0), QString("Ferramenta Rossi S.r.l."));
            QCOMPARE(list->itemText(1), QString());
            QVERIFY(child<QWidget>(w, "picSelect")->isVisible());
            QVERIFY(!w->close());
            if (entry < 0)
                return click(w, "cmdAnnulla");
            list->setCurrentIndex(entry);
            click(w, "cmdOK");
        });
        QCOMPARE(script.run([&] { importItem(app)->trigger(); }),
                 (QStringList{"frmQXChoose", "frmImportaQX", "frmImportaQXMAProg"}));
        QVERIFY(mainShown);
        QVERIFY(app.window->isVisible());
        QVERIFY(!app.window->findChild<frmImportaQXProg*>());
        if (entry < 0) {
            QVERIFY(app.messaggi.texts().isEmpty());
            QCOMPARE(topDepartments(app), before);
            return;
        }
        QCOMPARE(app.messaggi.texts(), QStringList{done});
        QCOMPARE(app.stored("SELECT COUNT(*) FROM articoli WHERE codice='" + code + "'").toInt(), 1);
        QVERIFY(topDepartments(app) > before);
    }
};

QTEST_MAIN(FrmMainImportTest)
#include "frmmain_import_test.moc"
