// The notices of the update-site command, through the catalogue window's own button: the
// offline-template warning, its answers, its close box and its "never again" box, which holds for
// the next command; the notice of a catalogue changed since its last build, shown only then.
#include "support/FirstStart.h"

#include "upload/frmAvviso.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Answers the modal windows a command opens until it returns, and records them by name: a notice
// with the next of its answers ("Sì", "No" or "close", after "tick+" with its box ticked; "Sì"
// when none is left), the template chooser with the template wanted.
class Person : public QObject {
public:
    QStringList answers;
    QString templateWanted;
    QStringList seen;
    QString lastTexts; // the first line of the last notice without a "never again" box

    Person()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    }
    void run(QAbstractButton* button)
    {
        seen.clear();
        last_ = nullptr;
        timer_.start();
        button->click();
        timer_.stop();
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        seen << modal->objectName();
        if (auto* notice = qobject_cast<frmAvviso*>(modal)) {
            const QString answer = answers.isEmpty() ? QStringLiteral("Sì") : answers.takeFirst();
            if (notice->chkNoShow)
                notice->chkNoShow->setChecked(answer.startsWith(QLatin1String("tick+")));
            else
                lastTexts = notice->findChildren<QLabel*>().value(0)->text();
            if (answer.endsWith(QLatin1String("close"))) {
                notice->close();
                return;
            }
            (answer.endsWith(QStringLiteral("Sì")) ? notice->cmdSi : notice->cmdNo)->click();
        } else if (modal->objectName() == QLatin1String("frmTemplate")) {
            auto* list = modal->findChild<QListWidget*>(QStringLiteral("lstTemplate"));
            const auto found = list->findItems(templateWanted, Qt::MatchExactly);
            if (!found.isEmpty())
                list->setCurrentItem(found.first());
            modal->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        } else if (modal->objectName() == QLatin1String("frmImpostaFTP")) {
            modal->close(); // not wanted here: the command ends
        }
    }
    QTimer timer_;
    QPointer<QWidget> last_;
};

} // namespace

class FrmAvvisoTest : public QObject {
    Q_OBJECT
private slots:
    void noticesOfTheUpdateCommand_data()
    {
        QTest::addColumn<QString>("templateName"); // chosen first, when not empty
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<bool>("wentOn");         // reached the check that the site was built
        QTest::addColumn<QStringList>("seenNext"); // at the next command, every notice answered "Sì"
        const QStringList none, offline{"frmAvvisoCD"};
        // Never built: nothing to remind of, the command asks for a build.
        QTest::newRow("never built") << "" << QStringList{} << none << true << none;
        QTest::newRow("offline template, No") << "CatalogoCD" << QStringList{"No"} << offline << false << offline;
        QTest::newRow("offline template, Sì") << "CatalogoCD" << QStringList{"Sì"} << offline << true << offline;
        QTest::newRow("offline warning off") << "CatalogoCD" << QStringList{"tick+Sì"} << offline << true << none;
        QTest::newRow("offline warning closed") << "CatalogoCD" << QStringList{"tick+close"} << offline << false
                                                << offline;
        QTest::newRow("standard template") << "Brezza" << QStringList{} << none << true << none;
    }
    void noticesOfTheUpdateCommand()
    {
        QFETCH(QString, templateName);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, seen);
        QFETCH(bool, wentOn);
        QFETCH(QStringList, seenNext);
        FirstStart app;
        frmMain& w = *app.window;
        Person person;
        if (!templateName.isEmpty()) {
            person.templateWanted = templateName;
            person.run(w.imgButton[7]);
            QCOMPARE(person.seen, QStringList{"frmTemplate"});
        }
        // Nothing is built yet: going on ends at the check that the site was built.
        const QStringList notBuilt{"E' necessario costruire il catalogo prima di aggiornare il sito"};
        app.messaggi.clear();
        person.answers = answers;
        person.run(w.imgButton[5]);
        QCOMPARE(person.seen, seen);
        QCOMPARE(app.messaggi.texts(), wentOn ? notBuilt : QStringList{});

        app.messaggi.clear();
        person.run(w.imgButton[5]);
        QCOMPARE(person.seen, seenNext);
        QCOMPARE(app.messaggi.texts(), notBuilt);
    }

    // An article changed after the build: the notice says so, with the build as the default and no
    // "never again" box, and a refusal or the close box sends nothing.
    void noticeOfAChangedCatalogue_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Annulla") << "No";
        QTest::newRow("closed") << "close";
    }
    void noticeOfAChangedCatalogue()
    {
        QFETCH(QString, answer);
        FirstStart app;
        frmMain& w = *app.window;
        Person person;
        app.messaggi.no(); // no look at the built shop
        person.run(w.imgButton[6]);
        QVERIFY(QFile::exists(orv::store::catalogState().CartellaSito + "/index.htm"));
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        FirstStart::type(app.line("txtArticoli(1)"), "Maglione blu");
        // Moving to the root saves what was typed.
        app.click(w.tvwCategorie->topLevelItem(0));
        QCOMPARE(app.stored("SELECT COUNT(*) FROM articoli WHERE titolo = 'Maglione blu'").toInt(), 1);

        app.messaggi.clear();
        person.answers = QStringList{answer};
        person.run(w.imgButton[5]);
        QCOMPARE(person.seen, QStringList{"frmAvviso"});
        QVERIFY2(person.lastTexts.startsWith("Il catalogo è stato modificato dopo l'ultima costruzione"),
                 qPrintable(person.lastTexts));
        QCOMPARE(app.messaggi.texts(), QStringList{});
        frmAvviso notice;
        QVERIFY(notice.cmdCostruisci && notice.cmdCostruisci->isDefault());
        QCOMPARE(notice.cmdCostruisci->text(), QStringLiteral("Costruisci e aggiorna"));
        QVERIFY(!notice.chkNoShow && !notice.findChild<QCheckBox*>());
    }
};

QTEST_MAIN(FrmAvvisoTest)
#include "frmAvviso_test.moc"
