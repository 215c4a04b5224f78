// The build window: its controls, the one start of the run after the first paint, progress,
// and cancelling by the button and by Esc.
#include "BuildFixture.h"
#include "StubSteps.h"

#include "generator/SiteSteps.h"
#include "generator/frmElabora.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace orv::generator;

namespace {

// Plain steps that run something at the first article row.
class SteppedSteps : public StubSteps {
public:
    std::function<void()> atFirstArticle;
    int articles = 0;
    void articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article) override
    {
        if (articles++ == 0 && atFirstArticle)
            atFirstArticle();
        StubSteps::articleRow(ctx, page, article);
    }
};

}  // namespace

class FrmElaboraTest : public QObject {
    Q_OBJECT
private slots:
    void controls()
    {
        BuildFixture f;
        StubSteps steps;
        frmElabora w(f.state, f.ui, steps);
        QCOMPARE(w.windowTitle(), QString("Brenvalo - Costruzione sito"));
        QVERIFY(w.isModal());
        QCOMPARE(w.findChild<QLabel*>("Label1")->text(), QString("Elaborazione in corso..."));
        QCOMPARE(w.findChild<QLabel*>("lblProg"), w.lblProg);
        QVERIFY(w.lblProg->text().isEmpty());
        QCOMPARE(w.findChild<QProgressBar*>("barElaborazione"), w.barElaborazione);
        QCOMPARE(w.findChild<QPushButton*>("cmdAnnulla")->text(), QString("Annulla"));
        QTimer* timer = w.findChild<QTimer*>("Timer1");
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
        QVERIFY(!w.Avviato);
        QVERIFY(!w.Annullato);

        // The build command's form: the process's catalogue and message port.
        frmElabora command;
        QCOMPARE(command.windowTitle(), QString("Brenvalo - Costruzione sito"));
        QVERIFY(!command.Timer1->isActive());

        w.AggiornaProg(2, 5, 1, 0.5f, 9, 4);
        QCOMPARE(w.lblProg->text(), QString("Lingua 2: Reparti 1/4 Articoli 5/9"));
        QCOMPARE(w.barElaborazione->value(), w.barElaborazione->maximum() / 2);
        w.AggiornaProg(2, 6, 1, 3.0f, 9, 4);  // outside the range: the bar stays
        QCOMPARE(w.lblProg->text(), QString("Lingua 2: Reparti 1/4 Articoli 6/9"));
        QCOMPARE(w.barElaborazione->value(), w.barElaborazione->maximum() / 2);
    }

    void runsOnceAfterTheFirstPaint()
    {
        BuildFixture f;
        f.ui.no();
        StubSteps steps;
        BuildOptions options;
        options.programFolder = f.program;
        frmElabora w(f.state, f.ui, steps, options);
        // Here and below: however slow the build, the limit only ends a window that never does.
        QTimer::singleShot(120000, &w, [&] { w.done(QDialog::Rejected); });
        w.exec();
        QVERIFY(w.Avviato);
        QVERIFY(!w.Annullato);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.exit(), BuildExit::Finished);
        QVERIFY(f.uploadList().endsWith('#'));
        QCOMPARE(w.barElaborazione->value(), w.barElaborazione->maximum());
        QCOMPARE(w.lblProg->text(), QString("Lingua 2: Reparti 4/4 Articoli 8/8"));

        // Paints after the start run nothing again.
        w.show();
        QTest::qWait(1300);
        QCOMPARE(steps.calls.size(), 4);
        w.hide();
    }

    void cancelButton()
    {
        BuildFixture f;
        SteppedSteps steps;
        BuildOptions options;
        options.programFolder = f.program;
        frmElabora w(f.state, f.ui, steps, options);
        steps.atFirstArticle = [&] { QTest::mouseClick(w.cmdAnnulla, Qt::LeftButton); };
        QTimer::singleShot(120000, &w, [&] { w.done(QDialog::Rejected); });
        w.exec();
        QVERIFY(w.Annullato);
        QCOMPARE(w.exit(), BuildExit::Cancelled);
        QCOMPARE(steps.articles, 1);
        QVERIFY(!f.uploadList().endsWith('#'));
        QVERIFY(f.ui.shown().isEmpty());
    }

    void escapeCancels()
    {
        BuildFixture f;
        SteppedSteps steps;
        BuildOptions options;
        options.programFolder = f.program;
        frmElabora w(f.state, f.ui, steps, options);
        steps.atFirstArticle = [&] { QTest::keyClick(&w, Qt::Key_Escape); };
        QTimer::singleShot(120000, &w, [&] { w.done(QDialog::Rejected); });
        w.exec();
        QVERIFY(w.Annullato);
        QCOMPARE(w.exit(), BuildExit::Cancelled);
    }

    // The second language is built beside the first and shown through the window in its turn;
    // a click on Annulla while it is shown ends the build there, no file of it left waiting.
    void languageBesideThroughTheWindow_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("finished") << false;
        QTest::newRow("cancelled in the second language") << true;
    }
    void languageBesideThroughTheWindow()
    {
        QFETCH(bool, cancel);
        BuildFixture f;
        f.ui.no();
        const BuildThreads count("8");
        SiteSteps steps;
        BuildOptions options;
        options.programFolder = f.program;
        struct Window : frmElabora {
            using frmElabora::frmElabora;
            int cancelIn = 0;
            void AggiornaProg(int n, qint32 a, qint32 c, float v, qint32 ta, qint32 tc) override
            {
                frmElabora::AggiornaProg(n, a, c, v, ta, tc);
                if (n == cancelIn) {
                    cancelIn = 0;
                    QTest::mouseClick(cmdAnnulla, Qt::LeftButton);
                }
            }
        } w(f.state, f.ui, steps, options);
        w.cancelIn = cancel ? 2 : 0;
        QTimer::singleShot(120000, &w, [&] { w.done(QDialog::Rejected); });
        w.exec();
        const QString list = f.uploadList();
        if (cancel) {
            QCOMPARE(w.exit(), BuildExit::Cancelled);
            QVERIFY(w.lblProg->text().startsWith(QStringLiteral("Lingua 2: ")));
            QVERIFY(!list.endsWith(u'#'));
            // The first language whole in the files made so far (the list's journal), the second
            // one's own pool left as a cancelled build leaves the pool.
            QVERIFY(BuildFixture::read(orv::generator::UploadList::journalPath(f.catalogue + "/bvftp.dat"))
                        .contains(QStringLiteral("/index.htm#")));
            QVERIFY(QFileInfo::exists(f.catalogue + QStringLiteral("/tmp/_l2/1")));
        } else {
            QCOMPARE(w.exit(), BuildExit::Finished);
            QCOMPARE(w.lblProg->text(), QString("Lingua 2: Reparti 4/4 Articoli 8/8"));
            QCOMPARE(w.barElaborazione->value(), w.barElaborazione->maximum());
            QVERIFY(list.contains(QStringLiteral("/index_l2.htm#")));
            QVERIFY(list.endsWith(u'#'));
            QVERIFY(!QFileInfo::exists(f.catalogue + QStringLiteral("/tmp")));
        }
        for (const QString& folder : {f.site, f.scripts})
            QVERIFY2(QDir(folder).entryList({QStringLiteral("*.orvanta-new*")}, QDir::Files | QDir::Hidden).isEmpty(),
                     qPrintable(folder));
    }

    void closeByCodeDoesNotCancel()
    {
        BuildFixture f;
        StubSteps steps;
        frmElabora w(f.state, f.ui, steps);
        w.show();
        QVERIFY(w.close());
        QVERIFY(!w.Annullato);
    }
};

QTEST_MAIN(FrmElaboraTest)
#include "frmElabora_test.moc"
