/*
 * Fits picture sizes and builds the names, stem_hhhh.ext, under which pictures enter the work
 * folder. pictureStem cleans the name and pictureExtension picks the extension. nextCounter lists
 * work for the highest lower-case hexadecimal counter of that stem and extension. NomeFileImmagine
 * only proposes a name. placeUnderFreeName tries counters from that one through
 * PendingFile::placeNew until one is free.
 */
#include "images/PictureRules.h"

#include "images/PictureFiles.h"
#include "platform/fs/Fs.h"
#include "platform/vb/Vb.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <cmath>

namespace orv::images {

namespace {

// Four hexadecimal digits give 0x10000 counters, 0000 to ffff.
constexpr int kCounters = 0x10000;

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

int truncatedSide(float side)
{
    // The cast truncates toward zero, so a side below one pixel would become 0; it is kept at 1.
    return std::max(1, static_cast<int>(side));
}

}  // namespace

FittedSize fitSize(int width, int height, int maxWidth, int maxHeight)
{
    float w = float(width);
    float h = float(height);
    const float maxW = float(maxWidth);
    const float maxH = float(maxHeight);
    bool reduced = false;
    // Example: 2000 x 3000 into 1200 x 1200. The width rule gives h = 1200 / 2000 * 3000 = 1800
    // and w = 1200. The height rule then gives w = 1200 / 1800 * 1200 = 800, h = 1200, so the
    // result is 800 x 1200, reduced.
    if (w > maxW) {
        h = maxW / w * h;
        w = maxW;
        reduced = true;
    }
    if (h > maxH) {
        w = maxH / h * w;
        h = maxH;
        reduced = true;
    }
    return {truncatedSide(w), truncatedSide(h), reduced};
}

int centreOffset(int frame, int side)
{
    // Frame 200, side 151 gives 24: integer division drops the odd pixel.
    return side < frame ? (frame - side) / 2 : 0;
}

bool validMaximum(int value)
{
    return value >= kMinMaximum && value <= kMaxMaximum;
}

int defaultMaximum(PictureSize size)
{
    return size == PictureSize::Small ? kDefaultSmallMaximum : kDefaultMaximum;
}

int storedMaximum(const QString& text, int fallback)
{
    if (!vb::isNumeric(text))
        return fallback;
    const double v = vb::val(text.trimmed());
    // The negated test also rejects NaN; int() then drops any fraction, so "12.7" gives 12.
    if (!(v >= kMinMaximum && v <= kMaxMaximum))
        return fallback;
    return int(v);
}

int typedMaximum(const QString& text)
{
    const double v = vb::val(text);
    // Large values are refused before the conversion, because converting a double outside int's
    // range is undefined.
    if (!std::isfinite(v) || v > 1e9 || v < -1e9)
        return 0;
    return int(std::trunc(v));
}

QString asciiLetters(const QString& text)
{
    // Letters that no decomposition brings to a plain one.
    static const QHash<QChar, QString> table{
        {u'ß', QStringLiteral("ss")}, {u'ẞ', QStringLiteral("ss")}, {u'ı', QStringLiteral("i")},
        {u'ø', QStringLiteral("o")},  {u'Ø', QStringLiteral("o")},  {u'đ', QStringLiteral("d")},
        {u'Đ', QStringLiteral("d")},  {u'ð', QStringLiteral("d")},  {u'Ð', QStringLiteral("d")},
        {u'ł', QStringLiteral("l")},  {u'Ł', QStringLiteral("l")},  {u'æ', QStringLiteral("ae")},
        {u'Æ', QStringLiteral("ae")}, {u'œ', QStringLiteral("oe")}, {u'Œ', QStringLiteral("oe")},
        {u'þ', QStringLiteral("th")}, {u'Þ', QStringLiteral("th")}, {u'ħ', QStringLiteral("h")},
        {u'Ħ', QStringLiteral("h")},  {u'ŧ', QStringLiteral("t")},  {u'Ŧ', QStringLiteral("t")},
        {u'ŀ', QStringLiteral("l")},  {u'Ŀ', QStringLiteral("l")},  {u'ĸ', QStringLiteral("k")},
    };
    QString out;
    // Accented letters part into the plain letter and its marks; the marks are then dropped.
    for (QChar c : text.normalized(QString::NormalizationForm_KD)) {
        // Characters below 0x80 are kept, the table's letters are replaced, and all others, marks
        // included, are dropped.
        if (c.unicode() < 0x80)
            out += c;
        else if (const auto it = table.constFind(c); it != table.constEnd())
            out += *it;
    }
    return out;
}

QString pictureStem(const QString& name)
{
    QString stem;
    // The last four characters are taken as the extension, as in ".jpg"; a name of four characters
    // or fewer gives an empty stem.
    for (QChar c : asciiLetters(name.left(std::max<qsizetype>(0, name.size() - 4)))) {
        const QChar l = c.toLower();
        if ((l >= u'a' && l <= u'z') || (l >= u'0' && l <= u'9') || l == u'_')
            stem += l;
    }
    const qsizetype n = stem.size();
    // With "photo_00a1", n is 10, the character at 5 is '_' and "00a1" is hex, so the stem becomes
    // "photo". n >= 6 keeps at least one character before the '_'.
    if (n >= 6 && stem.at(n - 5) == u'_') {
        bool counter = true;
        for (qsizetype i = n - 4; i < n; ++i)
            counter = counter && isLowerHex(stem.at(i));
        if (counter)
            stem.chop(5);
    }
    return stem;
}

QString pictureExtension(const QString& name, bool reduced)
{
    return reduced ? QStringLiteral(".jpg") : name.right(4).toLower();
}

int nextCounter(const QString& work, const QString& stem, const QString& extension)
{
    int highest = -1;
    const qsizetype length = stem.size() + 5 + extension.size();
    for (const QString& entry :
         fs::names(work, fs::Filter::Files, stem + QStringLiteral("_????") + extension)) {
        // Only names of exactly stem, '_', four digits and extension count: for "photo" and ".jpg"
        // the length is 14, and "photo_001f.jpg" gives 0x1f, so the next counter is 0x20.
        if (entry.size() != length)
            continue;
        const QString digits = entry.mid(stem.size() + 1, 4);
        if (!std::all_of(digits.begin(), digits.end(), isLowerHex))
            continue;
        highest = std::max(highest, digits.toInt(nullptr, 16));
    }
    return (highest + 1) % kCounters;
}

QString counterName(const QString& stem, int counter, const QString& extension)
{
    // The modulo lets first + i pass ffff: 0x10003 becomes "0003".
    return stem + u'_' + QStringLiteral("%1").arg(counter % kCounters, 4, 16, QLatin1Char('0'))
           + extension;
}

QString NomeFileImmagine(const QString& work, const QString& name, bool reduced)
{
    const QString stem = pictureStem(name);
    const QString extension = pictureExtension(name, reduced);
    return counterName(stem, nextCounter(work, stem, extension), extension);
}

QString placeUnderFreeName(PendingFile& file, const QString& work, const QString& name,
                           bool reduced, QString* error)
{
    const QString stem = pictureStem(name);
    const QString extension = pictureExtension(name, reduced);
    const int first = nextCounter(work, stem, extension);
    // The listing is case folded so that a candidate differing only in letter case is skipped
    // without a try.
    QSet<QString> taken;
    for (const QString& entry :
         fs::names(work, fs::Filter::Files, stem + QStringLiteral("_????") + extension))
        taken.insert(entry.toCaseFolded());
    // Each of the 0x10000 counters is tried at most once, starting from the one after the highest.
    for (int i = 0; i < kCounters; ++i) {
        const QString candidate = counterName(stem, first + i, extension);
        if (taken.contains(candidate.toCaseFolded()))
            continue;
        switch (file.placeNew(QDir(work).filePath(candidate))) {
        case Placed::Done:
            return candidate;
        // The name appeared after the listing, so the next counter is tried.
        case Placed::Exists:
            continue;
        case Placed::Failed:
            if (error)
                *error = file.error();
            return {};
        }
    }
    // Reached only when all 0x10000 names were skipped or found existing.
    if (error)
        *error = QStringLiteral("tutti i nomi da %1 a %2 sono già usati")
                     .arg(counterName(stem, 0, extension), counterName(stem, 0xffff, extension));
    return {};
}

}  // namespace orv::images
