#pragma once
// The picture chooser's rules without its window: fitting a picture into the maximum size, the
// preview's place in its frame, the maxima read from the settings, and the names under which
// pictures enter the catalogue's work folder.
#include <QString>

namespace orv::images {

class PendingFile;

inline constexpr int kMinMaximum = 5;
inline constexpr int kMaxMaximum = 4000;
// Sharp on a phone's screen yet light on its line: a photo's long side fitted to 1200 pixels.
inline constexpr int kDefaultMaximum = 1200;
// The small picture of the lists and the shop window, a department's button and the small logo: the shipped
// templates show them at most about 240 CSS pixels wide, so twice that is sharp on a phone and a
// department page of twenty of them stays light.
inline constexpr int kDefaultSmallMaximum = 480;

// Which picture the chooser is fitting: each has its own maxima.
enum class PictureSize {
    Large,  // an article's pictures 1 and 2, a department's picture, the logo
    Small,  // an article's small picture, a department's button, the small logo
};
int defaultMaximum(PictureSize size);

struct FittedSize {
    int width = 0;
    int height = 0;
    bool reduced = false;
};

// Width rule first, then height rule, each keeping the proportion, in single precision, then
// truncated. A side never drops below one pixel (a 1000 x 2 picture fits as 180 x 1).
FittedSize fitSize(int width, int height, int maxWidth, int maxHeight);
// Where a side of the preview starts in a frame side: half the room left, 0 when there is none.
int centreOffset(int frame, int side);
// A stored maximum: its whole number, or fallback when it is not a number or outside the
// valid range.
int storedMaximum(const QString& text, int fallback = kDefaultMaximum);
// A typed maximum: the whole part of the text's numeric value (an empty text gives 0).
int typedMaximum(const QString& text);
bool validMaximum(int value);

// The text with every letter outside ASCII as its nearest ASCII letters (è -> e, ß -> ss,
// ı -> i); what has none is dropped.
QString asciiLetters(const QString& text);
// The stem of a name entering work: the name without its last four characters, its letters
// made ASCII and reduced to lower-case a-z, 0-9 and "_", a counter "_hhhh" at its end dropped.
QString pictureStem(const QString& name);
// ".jpg" for a reduced picture, else the name's last four characters in lower case.
QString pictureExtension(const QString& name, bool reduced);
// The counter after the highest stem_hhhh.ext of work (letter case of the names ignored, only
// lower-case hexadecimal counters count); 0 when there is none; after ffff it comes back to 0.
int nextCounter(const QString& work, const QString& stem, const QString& extension);
QString counterName(const QString& stem, int counter, const QString& extension);
// NomeFileImmagine: the name a picture called name gets when it enters work.
QString NomeFileImmagine(const QString& work, const QString& name, bool reduced);

// Puts a finished pending file into work under NomeFileImmagine's name, or, when that name is
// taken meanwhile or after the counter came back to 0000, under the next free counter; a name
// that differs from an existing one only in letter case counts as taken. The name it got, or
// empty when none could be had (error says why).
QString placeUnderFreeName(PendingFile& file, const QString& work, const QString& name,
                           bool reduced, QString* error);

}  // namespace orv::images
