/*
 * Holds a picture as padded, bottom-up, blue-green-red rows for the JPEG writer. Create empties
 * the object, checks the size and allocates zeroed memory. CreateFromPicture relies on it, then
 * copies the flattened pixels in, with the channels swapped and the rows reversed. ClearUp
 * releases the memory, and both pointer accessors give null while the object is empty.
 */
#include "images/cDIBSection.h"

#include <QImage>
#include <QPainter>

#include <cstring>
#include <limits>

QImage orv::images::flattenedOnWhite(const QImage& picture, QImage::Format format)
{
    // A picture without alpha comes back in its own format, not in the one asked for, so callers
    // still convert it.
    if (!picture.hasAlphaChannel())
        return picture;
    QImage opaque(picture.size(), format);
    opaque.fill(Qt::white);
    QPainter p(&opaque);
    p.drawImage(0, 0, picture);
    return opaque;
}

bool cDIBSection::Create(int lWidth, int lHeight)
{
    // Clearing first means a failed Create leaves the object empty instead of keeping the earlier
    // picture.
    ClearUp();
    if (lWidth < 1 || lHeight < 1)
        return false;
    const qint64 size = qint64(bytesPerScanLine(lWidth)) * lHeight;
    // A width of 5 gives 15 bytes padded to 16, and a height of 2 gives 32 bytes in all. Widths
    // whose row would pass int, and totals over half of int's maximum, are refused.
    if (lWidth > (std::numeric_limits<int>::max() - 3) / 3
        || size > std::numeric_limits<int>::max() / 2)
        return false;
    try {
        bits_ = QByteArray(qsizetype(size), '\0');
    } catch (const std::bad_alloc&) {
        bits_.clear();
        return false;
    }
    width_ = lWidth;
    height_ = lHeight;
    return true;
}

void cDIBSection::CreateFromPicture(const QImage& picThis)
{
    if (picThis.isNull() || !Create(picThis.width(), picThis.height()))
        return;
    const QImage rgb =
        orv::images::flattenedOnWhite(picThis, QImage::Format_RGB888).convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        ClearUp();
        return;
    }
    const int stride = BytesPerScanLine();
    unsigned char* base = DIBSectionBitsPtr();
    for (int y = 0; y < height_; ++y) {
        const uchar* src = rgb.constScanLine(y);
        // Source row y lands in memory row height-1-y: with a height of 3, the top row goes to row
        // 2.
        unsigned char* dst = base + qsizetype(height_ - 1 - y) * stride;
        for (int x = 0; x < width_; ++x) {
            // RGB888 holds red, green, blue; the bytes are written back as blue, green, red. Row
            // padding keeps the zeros Create wrote.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            src += 3;
            dst += 3;
        }
    }
}

const unsigned char* cDIBSection::DIBSectionBitsPtr() const
{
    return bits_.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(bits_.constData());
}

unsigned char* cDIBSection::DIBSectionBitsPtr()
{
    return bits_.isEmpty() ? nullptr : reinterpret_cast<unsigned char*>(bits_.data());
}

void cDIBSection::ClearUp()
{
    bits_.clear();
    // Squeezing frees the allocation itself, not just the length.
    bits_.squeeze();
    width_ = 0;
    height_ = 0;
}
