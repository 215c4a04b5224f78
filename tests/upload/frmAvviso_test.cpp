// The notices of the update-site command, through the catalogue window's own button: the rebuild
// reminder and the offline-template warning, their answers, their close box and their "never
// again" box, which holds for the next command.
#include "support/FirstStart.h"

#include "upload/frmAvviso.h"

#include <QCheckBox>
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
            notice->chkNoShow->setChecked(answer.startsWith(QLatin1String("tick+")));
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
        const QStringList reminder{"frmAvviso"}, both{"frmAvviso", "frmAvvisoCD"};
        QTest::newRow("reminder, No") << "" << QStringList{"No"} << reminder << false << reminder;
        QTest::newRow("reminder, Sì") << "" << QStringList{"Sì"} << reminder << true << reminder;
        QTest::newRow("reminder off, No") << "" << QStringList{"tick+No"} << reminder << false << QStringList{};
        QTest::newRow("reminder closed") << "" << QStringList{"tick+close"} << reminder << false << reminder;
        QTest::newRow("offline template, No") << "CatalogoCD" << QStringList{"Sì", "No"} << both << false << both;
        QTest::newRow("both off") << "CatalogoCD" << QStringList{"tick+Sì", "tick+Sì"} << both << true
                                  << QStringList{};
        QTest::newRow("standard template") << "Brezza" << QStringList{"Sì"} << reminder << true << reminder;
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
};

QTEST_MAIN(FrmAvvisoTest)
#include "frmAvviso_test.moc"
