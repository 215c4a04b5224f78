#pragma once
// Fast scans for the template processor. Most texts a build merges (menus, article rows, whole
// pages) hold no tag opener and no escaped bracket; finding that out must cost one quick pass,
// not a search per group and per escaped form.
#include <QStringView>

namespace orv::generator {

// Position of the first "<<" at or after from, or -1.
qsizetype indexOfOpener(QStringView text, qsizetype from = 0);
// Position of the first opener of group ("<<", the group digit, "-") at or after from, or -1.
qsizetype indexOfOpener(QStringView text, int group, qsizetype from);
// Position of the first "<" at or after from that is followed by "<", "B" or "b" (where a tag
// opener or an article block marker can start), or -1.
qsizetype indexOfOpenerOrMarker(QStringView text, qsizetype from);

// True when RipristinaTag would change text: it holds an escaped bracket form ("&lt;&lt;",
// "<&lt;", "%3C%3C", ...).
bool hasEscapedBrackets(QStringView text);
// True when text holds "&lt;" or "&gt;" (lower case) or "%3C" or "%3E" (any case): a piece of an
// escaped bracket form, which a neighbouring text could complete.
bool hasBracketEntity(QStringView text);
// True when a substitution pass could change text: it holds "<<" or an escaped bracket form.
// False means every pass leaves it as it is.
bool mayHoldTags(QStringView text);

} // namespace orv::generator
