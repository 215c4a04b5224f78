#include <QtTest>

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "support/CatalogueFolder.h"
#include "support/ProgramStarts.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/StartUp.h"
#include "ui/UnsavedValues.h"
#include "ui/frmAbout.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <csignal>

using orv::store::catalogState;
using namespace program_starts;

namespace {

QString stored(const QString& sql)
{
    return catalogue_folder::value(catalogue(), sql);
}

// A program still running long after its end was asked fails the case instead of hanging.
struct Safety {
    QTimer timer;
    bool hung = false;
    Safety()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            hung = true;
            QCoreApplication::exit(99);
        });
        timer.start(120000);
    }
};

} // namespace

class SessionEndTest : public QObject {
    Q_OBJECT
private slots:
    void init() { catalogState().AvvioCompletato = false; }
    void cleanup() { endCase(); }

    // A signal (or the window destroyed from outside) with an edit open: the program ends as at
    // its window's close, and catalog.mdb holds what was typed; a value its field refuses is
    // kept and named at the next start, with the article it belongs to.
    void theSessionEndSavesWhatIsTyped_data()
    {
        QTest::addColumn<QString>("where");   // cell, field, settings
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("end");     // a signal, "dialog" (SIGTERM with one open), "destroyed"
        QTest::addColumn<QString>("saved");   // what catalog.mdb holds after; empty: as before
        QTest::addColumn<QString>("named");   // how the next start names a refused value
        QTest::newRow("price in the grid's open cell, SIGTERM") << "cell" << "7,5" << "SIGTERM" << "7.5" << "";
        QTest::newRow("refused price in the open cell, SIGHUP") << "cell" << "-3" << "SIGHUP" << "" << "\"prezzo\": -3";
        QTest::newRow("department title not left, SIGINT") << "field" << "Pentole" << "SIGINT" << "'Pentole'" << "";
        QTest::newRow("department title, window destroyed") << "field" << "Padelle" << "destroyed" << "'Padelle'" << "";
        QTest::newRow("department title, SIGTERM over a dialog") << "field" << "Tegami" << "dialog" << "'Tegami'" << "";
        QTest::newRow("settings field, SIGTERM") << "settings" << "2" << "SIGTERM" << "2.0" << "";
        QTest::newRow("refused settings field, SIGTERM") << "settings" << "-2" << "SIGTERM" << ""
                                                       << "\"Cambio principale/secondaria\": -2";
    }

    void theSessionEndSavesWhatIsTyped()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(QString, end);
        QFETCH(QString, saved);
        QFETCH(QString, named);
        TestEnv env;
        ScriptedMessaggi messaggi;
        QString query;
        QString before;
        QString owner;  // the record a refused cell belongs to, as the next start names it
        bool ended = false;
        setCatalogueWindowHook([&](frmMain& w) {
            whenLoaded(w, [&] {
                QString department;
                if (where != "settings") {
                    department = showFirstArticle(w);
                    QCOMPARE(catalogState().dataCategorie->value("ID").toString(), department);
                }
                w.tabGestione->setCurrentIndex(where == "cell" ? 1 : where == "field" ? 0 : 2);
                if (where == "cell") {
                    QTableView* grid = w.gridArticoli;
                    QVERIFY(grid->model()->rowCount() > 0);
                    clickAt(w, grid->viewport(), grid->visualRect(grid->model()->index(0, 3)));
                    query = "SELECT quote(prezzo) FROM articoli WHERE ID="
                            + catalogState().dataArticoli->value("ID").toString();
                    owner = articleNamed();
                    grid->setFocus(Qt::MouseFocusReason);
                    for (QChar c : typed)
                        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                    QVERIFY(grid->indexWidget(grid->currentIndex()));
                } else {
                    QLineEdit* field = nullptr;
                    if (where == "field") {
                        query = "SELECT quote(titolo) FROM categorie WHERE ID='" + department + "'";
                        field = w.findChild<QLineEdit*>("txtCategorie(14)");
                    } else {
                        query = "SELECT quote(cambio) FROM generale";
                        field = w.txtCambio;
                    }
                    QVERIFY(field && field->isEnabled());
                    field->setFocus();
                    field->selectAll();
                    QApplication::clipboard()->setText(typed);
                    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                    QCOMPARE(field->text(), typed);
                }
                before = catalogState().dbCatalogo->scalar(query).toString();
                ended = true;
                if (end == "destroyed") {
                    w.windowHandle()->destroy();
                } else if (end == "dialog") {
                    // The signal comes while the about box waits in its own event loop.
                    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
                    w.menuItem("mnuHelpAbout")->trigger();
                } else
                    std::raise(end == "SIGTERM" ? SIGTERM : end == "SIGHUP" ? SIGHUP : SIGINT);
            });
        });
        Safety safety;
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        setCatalogueWindowHook({});
        QVERIFY(ended);
        QVERIFY2(!safety.hung, "the program went on after the end of the session");
        QCOMPARE(code, ExitNormal);
        QVERIFY2(messaggi.shown().isEmpty(), qPrintable(messaggi.texts().join("\n--\n")));
        QVERIFY(!catalogState().dbCatalogo);
        // The catalogue is whole and released: another connection opens it.
        QCOMPARE(stored("PRAGMA integrity_check"), "ok");
        QCOMPARE(stored(query), saved.isEmpty() ? before : saved);
        const QString kept = orv::sys::programFolder() + "/" + kUnsavedValuesFile;
        QCOMPARE(QFile::exists(kept), !named.isEmpty());
        if (named.isEmpty())
            return;

        // The next start names it, once.
        // The person closes the window once the start has ended (the splash gone).
        QCOMPARE(startClosedOnceOver(messaggi), ExitNormal);
        QVERIFY2(messaggi.shown().size() == 1, qPrintable(messaggi.texts().join("\n--\n")));
        const QString told = messaggi.last().text;
        QVERIFY2(told.contains(owner + named) && told.contains(orv::sys::programFolder()), qPrintable(told));
        QVERIFY(!QFile::exists(kept));
    }

    // Text typed in a dialog that is open when the session ends: the dialog goes as by its
    // Annulla, and the next start names what was typed with the dialog's title and field.
    void typedInADialogIsNamedAtTheNextStart()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        const QString typed = "Grazie del suo ordine";
        bool ended = false;
        setCatalogueWindowHook([&](frmMain& w) {
            whenLoaded(w, [&] {
                QTimer::singleShot(0, [&] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    QVERIFY(dialog);
                    auto* text = dialog->findChild<QPlainTextEdit*>("txtTestoEmail");
                    QVERIFY(text);
                    text->setFocus();
                    QTest::keyClicks(text, typed);
                    ended = true;
                    std::raise(SIGTERM);
                });
                QVERIFY(w.menuItem("mnuTestoEmail")->isEnabled());
                w.menuItem("mnuTestoEmail")->trigger();
            });
        });
        Safety safety;
        QCOMPARE(avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR)), ExitNormal);
        setCatalogueWindowHook({});
        QVERIFY(ended);
        QVERIFY(!safety.hung);
        QVERIFY2(messaggi.shown().isEmpty(), qPrintable(messaggi.texts().join("\n--\n")));

        QCOMPARE(startClosedOnceOver(messaggi), ExitNormal);
        QVERIFY2(messaggi.shown().size() == 1, qPrintable(messaggi.texts().join("\n--\n")));
        const QString told = messaggi.last().text;
        QVERIFY2(told.contains("Finestra \"Testo e-mail di conferma\", \"Testo e-mail\": " + typed), qPrintable(told));
    }

    // The desktop saving its session (a checkpoint, not a logout) sends the save request: what is
    // typed in the window is saved and the program goes on; a dialog open then stays open with
    // what is typed in it. The window's own close ends it afterwards, saving the rest.
    void aCheckpointKeepsTheProgramRunning_data()
    {
        QTest::addColumn<bool>("dialog");  // a dialog is open at the checkpoint
        QTest::newRow("settings field typed") << false;
        QTest::newRow("settings field typed, a dialog open") << true;
    }
    void aCheckpointKeepsTheProgramRunning()
    {
        QFETCH(bool, dialog);
        TestEnv env;
        ScriptedMessaggi messaggi;
        const QString query = "SELECT quote(cambio) FROM generale";
        QString atCheckpoint;
        bool running = false, dialogStayed = !dialog, reached = false;
        setCatalogueWindowHook([&](frmMain& w) {
            whenLoaded(w, [&] {
                w.tabGestione->setCurrentIndex(2);
                QLineEdit* field = w.txtCambio;
                QVERIFY(field && field->isEnabled());
                field->setFocus();
                field->selectAll();
                QApplication::clipboard()->setText("2");
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(field->text(), QString("2"));
                auto* manager = qApp->findChild<QSessionManager*>();
                QVERIFY(manager);
                const auto saveSession = [&w, manager, &atCheckpoint, &running, &query] {
                    emit qApp->commitDataRequest(*manager);
                    atCheckpoint = catalogState().dbCatalogo ? catalogState().dbCatalogo->scalar(query).toString()
                                                             : QString("<closed>");
                    running = w.isVisible() && w.isLoaded() && catalogState().dbCatalogo;
                };
                reached = true;
                if (dialog) {
                    QTimer::singleShot(0, [&] {
                        QWidget* modal = QApplication::activeModalWidget();
                        saveSession();
                        dialogStayed = modal && QApplication::activeModalWidget() == modal && modal->isVisible();
                        if (auto* d = qobject_cast<QDialog*>(modal))
                            d->reject();
                    });
                    w.menuItem("mnuHelpAbout")->trigger();
                } else {
                    saveSession();
                }
                QMetaObject::invokeMethod(&w, [&w] { w.close(); }, Qt::QueuedConnection);
            });
        });
        Safety safety;
        const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        setCatalogueWindowHook({});
        QVERIFY(reached);
        QVERIFY2(!safety.hung, "the program did not end at its window's close");
        QVERIFY2(running, "the program ended at the checkpoint");
        QVERIFY2(dialogStayed, "the dialog was closed by the checkpoint");
        // Saved at the checkpoint (with a dialog open, the field may have been saved as it was
        // left); at the close in any case.
        if (!dialog)
            QCOMPARE(atCheckpoint, QString("2.0"));
        QCOMPARE(code, ExitNormal);
        QVERIFY2(messaggi.shown().isEmpty(), qPrintable(messaggi.texts().join("\n--\n")));
        QCOMPARE(stored(query), QString("2.0"));
        QVERIFY(!QFile::exists(orv::sys::programFolder() + "/" + kUnsavedValuesFile));
    }
};

QTEST_MAIN(SessionEndTest)
#include "session_end_test.moc"
