#pragma once
// A 24-bit picture in the layout the JPEG writer takes as it is: three bytes per pixel in the order
// blue, green, red, each row padded to a multiple of four bytes, the rows bottom-up (the first row
// in memory is the picture's bottom row).
#include <QByteArray>
#include <QImage>

namespace orv::images {
// A picture with transparency painted over white (as the white preview frame shows it) into a new
// image of format; a picture without transparency comes back as it is.
QImage flattenedOnWhite(const QImage& picture, QImage::Format format);
}  // namespace orv::images

class cDIBSection {
public:
    cDIBSection() = default;
    ~cDIBSection() { ClearUp(); }

    // A fresh section of that size filled with black, releasing any previous one. False, and the
    // object empty, for a side below 1 or when the memory cannot be had.
    bool Create(int lWidth, int lHeight);
    // A section of the picture's size with the picture copied in (transparent pixels over white,
    // as the white preview frame shows them); empty when that fails.
    void CreateFromPicture(const QImage& picThis);

    // Three bytes per pixel rounded up to a multiple of four.
    static int bytesPerScanLine(int width) { return (width * 3 + 3) & ~3; }
    int BytesPerScanLine() const { return bytesPerScanLine(width_); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The first byte of the pixel memory; null when empty.
    const unsigned char* DIBSectionBitsPtr() const;
    unsigned char* DIBSectionBitsPtr();
    bool isEmpty() const { return bits_.isEmpty(); }

    // Releases the pixel memory; harmless on an empty object.
    void ClearUp();

private:
    QByteArray bits_;
    int width_ = 0;
    int height_ = 0;
};
