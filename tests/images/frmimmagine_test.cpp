/*
 * Tests for the picture-choosing window frmImmagine. Before each test, init opens a new
 * EditingFixture and fills a folder outside the catalogue with pictures, a fake GIF, a text file
 * and a subfolder, then stores that folder as the LoadImage Path setting. Each test saves any
 * settings it needs before constructing the window, because the window reads them when it is
 * built. It then drives the window's lists, field, check box and buttons and checks five things:
 * the answer name, the kind, the preview geometry, the files in the work folder and the LoadImage
 * keys written back. cleanup drops the fixture so no state carries over between tests.
 */
#include "images/frmImmagine.h"
#include "platform/sys/Settings.h"

#include "editing/EditingFixture.h"
#include "images/HelpOpened.h"
#include "support/Photos.h"

#include <QApplication>
#include <QImageReader>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include <sys/stat.h>

#include <tuple>

// The fixture is rebuilt in init and reset in cleanup, so every test sees a fresh store, fresh
// settings and an empty work folder.
class FrmImmagineTest : public QObject {
    Q_OBJECT
    std::unique_ptr<EditingFixture> f;
    // Sample pictures live under the store's root in this folder, which init stores as the
    // LoadImage Path, so every window opens on it.
    QString outside_;

    // Taken pictures land here; tests compare its file list to prove that exactly one file, or
    // none, was written.
    QString work() const { return f->folder + "/work"; }
    // Selects an item and emits itemClicked by hand, because setCurrentItem alone does not emit
    // itemClicked; together they act like a mouse click, even on a window that is not shown.
    static void click(QListWidget* list, const QString& name)
    {
        const auto items = list->findItems(name, Qt::MatchExactly);
        // Exactly one exact-case match is required, so a missing or duplicated name fails here
        // instead of clicking some other item.
        QVERIFY2(items.size() == 1, qPrintable(name));
        list->setCurrentItem(items.first());
        emit list->itemClicked(items.first());
    }
    // QImage::save picks the format from the suffix, so "Larga.bmp" is written as a single-colour
    // BMP of the given size.
    static void savePicture(const QString& path, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(path));
    }
    // Width and height get the same maximum; with "180", Larga.bmp (400 x 200) scales by 180/400 =
    // 0.45 to 180 x 90.
    static void storeMaxima(const QString& side)
    {
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxWidth", side);
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxHeight", side);
    }
    // Reads back what the window saved; an empty string means the key was never written.
    QString setting(const QString& key)
    {
        return orv::sys::getSetting("Brenvalo", "LoadImage", key);
    }

private slots:
    // rotta.gif has a picture suffix but no picture inside, so it is listed but cannot be taken;
    // nota.txt is not listed at all; Vacanze must appear among the folders.
    void init()
    {
        f = std::make_unique<EditingFixture>();
        f->open();
        outside_ = f->store.env.root() + "/Immagini";
        QDir().mkpath(outside_ + "/Vacanze");
        savePicture(outside_ + "/Larga.bmp", {400, 200}, Qt::darkCyan);
        savePicture(outside_ + "/Foto Estate.JPG", {100, 50}, Qt::yellow);
        testfiles::writeFile(outside_ + "/rotta.gif", "not a picture");
        testfiles::writeFile(outside_ + "/nota.txt", "not listed");
        orv::sys::saveSetting("Brenvalo", "LoadImage", "Path", outside_);
    }
    // Destroying the fixture before the next init keeps settings and files written by one test
    // from reaching the next.
    void cleanup() { f.reset(); }

    // A width of 5000 is outside the accepted range and is shown as 1200, the default; "0120" is
    // shown as "120", without the leading zero.
    void opensOnTheStoredFolderAndMaxima()
    {
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxSize", "1");
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxWidth", "5000");
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxHeight", "0120");
        frmImmagine w;
        QCOMPARE(w.windowTitle(), "Brenvalo - Scelta immagine");
        QCOMPARE(w.folder(), outside_);
        QCOMPARE(w.File->count(), 3);  // Foto Estate.JPG, Larga.bmp, rotta.gif
        QVERIFY(!w.Cartella->findItems("Vacanze", Qt::MatchExactly).isEmpty());
        QCOMPARE(w.tabSelezione->currentIndex(), 0);
        QVERIFY(w.chkAdatta->isChecked());
        QCOMPARE(w.txtMax[0]->text(), "1200");
        QCOMPARE(w.txtMax[1]->text(), "120");
        QVERIFY(w.txtMax[0]->isEnabled());
    }

    // The preview is centred in the square frame: with a 281-pixel frame and halves rounded down,
    // (281 − 180)/2 = 50 and (281 − 90)/2 = 95.
    void reducedPictureIsWrittenAsJpeg()
    {
        storeMaxima("180");
        frmImmagine w;
        w.show();
        w.chkAdatta->setChecked(true);
        click(w.File, "Larga.bmp");
        QCOMPARE(w.kind(), frmImmagine::Reduced);
        QCOMPARE(w.picSalva->geometry(), QRect(50, 95, 180, 90));
        QVERIFY(w.picSalva->isVisible());
        QVERIFY(w.grab().save(QDir::temp().filePath("frmImmagine.png")));
        w.cmdOK->click();
        // A reduced picture is stored as JPEG whatever its source format, under the lower-cased
        // base name plus "_0000"; only after OK are the maxima saved, while Path keeps the folder.
        QCOMPARE(w.answer(), "larga_0000.jpg");
        QCOMPARE(w.shownSize(), QSize(180, 90));
        QCOMPARE(QImage(work() + "/larga_0000.jpg").size(), QSize(180, 90));
        QCOMPARE(setting("MaxSize"), "1");
        QCOMPARE(setting("MaxWidth"), "180");
        QCOMPARE(setting("Path"), outside_);
        QVERIFY(!w.isVisible());
    }

    // A 100 x 50 picture is within the default 1200 maxima, so it is External and copied byte for
    // byte; the space in "Foto Estate" is dropped from the stored name.
    void smallPictureIsCopiedUnchanged()
    {
        frmImmagine w;
        w.chkAdatta->setChecked(true);
        click(w.File, "Foto Estate.JPG");
        QCOMPARE(w.kind(), frmImmagine::External);
        QCOMPARE(w.picSalva->geometry(), QRect(90, 115, 100, 50));
        w.cmdOK->click();
        QCOMPARE(w.answer(), "fotoestate_0000.jpg");
        QCOMPARE(testfiles::readFile(work() + "/fotoestate_0000.jpg"),
                 testfiles::readFile(outside_ + "/Foto Estate.JPG"));
        QCOMPARE(w.shownSize(), QSize(100, 50));
    }

    // A current picture already in the work folder opens the window on its second tab; it is never
    // reduced and is answered under its own name, with no new file written.
    void internalPictureKeepsItsName()
    {
        savePicture(work() + "/interna_0003.jpg", {400, 200}, Qt::red);
        frmImmagine w;
        w.chkAdatta->setChecked(true);
        w.setParametri("interna_0003.jpg");
        QCOMPARE(w.tabSelezione->currentIndex(), 1);
        QCOMPARE(w.kind(), frmImmagine::Internal);
        QCOMPARE(w.shownSize(), QSize(400, 200));  // never reduced on the internal page
        // Shown whole in the frame, made smaller: the stored size is the picture's own.
    QCOMPARE(w.picSalva->geometry(), QRect(0, 70, 281, 140));
        w.cmdOK->click();
        QCOMPARE(w.answer(), "interna_0003.jpg");
        QCOMPARE(QDir(work()).entryList(QDir::Files), QStringList{"interna_0003.jpg"});
    }

    // Every row must end with an empty answer and no file written; only the Annulla row first
    // previews a valid picture.
    void nothingToAnswer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("button");
        QTest::newRow("OK without a selection") << "" << "" << "cmdOK";
        QTest::newRow("not a picture") << "" << "rotta.gif" << "cmdOK";
        QTest::newRow("missing current picture") << "sparita.jpg" << "" << "cmdOK";
        QTest::newRow("a path is not a picture name") << "../catalog.mdb" << "" << "cmdOK";
        // Opened, a FIFO would keep the window waiting for a writer for ever.
        QTest::newRow("current picture a FIFO") << "coda.jpg" << "" << "cmdOK";
        QTest::newRow("Annulla") << "" << "Larga.bmp" << "cmdAnnulla";
    }
    void nothingToAnswer()
    {
        QFETCH(QString, current);
        QFETCH(QString, picked);
        QFETCH(QString, button);
        // A named pipe with the current picture's name; QDir::Files leaves FIFOs out, so the final
        // empty-list check still holds.
        if (current == "coda.jpg")
            QCOMPARE(::mkfifo(QFile::encodeName(work() + "/" + current).constData(), 0600), 0);
        frmImmagine w;
        if (!current.isEmpty())
            w.setParametri(current);
        if (!picked.isEmpty())
            click(w.File, picked);
        // The button is found by its object name, so cmdOK and cmdAnnulla must stay the buttons'
        // object names.
        w.findChild<QPushButton*>(button)->click();
        QCOMPARE(w.answer(), QString());
        // After Annulla the preview may still be showing Larga.bmp, so only the other rows require
        // it hidden.
        QVERIFY(w.picSalva->isHidden() || button == "cmdAnnulla");
        QCOMPARE(QDir(work()).entryList(QDir::Files), QStringList());
    }

    // A work path turned into a file makes the copy fail at OK: the message is shown, the window
    // stays open with no answer, and MaxSize proves that nothing was saved.
    void failedCopyKeepsTheWindowOpen()
    {
        frmImmagine w;
        w.show();
        click(w.File, "Foto Estate.JPG");
        // The work folder became a file after the window opened.
        QVERIFY(QDir(work()).removeRecursively());
        testfiles::writeFile(work(), "not a folder");
        w.cmdOK->click();
        QVERIFY(f->ui().last().text.startsWith("Impossibile copiare l'immagine"));
        QCOMPARE(w.answer(), QString());
        QVERIFY(w.isVisible());
        QCOMPARE(setting("MaxSize"), QString());  // nothing saved either
    }

    // The message gives the accepted range as 5 to 4000; a rejected value goes back to the
    // previous 180, while "0100" is kept as typed.
    void maximaAreChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("warned");
        QTest::newRow("empty") << "" << "180" << true;
        QTest::newRow("3") << "3" << "180" << true;
        QTest::newRow("4001") << "4001" << "180" << true;
        QTest::newRow("0100") << "0100" << "0100" << false;
    }
    void maximaAreChecked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, warned);
        storeMaxima("180");
        frmImmagine w;
        w.chkAdatta->setChecked(true);
        click(w.File, "Larga.bmp");
        w.txtMax[0]->setText(typed);
        // setText does not emit editingFinished, so it is emitted by hand to run the check, as
        // leaving the field would.
        emit w.txtMax[0]->editingFinished();
        QCOMPARE(w.txtMax[0]->text(), kept);
        // The fixture's ui records every message shown; any message here counts as the warning.
        QCOMPARE(!f->ui().shown().isEmpty(), warned);
        if (warned) {
            QCOMPARE(f->ui().last().text, "Specificare un numero compreso fra 5 e 4000");
            QCOMPARE(w.shownSize(), QSize(180, 90));
        } else {
            // At a width of 100, Larga.bmp (400 x 200) scales by 0.25 to 100 x 50, and OK saves
            // the width as "100" without the zero.
            QCOMPARE(w.shownSize(), QSize(100, 50));
            w.cmdOK->click();
            QCOMPARE(setting("MaxWidth"), "100");
        }
    }

    // Without a mouse: Return in the folder list opens the folder and keeps the window open; the
    // file the arrow keys reach is previewed, and Return takes it.
    void aPictureChosenByKeyboard()
    {
        savePicture(outside_ + "/Vacanze/Mare.jpg", {60, 40}, Qt::blue);
        savePicture(outside_ + "/Vacanze/Monti.bmp", {30, 20}, Qt::green);
        frmImmagine w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Keys go to whichever widget has focus, so Tab and the arrows move through the window as
        // a user's keys would.
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        w.Cartella->setFocus(Qt::TabFocusReason);
        // Bounded by the list's size, so the loop ends even if Vacanze is never reached.
        for (int i = 0; i < w.Cartella->count() && w.Cartella->currentItem()->text() != "Vacanze"; ++i)
            press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(w.folder(), outside_ + "/Vacanze");
        QVERIFY(w.isVisible());

        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.File);
        const auto picked = [&](const QString& name, QSize size) {
            QCOMPARE(w.File->selectedItems().size(), 1);
            QCOMPARE(w.File->selectedItems().first()->text(), name);
            QCOMPARE(w.lblImmagine->text(), QDir::toNativeSeparators(outside_ + "/Vacanze/" + name));
            QCOMPARE(w.kind(), frmImmagine::External);
            QVERIFY(w.picSalva->isVisible());
            QCOMPARE(w.shownSize(), size);
        };
        press(Qt::Key_Down);
        // The first Down may only make row 0 current when nothing was current yet, so a second
        // press is needed to reach Monti.bmp, the second name in the list.
        if (w.File->currentRow() == 0)
            press(Qt::Key_Down);
        picked("Monti.bmp", {30, 20});
        press(Qt::Key_Up);
        picked("Mare.jpg", {60, 40});
        QVERIFY(w.grab().save(QDir::temp().filePath("frmImmagine-tastiera.png")));
        press(Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.answer(), "mare_0000.jpg");
        QCOMPARE(QDir(work()).entryList(QDir::Files), QStringList{"mare_0000.jpg"});
    }

    // Every picture the chooser reads is listed, whatever the case of its name, and can be
    // taken: a JPEG, a GIF or a BMP is copied as it is, a PNG is written as a JPEG.
    void everyReadablePictureCanBeTaken_data()
    {
        // Each row makes one picture; a row's stored name tells whether the picture keeps its own
        // suffix (GIF) or becomes ".jpg".
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("copied");  // byte for byte
        QTest::newRow("jpeg of a phone") << "foto.jpeg" << QByteArray("JPEG") << "foto_0000.jpg" << true;
        QTest::newRow("JPEG in capitals") << "IMG_0001.JPEG" << QByteArray("JPEG") << "img_0000.jpg" << true;
        QTest::newRow("png of the web") << "b.png" << QByteArray("PNG") << "b_0000.jpg" << false;
        QTest::newRow("PNG in capitals") << "Logo.PNG" << QByteArray("PNG") << "logo_0000.jpg" << false;
        QTest::newRow("gif") << "Anim.Gif" << QByteArray("GIF") << "anim_0000.gif" << true;
    }
    void everyReadablePictureCanBeTaken()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, format);
        QFETCH(QString, stored);
        QFETCH(bool, copied);
        const QString path = outside_ + "/" + file;
        QImage image(QSize(40, 20), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // Qt writes no GIF: a one-pixel GIF made by hand stands for one.
        if (format == "GIF")
            testfiles::writeFile(path, QByteArray::fromBase64("R0lGODlhAQABAIAAAP8A/wAAACwAAAAAAQABAAACAkQBADs="));
        else
            QVERIFY(image.save(path, format.constData()));
        frmImmagine w;
        // The match is exact and case-sensitive, so names in capitals such as "IMG_0001.JPEG" must
        // be listed as they are.
        QVERIFY2(!w.File->findItems(file, Qt::MatchExactly).isEmpty(), qPrintable(file));
        click(w.File, file);
        QCOMPARE(w.kind(), copied ? frmImmagine::External : frmImmagine::Reduced);
        w.cmdOK->click();
        QCOMPARE(w.answer(), stored);
        const QString written = work() + "/" + stored;
        // QImageReader reports format names in lower case ("jpeg", "gif"), hence toLower on the
        // row's value.
        QCOMPARE(QImageReader(written).format(), copied ? format.toLower() : QByteArray("jpeg"));
        if (copied)
            QCOMPARE(testfiles::readFile(written), testfiles::readFile(path));
        else
            QCOMPARE(QImage(written).size(), QSize(40, 20));
    }

    // A name typed in the field is taken as a click on the list takes it: a folder typed opens
    // it, a picture typed (here or elsewhere) is shown and Enter takes it.
    void aTypedNameIsTaken()
    {
        // Return in the name field is handled like a click on the list.
        savePicture(outside_ + "/Vacanze/Mare.jpg", {60, 40}, Qt::blue);
        frmImmagine w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.txtNomeFile->setFocus();
        QTest::keyClicks(w.txtNomeFile, "Vacanze");
        QTest::keyClick(w.txtNomeFile, Qt::Key_Return);
        QCOMPARE(w.folder(), outside_ + "/Vacanze");
        QVERIFY(w.isVisible());
        // Opening a typed folder clears the field, so the next name is typed from scratch.
        QVERIFY(w.txtNomeFile->text().isEmpty());
        QTest::keyClicks(w.txtNomeFile, outside_ + "/Foto Estate.JPG");
        QTest::keyClick(w.txtNomeFile, Qt::Key_Return);
        // A full path to a picture in another folder moves the window to that folder before the
        // picture is taken.
        QCOMPARE(w.folder(), outside_);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.answer(), "fotoestate_0000.jpg");
        QCOMPARE(w.shownSize(), QSize(100, 50));
    }

    // A picture larger than the preview is shown whole, made smaller; what is stored keeps its size.
    void aLargePictureIsShownWhole()
    {
        // With fitting off, a 300 x 300 picture is External; its preview is scaled to fill the
        // frame, while the stored size stays 300 x 300.
        savePicture(outside_ + "/Quadrata.bmp", {300, 300}, Qt::red);
        frmImmagine w;
        w.chkAdatta->setChecked(false);
        click(w.File, "Quadrata.bmp");
        QCOMPARE(w.kind(), frmImmagine::External);
        QCOMPARE(w.picSalva->geometry(), QRect(0, 0, frmImmagine::kFrame, frmImmagine::kFrame));
        QCOMPARE(w.imgImmagine->pixmap().size(), QSize(frmImmagine::kFrame, frmImmagine::kFrame));
        QCOMPARE(w.shownSize(), QSize(300, 300));
    }

    // At first use fitting is on at 1200 pixels: a phone's photo enters the catalogue light.
    void aPhonePhotoIsFittedAtFirstUse()
    {
        // A 4000 x 3000 photo at the default 1200 maxima scales by 0.3 to 1200 x 900; the first
        // use saves fitting as on.
        QVERIFY(photos::writeLargeJpeg(outside_ + "/Telefono.JPG", 4000, 3000));
        frmImmagine w;
        QVERIFY(w.chkAdatta->isChecked());
        QCOMPARE(w.txtMax[0]->text(), "1200");
        QCOMPARE(w.txtMax[1]->text(), "1200");
        click(w.File, "Telefono.JPG");
        QCOMPARE(w.kind(), frmImmagine::Reduced);
        w.cmdOK->click();
        QCOMPARE(w.answer(), "telefono_0000.jpg");
        QCOMPARE(w.shownSize(), QSize(1200, 900));
        QCOMPARE(QImage(work() + "/telefono_0000.jpg").size(), QSize(1200, 900));
        QCOMPARE(setting("MaxSize"), "1");
        QCOMPARE(setting("MaxWidth"), "1200");
    }

    // Settings saved by earlier versions keep their meaning for the large pictures; the small
    // pictures read keys of their own, fitting at 480 pixels until the person changes them.
    void savedSettingsPerPicture_data()
    {
        // Settings are given as key=value lines saved to the LoadImage section before the window
        // is built.
        QTest::addColumn<QStringList>("saved");  // key=value lines of the LoadImage section
        QTest::addColumn<bool>("largeFit");
        QTest::addColumn<QSize>("largeMax");
        QTest::addColumn<bool>("smallFit");
        QTest::addColumn<QSize>("smallMax");
        QTest::newRow("nothing saved") << QStringList{} << true << QSize(1200, 1200) << true << QSize(480, 480);
        QTest::newRow("earlier default: off at 180")
            << QStringList{"MaxSize=0", "MaxWidth=180", "MaxHeight=180"} << false << QSize(180, 180) << true
            << QSize(480, 480);
        QTest::newRow("on at 800 x 600") << QStringList{"MaxSize=1", "MaxWidth=800", "MaxHeight=600"} << true
                                         << QSize(800, 600) << true << QSize(480, 480);
        // Each maximum that is out of range or not a number falls back to 1200 for large pictures,
        // with fitting still on.
        QTest::newRow("maxima out of range or not numbers")
            << QStringList{"MaxSize=1", "MaxWidth=5000", "MaxHeight=abc"} << true << QSize(1200, 1200) << true
            << QSize(480, 480);
        QTest::newRow("small picture's own choice")
            << QStringList{"MaxSize=0", "MaxWidth=180", "MaxHeight=180", "SmallMaxSize=0", "SmallMaxWidth=300",
                           "SmallMaxHeight=200"}
            << false << QSize(180, 180) << false << QSize(300, 200);
        // Small keys that are out of range fall back to 480, and the large pictures keep their own
        // defaults.
        QTest::newRow("small maxima out of range")
            << QStringList{"SmallMaxSize=1", "SmallMaxWidth=2", "SmallMaxHeight=9000"} << true
            << QSize(1200, 1200) << true << QSize(480, 480);
    }
    void savedSettingsPerPicture()
    {
        QFETCH(QStringList, saved);
        QFETCH(bool, largeFit);
        QFETCH(QSize, largeMax);
        QFETCH(bool, smallFit);
        QFETCH(QSize, smallMax);
        for (const QString& line : saved)
            QVERIFY(orv::sys::saveSetting("Brenvalo", "LoadImage", line.section('=', 0, 0), line.section('=', 1)));
        // The settings file is read before and after, so any write during opening or cancelling
        // would show up as a byte change.
        const QString file = orv::sys::SettingsStore().fileName();
        const QByteArray before = testfiles::readFile(file);
        using orv::images::PictureSize;
        // Each picture size is checked in turn with its own check box caption, fitting state and
        // maxima, and each window is cancelled.
        for (const auto& [size, fit, max, caption] :
             {std::tuple{PictureSize::Large, largeFit, largeMax, QString("Adatta dimensioni immagine")},
              std::tuple{PictureSize::Small, smallFit, smallMax, QString("Adatta dimensioni immagine piccola")}}) {
            frmImmagine w(nullptr, size);
            QCOMPARE(w.pictureSize(), size);
            QCOMPARE(w.chkAdatta->text(), caption);
            QCOMPARE(w.chkAdatta->isChecked(), fit);
            QCOMPARE(QSize(w.txtMax[0]->text().toInt(), w.txtMax[1]->text().toInt()), max);
            QCOMPARE(w.txtMax[0]->isEnabled(), fit);
            w.cmdAnnulla->click();
        }
        QCOMPARE(testfiles::readFile(file), before);  // opening and cancelling saves nothing
    }

    // A phone's photo chosen as a small picture is fitted to the small size; what is saved for
    // it leaves the large pictures' choice as it was, and the other way round.
    void aPhonePhotoAsSmallPicture()
    {
        // The large pictures start with fitting off at 180, as saved by earlier versions.
        for (const char* line : {"MaxSize=0", "MaxWidth=180", "MaxHeight=180"})
            orv::sys::saveSetting("Brenvalo", "LoadImage", QString(line).section('=', 0, 0),
                                  QString(line).section('=', 1));
        QVERIFY(photos::writeLargeJpeg(outside_ + "/Telefono.JPG", 4000, 3000));
        {
            frmImmagine w(nullptr, orv::images::PictureSize::Small);
            click(w.File, "Telefono.JPG");
            QCOMPARE(w.kind(), frmImmagine::Reduced);
            w.cmdOK->click();
            QCOMPARE(w.answer(), "telefono_0000.jpg");
            // At the small default of 480, a 4000 x 3000 photo scales by 0.12 to 480 x 360; only
            // the Small keys are written.
            QCOMPARE(w.shownSize(), QSize(480, 360));
            QCOMPARE(QImageReader(work() + "/telefono_0000.jpg").size(), QSize(480, 360));
        }
        QCOMPARE(setting("SmallMaxSize"), "1");
        QCOMPARE(setting("SmallMaxWidth"), "480");
        QCOMPARE(setting("SmallMaxHeight"), "480");
        QCOMPARE(setting("MaxSize"), "0");
        QCOMPARE(setting("MaxWidth"), "180");
        {
            // A smaller size typed for the small pictures is theirs only.
            frmImmagine w(nullptr, orv::images::PictureSize::Small);
            // At a typed width of 300, the photo scales by 0.075 to 300 x 225, and only
            // SmallMaxWidth changes.
            w.txtMax[0]->setText("300");
            emit w.txtMax[0]->editingFinished();
            click(w.File, "Telefono.JPG");
            w.cmdOK->click();
            QCOMPARE(w.shownSize(), QSize(300, 225));
        }
        QCOMPARE(setting("SmallMaxWidth"), "300");
        {
            // Fitting off for the large pictures makes the photo External; checking the box turns
            // it Reduced at 180, giving 180 x 135, and saves MaxSize as "1" while the Small keys
            // stay as they were.
            frmImmagine w(nullptr, orv::images::PictureSize::Large);
            QVERIFY(!w.chkAdatta->isChecked());
            QCOMPARE(w.txtMax[0]->text(), "180");
            click(w.File, "Telefono.JPG");
            QCOMPARE(w.kind(), frmImmagine::External);
            w.chkAdatta->setChecked(true);
            w.cmdOK->click();
            QCOMPARE(w.shownSize(), QSize(180, 135));
        }
        QCOMPARE(setting("MaxSize"), "1");
        QCOMPARE(setting("SmallMaxWidth"), "300");
        QCOMPARE(setting("SmallMaxSize"), "1");
    }

    // Photos of up to 200 megapixels are shown and taken, fitted or whole, within the reader's
    // memory limit as it is.
    void hugePhotosAreTaken_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("37 MP fitted") << QSize(7000, 5250) << true << QSize(1200, 900);
        QTest::newRow("48 MP fitted") << QSize(8000, 6000) << true << QSize(1200, 900);
        // 16320 x 12240 at 1200 scales by 1200/16320, giving 1200 x 900.
        QTest::newRow("200 MP fitted") << QSize(16320, 12240) << true << QSize(1200, 900);
        QTest::newRow("48 MP whole") << QSize(8000, 6000) << false << QSize(8000, 6000);
    }
    void hugePhotosAreTaken()
    {
        QFETCH(QSize, photo);
        QFETCH(bool, fit);
        QFETCH(QSize, shown);
        // The reader's allocation limit is recorded so the end of the test can require the window
        // to leave it as it found it.
        const int limit = QImageReader::allocationLimit();
        const QString path = outside_ + "/grande.jpg";
        QVERIFY(photos::writeLargeJpeg(path, photo.width(), photo.height()));
        frmImmagine w;
        w.show();
        w.chkAdatta->setChecked(fit);
        click(w.File, "grande.jpg");
        QCOMPARE(w.kind(), fit ? frmImmagine::Reduced : frmImmagine::External);
        QVERIFY(w.picSalva->isVisible());
        // Whatever its size, the photo's preview is scaled to the frame's full width.
        QCOMPARE(w.imgImmagine->pixmap().width(), frmImmagine::kFrame);
        const QImage preview = w.imgImmagine->pixmap().toImage();
        // The preview's top middle pixel must be strongly red, which proves the preview holds
        // decoded pixels and not an empty pixmap.
        QCOMPARE(QColor(preview.pixel(preview.width() / 2, 2)).red() > 200, true);
        w.cmdOK->click();
        // No message may appear while these photos are taken, so no memory warning either.
        QVERIFY(f->ui().shown().isEmpty());
        QCOMPARE(w.answer(), "grande_0000.jpg");
        QCOMPARE(w.shownSize(), shown);
        QCOMPARE(QImageReader(work() + "/grande_0000.jpg").size(), shown);
        if (!fit)
            QCOMPARE(testfiles::readFile(work() + "/grande_0000.jpg"), testfiles::readFile(path));
        // The window must leave the reader's allocation limit as it found it.
        QCOMPARE(QImageReader::allocationLimit(), limit);
    }

    // A photo turned by its EXIF tag is measured and stored the right way up.
    void turnedPhotosAreStoredUpright_data()
    {
        // The rows use EXIF orientations 6 and 8; either way the 200 x 100 picture stands up as
        // 100 x 200, or 25 x 50 when fitted at a maximum of 50.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("redOnTop");
        QTest::newRow("turned right, whole") << 6 << false << QSize(100, 200) << true;
        QTest::newRow("turned left, whole") << 8 << false << QSize(100, 200) << false;
        QTest::newRow("turned right, fitted") << 6 << true << QSize(25, 50) << true;
        QTest::newRow("turned left, fitted") << 8 << true << QSize(25, 50) << false;
    }
    void turnedPhotosAreStoredUpright()
    {
        QFETCH(int, orientation);
        QFETCH(bool, fit);
        QFETCH(QSize, shown);
        QFETCH(bool, redOnTop);
        storeMaxima("50");
        testfiles::writeFile(outside_ + "/girata.jpg",
                             photos::withOrientation(photos::jpegOf(photos::redLeftBlueRight(200, 100)),
                                                     orientation));
        frmImmagine w;
        w.chkAdatta->setChecked(fit);
        click(w.File, "girata.jpg");
        QCOMPARE(w.picSalva->size(), shown);
        const QImage preview = w.imgImmagine->pixmap().toImage();
        QCOMPARE(QColor(preview.pixel(preview.width() / 2, 1)).red() > 200, redOnTop);
        w.cmdOK->click();
        QCOMPARE(w.shownSize(), shown);
        QImageReader stored(work() + "/" + w.answer());
        // The stored file is read with auto-transform on, so the check holds whether the pixels
        // were turned or a tag was kept.
        stored.setAutoTransform(true);
        const QImage picture = stored.read();
        QCOMPARE(picture.size(), shown);
        QCOMPARE(QColor(picture.pixel(picture.width() / 2, 1)).red() > 200, redOnTop);
    }

    // "?" and an F1 typed in the file list open the window's help page.
    void helpFromButtonAndF1()
    {
        // helpOpened clicks "?" and then presses F1 in the file list, so the same page must be
        // opened twice and no message shown.
        frmImmagine w;
        const QUrl page = helpPage("pagine/immagine.htm");
        QCOMPARE(helpOpened(w, w.cmdHelp, w.File), (QList<QUrl>{page, page}));
        QVERIFY(f->ui().shown().isEmpty());
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, focus and window activation in these
// tests need.
QTEST_MAIN(FrmImmagineTest)
#include "frmimmagine_test.moc"
