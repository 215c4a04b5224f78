/*
 * Drives each settings dialog the way a user would, then checks what lands in the catalogue's
 * single `generale` row. Each test builds a `FirstStart` app, sets up the dialog's widgets with
 * QTest, presses OK or Annulla, and reads the row back through `app.stored`. `shopWindowRow` packs
 * the five shop-window columns into one string, so one comparison covers them all. `grab` leaves a
 * screenshot of each dialog in the temporary folder. The last test checks that the main window's
 * menu items are enabled and that its shop-window button opens the dialog exactly once.
 */
#include <QtTest>

#include "support/FirstStart.h"
#include "ui/frmEmail.h"
#include "ui/frmInfoPerl.h"
#include "ui/frmTestoRisposta.h"
#include "ui/frmVetrina.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using orv::store::catalogState;

namespace {

// The two picture styles the shop-window dialog writes to `vetalignstyle`; the data rows show a
// style is kept only beside its own alignment, left with `FloatLeft` and right with `FloatRight`.
const QString FloatLeft = "style=\"float: left\"";
const QString FloatRight = "style=\"float: right\"";

// `coalesce` turns a NULL style into an empty segment; a bare NULL would make the whole SQL `||`
// chain NULL. Two bars side by side therefore mean "no style".
QString shopWindowRow(const FirstStart& app)
{
    return app.stored("SELECT vetalign || '|' || coalesce(vetalignstyle, '') || '|' || vetsize || '|' "
                      "|| colonnevetrina || '|' || vetopzioni FROM generale")
        .toString();
}

void grab(QWidget& dialog, const QString& name)
{
    // `adjustSize` runs first so the picture shows the dialog at its preferred size rather than at
    // whatever geometry it was built with.
    dialog.adjustSize();
    dialog.grab().save(QDir::temp().filePath(name + ".png"));
}

} // namespace

class SettingsDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row stores raw values, then gives the radio index expected checked and the row the
    // dialog must write back on OK. `bits` sets the five option boxes, with bit i for box i.
    void shopWindowReadsAndWritesItsColumns_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("written");
        // Right alignment with the right-float style is radio 4; the same values are written back
        // unchanged.
        QTest::newRow("picture right") << "right" << FloatRight << 9 << 3 << "4" << 4
                                       << "right|" + FloatRight + "|3|4|9";
        QTest::newRow("left") << "left" << "" << 31 << 1 << "6" << 0 << "left||1|6|31";
        QTest::newRow("picture left") << "left" << FloatLeft << 0 << 6 << "1" << 3
                                      << "left|" + FloatLeft + "|6|1|0";
        QTest::newRow("center, any style") << "center" << FloatRight << 16 << 2 << "3" << 1
                                           << "center||2|3|16";
        QTest::newRow("right, other style") << "right" << FloatLeft << 8 << 2 << "3" << 2 << "right||2|3|8";
        // An unknown word and an out-of-range size and column count check no radio (option -1). OK
        // then writes `center` with size 2 and 3 columns, while the option bits 9 survive.
        QTest::newRow("unknown word, bad numbers") << "Center" << "" << 9 << 7 << "9" << -1
                                                   << "center||2|3|9";
        // A size and column count of 0 are also replaced by 2 and 3 on OK.
        QTest::newRow("size 0") << "center" << "" << 9 << 0 << "0" << 1 << "center||2|3|9";
    }
    void shopWindowReadsAndWritesItsColumns()
    {
        QFETCH(QString, align);
        QFETCH(QString, style);
        QFETCH(int, bits);
        QFETCH(int, size);
        QFETCH(QString, columns);
        QFETCH(int, option);
        FirstStart app;
        // Stored values the dialog must cope with, some of which it never writes itself.
        catalogState().dbCatalogo->exec(
            "UPDATE generale SET vetalign=?, vetalignstyle=?, vetopzioni=?, vetsize=?, colonnevetrina=?",
            {align, style, bits, size, columns});
        // The row was changed behind the app's back, so the app is reopened before the dialog
        // reads its values.
        app.reopen();
        frmVetrina d(app.window);
        // With option -1 no index matches, so all five radios must be off. Bits 9 check boxes 0
        // and 3; bits 31 check all five.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(d.optAllineamento[size_t(i)]->isChecked(), i == option);
            QCOMPARE(d.chkOpzioni[size_t(i)]->isChecked(), bool(bits & (1 << i)));
        }
        // The thumbnail box is checked and locked whatever the row holds.
        QVERIFY(d.chkMiniatura->isChecked() && !d.chkMiniatura->isEnabled());
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QTEST(shopWindowRow(app), "written");
    }

    // Annulla after many changes leaves the row as it was. OK with radio 4, size index 4, column
    // index 0 and only box 1 writes right+`FloatRight`, size 5, 1 column, bits 2.
    void shopWindowOkStoresTheChoicesAndAnnullaNothing()
    {
        FirstStart app;
        const QString before = shopWindowRow(app);
        {
            frmVetrina d(app.window);
            d.optAllineamento[4]->click();
            d.cboSize->setCurrentIndex(4);
            d.cboColonne->setCurrentIndex(0);
            for (QCheckBox* c : d.chkOpzioni)
                c->setChecked(true);
            QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        QCOMPARE(shopWindowRow(app), before);
        frmVetrina d(app.window);
        d.optAllineamento[4]->click();
        d.cboSize->setCurrentIndex(4);
        d.cboColonne->setCurrentIndex(0);
        for (QCheckBox* c : d.chkOpzioni)
            c->setChecked(false);
        d.chkOpzioni[1]->setChecked(true);
        grab(d, "frmVetrina");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(shopWindowRow(app), "right|" + FloatRight + "|5|1|2");
    }

    // Double quotes are dropped from the e-mail text whether typed or pasted. OK copies the text
    // into the main window's field, and the row receives it only when pending edits are flushed,
    // with CR LF line ends.
    void emailTextTakesNoQuoteAndIsStoredWithTheRow()
    {
        FirstStart app;
        frmMain& w = *app.window;
        {
            frmEmail d(w.txtTestoEmail, &w);
            d.txtTestoEmail->setFocus();
            d.txtTestoEmail->selectAll();
            QTest::keyClicks(d.txtTestoEmail, "Grazie \"mille\"");
            // The typed quotes never reach the text.
            QCOMPARE(d.txtTestoEmail->toPlainText(), "Grazie mille");
            QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
        }
        const QString before = w.txtTestoEmail->toPlainText();
        frmEmail d(w.txtTestoEmail, &w);
        // A new dialog starts from the main window's current text.
        QCOMPARE(d.txtTestoEmail->toPlainText(), before);
        d.txtTestoEmail->setPlainText("Gentile cliente,\nabbiamo \"ricevuto\" la richiesta.");  // pasted
        QCOMPARE(d.txtTestoEmail->toPlainText(), "Gentile cliente,\nabbiamo ricevuto la richiesta.");
        grab(d, "frmEmail");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(w.txtTestoEmail->toPlainText(), "Gentile cliente,\nabbiamo ricevuto la richiesta.");
        // OK itself writes nothing to the row; the flush stores the field.
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT testo_email FROM generale").toString(),
                 "Gentile cliente,\r\nabbiamo ricevuto la richiesta.");
    }

    // Annulla stores nothing. OK writes the reply text straight to the row, with no flush, keeping
    // its quotes; the line break is stored as CR LF and read back as a plain newline.
    void replyTextIsStoredAtOnceInTheEditingLanguage()
    {
        FirstStart app;
        frmMain& w = *app.window;
        {
            frmTestoRisposta d(&w);
            d.txtInfo->setPlainText("non salvato");
            QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
        }
        QVERIFY(app.stored("SELECT coalesce(testo_risposta, '') FROM generale").toString() != "non salvato");
        frmTestoRisposta d(&w);
        d.txtInfo->setFocus();
        d.txtInfo->selectAll();
        QTest::keyClicks(d.txtInfo, "Grazie \"davvero\"");
        // Return inside the plain-text edit adds a line break, which the stored value shows as CR
        // LF.
        QTest::keyClick(d.txtInfo, Qt::Key_Return);
        QTest::keyClicks(d.txtInfo, "A presto");
        grab(d, "frmTestoRisposta");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(app.stored("SELECT testo_risposta FROM generale").toString(),
                 "Grazie \"davvero\"\r\nA presto");
        frmTestoRisposta again(&w);
        QCOMPARE(again.txtInfo->toPlainText(), "Grazie \"davvero\"\nA presto");
    }

    void perlNotesClose()
    {
        FirstStart app;
        frmInfoPerl d(app.window);
        QCOMPARE(d.windowTitle(), "Brenvalo - Informazioni sul Perl");
        // The label is found by its object name, index included.
        QVERIFY(d.findChild<QWidget*>("lblInfoPerl(7)"));
        grab(d, "frmInfoPerl");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // The shop-window button is expected to open its dialog within the click. A timer polls every
    // 10 ms for a visible `frmVetrina`, counts it and rejects it, and the rejection is what lets
    // `click` return. `seen` is then 1 only if exactly one dialog appeared.
    void theWindowOpensTheDialogs()
    {
        FirstStart app;
        frmMain& w = *app.window;
        for (const char* item : {"mnuTestoEmail", "mnuTestoRisposta", "mnuVetrina"})
            QVERIFY(w.menuItem(item)->isEnabled());
        int seen = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &w, [&] {
            if (auto* d = w.findChild<frmVetrina*>(); d && d->isVisible()) {
                ++seen;
                d->reject();
            }
        });
        poll.start(10);
        // The button is clicked with tab index 2 current.
        w.tabGestione->setCurrentIndex(2);
        w.cmdVetrina->click();
        QCOMPARE(seen, 1);
    }
};

QTEST_MAIN(SettingsDialogsTest)
#include "settingsdialogs_test.moc"
