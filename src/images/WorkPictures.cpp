#include "images/WorkPictures.h"

#include "images/PictureFiles.h"
#include "images/PictureRules.h"
#include "images/cDIBSection.h"
#include "images/mIntelJPEGLibrary.h"
#include "platform/fs/Fs.h"

#include <QDir>
#include <QFileInfo>

namespace orv::images {

namespace {

StoredPicture place(PendingFile& file, const QString& work, const QString& name, bool reduced)
{
    if (!file.finish())
        return {{}, file.error()};
    QString error;
    const QString placed = placeUnderFreeName(file, work, name, reduced, &error);
    return {placed, placed.isEmpty() ? error : QString()};
}

QString noFolder(const QString& work)
{
    return work.isEmpty() ? QStringLiteral("nessun catalogo aperto")
                          : QStringLiteral("la cartella non esiste");
}

}  // namespace

QString workFolder(const QString& catalogueFolder)
{
    if (catalogueFolder.isEmpty())
        return {};
    const QString found = fs::findPath(catalogueFolder, QStringLiteral("work"));
    return found.isEmpty() ? QDir(catalogueFolder).filePath(QStringLiteral("work")) : found;
}

QImage reducedPicture(const QImage& picture, int width, int height)
{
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
    return place(file, work, name, false);
}

StoredPicture storeReduced(const QImage& picture, const QString& work, const QString& name)
{
    if (!QFileInfo(work).isDir())
        return {{}, noFolder(work)};
    cDIBSection dib;
    dib.CreateFromPicture(picture);
    QByteArray jpeg;
    try {
        jpeg = encodeJpeg(dib, kJpegQuality);
    } catch (const JpegError& e) {
        return {{}, e.description() + QStringLiteral(" (") + e.detail() + u')'};
    }
    PendingFile file(work);
    if (!file.ok() || !file.write(jpeg))
        return {{}, file.error()};
    return place(file, work, name, true);
}

}  // namespace orv::images
