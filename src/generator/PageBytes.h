#pragma once
// A text given in pieces, encoded in UTF-8 in one pass without putting the pieces together first.
#include <QByteArray>
#include <QStringView>

#include <vector>

namespace orv::generator {

// The pieces one after the other in UTF-8, byte for byte what QString::toUtf8 makes of their
// concatenation: a surrogate pair split between two pieces is one character, a lone surrogate
// becomes "?". The result has room for spare more bytes without growing.
QByteArray utf8Of(const std::vector<QStringView>& pieces, qsizetype spare = 0);

}  // namespace orv::generator
