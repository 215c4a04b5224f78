#pragma once
// How a picture field shows in its frame on the catalogue window. The frames are far smaller than
// the pictures the shop uses, so a larger picture is shown whole, scaled down, rather than cut.
#include <QPixmap>
#include <QSize>

// A picture that fits keeps its own size (the frame centres it); a larger one is scaled down,
// keeping its proportions, to the largest size that fits, smoothly and with the screen's own
// pixels (ratio: device pixels per frame pixel), so that it stays sharp at a high scaling.
QPixmap pictureForFrame(const QPixmap& picture, QSize frame, qreal ratio = 1.0);
// The picture file read the right way up (its EXIF turn applied) and decoded no larger than the
// frame needs at that ratio, then as pictureForFrame; null when the file gives no picture.
QPixmap pictureFileForFrame(const QString& path, QSize frame, qreal ratio = 1.0);

// The mark of a picture that is named but missing or unreadable, drawn to the frame's size.
QPixmap missingPictureMark(QSize frame);
