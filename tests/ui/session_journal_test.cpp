// What is being typed survives an end that runs none of the program's code: the program killed
// (SIGKILL), or its Wayland compositor gone (Qt ends the program at once). The program runs in a
// child process (this test's own executable, started as the program with what to type); the
// next start, in this process, names what was typed. Also: changed choices in dialogs (a check
// box, a template chosen and not confirmed) are named at the next start like typed texts.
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
#include "ui/TypingJournal.h"
#include "ui/UnsavedValues.h"
#include "ui/frmAbout.h"
#include "ui/frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using orv::store::catalogState;
using namespace program_starts;

namespace {

constexpr char kChildVariable[] = "ORV_JOURNAL_CHILD";
// Bound only as a safety net; every wait below is on a file or a process.
constexpr int kBound = 180000;

QStringList journals()
{
    return QDir(orv::sys::programFolder())
        .entryList({".digitazione-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// The journals under their own names (not those being written beside).
QString journalText()
{
    QString text;
    for (const QString& name : journals()) {
        if (name.endsWith(".tmp"))
            continue;
        QFile file(QDir(orv::sys::programFolder()).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Does what a person does for `what` in the loaded window, then calls done with how the next
// start must name it (empty: nothing to name). A dialog stays open while done runs.
void typeInto(frmMain& w, const QString& what, const std::function<void(const QString&)>& done)
{
    const auto inDialog = [&w, done](const char* menu, std::function<QString(QDialog&)> act) {
        QTimer::singleShot(0, [act, done] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                std::fprintf(stderr, "no dialog open\n");
                done("<no dialog>");
                return;
            }
            done(act(*dialog));
        });
        w.menuItem(menu)->trigger();
    };
    if (what == "field" || what == "cell" || what == "description") {
        showFirstArticle(w);
        w.tabGestione->setCurrentIndex(1);
        if (what == "description") {
            // Longer than a message names a value at a session's end.
            QString text;
            for (int i = 0; text.size() < 400; ++i)
                text += QString("riga %1 della descrizione, ").arg(i);
            text = text.trimmed();
            auto* description = w.findChild<QPlainTextEdit*>("txtArticoli(3)");
            description->setFocus();
            description->selectAll();
            QTest::keyClicks(description, text);
            done(articleNamed() + "\"Descrizione\": " + text);
        } else if (what == "field") {
            auto* price = w.findChild<QLineEdit*>("txtArticoli(4)");
            price->setFocus();
            price->selectAll();
            QTest::keyClicks(price, "7,25");
            done(articleNamed() + "\"Prezzo\": 7,25");
        } else {
            QTableView* grid = w.gridArticoli;
            clickAt(w, grid->viewport(), grid->visualRect(grid->model()->index(0, 3)));
            const QString owner = articleNamed();
            grid->setFocus(Qt::MouseFocusReason);
            for (const char c : QByteArray("8,5"))
                QTest::keyClick(QApplication::focusWidget(), c);
            done(owner + "\"prezzo\": 8,5");
        }
    } else if (what == "email") {
        inDialog("mnuTestoEmail", [](QDialog& d) {
            auto* text = d.findChild<QPlainTextEdit*>("txtTestoEmail");
            text->setFocus();
            text->selectAll();
            QTest::keyClicks(text, "Grazie e a presto");
            return QString("Finestra \"Testo e-mail di conferma\", \"Testo e-mail\": Grazie e a presto");
        });
    } else if (what == "vetrina" || what == "vetrina back") {
        inDialog("mnuVetrina", [what](QDialog& d) {
            auto* box = d.findChild<QCheckBox*>("chkOpzioni(0)");
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            if (what == "vetrina back") {
                QTest::keyClick(box, Qt::Key_Space);
                return QString();
            }
            return QString("Finestra \"Impostazioni vetrina\", \"Titolo\": ") + (box->isChecked() ? "sì" : "no");
        });
    } else if (what == "template") {
        inDialog("mnuTemplate", [](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("lstTemplate");
            QListWidgetItem* other = nullptr;
            for (int i = 0; i < list->count() && !other; ++i)
                if (list->item(i) != list->currentItem())
                    other = list->item(i);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(other).center());
            return QString("Finestra \"Scelta del template\", \"Template disponibili\": ") + list->currentItem()->text();
        });
    }
}

// The program as a person starts it, typing `what` once loaded and then waiting to be ended:
// the child side of the test. Prints how the next start must name what was typed.
int runChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Brenvalo"));
    const QString what = qEnvironmentVariable(kChildVariable);
    ScriptedMessaggi messaggi;
    setCatalogueWindowHook([what](frmMain& w) {
        whenLoaded(w, [&w, what] {
            typeInto(w, what, [](const QString& named) {
                std::printf("named:%s\n", named.toUtf8().constData());
                std::fflush(stdout);
            });
        });
    });
    return avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
}

// A start of the program that closes its window once the start is over; answers what it told.
QStringList nextStart(bool* loaded)
{
    ScriptedMessaggi messaggi;
    const int code = startClosedOnceOver(messaggi, loaded);
    if (code != ExitNormal)
        return {QString("exit %1").arg(code)};
    return messaggi.texts();
}

// A headless Wayland compositor of its own, in a runtime folder of its own.
struct Compositor {
    QTemporaryDir runtime;
    QProcess process;
    QString socket = "orv-wayland-0";

    ~Compositor()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kBound);
        }
    }
    QString start()
    {
        const QString weston = QStandardPaths::findExecutable("weston");
        if (weston.isEmpty())
            return "weston is missing (scripts/install-deps installs it)";
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(weston, {"--backend=headless-backend.so", "--shell=kiosk-shell.so", "--idle-time=0",
                               "--socket=" + socket, "--log=" + runtime.filePath("weston.log")});
        if (!process.waitForStarted(kBound))
            return "weston did not start: " + process.errorString();
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(runtime.filePath(socket)) && process.state() == QProcess::Running
               && t.elapsed() < kBound)
            QTest::qWait(50);
        return QFile::exists(runtime.filePath(socket)) ? QString() : QString("weston made no socket");
    }
};

} // namespace

class SessionJournalTest : public QObject {
    Q_OBJECT
private slots:
    void init() { catalogState().AvvioCompletato = false; }
    void cleanup() { endCase(); }

    // The program ends while a value is being typed, with none of its code run: killed, or its
    // Wayland compositor gone. The next start names the value with its record, opens the
    // catalogue all the same, and names it once.
    void anAbruptEndNamesWhatWasBeingTyped_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("end");  // "kill": SIGKILL; "wayland": the compositor ended
        QTest::newRow("price field, SIGKILL") << "field" << "kill";
        QTest::newRow("price in the grid's open cell, SIGKILL") << "cell" << "kill";
        QTest::newRow("long description, SIGKILL") << "description" << "kill";
        QTest::newRow("text in a dialog, SIGKILL") << "email" << "kill";
        QTest::newRow("check box in a dialog, SIGKILL") << "vetrina" << "kill";
        QTest::newRow("template chosen, not confirmed, SIGKILL") << "template" << "kill";
        QTest::newRow("price field, Wayland compositor ended") << "field" << "wayland";
    }
    void anAbruptEndNamesWhatWasBeingTyped()
    {
        QFETCH(QString, what);
        QFETCH(QString, end);
        TestEnv env;
        Compositor compositor;
        QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
        childEnv.insert(kChildVariable, what);
        if (end == "wayland") {
            const QString why = compositor.start();
            QVERIFY2(why.isEmpty(), qPrintable(why));
            childEnv.insert("QT_QPA_PLATFORM", "wayland");
            childEnv.insert("XDG_RUNTIME_DIR", compositor.runtime.path());
            childEnv.insert("WAYLAND_DISPLAY", compositor.socket);
        } else {
            childEnv.insert("QT_QPA_PLATFORM", "offscreen");
        }
        QProcess child;
        child.setProcessEnvironment(childEnv);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(child.waitForStarted(kBound), qPrintable(child.errorString()));

        // What the child typed is on disk once its journal names it.
        QByteArray out;
        QString named;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kBound && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
            const int at = out.indexOf("named:");
            if (at >= 0 && out.indexOf('\n', at) > at)
                named = QString::fromUtf8(out.mid(at + 6, out.indexOf('\n', at) - at - 6));
            if (!named.isEmpty() && journalText().contains(named))
                break;
        }
        QVERIFY2(child.state() == QProcess::Running,
                 qPrintable("the program ended by itself: " + child.readAllStandardError()));
        QVERIFY2(!named.isEmpty() && journalText().contains(named),
                 qPrintable("not kept on disk: " + named + "\n" + journalText()));

        if (end == "kill") {
            child.kill();
        } else {
            compositor.process.terminate();
            QVERIFY(compositor.process.waitForFinished(kBound));
        }
        QVERIFY(child.waitForFinished(kBound));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        if (end == "wayland")
            QVERIFY2(err.contains("Wayland connection"), qPrintable(err));
        else
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Nothing of the program ran at its end.
        QVERIFY(!journals().isEmpty());
        QVERIFY(!QFile::exists(orv::sys::programFolder() + "/" + kUnsavedValuesFile));

        bool loaded = false;
        const QStringList told = nextStart(&loaded);
        QVERIFY2(loaded, "the catalogue did not open at the next start");
        QVERIFY2(told.size() == 1, qPrintable(told.join("\n--\n")));
        QVERIFY2(told.first().contains(named) && told.first().contains("in digitazione")
                     && told.first().contains(orv::sys::programFolder()),
                 qPrintable(told.first()));
        QVERIFY2(journals().isEmpty(), qPrintable(journals().join(", ")));
        QVERIFY(!QFile::exists(orv::sys::programFolder() + "/" + kUnsavedValuesFile));
        QCOMPARE(catalogue_folder::value(catalogue(), "PRAGMA integrity_check"), QString("ok"));
    }

    // While the program runs the file follows what is typed: a value typed is there, gone once
    // saved (the field left), and the program's own close leaves nothing for the next start.
    void theJournalFollowsWhatIsTyped()
    {
        TestEnv env;
        ScriptedMessaggi messaggi;
        QString named, afterSave;
        bool keptWhileTyped = false, goneWhenSaved = false, keptAgain = false;
        setCatalogueWindowHook([&](frmMain& w) {
            whenLoaded(w, [&] {
                typeInto(w, "field", [&](const QString& n) { named = n; });
                keptWhileTyped = QTest::qWaitFor([&] { return journalText().contains(named); }, kBound);
                // Tab leaves the field, which saves it.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                            : w.findChild<QLineEdit*>("txtArticoli(4)"),
                                Qt::Key_Tab);
                afterSave = catalogState().dataArticoli->value("prezzo").toString();
                goneWhenSaved = QTest::qWaitFor([] { return journals().isEmpty(); }, kBound);
                // Typed again and the window closed as a person closes it: saved, nothing kept.
                auto* price = w.findChild<QLineEdit*>("txtArticoli(4)");
                price->setFocus();
                price->selectAll();
                QTest::keyClicks(price, "9,75");
                keptAgain = QTest::qWaitFor([&] { return journalText().contains("9,75"); }, kBound);
                QMetaObject::invokeMethod(&w, [&w] { w.close(); }, Qt::QueuedConnection);
            });
        });
        QCOMPARE(avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR)), ExitNormal);
        setCatalogueWindowHook({});
        QVERIFY2(keptWhileTyped, qPrintable(named + "\n" + journalText()));
        QCOMPARE(afterSave, QString("7.25"));
        QVERIFY(keptAgain);
        QVERIFY2(goneWhenSaved, qPrintable(journalText()));
        QVERIFY2(journals().isEmpty(), qPrintable(journals().join(", ")));
        QVERIFY2(messaggi.shown().isEmpty(), qPrintable(messaggi.texts().join("\n--\n")));
        QVERIFY(catalogue_folder::value(catalogue(), "SELECT count(*) FROM articoli WHERE prezzo=9.75") != "0");
    }

    // A dialog open when the session ends (SIGTERM) goes as by its Annulla: a check box changed
    // and a template chosen in it are named at the next start, as typed texts are; a check box
    // changed and changed back is not.
    void aChoiceInADialogIsNamedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("check box in Impostazioni vetrina") << "vetrina";
        QTest::newRow("check box changed back") << "vetrina back";
        QTest::newRow("template chosen, not confirmed") << "template";
        QTest::newRow("text in Testo e-mail") << "email";
    }
    void aChoiceInADialogIsNamedAtTheNextStart()
    {
        QFETCH(QString, what);
        TestEnv env;
        ScriptedMessaggi messaggi;
        QString named = "<not reached>";
        setCatalogueWindowHook([&](frmMain& w) {
            whenLoaded(w, [&] {
                typeInto(w, what, [&](const QString& n) {
                    named = n;
                    std::raise(SIGTERM);
                });
            });
        });
        QCOMPARE(avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR)), ExitNormal);
        setCatalogueWindowHook({});
        QVERIFY2(messaggi.shown().isEmpty(), qPrintable(messaggi.texts().join("\n--\n")));
        QVERIFY2(journals().isEmpty(), qPrintable(journals().join(", ")));

        bool loaded = false;
        const QStringList told = nextStart(&loaded);
        QVERIFY(loaded);
        if (named.isEmpty()) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join("\n--\n")));
            return;
        }
        QVERIFY2(told.size() == 1, qPrintable(told.join("\n--\n")));
        QVERIFY2(told.first().contains(named + " (la finestra era aperta)"), qPrintable(named + "\n" + told.first()));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    SessionJournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "session_journal_test.moc"
