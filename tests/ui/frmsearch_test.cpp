// The article search window: modeless, its controls, the key policy for typed and pasted text,
// results and their absence, "Mostra", and reopening with the field chosen before.
#include "editing/VariantsFixture.h"

#include "editing/EditingFixture.h"
#include "editing/EditingPort.h"
#include "editing/frmSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

using orv::editing::frmSearch;

// init gives each case a new VariantsFixture with two departments and one article in each, and
// cleanup destroys it.
class FrmSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VariantsFixture> x;
    // ID returned by addArticle for article B1, which the cases compare with the IDs that are
    // shown.
    qint32 rosso = 0;

private slots:
    void init()
    {
        x = std::make_unique<VariantsFixture>();
        x->addDepartment("cat001", 100);
        x->addDepartment("cat002", 105);
        x->addArticle("cat001", 100, {{"codice", "A1"}, {"titolo", "grosso"}});
        rosso = x->addArticle("cat002", 100,
                              {{"codice", "B1"}, {"titolo", "Rosso"}, {"sottotitolo", "lana"}});
    }
    void cleanup() { x.reset(); }

    void searchAndShow()
    {
        QList<qint32> shown;
        // The callback records each article ID the window asks to show.
        frmSearch w([&](qint32 id) { shown << id; });
        QCOMPARE(w.windowTitle(), QString("Brenvalo - Cerca articoli"));
        QVERIFY(!w.isModal());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* cerca = w.findChild<QPushButton*>("cmdCerca");
        auto* mostra = w.findChild<QPushButton*>("cmdVisualizza");
        auto* text = w.findChild<QLineEdit*>("txtCerca");
        QVERIFY(cerca && mostra && text);
        QVERIFY(!cerca->isEnabled());
        QVERIFY(!mostra->isEnabled());

        // The titles are searched until another field is chosen: typing is all it takes.
        auto* titolo = w.findChild<QRadioButton*>("optCerca(1)");
        QCOMPARE(titolo->text(), QString("Titolo"));
        QVERIFY(titolo->isChecked());
        QCOMPARE(w.CampoScelto, QString("titolo"));
        // The apostrophe and the full stop are dropped as they are typed, so "ross'o." becomes
        // "rosso".
        QTest::keyClicks(text, "ross'o.");
        QCOMPARE(text->text(), QString("rosso"));
        QVERIFY(cerca->isEnabled());
        QTest::mouseClick(w.findChild<QCheckBox*>("chkParola"), Qt::LeftButton);
        QTest::mouseClick(cerca, Qt::LeftButton);

        auto* grid = w.findChild<QTableWidget*>("gridResult");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), QString("B1"));
        QCOMPARE(grid->item(0, 1)->text(), QString("Rosso"));
        QCOMPARE(grid->item(0, 2)->text(), QString("lana"));
        QVERIFY(grid->isVisible());
        QVERIFY(!w.findChild<QLabel*>("lblNoResult")->isVisible());
        QVERIFY(mostra->isEnabled());
        w.grab();
        if (!qEnvironmentVariable("ORV_SCREENSHOTS").isEmpty())
            w.grab().save(qEnvironmentVariable("ORV_SCREENSHOTS") + "/frmSearch.png");
        // Mostra hands rosso's ID to the callback, and the window does not close.
        QTest::mouseClick(mostra, Qt::LeftButton);
        QCOMPARE(shown, QList<qint32>{rosso});
        QVERIFY(w.isVisible());  // stays open with its results
        const QRect cell = grid->visualItemRect(grid->item(0, 1));
        // A single click only selects the row, while the double click shows the article again,
        // which adds a second rosso to the list and leaves the grid unchanged.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(shown, (QList<qint32>{rosso, rosso}));
        QCOMPARE(grid->rowCount(), 1);

        // Nothing found: the label takes the grid's place.
        text->clear();
        QTest::keyClicks(text, "verde");
        QTest::mouseClick(cerca, Qt::LeftButton);
        QVERIFY(!grid->isVisible());
        QVERIFY(w.findChild<QLabel*>("lblNoResult")->isVisible());
        QCOMPARE(w.findChild<QLabel*>("lblNoResult")->text(), QString("Nessun risultato trovato."));
        QVERIFY(!mostra->isEnabled());
        if (!qEnvironmentVariable("ORV_SCREENSHOTS").isEmpty())
            w.grab().save(qEnvironmentVariable("ORV_SCREENSHOTS") + "/frmSearch-nessuno.png");
    }

    // Tab leaves the results for the buttons; the result chosen stays chosen.
    void tabLeavesTheResults()
    {
        frmSearch w([](qint32) {});
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Searching for "1" in the first field matches both codes, A1 and B1, which gives two
        // rows.
        QTest::keyClicks(w.txtCerca, "1");
        QTest::mouseClick(w.findChild<QRadioButton*>("optCerca(0)"), Qt::LeftButton);
        QTest::mouseClick(w.cmdCerca, Qt::LeftButton);
        auto* grid = w.findChild<QTableWidget*>("gridResult");
        QCOMPARE(grid->rowCount(), 2);
        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentCell(0, 0);
        // Tab and Backtab each move focus out of the grid and keep row 0 current. Focus is given
        // back before the next key is tried.
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QTest::keyClick(grid, key);
            QVERIFY(!grid->hasFocus());
            QCOMPARE(grid->currentRow(), 0);
            grid->setFocus(Qt::TabFocusReason);
        }
    }

    void pastedTextFollowsTheKeyPolicy()
    {
        frmSearch w([](qint32) {});
        w.show();
        // Pasted text is filtered like typed text. "' OR '1'='1 È%_" loses the apostrophes, "=",
        // "È", "%" and "_" and keeps its spaces, which leaves " OR 11 ".
        w.txtCerca->insert("' OR '1'='1 È%_");
        QCOMPARE(w.txtCerca->text(), QString(" OR 11 "));
    }

    // After a close and a new show, the chosen field, fourth button and "descrizione", is kept.
    // The text, the box, the results and both buttons are reset.
    void reopeningKeepsTheFieldOnly()
    {
        frmSearch w([](qint32) {});
        w.show();
        QTest::mouseClick(w.optCerca[3], Qt::LeftButton);
        QTest::keyClicks(w.txtCerca, "lana");
        w.chkParola->setChecked(true);
        QTest::mouseClick(w.cmdCerca, Qt::LeftButton);
        QTest::mouseClick(w.cmdChiudi, Qt::LeftButton);
        QVERIFY(!w.isVisible());

        w.show();
        QVERIFY(w.optCerca[3]->isChecked());
        QCOMPARE(w.CampoScelto, QString("descrizione"));
        QVERIFY(w.txtCerca->text().isEmpty());
        QVERIFY(!w.chkParola->isChecked());
        QCOMPARE(w.gridResult->rowCount(), 0);
        QVERIFY(!w.cmdCerca->isEnabled());
        QVERIFY(!w.cmdVisualizza->isEnabled());
        // A single space is enough to enable the search.
        QTest::keyClicks(w.txtCerca, " ");
        QVERIFY(w.cmdCerca->isEnabled());  // blanks pass
    }

    // Without a callback, showing an article moves the process's catalogue cursors directly.
    void showMovesTheCatalogueCursors()
    {
        frmSearch w;  // the process's cursors
        w.show();
        QTest::mouseClick(w.optCerca[0], Qt::LeftButton);
        QTest::keyClicks(w.txtCerca, "B1");
        QTest::mouseClick(w.cmdCerca, Qt::LeftButton);
        QCOMPARE(w.results().size(), 1);
        // Gone meanwhile: nothing happens.
        const QString department = VariantsFixture::state().dataCategorie->value("ID").toString();
        QCOMPARE(department, QString("cat001"));
        // The article is deleted after it was found, so Mostra leaves the department cursor on
        // cat001 and keeps the window open. After a new B1 is added and found again, the cursors
        // move to cat002 and B1.
        x->db().exec("DELETE FROM articoli WHERE ID=?", {rosso});
        QTest::mouseClick(w.cmdVisualizza, Qt::LeftButton);
        QCOMPARE(VariantsFixture::state().dataCategorie->value("ID").toString(), department);
        QVERIFY(w.isVisible());
        x->addArticle("cat002", 100, {{"codice", "B1"}});
        QTest::mouseClick(w.cmdCerca, Qt::LeftButton);
        QTest::mouseClick(w.cmdVisualizza, Qt::LeftButton);
        QCOMPARE(VariantsFixture::state().dataCategorie->value("ID").toString(), QString("cat002"));
        QCOMPARE(VariantsFixture::state().dataArticoli->value("codice").toString(), QString("B1"));
    }

    // The main window is reached through the editing port: what its fields hold is saved first
    // (a refusal keeps everything where it is), then the article found is shown.
    void showGoesThroughTheEditingPort()
    {
        ScriptedEditingPort port;
        orv::editing::setEditingPort(&port);
        // The guard removes the port even when a failed check returns early from the case.
        const auto unset = qScopeGuard([] { orv::editing::setEditingPort(nullptr); });
        frmSearch w;
        w.show();
        QTest::mouseClick(w.optCerca[0], Qt::LeftButton);
        QTest::keyClicks(w.txtCerca, "B1");
        QTest::mouseClick(w.cmdCerca, Qt::LeftButton);
        QCOMPARE(w.results().size(), 1);
        // When the flush is refused, only flushPendingEdits is recorded and the cursor stays on
        // cat001. When it succeeds, the flush is followed by showArticleFound, and the cursors
        // land on rosso.
        port.flushSucceeds = false;
        QTest::mouseClick(w.cmdVisualizza, Qt::LeftButton);
        QCOMPARE(port.calls, QStringList{"flushPendingEdits"});
        QCOMPARE(VariantsFixture::state().dataCategorie->value("ID").toString(), QString("cat001"));
        port.flushSucceeds = true;
        QTest::mouseClick(w.cmdVisualizza, Qt::LeftButton);
        QCOMPARE(port.calls, (QStringList{"flushPendingEdits", "flushPendingEdits", "showArticleFound"}));
        QCOMPARE(VariantsFixture::state().dataCategorie->value("ID").toString(), QString("cat002"));
        QCOMPARE(VariantsFixture::state().dataArticoli->value("ID").toInt(), rosso);
    }
};

QTEST_MAIN(FrmSearchTest)
#include "frmsearch_test.moc"
