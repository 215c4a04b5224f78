/*
 * Exercises frmLingue and frmTags on a freshly started program and checks three things: what the
 * dialogs show, what reaches the lingue and generale tables and catalogState, and the bytes of
 * personal.tag in the program folder. Each test starts its own FirstStart. Dialogs are either
 * built directly on the stack and driven by clicks, or opened from a menu through ModalKeys, which
 * runs key presses while the modal dialog is open. Results are read back by SQL through stored,
 * from catalogState, and from the file.
 */
#include <QtTest>

#include "platform/sys/ProgramFolder.h"
#include "support/FirstStart.h"
#include "support/ModalKeys.h"
#include "ui/frmLingue.h"
#include "ui/frmTags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using orv::store::catalogState;

namespace {

QString storedNames(const FirstStart& app)
{
    // The four language columns are joined with "|", and a null becomes empty; three languages
    // read as "Italiano|Inglese|Tedesco|".
    return app.stored("SELECT lingua1 || '|' || coalesce(lingua2, '') || '|' || coalesce(lingua3, '') "
                      "|| '|' || coalesce(lingua4, '') FROM lingue")
        .toString();
}

QByteArray personalFile()
{
    QFile f(orv::sys::programFolder() + "/personal.tag");
    // "(none)" tells a missing or unreadable file apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace

class LanguageDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void languagesRowsFollowTheCount()
    {
        FirstStart app;
        frmLingue d(app.window);
        QCOMPARE(d.cboNumLingue->currentText(), "2");
        QCOMPARE(d.cboLingua[0]->currentText(), "Italiano");
        QCOMPARE(d.cboLingua[1]->currentText(), "Inglese");
        QVERIFY(!d.cboLingua[2]->isEnabled() && d.cboLingua[2]->currentText().isEmpty());
        QVERIFY(!d.cboLingua[3]->isEnabled() && d.cboLingua[3]->currentText().isEmpty());
        // The modules in name order without regard to case; a new row takes the second.
        QCOMPARE(d.cboLingua[2]->itemText(0), "Francese");
        // Index 2 of the count is three languages; the newly enabled row starts on the second
        // module in name order, "Inglese".
        d.cboNumLingue->setCurrentIndex(2);
        QVERIFY(d.cboLingua[2]->isEnabled());
        QCOMPARE(d.cboLingua[2]->currentText(), "Inglese");
        d.cboLingua[2]->setCurrentText("Tedesco");
        // Dropping to two languages clears the third row, and raising the count again refills it
        // with "Inglese", not the "Tedesco" chosen before.
        d.cboNumLingue->setCurrentIndex(1);
        QCOMPARE(d.cboLingua[2]->currentText(), "");
        d.cboNumLingue->setCurrentIndex(2);
        QCOMPARE(d.cboLingua[2]->currentText(), "Inglese");
        // Text typed into a row changes nothing; the arrow keys step through its list.
        d.cboLingua[1]->setFocus();
        // Although "Tedesco" starts with T, typing it leaves the row on "Inglese".
        QTest::keyClicks(d.cboLingua[1], "T");
        QCOMPARE(d.cboLingua[1]->currentText(), "Inglese");
        QTest::keyClick(d.cboLingua[1], Qt::Key_Down);
        QCOMPARE(d.cboLingua[1]->currentIndex(), d.cboLingua[1]->findText("Inglese") + 1);
        d.adjustSize();
        d.grab().save(QDir::temp().filePath("frmLingue.png"));
    }

    void okStoresTheNamesAndAnnullaNothing()
    {
        FirstStart app;
        const QString before = storedNames(app);
        {
            frmLingue d(app.window);
            // Raising the count to four and then pressing Annulla must leave the table and
            // NumLingue as they were.
            d.cboNumLingue->setCurrentIndex(3);
            QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
        }
        QCOMPARE(storedNames(app), before);
        QCOMPARE(catalogState().NumLingue, 2);

        // Editing language 2, three languages, then down to one: the window goes back to 1.
        app.window->menuItem("mnuLingua2")->trigger();
        // The language being edited is switched to 2 first, so the checks below can see whether it
        // survives a change of count.
        QCOMPARE(catalogState().LinguaCorrente, 2);
        {
            frmLingue d(app.window);
            d.cboNumLingue->setCurrentIndex(2);
            d.cboLingua[2]->setCurrentText("Tedesco");
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        QCOMPARE(storedNames(app), "Italiano|Inglese|Tedesco|");
        QCOMPARE(catalogState().NumLingue, 3);
        // Language 2 still exists among three, so it stays current.
        QCOMPARE(catalogState().LinguaCorrente, 2);
        QVERIFY(app.window->menuItem("mnuLingua3")->isVisible());
        {
            frmLingue d(app.window);
            // Index 0 is a single language: the other three columns are emptied, and with language
            // 2 gone the current language falls back to 1.
            d.cboNumLingue->setCurrentIndex(0);
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        }
        QCOMPARE(storedNames(app), "Italiano|||");
        QCOMPARE(catalogState().NumLingue, 1);
        QCOMPARE(catalogState().LinguaCorrente, 1);
    }

    // Opened from the menu and used without a mouse: the count and a row chosen with the arrow
    // keys, Tab from field to field, Return for OK; Escape closes it with nothing stored.
    void languagesByKeyboard()
    {
        FirstStart app;
        const QString before = storedNames(app);
        QAction* menu = app.window->menuItem("mnuLingue");
        // The Down press changes the count inside the open dialog; Escape must discard it.
        const ModalKeys cancelled(menu, [](QWidget*) {
            ModalKeys::press(Qt::Key_Down);
            ModalKeys::press(Qt::Key_Escape);
        });
        QCOMPARE(cancelled.opened, "frmLingue");
        QVERIFY(!cancelled.leftOpen);
        QCOMPARE(storedNames(app), before);
        QCOMPARE(catalogState().NumLingue, 2);

        QString third;
        const ModalKeys chosen(menu, [&](QWidget* dialog) {
            auto& d = *static_cast<frmLingue*>(dialog);
            // The count box holds the focus when the dialog opens.
            QCOMPARE(QApplication::focusWidget(), d.cboNumLingue);
            ModalKeys::press(Qt::Key_Down);
            QCOMPARE(d.cboNumLingue->currentText(), "3");
            // The tab order reaches the third language row after three steps from the count box.
            for (int i = 0; i < 3; ++i)
                ModalKeys::press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.cboLingua[2]);
            ModalKeys::press(Qt::Key_Down);
            third = d.cboLingua[2]->currentText();
            // Down moves the third row from its default "Inglese" to the module just after it in
            // the list.
            QCOMPARE(third, d.cboLingua[2]->itemText(d.cboLingua[2]->findText("Inglese") + 1));
            ModalKeys::press(Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), d.cboLingua[1]);
            d.grab().save(QDir::temp().filePath("frmLingue-tastiera.png"));
            ModalKeys::press(Qt::Key_Return);
        });
        QVERIFY(!chosen.leftOpen);
        // Return accepts even though a combo box holds the focus, and the chosen module is stored
        // as the third name.
        QCOMPARE(storedNames(app), "Italiano|Inglese|" + third + "|");
        QCOMPARE(catalogState().NumLingue, 3);
    }

    void aNameThatCannotBeStoredKeepsTheDialogOpen()
    {
        FirstStart app;
        // A 51-character module name is placed in the languages folder so that it appears in the
        // row's list.
        const QString longName = QString(51, 'x');
        QFile module(orv::sys::programFolder() + "/languages/" + longName + ".lng");
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.close();
        const QString before = storedNames(app);
        frmLingue d(app.window);
        d.cboLingua[1]->setCurrentText(longName);
        QCOMPARE(d.cboLingua[1]->currentText(), longName);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(app.messaggi.last().text.contains("non è valido"));
        QCOMPARE(storedNames(app), before);
        // NomiLingue is read here from index 2 for the row cboLingua[1] edited, and it still holds
        // "Inglese".
        QCOMPARE(catalogState().NomiLingue[2], "Inglese");
    }

    void personalTagsRoundTrip()
    {
        FirstStart app;
        QCOMPARE(personalFile(), "(none)");
        {
            frmTags d(app.window);
            QCOMPARE(d.lstTags->count(), 0);
            QVERIFY(!d.txtNome->isEnabled() && !d.cmdElimina->isEnabled());
            QTest::mouseClick(d.cmdNuovo, Qt::LeftButton);
            QTest::keyClicks(d.txtNome, "Fir ma!");
            QTest::sendKeyEvent(QTest::Click, d.txtNome, Qt::Key_unknown, QString("è"), Qt::NoModifier);
            // Capitals are lowered, and the space, "!" and "è" are dropped: "Fir ma!" plus "è"
            // gives "firma".
            QCOMPARE(d.txtNome->text(), "firma");
            d.txtContenuto->setPlainText("Mario\nvia Roma 1\nTorino");
            QTest::mouseClick(d.cmdNuovo, Qt::LeftButton);
            d.txtNome->insert("Orari>>\r\nx");  // pasted
            // Pasted text is filtered the same way: ">>", the carriage return and the line feed
            // are removed, leaving "orarix".
            QCOMPARE(d.txtNome->text(), "orarix");
            d.txtContenuto->setPlainText("");
            QTest::mouseClick(d.cmdNuovo, Qt::LeftButton);  // never named: not written
            d.chkInterpreta->setChecked(true);
            // The list shows the tag in its stored form.
            QCOMPARE(d.lstTags->item(0)->text(), "<<5-firma>>");
            d.grab().save(QDir::temp().filePath("frmTags.png"));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        // Each tag is written as its header line followed by its content lines. Line feeds in the
        // content become CRLF, and empty content gives one empty line. The unnamed third tag is
        // absent.
        QCOMPARE(personalFile(), "<<5-firma>>\r\nMario\r\nvia Roma 1\r\nTorino\r\n<<5-orarix>>\r\n\r\n");
        // Group and others must have no read permission on the file.
        QCOMPARE(QFile::permissions(orv::sys::programFolder() + "/personal.tag")
                     & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // The interpret box is kept in generale.personaltags, and it comes back checked below.
        QCOMPARE(app.stored("SELECT personaltags FROM generale").toInt(), 1);

        frmTags d(app.window);
        QCOMPARE(d.lstTags->count(), 2);
        QCOMPARE(d.txtNome->text(), "firma");
        QCOMPARE(d.txtContenuto->toPlainText(), "Mario\nvia Roma 1\nTorino");
        QVERIFY(d.chkInterpreta->isChecked());
        // Two tags of one name: refused, nothing written.
        d.lstTags->setCurrentRow(1);
        d.txtNome->setText("firma");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        // A second tag named "firma" makes OK refuse; the message says the name appears more than
        // once.
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(app.messaggi.last().text.contains("più di una volta"));
        QCOMPARE(personalFile(), "<<5-firma>>\r\nMario\r\nvia Roma 1\r\nTorino\r\n<<5-orarix>>\r\n\r\n");
        // Annulla writes nothing.
        QTest::mouseClick(d.cmdAnnulla, Qt::LeftButton);
        QCOMPARE(personalFile(), "<<5-firma>>\r\nMario\r\nvia Roma 1\r\nTorino\r\n<<5-orarix>>\r\n\r\n");
    }

    void aFailedWriteKeepsTheOldFile()
    {
        FirstStart app;
        {
            frmTags d(app.window);
            QTest::mouseClick(d.cmdNuovo, Qt::LeftButton);
            QTest::keyClicks(d.txtNome, "uno");
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        }
        const QByteArray before = personalFile();
        QCOMPARE(before, "<<5-uno>>\r\n\r\n");
        // Something in the way of the new file.
        QVERIFY(QDir(orv::sys::programFolder()).mkdir("personal.new"));
        frmTags d(app.window);
        QTest::mouseClick(d.cmdNuovo, Qt::LeftButton);
        QTest::keyClicks(d.txtNome, "due");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(app.messaggi.last().text.startsWith("Impossibile salvare i tag personalizzati"));
        // The failed save leaves personal.tag byte for byte as before, and the dialog stays open
        // so OK can be pressed again.
        QCOMPARE(personalFile(), before);
        QVERIFY(QDir(orv::sys::programFolder()).rmdir("personal.new"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(personalFile(), "<<5-uno>>\r\n\r\n<<5-due>>\r\n\r\n");
        QFile bak(orv::sys::programFolder() + "/personal.bak");
        QVERIFY(bak.open(QIODevice::ReadOnly));
        // After the successful save, personal.bak holds the file's previous contents.
        QCOMPARE(bak.readAll(), before);
    }

    void removingSelectsThePreviousTag()
    {
        FirstStart app;
        frmTags d(app.window);
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            QTest::mouseClick(d.cmdNuovo, Qt::LeftButton);
            QTest::keyClicks(d.txtNome, name);
        }
        d.lstTags->setCurrentRow(3);
        // Removing row 3, "d", selects row 2, "c".
        QTest::mouseClick(d.cmdElimina, Qt::LeftButton);
        QCOMPARE(d.lstTags->currentRow(), 2);
        QCOMPARE(d.txtNome->text(), "c");
        d.lstTags->setCurrentRow(0);
        QTest::mouseClick(d.cmdElimina, Qt::LeftButton);
        // Removing the first row keeps row 0 selected, now showing "b".
        QCOMPARE(d.lstTags->currentRow(), 0);
        QCOMPARE(d.txtNome->text(), "b");
        while (d.lstTags->count() > 0)
            QTest::mouseClick(d.cmdElimina, Qt::LeftButton);
        // With every tag removed, the name field and Elimina are disabled, as in the empty start
        // state.
        QVERIFY(!d.txtNome->isEnabled() && !d.cmdElimina->isEnabled());
    }
};

QTEST_MAIN(LanguageDialogsTest)
#include "languagedialogs_test.moc"
