#pragma once
// Text files, encodings, line ends and case-insensitive search (namespace orv::text).
//
// Reading: UTF-8 when the bytes are valid UTF-8 (a UTF-8 BOM is stripped), otherwise Windows-1252
// (all 256 byte values mapped; the five bytes cp1252 leaves undefined, 0x81 0x8D 0x8F 0x90 0x9D, map
// to the C1 code points U+0081 … as Windows does). Writing: UTF-8 or Windows-1252, atomic (QSaveFile).
// Nothing here depends on the system locale.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::text {

enum class Encoding { Utf8, Windows1252 };

// What to do with a character Windows-1252 cannot hold.
enum class Unmappable {
    QuestionMark,   // '?' (the result is flagged lossy)
    HtmlReference,  // "&#NNNN;" with the decimal code point (pages); not lossy
};

// ---- bytes <-> text ----------------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const QByteArray& bytes);
// True when the bytes begin with EF BB BF.
bool hasUtf8Bom(const QByteArray& bytes);

// Windows-1252 byte <-> character.
QString decodeWindows1252(const QByteArray& bytes);
// Byte of a character in Windows-1252, or -1 when the encoding cannot hold it.
int windows1252Byte(char32_t codePoint);

// VB Asc under the Windows-1252 code page: the code of the first character, 63 ('?') for a
// character the code page cannot hold, 0 for an empty text (VB raises error 5 there).
int asc(const QString& text);

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
    bool hadBom = false;  // a UTF-8 BOM was present (and stripped)
};
// UTF-8 (BOM stripped) when valid, otherwise Windows-1252. An empty input is UTF-8.
Decoded decode(const QByteArray& bytes);

struct Encoded {
    QByteArray bytes;
    bool lossy = false;  // some character became '?'
};
// UTF-8 never loses anything and never writes a BOM unless asked.
Encoded encode(const QString& text, Encoding encoding,
               Unmappable unmappable = Unmappable::QuestionMark, bool utf8Bom = false);

// ---- files -------------------------------------------------------------------------------------

// Reads a whole text file. std::nullopt when it cannot be read (missing, a folder, no permission);
// an empty file gives an empty text. error (optional) receives a description on failure.
std::optional<Decoded> readTextFile(const QString& path, QString* error = nullptr);
// Reads a whole file as bytes; std::nullopt on failure.
std::optional<QByteArray> readBytes(const QString& path, QString* error = nullptr);

struct WriteOptions {
    Encoding encoding = Encoding::Utf8;
    Unmappable unmappable = Unmappable::QuestionMark;
    bool utf8Bom = false;
};

// Writes atomically (QSaveFile): a failure never leaves a half-written file in place of the old one.
// lossy (optional) tells that some character became '?'. Returns false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr);
bool writeTextFile(const QString& path, const QString& text, const WriteOptions& options = {},
                   bool* lossy = nullptr, QString* error = nullptr);

enum class WriteResult { Written, Unchanged, Failed };
// Compares with the bytes on disk and leaves the file (and its modification time) untouched when
// they are equal; otherwise writes atomically.
WriteResult writeBytesIfChanged(const QString& path, const QByteArray& bytes,
                                QString* error = nullptr);
WriteResult writeTextFileIfChanged(const QString& path, const QString& text,
                                   const WriteOptions& options = {}, bool* lossy = nullptr,
                                   QString* error = nullptr);

// ---- line ends ---------------------------------------------------------------------------------

// Splits at CR LF, LF or lone CR. A line end at the very end does not start another line:
// "a\r\nb\r\n" -> {"a","b"}; "a\r\nb" -> {"a","b"}; "" -> {}; "\r\n" -> {""}; "a\n\nb" -> {"a","","b"}.
QStringList splitLines(const QString& text);
// Every CR LF, lone LF and lone CR becomes CR LF / LF.
QString toCrLf(const QString& text);
QString toLf(const QString& text);
// Joins lines with CR LF; with trailing=true a CR LF also follows the last line.
QString joinCrLf(const QStringList& lines, bool trailing = false);

// VB Trim: the text without leading and trailing spaces (tabs and line ends stay).
QString trimBlanks(const QString& text);

// ---- case-insensitive search (VB text compare) --------------------------------------------------

enum class Compare {
    Binary,  // exact, as vbBinaryCompare / Option Compare Binary
    Text,    // case ignored (full Unicode simple case folding: À = à, É = é, Ç = ç), as vbTextCompare
};

// True when the two texts are equal under the comparison.
bool equals(const QString& a, const QString& b, Compare compare = Compare::Text);

// 0-based index of needle in haystack at or after from, or -1. An empty needle gives from
// (clamped to the length) as Qt does.
qsizetype indexOf(const QString& haystack, const QString& needle, qsizetype from = 0,
                  Compare compare = Compare::Text);

// VB InStr([start,] string1, string2, compare): 1-based position, 0 when not found.
// start is 1-based (values below 1 count as 1). As VB: an empty string1 gives 0; an empty string2
// gives start when start <= Len(string1), else 0; start beyond Len(string1) gives 0.
int inStr(int start, const QString& string1, const QString& string2,
          Compare compare = Compare::Binary);
inline int inStr(const QString& string1, const QString& string2, Compare compare = Compare::Binary)
{
    return inStr(1, string1, string2, compare);
}

// VB Replace(expression, find, replace, start = 1, count = -1, compare). As VB, the result begins at
// start (the part before start is dropped); an empty find returns the expression unchanged (from
// start). count -1 replaces every occurrence, left to right, not overlapping.
QString replace(const QString& expression, const QString& find, const QString& replacement,
                int start = 1, int count = -1, Compare compare = Compare::Binary);
// Convenience: replace every occurrence, case ignored, keeping the whole text.
QString replaceText(const QString& expression, const QString& find, const QString& replacement);

} // namespace orv::text
