/*
 * Tests the window that searches the work folder for pictures no record names and deletes the ones
 * the user picks. Each test starts from a fresh shop fixture. It puts named files into the
 * fixture's work folder and sets pictures through the program's picture commands, queueing the
 * chooser's answer with choose before each command. It then opens frmPulisciImmagini, runs cerca,
 * and checks the list, label, progress bar, buttons and the messages the fixture's ui recorded.
 * The ui also supplies the Yes or No answer for the next question.
 */
#include "editing/Clipboard.h"
#include "editing/Pictures.h"
#include "images/frmPulisciImmagini.h"

#include "editing/EditingFixture.h"
#include "images/HelpOpened.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace orv::editing;

class FrmPulisciImmaginiTest : public QObject {
    Q_OBJECT
    std::unique_ptr<EditingFixture> f;

    QString work() const { return f->folder + "/work"; }
    // Each file holds its own name as UTF-8 text, so none of them is a picture a reader can
    // decode.
    void put(const QStringList& names)
    {
        for (const QString& n : names)
            testfiles::writeFile(work() + "/" + n, n.toUtf8());
    }
    // What the chooser answers for the next picture command.
    void choose(const QString& name) { f->port.pictures << ChosenPicture{name, 10, 10}; }
    // Returns the row texts in the order the list shows them.
    QStringList listed(const frmPulisciImmagini& w)
    {
        QStringList out;
        for (int i = 0; i < w.lstFiles->count(); ++i)
            out << w.lstFiles->item(i)->text();
        return out;
    }

private slots:
    // A new fixture per test keeps files and records from one test out of the next.
    void init()
    {
        f = std::make_unique<EditingFixture>();
        f->buildShop();
    }
    void cleanup() { f.reset(); }

    void listsThePicturesNoRecordNames()
    {
        // Nine files: five are named by records or the clipboard, and altro.png has an extension
        // the search does not consider. That leaves three unused.
        put({"logo.gif", "FOTO_0001.JPG", "reparto.bmp", "bottone.jpg", "copiato.jpg",
             "nessuno.bmp", "qu\"o'te.jpg", "altro.png", "Zeta.GIF"});
        // Through the program's picture commands: the shop's second logo, a department's picture
        // and button picture, an article's picture with another letter case.
        f->select({});
        choose("logo.gif");
        QVERIFY(ModificaImmagine(PictureRecord::Settings, 1));
        f->select(f->A1);
        choose("reparto.bmp");
        QVERIFY(ModificaImmagine(PictureRecord::Department, 0));
        choose("bottone.jpg");
        QVERIFY(ModificaImmagine(PictureRecord::Department, 1));
        f->select(f->B, f->Q);
        // The file on disk is FOTO_0001.JPG, so this row only stays out of the result if names are
        // matched regardless of letter case.
        choose("foto_0001.jpg");
        QVERIFY(ModificaImmagine(PictureRecord::Article, 2));
        // A copied article whose picture was then cleared: only the clipboard names it.
        f->select(f->B, f->P);
        choose("copiato.jpg");
        QVERIFY(ModificaImmagine(PictureRecord::Article, 0));
        CopiaArticolo();
        QVERIFY(EliminaImmagine(PictureRecord::Article, 0));

        frmPulisciImmagini w;
        // Before a search the list and the delete button are disabled.
        QVERIFY(!w.lstFiles->isEnabled());
        QVERIFY(!w.cmdElimina->isEnabled());
        w.cerca();
        // The rows are in case-insensitive name order, so Zeta.GIF comes after the lower-case
        // names. The quoted name checks that quotes in a file name do not break the search.
        QCOMPARE(listed(w), QStringList({"nessuno.bmp", "qu\"o'te.jpg", "Zeta.GIF"}));
        QCOMPARE(w.lblProg->text(), "Ricerca terminata: sono state trovate 3 immagini inutilizzate");
        QVERIFY(w.lstFiles->isEnabled());
        QVERIFY(w.cmdElimina->isEnabled());
        QCOMPARE(w.ProgressBar1->value(), w.ProgressBar1->maximum());
        // A successful search shows no message box.
        QVERIFY(f->ui().shown().isEmpty());
    }

    // The empty folder and the all-in-use folder each end with their own label text.
    void emptyWorkAndEverythingInUse()
    {
        {
            frmPulisciImmagini w;
            w.cerca();
            QCOMPARE(w.lblProg->text(), "Ricerca terminata: non sono state trovate immagini");
            QCOMPARE(w.ProgressBar1->value(), w.ProgressBar1->maximum());
            QVERIFY(!w.lstFiles->isEnabled());
        }
        put({"usata.jpg"});
        f->select(f->C, f->S);
        choose("usata.jpg");
        QVERIFY(ModificaImmagine(PictureRecord::Article, 1));
        frmPulisciImmagini w;
        w.cerca();
        QCOMPARE(w.lblProg->text(),
                 "Ricerca terminata: non sono state trovate immagini inutilizzate");
        QVERIFY(!w.cmdTutti->isEnabled());
    }

    void removalCountsAndNamesWhatStayed()
    {
        put({"a.jpg", "b.jpg", "c.jpg"});
        frmPulisciImmagini w;
        w.show();
        w.cerca();
        QCOMPARE(listed(w), QStringList({"a.jpg", "b.jpg", "c.jpg"}));

        // Nothing selected: a notice, the window stays.
        w.cmdElimina->click();
        QCOMPARE(f->ui().last().text, "Non è stato selezionato alcun file");
        QVERIFY(w.isVisible());

        w.lstFiles->setCurrentRow(1);
        // a.jpg only holds text, so selecting it leaves the preview hidden.
        QVERIFY(w.imgImmagine->isHidden());  // not a picture a reader can load
        w.cmdTutti->click();
        QVERIFY(w.imgImmagine->isHidden());
        QCOMPARE(w.lstFiles->selectedItems().size(), 3);

        // No: nothing happens.
        f->ui().no();
        w.cmdElimina->click();
        QCOMPARE(f->ui().last().text, "Saranno cancellati 3 file. Procedere?");
        QCOMPARE(f->ui().last().defaultButton, orv::sys::Messaggi::Button::No);
        QVERIFY(QFile::exists(work() + "/a.jpg"));
        QVERIFY(w.isVisible());

        // Yes, with b.jpg turned into a folder meanwhile: two deleted, b.jpg named.
        QFile::remove(work() + "/b.jpg");
        testfiles::writeFile(work() + "/b.jpg/dentro.txt", "x");
        f->ui().yes();
        w.cmdElimina->click();
        QCOMPARE(f->ui().last().text,
                 "2 file cancellati\n\nNon è stato possibile cancellare 1 file:\nb.jpg");
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Warning);
        QVERIFY(!QFile::exists(work() + "/a.jpg"));
        QVERIFY(!QFile::exists(work() + "/c.jpg"));
        // The dialog is accepted and closes even though one file stayed.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());
    }

    // piccola.bmp sorts after grande.jpg, so it is row 1. The small picture keeps its 60x20 size
    // and is centred at (50, 70). The 400x300 picture is expected at the frame's top-left corner.
    void previewCentresThePicture()
    {
        QImage small(60, 20, QImage::Format_RGB32);
        small.fill(Qt::green);
        QVERIFY(small.save(work() + "/piccola.bmp"));
        QImage big(400, 300, QImage::Format_RGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(work() + "/grande.jpg"));
        frmPulisciImmagini w;
        w.show();
        w.cerca();
        w.lstFiles->setCurrentRow(1);
        QVERIFY(!w.imgImmagine->isHidden());
        QCOMPARE(w.imgImmagine->geometry(), QRect(50, 70, 60, 20));
        // Saves a screenshot to the temporary folder for looking at by eye; nothing is checked on
        // it.
        w.grab().save(QDir::temp().filePath("frmPulisciImmagini.png"));
        w.lstFiles->setCurrentRow(0);
        QCOMPARE(w.imgImmagine->geometry().topLeft(), QPoint(0, 0));
        w.cmdNessuno->click();
        QVERIFY(w.imgImmagine->isHidden());
        QVERIFY(w.lstFiles->selectedItems().isEmpty());
    }

    // Renaming a column the search reads makes its query fail. The error is shown as Critical, the
    // dialog is rejected, and no file is touched.
    void searchErrorClosesTheWindow()
    {
        put({"a.jpg"});
        f->db().execScript("ALTER TABLE articoli RENAME COLUMN immagine2 TO altro");
        frmPulisciImmagini w;
        w.show();
        w.cerca();
        QVERIFY(f->ui().last().text.startsWith("Si è verificato un errore:\n"));
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Critical);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(QFile::exists(work() + "/a.jpg"));
    }

    // "?" and F1 open the window's help page.
    void helpFromButtonAndF1()
    {
        frmPulisciImmagini w;
        const QUrl page = helpPage("pagine/rimuovi.htm");
        // helpOpened collects the pages opened by clicking cmdHelp and then by pressing F1; both
        // must be the same page.
        QCOMPARE(helpOpened(w, w.cmdHelp, &w), (QList<QUrl>{page, page}));
        QVERIFY(f->ui().shown().isEmpty());
    }
};

QTEST_MAIN(FrmPulisciImmaginiTest)
#include "frmpulisciimmagini_test.moc"
