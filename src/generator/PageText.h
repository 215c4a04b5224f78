#pragma once
// Catalogue texts turned into page values and search data.
#include <QString>
#include <QVariant>

namespace orv::generator {

// A database value as text: Null gives the empty text, numbers their plain form with ".".
QString fieldText(const QVariant& value);

// A field as page text: fieldText, then TestoHTML.
QString CampoHTML(const QVariant& field);
// Every CR LF becomes "<BR>", unless the text already holds markup (then it is returned as is).
// A CR or LF alone stays.
QString TestoHTML(const QString& text);
// True when the text holds a "<" with a ">" at or after it.
bool ContieneTag(const QString& text);
// Every "." becomes the pages' decimal separator (one character; an empty one keeps ".").
QString ConvertiDecimali(const QString& text, const QString& separatoreDecimali);
// One field of a search data line. Unless raw, a double quote is doubled and the field is
// enclosed in double quotes when it holds a double quote or a comma. Line ends (CR LF, CR or LF)
// become one blank in either form, so that a value never breaks its record.
QString CampoCSV(const QString& text, bool raw);
// Every occurrence of searched (letter case ignored) replaced by replacement, searching again
// from the start after each replacement; unchanged when searched is empty or the replacement
// itself holds it. The number of replacements is bounded by the text's length.
QString ReplaceNoCase(const QString& text, const QString& searched, const QString& replacement);

} // namespace orv::generator
