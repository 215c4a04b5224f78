#pragma once
// Reading a picture the right way up and no larger than it is needed: a phone's photo carries its
// turn in its EXIF data, and one of 50 to 200 megapixels would not fit the memory a reader may take
// when decoded whole.
#include <QImage>
#include <QImageReader>
#include <QSize>

namespace orv::images {

// The picture's size as it shows, its turn applied, from its header alone; invalid when unknown.
QSize uprightSize(QImageReader& reader);

// The picture upright, decoded at no more than it takes to fill bound (proportions kept): a
// JPEG decodes at 1/2, 1/4 or 1/8 of its size where that still fills bound, and at a smaller
// scale where the needed one would pass the reader's memory limit. An empty bound reads it whole.
// The reader must be fresh; a null picture leaves its error in the reader.
QImage readUpright(QImageReader& reader, QSize bound);
QImage readUpright(const QString& path, QSize bound);

}  // namespace orv::images
