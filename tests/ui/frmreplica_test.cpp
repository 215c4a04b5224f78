/*
 * Drives the language replication dialog through its widgets on a new FirstStart catalogue for
 * each case, then reads the database to check what was written. Each case may first change rows
 * through db(). It then opens frmReplica on app.window and sets the confirmation answer on
 * app.messaggi before clicking cmdOK. Because the copy runs while events are processed, the case
 * pumps events until the dialog reports Accepted. snapshot() and the keys lambda capture table
 * contents before and after a run, which shows that cancelled, refused or rolled-back runs change
 * nothing. The keyboard case opens the dialog from the mnuReplica action through ModalKeys.
 */
#include <QtTest>

#include "support/FirstStart.h"
#include "support/ModalKeys.h"
#include "ui/frmLingue.h"
#include "ui/frmReplica.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using orv::store::catalogState;

namespace {

// Dereferences catalogState().dbCatalogo without a check, and every caller here runs only after
// its case has built a FirstStart.
orv::db::Database& db() { return *catalogState().dbCatalogo; }

// Every value of the tables the replication may write, in row order.
QString snapshot()
{
    // The tables are read in a fixed order and each by rowid, so equal data always gives an equal
    // string. A NULL gets its own marker, so a NULL that turns into an empty string still shows as
    // a difference: a row (1, NULL, '') gives "1|<null>||".
    QString all;
    for (const char* table : {"generale", "pagamento", "categorie", "articoli", "opzioni"}) {
        const auto result = db().query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        for (const QVariantList& row : result.rows)
            for (const QVariant& v : row)
                all += (v.isNull() ? QStringLiteral("<null>") : v.toString()) + QLatin1Char('|');
    }
    return all;
}

// Collects the display texts in order, so a whole combo can be compared against one expected list.
QStringList items(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Pumps the window's events until the condition holds (or a few seconds have gone).
template <typename Condition>
bool pumpUntil(Condition condition)
{
    // The loop is capped at 100000 rounds. The condition is tested once more on return, so the
    // caller gets false when the cap ran out first.
    for (int i = 0; i < 100000 && !condition(); ++i)
        QCoreApplication::processEvents();
    return condition();
}

} // namespace

class FrmReplicaTest : public QObject {
    Q_OBJECT
private slots:
    // Sets three languages through frmLingue, with index 2 in the count box and Tedesco as the
    // third language, before the dialog is built. The inner scope destroys frmLingue before
    // frmReplica reads the language list.
    void theListsFollowTheSource()
    {
        FirstStart app;
        {
            frmLingue three(app.window);
            three.cboNumLingue->setCurrentIndex(2);
            three.cboLingua[2]->setCurrentText("Tedesco");
            QTest::mouseClick(three.cmdOK, Qt::LeftButton);
        }
        frmReplica d(app.window);
        QCOMPARE(items(d.cboOrigine),
                 QStringList({"Lingua 1 (Italiano)", "Lingua 2 (Inglese)", "Lingua 3 (Tedesco)"}));
        QCOMPARE(d.cboOrigine->currentIndex(), 0);
        // The destination list leaves out the source language, and its preselected entry is
        // language 2.
        QCOMPARE(items(d.cboDestinazione), QStringList({"Lingua 2 (Inglese)", "Lingua 3 (Tedesco)"}));
        QCOMPARE(d.cboDestinazione->currentData().toInt(), 2);
        for (QCheckBox* box : d.chkCopy)
            QVERIFY(box->isChecked());
        QVERIFY(d.optCopy[0]->isChecked());
        QVERIFY(!d.lblProg->isVisible() && !d.barProg->isVisible());

        // Another source keeps the chosen destination; the destination as source drops it.
        d.cboDestinazione->setCurrentIndex(1);
        // The destination was moved to language 3. A source of language 2 keeps it selected, but a
        // source of language 3 removes it from the list, and the selection falls back to language
        // 1.
        d.cboOrigine->setCurrentIndex(1);
        QCOMPARE(items(d.cboDestinazione), QStringList({"Lingua 1 (Italiano)", "Lingua 3 (Tedesco)"}));
        QCOMPARE(d.cboDestinazione->currentData().toInt(), 3);
        d.cboOrigine->setCurrentIndex(2);
        QCOMPARE(items(d.cboDestinazione), QStringList({"Lingua 1 (Italiano)", "Lingua 2 (Inglese)"}));
        QCOMPARE(d.cboDestinazione->currentData().toInt(), 1);
        d.show();
        // The screenshot goes to the temp folder for inspection only, and nothing asserts on it.
        d.grab().save(QDir::temp().filePath("frmReplica.png"));
    }

    // In "only empty fields", only NULL or empty targets are filled: cat001's title and cat003's
    // untouched description are filled, and cat002 keeps "Table". In "all fields", cat002 becomes
    // "Tavola" and cat003's emptied Italian description is copied as an empty string. Both rows
    // expect "tasto.gif 80" even though imgX1_l2 was 7, so the picture width follows the picture.
    void replicatesOneLanguageOntoAnother_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("emptyTitle");     // cat001: no title in language 2
        QTest::addColumn<QString>("setTitle");       // cat002: "Table" in language 2
        QTest::addColumn<QString>("emptiedText");    // cat003: empty description in language 1
        QTest::addColumn<QString>("buttonPicture");  // cat001: button picture and its width
        QTest::newRow("only empty fields") << false << "Cucina" << "Table"
                                           << "Stovetop coffee makers, cups and teapots for your daily break."
                                           << "tasto.gif 80";
        QTest::newRow("all fields") << true << "Cucina" << "Tavola" << "" << "tasto.gif 80";
    }

    void replicatesOneLanguageOntoAnother()
    {
        QFETCH(bool, all);
        FirstStart app;
        // A few texts missing on either side.
        db().exec("UPDATE categorie SET titolo_l2 = NULL, immagine1 = 'tasto.gif', imgX1 = 80, "
                  "immagine1_l2 = NULL, imgX1_l2 = 7 WHERE ID = 'cat001'");
        db().exec("UPDATE categorie SET descrizione = '' WHERE ID = 'cat003'");
        // Leaves both payment names empty, which gives the case behind the single-space check
        // further down.
        db().exec("UPDATE pagamento SET nome1 = '', nome1_l2 = NULL");
        // Joins every category ID, counter and language-1 title with every article code, order and
        // price into one string, so any change to these keys shows as a string difference.
        const auto keys = [] {
            return db().scalar("SELECT group_concat(ID || ':' || contatore || ':' || titolo, ',') "
                               "FROM categorie").toString()
                   + db().scalar("SELECT group_concat(ID || ':' || codice || ':' || ordinamento || ':' "
                                 "|| prezzo, ',') FROM articoli").toString();
        };
        const QString keysBefore = keys();
        const QString italianSettings = db().scalar("SELECT home1 FROM generale").toString();

        frmReplica d(app.window);
        d.optCopy[all ? 1 : 0]->setChecked(true);
        d.show();
        // The answer is set before the click, because the click is what asks the question.
        app.messaggi.yes();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(!app.messaggi.shown().isEmpty());
        const auto& question = app.messaggi.last();
        // Only the mode that overwrites says so.
        QCOMPARE(question.text, all ? QStringLiteral("Verranno sovrascritti tutti i dati della lingua di "
                                                     "destinazione.\nProcedere con la replica?")
                                    : QStringLiteral("Verranno riempiti solo i campi vuoti della lingua di "
                                                     "destinazione; quelli già compilati restano come "
                                                     "sono.\nProcedere con la replica?"));
        // The confirmation defaults to No, so pressing Return on it without a choice does not
        // start a copy.
        QCOMPARE(question.defaultButton, orv::sys::Messaggi::Button::No);
        // Right after the click the copy is still running: its controls are disabled and the
        // progress label and bar are shown. isVisibleTo is used so the check does not depend on
        // the window being exposed.
        QVERIFY(d.running());
        QVERIFY(!d.cmdOK->isEnabled() && !d.chkCopy[0]->isEnabled() && !d.optCopy[0]->isEnabled());
        QVERIFY(d.lblProg->isVisibleTo(&d) && d.barProg->isVisibleTo(&d));
        // Accepted marks the end of the run, and no transaction may be left open after it.
        QVERIFY(pumpUntil([&] { return d.result() == QDialog::Accepted; }));
        QVERIFY(!db().inTransaction());

        const auto l2 = [](const char* column, const char* id) {
            return db().scalar(QStringLiteral("SELECT %1 FROM categorie WHERE ID = ?").arg(column), {id}).toString();
        };
        QTEST(l2("titolo_l2", "cat001"), "emptyTitle");
        QTEST(l2("titolo_l2", "cat002"), "setTitle");
        QTEST(l2("descrizione_l2", "cat003"), "emptiedText");
        QTEST(l2("immagine1_l2 || ' ' || imgX1_l2", "cat001"), "buttonPicture");
        // A payment name is never left empty.
        QCOMPARE(db().scalar("SELECT nome1_l2 FROM pagamento").toString(), " ");
        // Keys, counters, prices and the source language stay as they were.
        QCOMPARE(keys(), keysBefore);
        QCOMPARE(db().scalar("SELECT home1 FROM generale").toString(), italianSettings);
        // In either mode, no article title or option name in language 2 is left NULL or empty.
        QCOMPARE(db().scalar("SELECT count(*) FROM articoli WHERE titolo_l2 IS NULL OR titolo_l2 = ''").toInt(), 0);
        QCOMPARE(db().scalar("SELECT count(*) FROM opzioni WHERE nome_l2 IS NULL OR nome_l2 = ''").toInt(), 0);
    }

    // Copying language 2 onto language 1 writes the plain columns such as titolo. In the default
    // fill-empty mode, the emptied cat001 title becomes "Kitchen" and cat002 keeps "Tavola".
    // english() shows that the source columns are untouched.
    void aSecondLanguageOntoTheFirstWritesThePlainColumns()
    {
        FirstStart app;
        db().exec("UPDATE categorie SET titolo = '' WHERE ID = 'cat001'");
        const auto english = [] {
            return db().scalar("SELECT group_concat(coalesce(titolo_l2, '~') || coalesce(descrizione_l2, '~'), '|') "
                               "FROM categorie").toString();
        };
        const QString before = english();
        frmReplica d(app.window);
        d.cboOrigine->setCurrentIndex(1);
        QCOMPARE(d.cboDestinazione->currentData().toInt(), 1);
        d.show();
        app.messaggi.yes();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(pumpUntil([&] { return d.result() == QDialog::Accepted; }));
        QCOMPARE(app.stored("SELECT titolo FROM categorie WHERE ID = 'cat001'").toString(), "Kitchen");
        QCOMPARE(app.stored("SELECT titolo FROM categorie WHERE ID = 'cat002'").toString(), "Tavola");
        QCOMPARE(english(), before);
    }

    // Language 2 is the editing language and cat001 is open with an empty title. With only the
    // second box left ticked, the replica refreshes the open field to "Cucina", and LinguaCorrente
    // stays 2.
    void theEditingLanguageShowsTheCopy()
    {
        FirstStart app;
        db().exec("UPDATE categorie SET titolo_l2 = NULL WHERE ID = 'cat001'");
        app.window->menuItem("mnuLingua2")->trigger();
        app.clickDepartment("cat001");
        auto* title = app.line("txtCategorie(14)");
        QCOMPARE(title->text(), "");
        frmReplica d(app.window);
        d.chkCopy[0]->setChecked(false);
        d.chkCopy[2]->setChecked(false);
        d.chkCopy[3]->setChecked(false);
        d.show();
        app.messaggi.yes();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(pumpUntil([&] { return d.result() == QDialog::Accepted; }));
        QCOMPARE(title->text(), "Cucina");
        QCOMPARE(catalogState().LinguaCorrente, 2);
    }

    // Starts an overwrite of English onto Italian and waits until the progress label reaches the
    // articles step, with the bar strictly between 0 and 10000. Closing then must stop the run and
    // roll it back.
    void closingWhileItRunsLeavesTheCatalogueAsItWas()
    {
        FirstStart app;
        const QString before = snapshot();
        frmReplica d(app.window);
        d.optCopy[1]->setChecked(true);
        d.cboOrigine->setCurrentIndex(1);  // English over Italian: every row would change
        d.show();
        app.messaggi.yes();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(pumpUntil([&] { return d.lblProg->text() == "Replica articoli..."; }));
        QVERIFY(d.barProg->value() > 0 && d.barProg->value() < 10000);
        d.grab().save(QDir::temp().filePath("frmReplica-running.png"));
        d.close();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.running());
        QVERIFY(!db().inTransaction());
        QCOMPARE(snapshot(), before);
        // Nothing is written after the rollback either.
        QTest::qWait(50);
        QCOMPARE(snapshot(), before);
    }

    // Annulla closes without asking anything. With no box ticked, cmdOK shows an Information
    // message and the dialog stays open. With one box ticked and the answer No, the dialog closes
    // and no copy starts.
    void annullaNoAndNothingTickedCopyNothing()
    {
        FirstStart app;
        const QString before = snapshot();
        {
            frmReplica d(app.window);
            d.optCopy[1]->setChecked(true);
            d.show();
            QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        QVERIFY(app.messaggi.shown().isEmpty());
        {
            frmReplica d(app.window);
            for (QCheckBox* box : d.chkCopy)
                box->setChecked(false);
            d.show();
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            QCOMPARE(app.messaggi.last().text, "E' necessario selezionare le informazioni da replicare");
            QCOMPARE(app.messaggi.last().icon, orv::sys::Messaggi::Icon::Information);
            QVERIFY(d.isVisible());
            d.chkCopy[1]->setChecked(true);
            app.messaggi.no();
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            QVERIFY(!d.isVisible());
            QVERIFY(!d.running());
        }
        QCOMPARE(snapshot(), before);
    }

    // Without a mouse: Escape closes it with nothing copied; the languages, the boxes and the
    // mode chosen with arrows, Tab and Space, and Return replicates.
    void replicaByKeyboard()
    {
        // The first pass presses Down and then Escape. It checks that the dialog opened was
        // frmReplica, that it was closed, and that nothing was written or asked.
        FirstStart app;
        const QString before = snapshot();
        QAction* menu = app.window->menuItem("mnuReplica");
        const ModalKeys cancelled(menu, [](QWidget*) {
            ModalKeys::press(Qt::Key_Down);
            ModalKeys::press(Qt::Key_Escape);
        });
        QCOMPARE(cancelled.opened, "frmReplica");
        QVERIFY(!cancelled.leftOpen);
        QCOMPARE(snapshot(), before);
        QVERIFY(app.messaggi.shown().isEmpty());

        const QString settings = db().scalar("SELECT home1 FROM generale").toString();
        app.messaggi.yes();
        // Focus starts on cboOrigine. Down picks language 2, so the destination becomes language
        // 1. Two Tabs reach the first box, and four more pass the remaining boxes to the first
        // mode button. Down in the radio group then checks optCopy[1], and Return starts the run.
        const ModalKeys replicated(menu, [](QWidget* dialog) {
            auto& d = *static_cast<frmReplica*>(dialog);
            QCOMPARE(QApplication::focusWidget(), d.cboOrigine);
            ModalKeys::press(Qt::Key_Down);
            QCOMPARE(d.cboOrigine->currentIndex(), 1);
            QCOMPARE(d.cboDestinazione->currentData().toInt(), 1);
            ModalKeys::press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.cboDestinazione);
            ModalKeys::press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.chkCopy[0]);
            ModalKeys::press(Qt::Key_Space);
            QVERIFY(!d.chkCopy[0]->isChecked());
            for (int i = 0; i < 4; ++i)
                ModalKeys::press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.optCopy[0]);
            ModalKeys::press(Qt::Key_Down);
            QVERIFY(d.optCopy[1]->isChecked());
            d.grab().save(QDir::temp().filePath("frmReplica-tastiera.png"));
            ModalKeys::press(Qt::Key_Return);
        });
        QVERIFY(!replicated.leftOpen);
        // Only the confirmation was shown, and overwriting English onto Italian turns cat002's
        // title into "Table".
        QCOMPARE(app.messaggi.shown().size(), 1);
        QCOMPARE(app.stored("SELECT titolo FROM categorie WHERE ID = 'cat002'").toString(), "Table");
        QCOMPARE(db().scalar("SELECT home1 FROM generale").toString(), settings);
    }

    void theMenuOpensItWithPendingEditsSaved()
    {
        FirstStart app;
        QAction* menu = app.window->menuItem("mnuReplica");
        QVERIFY(menu->isEnabled());
        app.clickDepartment("cat002");
        FirstStart::type(app.line("txtCategorie(14)"), "Tavola apparecchiata");
        QString opened;
        // A zero-delay timer fires once the modal dialog's event loop runs. It records the
        // dialog's object name and closes it, so trigger() returns.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            opened = modal ? modal->objectName() : QString();
            if (modal)
                modal->close();
        });
        menu->trigger();
        QCOMPARE(opened, "frmReplica");
        // The title typed before the menu was triggered is stored by the time the dialog has been
        // opened.
        QCOMPARE(app.stored("SELECT titolo FROM categorie WHERE ID = 'cat002'").toString(),
                 "Tavola apparecchiata");
        // One language: nothing to copy between.
        {
            frmLingue one(app.window);
            one.cboNumLingue->setCurrentIndex(0);
            QTest::mouseClick(one.cmdOK, Qt::LeftButton);
        }
        // With a single language there is nothing to copy between, and the menu action is
        // disabled.
        QVERIFY(!menu->isEnabled());
    }
};

QTEST_MAIN(FrmReplicaTest)
#include "frmreplica_test.moc"
