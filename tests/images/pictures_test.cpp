/*
 * Tests the picture helpers: DIB scan-line sizes, fitting a picture into 180x180 and centring it
 * in a 281 frame, and parsing maximum-size texts. It also covers JPEG writing, naming and storing
 * copies in the work folder, reading EXIF-turned and very large photos, and listing and removing
 * unused pictures. Each test works in its own subfolder of one QTemporaryDir. fresh empties that
 * subfolder before use, so files left by one data row cannot change the next row's result.
 */
#include "images/PictureFiles.h"
#include "images/PictureReading.h"
#include "images/PictureRules.h"
#include "images/UnusedPictures.h"
#include "images/WorkPictures.h"
#include "images/cDIBSection.h"
#include "images/mIntelJPEGLibrary.h"

#include "support/Photos.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace orv::images;

namespace {

// A picture whose top half is red and bottom half blue, so a turned or colour-swapped copy shows.
QImage redOverBlue(int width, int height)
{
    // Fills the picture blue, then paints rows 0 to height/2-1 red; for a height of 38 that is
    // rows 0 to 18.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// Allows up to 39 per channel so that JPEG compression loss still counts as the same colour.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
           && std::abs(qBlue(a) - qBlue(b)) < 40;
}

// Every entry of the folder, hidden ones included.
QStringList allEntries(const QString& folder)
{
    // Hidden and system entries are included so that leftover temporary files from a write would
    // show up in comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void touch(const QString& folder, const QStringList& names)
{
    for (const QString& n : names)
        testfiles::writeFile(QDir(folder).filePath(n), n.toUtf8());
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Removes the folder recursively and recreates it, so each data row of a test starts with an
    // empty folder.
    QString fresh(const QString& name)
    {
        const QString path = dir_.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void bytesPerScanLine_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bytes");
        // Three bytes per pixel rounded up to a multiple of four: width 1 gives 3, rounded to 4;
        // width 119 gives 357, rounded to 360; width 180 gives 540 exactly.
        QTest::newRow("1") << 1 << 4;
        QTest::newRow("119, 3 bytes of padding") << 119 << 360;
        QTest::newRow("180, no padding") << 180 << 540;
    }
    void bytesPerScanLine()
    {
        QFETCH(int, width);
        QFETCH(int, bytes);
        cDIBSection dib;
        QVERIFY(dib.Create(width, 2));
        QCOMPARE(dib.BytesPerScanLine(), bytes);
        // Clearing twice must be harmless, and it must leave the section empty.
        dib.ClearUp();
        dib.ClearUp();
        QVERIFY(dib.isEmpty());
        // A zero width fails and leaves the section empty.
        QVERIFY(!dib.Create(0, 5));
        QVERIFY(dib.isEmpty());
    }

    void fitting_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("fitted");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<QPoint>("offset");
        // Scale factor is 180 over the longer side. For 400x200 that gives 180x90, centred at
        // ((281-180)/2, (281-90)/2) = (50, 95) with the half pixel dropped.
        QTest::newRow("wider") << QSize(400, 200) << QSize(180, 90) << true << QPoint(50, 95);
        QTest::newRow("taller") << QSize(100, 400) << QSize(45, 180) << true << QPoint(118, 50);
        // 333x500 scales to 333*180/500 = 119.88, truncated to 119; 200*180/333 = 108.1 gives 108
        // in the next row.
        QTest::newRow("both rules") << QSize(333, 500) << QSize(119, 180) << true << QPoint(81, 50);
        QTest::newRow("fraction dropped") << QSize(333, 200) << QSize(180, 108) << true << QPoint(50, 86);
        // Pictures already within the box are not enlarged, and reduced stays false.
        QTest::newRow("smaller") << QSize(120, 60) << QSize(120, 60) << false << QPoint(80, 110);
        QTest::newRow("exact fit") << QSize(180, 180) << QSize(180, 180) << false << QPoint(50, 50);
        // 2*180/1000 = 0.36 would truncate to 0, but one pixel is kept, centred at (281-1)/2 =
        // 140.
        QTest::newRow("1000x2 keeps a pixel") << QSize(1000, 2) << QSize(180, 1) << true << QPoint(50, 140);
        QTest::newRow("2x1000 keeps a pixel") << QSize(2, 1000) << QSize(1, 180) << true << QPoint(140, 50);
    }
    void fitting()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, fitted);
        QFETCH(bool, reduced);
        QFETCH(QPoint, offset);
        const FittedSize f = fitSize(natural.width(), natural.height(), 180, 180);
        QCOMPARE(QSize(f.width, f.height), fitted);
        QCOMPARE(f.reduced, reduced);
        QCOMPARE(QPoint(centreOffset(281, f.width), centreOffset(281, f.height)), offset);
    }

    void frameSmallerThanPicture()
    {
        // A picture as large as the frame, or larger, gets no negative offset.
        QCOMPARE(centreOffset(281, 281), 0);
        QCOMPARE(centreOffset(281, 2000), 0);
    }

    void maxima_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("typed");
        // Text that is empty, not a number, or outside 5 to 4000 gets 1200 when stored.
        // typedMaximum still returns the parsed number, or 0 if there is none.
        QTest::newRow("empty") << "" << 1200 << 0;
        QTest::newRow("not a number") << "abc" << 1200 << 0;
        QTest::newRow("below") << "4" << 1200 << 4;
        QTest::newRow("above") << "4001" << 1200 << 4001;
        QTest::newRow("lowest") << "5" << 5 << 5;
        QTest::newRow("the old highest") << "270" << 270 << 270;
        QTest::newRow("above the old highest") << "271" << 271 << 271;
        QTest::newRow("highest") << "4000" << 4000 << 4000;
        // A leading zero is read as decimal, so "0180" is 180.
        QTest::newRow("leading zero") << "0180" << 180 << 180;
    }
    void maxima()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        QFETCH(int, typed);
        QCOMPARE(storedMaximum(text), stored);
        QCOMPARE(typedMaximum(text), typed);
        // Valid means from 5 to 4000, both ends included.
        QCOMPARE(validMaximum(typed), typed >= 5 && typed <= 4000);
    }

    void jpegDecodesAtItsSizeTheRightWayUp()
    {
        cDIBSection dib;
        dib.CreateFromPicture(redOverBlue(119, 38));
        QCOMPARE(dib.Width(), 119);
        QCOMPARE(dib.Height(), 38);
        const QString path = fresh("jpeg") + "/out.jpg";
        QVERIFY(WriteJPEGFile(dib, path, kJpegQuality));
        QImage decoded(path, "JPG");
        QCOMPARE(decoded.size(), QSize(119, 38));
        // Red near the top and blue near the bottom show the JPEG was not written upside down.
        QVERIFY(near(decoded.pixel(60, 3), qRgb(255, 0, 0)));
        QVERIFY(near(decoded.pixel(60, 35), qRgb(0, 0, 255)));
    }

    // Writing over an existing file keeps its owner-read, owner-write and group-read permissions.
    // It also leaves no second entry in the folder.
    void jpegReplacesAFileAndKeepsItsPermissions()
    {
        const QString path = fresh("replace") + "/old.jpg";
        testfiles::writeFile(path, "old");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        cDIBSection dib;
        dib.CreateFromPicture(redOverBlue(10, 10));
        QVERIFY(WriteJPEGFile(dib, path, 90));
        QCOMPARE(QImage(path).size(), QSize(10, 10));
        const QFile::Permissions p = QFile::permissions(path);
        QVERIFY(p.testFlag(QFile::ReadGroup));
        QVERIFY(!p.testFlag(QFile::ReadOther));
        QVERIFY(!p.testFlag(QFile::WriteGroup));
        QCOMPARE(allEntries(QFileInfo(path).path()), QStringList{"old.jpg"});
    }

    void failedJpegWritesKeepTheOldFile()
    {
        const QString folder = fresh("failed");
        const QString old = folder + "/old.jpg";
        testfiles::writeFile(old, "old picture");
        cDIBSection empty;
        try {
            // An empty section must throw JpegError 26001 instead of writing, and the old file
            // keeps its bytes.
            WriteJPEGFile(empty, old, 90);
            QFAIL("an empty section was written");
        } catch (const JpegError& e) {
            QCOMPARE(e.number(), 26001);
            QVERIFY(e.description().startsWith("Failed to save to JPG "));
        }
        QCOMPARE(testfiles::readFile(old), QByteArray("old picture"));

        // A folder that cannot be written, even by root: its "parent" is a file.
        cDIBSection dib;
        dib.CreateFromPicture(redOverBlue(8, 8));
        try {
            // The path has a regular file as its parent, so no user can create it. The error
            // carries a non-empty detail.
            WriteJPEGFile(dib, old + "/new.jpg", 90);
            QFAIL("a file was written under a file");
        } catch (const JpegError& e) {
            QVERIFY(e.description().startsWith("Failed to save to JPG "));
            QVERIFY(!e.detail().isEmpty());
        }
        QCOMPARE(testfiles::readFile(old), QByteArray("old picture"));
        // A failed write leaves no temporary file next to the old one.
        QCOMPARE(allEntries(folder), QStringList{"old.jpg"});
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<QStringList>("work");
        QTest::addColumn<QString>("expected");
        // Names are lower-cased, spaces and accents are removed, and a four-hex-digit counter is
        // added. The counter is one above the highest one already used for that stem and
        // extension.
        QTest::newRow("empty work") << "Foto Estate.JPG" << false << QStringList() << "fotoestate_0000.jpg";
        QTest::newRow("again") << "Foto Estate.JPG" << false << QStringList{"fotoestate_0000.jpg"}
                               << "fotoestate_0001.jpg";
        // An existing _0001 counter in the given name is dropped before the new counter is chosen.
        QTest::newRow("counter of the name dropped")
            << "fotoestate_0001.jpg" << false << QStringList{"fotoestate_0000.jpg", "fotoestate_0001.jpg"}
            << "fotoestate_0002.jpg";
        // A reduced picture is always stored as .jpg, so only .jpg files count; the .gif with
        // counter 0007 is ignored.
        QTest::newRow("reduced counts only jpg")
            << "Foto Estate.GIF" << true << QStringList{"fotoestate_0000.jpg", "fotoestate_0007.gif"}
            << "fotoestate_0001.jpg";
        QTest::newRow("short") << "a.gif" << false << QStringList() << "a_0000.gif";
        QTest::newRow("accents as plain letters") << "àè.jpg" << false << QStringList() << "ae_0000.jpg";
        QTest::newRow("letters without a decomposition")
            << "İzmir_ışık_Größe.jpg" << false << QStringList() << "izmir_isik_grosse_0000.jpg";
        QTest::newRow("more of them") << "Łódź Ærø Straße Œuvre.JPG" << false << QStringList()
                                      << "lodzaerostrasseoeuvre_0000.jpg";
        // When no letters are left, the stem is empty and the name starts with the underscore.
        QTest::newRow("nothing left of the stem") << "写真.jpg" << false << QStringList() << "_0000.jpg";
        QTest::newRow("too short to be a counter") << "_0000.jpg" << false << QStringList() << "_0000_0000.jpg";
        // zzzz is not hexadecimal and is skipped, so 00a1 is the highest and the next is 00a2.
        QTest::newRow("other counters passed over")
            << "fotoestate.jpg" << false << QStringList{"fotoestate_00a1.jpg", "fotoestate_zzzz.jpg"}
            << "fotoestate_00a2.jpg";
        // FOTO_0005.JPG counts despite its letter case, while foto_00A9.jpg is not taken as a
        // counter, so the result is 0006.
        QTest::newRow("letter case of the files ignored")
            << "foto.jpg" << false << QStringList{"FOTO_0005.JPG", "foto_00A9.jpg"} << "foto_0006.jpg";
        // After ffff the counter wraps to 0000.
        QTest::newRow("after ffff") << "x.jpg" << false << QStringList{"x_ffff.jpg"} << "x_0000.jpg";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, reduced);
        QFETCH(QStringList, work);
        QFETCH(QString, expected);
        const QString folder = fresh("names");
        touch(folder, work);
        QCOMPARE(NomeFileImmagine(folder, name, reduced), expected);
    }

    // Past ffff the counter tries 0000 (taken) and then 0001, taken as X_0001.JPG only by letter
    // case, so the copy lands at 0002. The existing files keep their content.
    void newNamesNeverOverwrite()
    {
        // After ffff the counter comes back to names that are taken, one only by letter case.
        const QString work = fresh("wrap");
        touch(work, {"x_ffff.jpg", "x_0000.jpg", "X_0001.JPG"});
        const QString source = fresh("outside") + "/X.jpg";
        testfiles::writeFile(source, "new picture");
        const StoredPicture stored = storeCopy(source, work, "X.jpg");
        QCOMPARE(stored.name, "x_0002.jpg");
        QCOMPARE(testfiles::readFile(work + "/x_0000.jpg"), QByteArray("x_0000.jpg"));
        QCOMPARE(testfiles::readFile(work + "/x_0002.jpg"), QByteArray("new picture"));
        QCOMPARE(allEntries(work), QStringList({"X_0001.JPG", "x_0000.jpg", "x_0002.jpg", "x_ffff.jpg"}));
    }

    void aNameTakenMeanwhileIsPassedOver()
    {
        const QString work = fresh("race");
        // The file is written and finished under a temporary name before placeNew gives it a final
        // name.
        PendingFile file(work);
        QVERIFY(file.ok());
        QVERIFY(file.write("mine"));
        QVERIFY(file.finish());
        testfiles::writeFile(work + "/taken.jpg", "theirs");
        // placeNew refuses a name that appeared meanwhile and leaves that file's content alone,
        // then succeeds with a free name.
        QCOMPARE(file.placeNew(work + "/taken.jpg"), Placed::Exists);
        QCOMPARE(testfiles::readFile(work + "/taken.jpg"), QByteArray("theirs"));
        QCOMPARE(file.placeNew(work + "/free.jpg"), Placed::Done);
        QCOMPARE(testfiles::readFile(work + "/free.jpg"), QByteArray("mine"));
    }

    void aCopyGetsTheCurrentTime()
    {
        const QString source = fresh("old") + "/Vecchia.gif";
        testfiles::writeFile(source, "GIF89a");
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2001, 5, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
        f.close();
        const QString work = fresh("copies");
        // Two seconds of slack allow for the file system's time resolution; the copy must not keep
        // the source's old time.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        const StoredPicture stored = storeCopy(source, work, "Vecchia.gif");
        QCOMPARE(stored.name, "vecchia_0000.gif");
        QCOMPARE(testfiles::readFile(work + "/vecchia_0000.gif"), QByteArray("GIF89a"));
        QVERIFY(QFileInfo(work + "/vecchia_0000.gif").lastModified() >= before);
    }

    void reducedPictureIsAJpegOfTheFittedSize()
    {
        const QString work = fresh("reduced");
        // reducedPicture scales to exactly the size it is given. storeReduced then names the
        // result as a .jpg even though the source name ends in .GIF.
        const QImage reduced = reducedPicture(redOverBlue(400, 200), 180, 90);
        QCOMPARE(reduced.size(), QSize(180, 90));
        const StoredPicture stored = storeReduced(reduced, work, "Foto Estate.GIF");
        QCOMPARE(stored.name, "fotoestate_0000.jpg");
        const QImage decoded(work + "/" + stored.name);
        QCOMPARE(decoded.size(), QSize(180, 90));
        QVERIFY(near(decoded.pixel(90, 10), qRgb(255, 0, 0)));
    }

    // A phone's photo turned by its EXIF tag reads the right way up, with or without a bound.
    void photosReadUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QRgb>("top");  // the colour at the top, or the left of a lying picture
        // The source is 200x100, red on the left and blue on the right. Orientation 6 turns it to
        // stand with red on top, and 8 with blue on top.
        QTest::newRow("not turned") << 1 << QSize() << QSize(200, 100) << qRgb(255, 0, 0);
        QTest::newRow("turned right") << 6 << QSize() << QSize(100, 200) << qRgb(255, 0, 0);
        QTest::newRow("turned left") << 8 << QSize() << QSize(100, 200) << qRgb(0, 0, 255);
        // A 50x50 bound fits the standing 100x200 picture to 25x50.
        QTest::newRow("turned right, bounded") << 6 << QSize(50, 50) << QSize(25, 50) << qRgb(255, 0, 0);
        QTest::newRow("turned left, bounded") << 8 << QSize(50, 50) << QSize(25, 50) << qRgb(0, 0, 255);
    }
    void photosReadUpright()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, bound);
        QFETCH(QSize, upright);
        QFETCH(QRgb, top);
        const QString path = fresh("upright") + "/foto.jpg";
        testfiles::writeFile(path, photos::withOrientation(photos::jpegOf(photos::redLeftBlueRight(200, 100)),
                                                           orientation));
        QImageReader header(path);
        // uprightSize reads only the header, yet it already swaps width and height for turned
        // photos.
        QCOMPARE(uprightSize(header), QSize(upright.width() > upright.height() ? 200 : 100,
                                            upright.width() > upright.height() ? 100 : 200));
        QImage picture = readUpright(path, bound);
        // readUpright may return more than the bound, so the test scales to the bound itself
        // before comparing sizes.
        if (!bound.isEmpty())
            picture = picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(picture.size(), upright);
        // Along the long side: the top of a standing picture, the left of a lying one.
        const bool standing = picture.height() > picture.width();
        const QPoint first = standing ? QPoint(picture.width() / 2, 2) : QPoint(2, picture.height() / 2);
        const QPoint last = standing ? QPoint(picture.width() / 2, picture.height() - 3)
                                     : QPoint(picture.width() - 3, picture.height() / 2);
        QVERIFY(near(picture.pixel(first), top));
        QVERIFY(!near(picture.pixel(last), top));
    }

    // Photos far larger than a reader may decode whole are decoded scaled, large enough for the
    // bound, and never past the reader's memory limit.
    void largePhotosDecodeScaled_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<bool>("enough");  // false: filling the bound would pass the memory limit
        QTest::newRow("12 MP for the frame") << QSize(4000, 3000) << QSize(200, 200) << true;
        QTest::newRow("37 MP to 1200") << QSize(7000, 5250) << QSize(1200, 1200) << true;
        QTest::newRow("48 MP to 1200") << QSize(8000, 6000) << QSize(1200, 1200) << true;
        QTest::newRow("48 MP to 4000") << QSize(8000, 6000) << QSize(4000, 4000) << true;
        QTest::newRow("200 MP to 1200") << QSize(16320, 12240) << QSize(1200, 1200) << true;
        // Filling 8000x8000 from 200 MP would pass the memory limit, so the picture ends up
        // smaller than the fitted size.
        QTest::newRow("200 MP to 8000") << QSize(16320, 12240) << QSize(8000, 8000) << false;
    }
    void largePhotosDecodeScaled()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, bound);
        QFETCH(bool, enough);
        const int limit = QImageReader::allocationLimit();
        const QString path = fresh("large") + "/foto.jpg";
        QVERIFY(photos::writeLargeJpeg(path, photo.width(), photo.height()));
        QImageReader reader(path);
        const QImage picture = readUpright(reader, bound);
        QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(QImageReader::allocationLimit(), limit);
        QVERIFY(qint64(picture.width()) * picture.height() * 4 <= qint64(limit) * 1024 * 1024);
        const QSize fitted = photo.scaled(bound, Qt::KeepAspectRatio);
        QCOMPARE(picture.width() >= fitted.width() && picture.height() >= fitted.height(), enough);
        // The picture must come out narrower than the photo, which shows it was decoded scaled and
        // not whole.
        QVERIFY(picture.width() < photo.width());
        QVERIFY(near(picture.pixel(picture.width() / 2, 2), qRgb(255, 0, 0)));
        QVERIFY(near(picture.pixel(picture.width() / 2, picture.height() - 3), qRgb(0, 0, 255)));
    }

    void failedStoresNameNoFile()
    {
        const QString outside = fresh("src") + "/a.jpg";
        testfiles::writeFile(outside, "a");
        const QString notAFolder = fresh("blocked") + "/work";
        testfiles::writeFile(notAFolder, "a file where work should be");
        // A file where the work folder should be makes both kinds of store fail. Each returns an
        // empty name and a non-empty error.
        StoredPicture stored = storeCopy(outside, notAFolder, "a.jpg");
        QVERIFY(stored.name.isEmpty());
        QVERIFY(!stored.error.isEmpty());
        stored = storeReduced(redOverBlue(4, 4), notAFolder, "a.jpg");
        QVERIFY(stored.name.isEmpty());
        QVERIFY(!stored.error.isEmpty());
        // A source that cannot be read leaves nothing in work.
        const QString work = fresh("nosource");
        // A missing source leaves no partial file in work.
        stored = storeCopy(work + "/missing.jpg", work, "missing.jpg");
        QVERIFY(stored.name.isEmpty());
        QCOMPARE(allEntries(work), QStringList());
    }

    void removalCountsWhatItDeleted()
    {
        const QString work = fresh("removal");
        touch(work, {"a.jpg", "b.jpg", "c.gif"});
        // b.jpg became a folder with something in it after the search: it cannot be deleted.
        QFile::remove(work + "/b.jpg");
        testfiles::writeFile(work + "/b.jpg/inside.txt", "x");
        // a.jpg and c.gif are deleted. The non-empty folder b.jpg and the missing gone.jpg are
        // reported as failed, in the order given.
        const Removal r = removePictures(work, {"a.jpg", "b.jpg", "c.gif", "gone.jpg"});
        QCOMPARE(r.deleted, 2);
        QCOMPARE(r.failed, QStringList({"b.jpg", "gone.jpg"}));
        QCOMPARE(allEntries(work), QStringList{"b.jpg"});
    }

    void candidatesArePicturesOnly()
    {
        const QString work = fresh("candidates");
        touch(work, {"b.GIF", "a.jpg", "c.bmp", "d.png", "e.jpeg", ".hidden.jpg", "f.txt"});
        // Only .jpg, .gif and .bmp files count, in any letter case and sorted by name. .png,
        // .jpeg, .txt and hidden files are left out.
        QCOMPARE(pictureCandidates(work), QStringList({"a.jpg", "b.GIF", "c.bmp"}));
        // Without a catalogue there is no work folder: nothing is listed or deleted anywhere.
        QCOMPARE(workFolder(QString()), QString());
        // The current folder is set to work, so anything resolved against an empty path would hit
        // these files. The seven entries must all remain.
        QDir::setCurrent(work);
        QCOMPARE(pictureCandidates(QString()), QStringList());
        QCOMPARE(removePictures(QString(), {"a.jpg"}).deleted, 0);
        QVERIFY(QFile::exists(work + "/a.jpg"));
        QVERIFY(storeCopy(work + "/a.jpg", QString(), "a.jpg").name.isEmpty());
        QCOMPARE(allEntries(work).size(), 7);
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
