/*
 * Builds a tree of template folders under the program folder once in initTestCase, then checks
 * frmTemplate's list, its preview and note, and its answers. A folder is listed only when it holds
 * the model file, whatever the letter case of that file name. setCurrent selects an entry and
 * loads its preview image and its note. answer() holds the name that was accepted, or an empty
 * string. Special files are made per case in a separate folder and then removed. ScriptedMessaggi
 * is installed through setMessaggi to capture the refusal of a name longer than 50 characters.
 */
#include "platform/sys/ProgramFolder.h"
#include "store/Ports.h"
#include "support/FifoRelease.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "ui/frmTemplate.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>


namespace {

// Creates the parent folders first. A failed open marks the current case failed but returns only
// from write.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class FrmTemplateTest : public QObject {
    Q_OBJECT
    TestEnv env_;

private slots:
    void initTestCase()
    {
        const QString t = orv::sys::programFolder() + "/template";
        write(t + "/Alba/modello1.htm", "<html></html>");
        // The note uses CRLF line ends, and the check below expects plain "\n" in the note area.
        write(t + "/Alba/bvxo_note.txt", "Chiaro e luminoso.\r\nDue colonne.");
        QImage preview(200, 100, QImage::Format_RGB32);
        preview.fill(Qt::darkCyan);
        QVERIFY(preview.save(t + "/Alba/bvxo_preview.jpg"));
        write(t + "/Maiuscolo/MODELLO2.HTM", "<html></html>");  // letter case of the model ignored
        write(t + "/SoloPagine/index.htm", "<html></html>");    // no department model: not listed
        // Names of 50 and 60 characters are both listed, and the 60-character one is the one
        // refused later.
        write(t + "/" + QString(50, 'm') + "/modello1.htm", "<html></html>");
        write(t + "/" + QString(60, 'n') + "/modello1.htm", "<html></html>");
    }

    void listsTheTemplatesWithAModel()
    {
        frmTemplate w;
        QStringList names;
        for (int i = 0; i < w.lstTemplate->count(); ++i)
            names << w.lstTemplate->item(i)->text();
        // SoloPagine is missing from the list because it holds no department model.
        QCOMPARE(names, QStringList({"Alba", "Maiuscolo", QString(50, 'm'), QString(60, 'n')}));
    }

    void selectsTheCurrentAndShowsItsPreviewAndNote()
    {
        frmTemplate w;
        w.setCurrent("Alba");
        QCOMPARE(w.lstTemplate->currentItem()->text(), "Alba");
        QCOMPARE(w.imgTemplate->pixmap().size(), QSize(200, 100));
        QCOMPARE(w.txtNote->toPlainText(), "Chiaro e luminoso.\nDue colonne.");
        w.grab().save(QDir::temp().filePath("frmTemplate.png"));
        // "alba" matches no item, so the selection is cleared and the note is emptied.
        w.setCurrent("alba");  // letter case counts
        QVERIFY(!w.lstTemplate->currentItem());
        QVERIFY(w.txtNote->toPlainText().isEmpty());
    }

    // A preview or a note that is a FIFO or a link to a device is never waited on or read
    // without end: the note area names the file and what it is (a chooser that waited on a FIFO
    // is released by a writer after 60 s, and the case fails).
    void specialPreviewOrNoteIsNotWaitedOn_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");  // "fifo" or "zero" (a link to /dev/zero)
        QTest::addColumn<QString>("told");
        QTest::newRow("FIFO preview") << "bvxo_preview.jpg" << "fifo" << "è una FIFO (named pipe)";
        QTest::newRow("FIFO note") << "bvxo_note.txt" << "fifo" << "è una FIFO (named pipe)";
        QTest::newRow("preview on /dev/zero") << "bvxo_preview.jpg" << "zero" << "è un dispositivo";
        QTest::newRow("note on /dev/zero") << "bvxo_note.txt" << "zero" << "è un dispositivo";
    }
    void specialPreviewOrNoteIsNotWaitedOn()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, told);
        const QString folder = orv::sys::programFolder() + "/template/Speciale";
        write(folder + "/modello1.htm", "<html></html>");
        const QString path = folder + "/" + file;
        // kind chooses between a FIFO and a link to /dev/zero at the preview or note path.
        QVERIFY(makeSpecialFile(path, kind));

        // finished() still false after setCurrent shows that the chooser returned without waiting
        // for the writer to release the FIFO.
        FifoRelease release(path);
        {
            frmTemplate w;
            w.setCurrent("Speciale");
            QVERIFY2(!release.finished(), "the chooser waited on the FIFO");
            QCOMPARE(w.lstTemplate->currentItem()->text(), "Speciale");
            QVERIFY(w.imgTemplate->pixmap().isNull());
            const QString note = w.txtNote->toPlainText();
            QVERIFY2(note.contains(QDir::toNativeSeparators(path)) && note.contains(told), qPrintable(note));
        }
        // Removing the special file leaves the folder ready for the next row, which puts its own
        // file there.
        QVERIFY(QFile::remove(path));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");
        QTest::newRow("OK") << "Maiuscolo" << "cmdOK" << "Maiuscolo";
        QTest::newRow("Annulla") << "Maiuscolo" << "cmdAnnulla" << "";
        // "nessuno" is not a listed template, so OK without a selection gives an empty answer.
        QTest::newRow("OK without a selection") << "nessuno" << "cmdOK" << "";
        QTest::newRow("name of 50 characters") << QString(50, 'm') << "cmdOK" << QString(50, 'm');
    }

    void answers()
    {
        QFETCH(QString, current);
        QFETCH(QString, button);
        QFETCH(QString, answer);
        frmTemplate w;
        w.setCurrent(current);
        // The zero-delay timer fires once exec() runs its loop and clicks the chosen button, which
        // ends the dialog.
        QTimer::singleShot(0, &w, [&] { w.findChild<QPushButton*>(button)->click(); });
        w.exec();
        QCOMPARE(w.answer(), answer);
    }

    // The catalogue keeps 50 characters of a template's name: a longer one would name a folder
    // that does not exist, so the chooser refuses it, says why and stays open.
    void aNameTooLongIsRefused_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("OK") << false;
        QTest::newRow("double click") << true;
    }
    void aNameTooLongIsRefused()
    {
        QFETCH(bool, doubleClick);
        // The scripted messages are installed before the chooser is built and removed after exec()
        // returns.
        ScriptedMessaggi ui;
        orv::store::setMessaggi(&ui);
        frmTemplate w;
        w.setCurrent(QString(60, 'n'));
        bool stayedOpen = false;
        // Inside the modal loop, OK or a double click is tried first. Whether the window is still
        // visible is read before Annulla closes it.
        QTimer::singleShot(0, &w, [&] {
            if (doubleClick) {
                QListWidget* list = w.lstTemplate;
                const QPoint at = list->visualItemRect(list->currentItem()).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            } else {
                w.cmdOK->click();
            }
            stayedOpen = w.isVisible();
            w.cmdAnnulla->click();
        });
        w.exec();
        orv::store::setMessaggi(nullptr);
        QVERIFY(stayedOpen);
        QCOMPARE(w.answer(), QString());
        // Exactly one message is shown: a Warning that quotes the 60-character name and the
        // 50-character limit.
        QCOMPARE(ui.texts().size(), 1);
        QVERIFY2(ui.last().text.contains("\"" + QString(60, 'n') + "\" supera i 50 caratteri"),
                 qPrintable(ui.last().text));
        QCOMPARE(ui.last().icon, orv::sys::Messaggi::Icon::Warning);
    }
};

QTEST_MAIN(FrmTemplateTest)
#include "frmtemplate_test.moc"
