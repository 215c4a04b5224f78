#include "images/PictureReading.h"

#include "images/WorkPictures.h"

#include <algorithm>

namespace orv::images {

namespace {

bool turnedSideways(QImageReader& reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// Bytes a decoded picture of that size takes (32 bits a pixel, as the readers allocate).
qint64 decodedBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

}  // namespace

QSize uprightSize(QImageReader& reader)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    return turnedSideways(reader) ? stored.transposed() : stored;
}

QImage readUpright(QImageReader& reader, QSize bound)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (bound.isEmpty() || !stored.isValid() || stored.isEmpty())
        return reader.read();
    // The bound in the file's own orientation: the turn comes after the decoding.
    const QSize box = turnedSideways(reader) ? bound.transposed() : bound;
    if (stored.width() <= box.width() && stored.height() <= box.height())
        return reader.read();
    const QSize needed = stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (reader.format() == "jpeg") {
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        int divisor = 1;
        // The cheapest scale that still fills the bound...
        while (divisor < 8 && stored.width() / (divisor * 2) >= needed.width()
               && stored.height() / (divisor * 2) >= needed.height())
            divisor *= 2;
        // ...or a smaller one where that would not fit in memory.
        while (divisor < 8 && limit > 0
               && decodedBytes(QSize(stored.width() / divisor, stored.height() / divisor)) > limit)
            divisor *= 2;
        if (divisor > 1)
            reader.setScaledSize(QSize(std::max(1, stored.width() / divisor),
                                       std::max(1, stored.height() / divisor)));
        return reader.read();
    }
    // Other formats decode whole in any case; the reader's limit refuses what would not fit.
    return reader.read();
}

QImage readUpright(const QString& path, QSize bound)
{
    // Through the bounded reader: a FIFO or a device is never waited on.
    return shownPicture(path, nullptr, bound);
}

}  // namespace orv::images
