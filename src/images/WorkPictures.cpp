/*
 * Brings pictures into the catalogue's work folder and reads them for showing. storeCopy and
 * storeReduced first check the folder, then fill a PendingFile, with either the source's bytes or
 * an encoded JPEG. They hand it to place, which finishes it and moves it under a free name. Each
 * returns either the placed name or an error, never both. shownPicture reads the file's bytes
 * within a size bound before decoding, and jpegComplete tells whether JPEG bytes reach their end
 * marker.
 */
#include "images/WorkPictures.h"

#include "images/PictureFiles.h"
#include "images/PictureReading.h"
#include "images/PictureRules.h"
#include "images/cDIBSection.h"
#include "images/mIntelJPEGLibrary.h"
#include "platform/fs/Fs.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace orv::images {

namespace {

StoredPicture place(PendingFile& file, const QString& work, const QString& name, bool reduced)
{
    // The pending file must be finished before it can be placed; if finishing fails, its own error
    // comes back with no name.
    if (!file.finish())
        return {{}, file.error()};
    QString error;
    const QString placed = placeUnderFreeName(file, work, name, reduced, &error);
    // An empty placed name is the only sign of failure, so the error is passed on just in that
    // case.
    return {placed, placed.isEmpty() ? error : QString()};
}

QString noFolder(const QString& work)
{
    // An empty work folder means no catalogue is open; otherwise the path given is not a folder.
    return work.isEmpty() ? QStringLiteral("nessun catalogo aperto")
                          : QStringLiteral("la cartella non esiste");
}

}  // namespace

QImage shownPicture(const QString& path, QString* error, QSize bound)
{
    // No picture file a shop would show comes near this; the decoder has its own bound on pixels.
    constexpr qint64 kMaxPictureFile = qint64(256) * 1024 * 1024;
    QByteArray bytes;
    if (path.isEmpty() || !fs::readRegularFile(path, kMaxPictureFile, &bytes, error, fs::Links::Follow))
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage picture = readUpright(reader, bound);
    // Only a decoding failure replaces the error; a read failure keeps the message readRegularFile
    // gave.
    if (picture.isNull() && error)
        *error = QStringLiteral("Il file '%1' non è un'immagine leggibile.").arg(QDir::toNativeSeparators(path));
    return picture;
}

bool jpegComplete(const QByteArray& bytes)
{
    // Within a scan's data a 0xFF byte is always followed by 0x00 or a restart marker, so the
    // last start of scan is the main picture's (a thumbnail's comes before it) and its end
    // marker follows.
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    // The search for the end marker starts at the last scan. Bytes "... FF DA ... FF D9" give
    // true, while data cut before FF D9, or holding no FF DA at all, gives false.
    return scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan) > scan;
}

QString workFolder(const QString& catalogueFolder)
{
    if (catalogueFolder.isEmpty())
        return {};
    const QString found = fs::findPath(catalogueFolder, QStringLiteral("work"));
    // With no matching entry, the lower-case path is still returned, so a caller gets a path even
    // when the folder is absent.
    return found.isEmpty() ? QDir(catalogueFolder).filePath(QStringLiteral("work")) : found;
}

QImage reducedPicture(const QImage& picture, int width, int height)
{
    // Flattening first turns transparency white. The aspect ratio is ignored because the caller
    // passes a size that is already fitted.
    return flattenedOnWhite(picture, QImage::Format_RGB32)
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

StoredPicture storeCopy(const QString& source, const QString& work, const QString& name)
{
    if (!QFileInfo(work).isDir())
        return {{}, noFolder(work)};
    PendingFile file(work);
    if (!file.ok() || !file.copyFrom(source))
        return {{}, file.error()};
    // The false flag tells placeUnderFreeName to name this as an unreduced copy.
    return place(file, work, name, false);
}

StoredPicture storeReduced(const QImage& picture, const QString& work, const QString& name)
{
    if (!QFileInfo(work).isDir())
        return {{}, noFolder(work)};
    cDIBSection dib;
    // Converts the picture into the bottom-up blue-green-red rows that encodeJpeg takes.
    dib.CreateFromPicture(picture);
    QByteArray jpeg;
    try {
        jpeg = encodeJpeg(dib, kJpegQuality);
    } catch (const JpegError& e) {
        // The message reads as the encoder's description followed by its detail in parentheses.
        return {{}, e.description() + QStringLiteral(" (") + e.detail() + u')'};
    }
    PendingFile file(work);
    if (!file.ok() || !file.write(jpeg))
        return {{}, file.error()};
    return place(file, work, name, true);
}

}  // namespace orv::images
