/*
 * Turns a picture, or a picture file, into the pixmap a small frame shows, and draws a placeholder
 * for a missing picture. pictureFileForFrame decodes the file already bounded by the frame's
 * device pixels and hands the result to pictureForFrame. pictureForFrame then passes the picture
 * on unchanged, relabels its device pixel ratio, or scales it down.
 */
#include "ui/PictureFrame.h"

#include "images/WorkPictures.h"
#include "widgets/Contrast.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPainter>

#include <algorithm>

namespace {

qreal validRatio(qreal ratio)
{
    // Ratios outside 1 to 16 count as 1, and so do zero, negative and NaN ratios, since every
    // comparison with NaN is false.
    return ratio >= 1.0 && ratio <= 16.0 ? ratio : 1.0;
}

} // namespace

QPixmap pictureForFrame(const QPixmap& picture, QSize frame, qreal ratio)
{
    if (picture.isNull() || frame.isEmpty())
        return {};
    if (picture.width() <= frame.width() && picture.height() <= frame.height())
        return picture;
    ratio = validRatio(ratio);
    const QSize pixels = (QSizeF(frame) * ratio).toSize();
    // With a 130x40 frame at ratio 2 the device size is 260x80. A 200x60 picture skips scaling and
    // gets ratio max(1.54, 1.5), so it shows at about 130x39. A 520x160 picture is scaled to
    // 260x80 at ratio 2.
    if (picture.width() <= pixels.width() && picture.height() <= pixels.height()) {
        // Already no larger than the screen's pixels of the frame: shown as they are, at the
        // ratio that fits it.
        QPixmap shown = picture;
        shown.setDevicePixelRatio(std::max(qreal(picture.width()) / frame.width(),
                                           qreal(picture.height()) / frame.height()));
        return shown;
    }
    QPixmap shown = picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    return shown;
}

QPixmap pictureFileForFrame(const QString& path, QSize frame, qreal ratio)
{
    if (path.isEmpty() || frame.isEmpty())
        return {};
    const QImage picture = orv::images::shownPicture(path, nullptr, (QSizeF(frame) * validRatio(ratio)).toSize());
    return picture.isNull() ? QPixmap() : pictureForFrame(QPixmap::fromImage(picture), frame, ratio);
}

QPixmap missingPictureMark(QSize frame)
{
    if (frame.isEmpty())
        return {};
    QPixmap mark(frame);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);

    // The words go below the crossed picture when a readable size fits; otherwise the cross alone
    // says it (the frame's tip names the file).
    const QString words = QStringLiteral("immagine\nmancante");
    QFont font = p.font();
    QRect textRect;
    for (int px = 11; px >= 7; --px) {
        font.setPixelSize(px);
        const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, frame.width() - 4, frame.height()),
                                                           Qt::AlignHCenter, words);
        // Font sizes go from 11 down to 7 pixels, and the first whose wrapped words fit the width
        // less 4 and half the height wins. If none fits, textRect stays null and only the crossed
        // picture is drawn.
        if (need.width() <= frame.width() - 4 && need.height() <= frame.height() / 2) {
            textRect = need;
            break;
        }
    }
    const int textHeight = textRect.isNull() ? 0 : textRect.height() + 2;
    // The picture is at least 4 pixels wide. With no words in a 130x40 frame it is min(122, 32) =
    // 32, placed at (49, 4) and drawn 32x24; the cross is then inset 6 and 4.
    const int side = std::max(4, std::min(frame.width() - 8, frame.height() - textHeight - 8));
    const QRect picture((frame.width() - side) / 2, (frame.height() - textHeight - side) / 2, side,
                        side * 3 / 4);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(picture);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    const QRect cross = picture.adjusted(side / 5, side / 8, -side / 5, -side / 8);
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
    if (textHeight > 0) {
        p.setFont(font);
        // The words lie on the frame's own background, dark on a dark palette.
        p.setPen(orv::contrast::readable(QColor(96, 96, 96), QGuiApplication::palette().color(QPalette::Window)));
        p.drawText(QRect(2, picture.bottom() + 2, frame.width() - 4, textRect.height()),
                   Qt::AlignHCenter | Qt::AlignTop, words);
    }
    return mark;
}
