/*
 * Converts between bytes and text for the program's files and offers VB-style string helpers.
 * decode tries UTF-8 first and falls back to Windows-1252, and encode writes either form, marking
 * characters it had to replace. The file functions build on these: reads go through readBytes, and
 * every write ends in writeBytes, which uses QSaveFile. The search helpers compare
 * case-insensitively by folding both sides with fold, which keeps the UTF-16 length, so an index
 * found in folded text is valid in the original.
 */
#include "platform/text/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

namespace orv::text {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, as MultiByteToWideChar does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// The UTF-8 byte order mark, three bytes; decode skips exactly this many bytes when it is present.
constexpr const char* kBom = "\xEF\xBB\xBF";

// Simple case folding, one code point at a time, so the folded text has the same length in UTF-16
// code units and indices carry over.
QString fold(const QString& s)
{
    // Works in place on a copy, one UTF-16 code unit or one surrogate pair at a time.
    QString out = s;
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        // A pair is rewritten only when its folded form is also supplementary; if folding gives a
        // BMP character the pair is left as is, so the length never changes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, d[i + 1]);
            const char32_t f = QChar::toCaseFolded(cp);
            if (QChar::requiresSurrogates(f)) {
                d[i] = QChar::highSurrogate(f);
                d[i + 1] = QChar::lowSurrogate(f);
            }
            ++i;
        } else if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') d[i] = c + 32;
        } else {
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            // A BMP character whose folding would need a surrogate pair keeps its original unit
            // for the same reason.
            if (!QChar::requiresSurrogates(f)) d[i] = char16_t(f);
        }
    }
    return out;
}

Qt::CaseSensitivity qtCase(Compare c)
{
    // Used only on the Binary path of indexOf; Text compare does its own folding and searches
    // case-sensitively.
    return c == Compare::Text ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

} // namespace

// ---- bytes <-> text ----------------------------------------------------------------------------

bool isValidUtf8(const QByteArray& bytes)
{
    // Decodes each multi-byte sequence fully so it can reject overlongs, surrogates and values
    // above U+10FFFF, not just bad continuation bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // Lead bytes C0 and C1 can only start overlong two-byte forms, so the two-byte range
        // starts at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;  // continuation byte, overlong lead (C0, C1) or F5..FF
        }
        // A sequence cut off by the end of the data is invalid, so a file truncated in the middle
        // of a character falls back to Windows-1252.
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // min catches the longer overlongs: E0 80 80 decodes to 0, below 0x800, and is refused. ED
        // A0 80 decodes to 0xD800, a surrogate, and is refused too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool hasUtf8Bom(const QByteArray& bytes) { return bytes.startsWith(kBom); }

QString decodeWindows1252(const QByteArray& bytes)
{
    // One UTF-16 unit per byte, so the text has exactly as many characters as the input has bytes
    // and every byte value maps to something.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = p[i];
        // Bytes below 0x80 and from 0xA0 up keep their value as the code point; only the 32 bytes
        // in between go through the table.
        d[i] = (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : char16_t(c);
    }
    return out;
}

int windows1252Byte(char32_t cp)
{
    // Covers the bytes that decodeWindows1252 maps to themselves; only the 0x80–0x9F range needs
    // the reverse table lookup.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return -1;
}

int asc(const QString& text)
{
    if (text.isEmpty()) return 0;
    // A leading surrogate pair is combined first, so a supplementary character is looked up as one
    // code point and gives '?' rather than a surrogate value.
    char32_t cp = text.at(0).unicode();
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        cp = QChar::surrogateToUcs4(text.at(0), text.at(1));
    // Example: "é" is U+00E9, inside 0xA0–0xFF, so the result is 233; "Ω" has no byte and gives
    // 63.
    const int b = windows1252Byte(cp);
    return b < 0 ? '?' : b;
}

Decoded decode(const QByteArray& bytes)
{
    Decoded d;
    // Validity is tested before the BOM, so a BOM followed by invalid bytes decodes the BOM bytes
    // as Windows-1252 text. Empty or pure ASCII input is valid UTF-8.
    if (isValidUtf8(bytes)) {
        d.encoding = Encoding::Utf8;
        d.hadBom = hasUtf8Bom(bytes);
        d.text = d.hadBom ? QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3)
                          : QString::fromUtf8(bytes);
    } else {
        d.encoding = Encoding::Windows1252;
        d.text = decodeWindows1252(bytes);
    }
    return d;
}

Encoded encode(const QString& text, Encoding encoding, Unmappable unmappable, bool utf8Bom)
{
    Encoded e;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // This scan only sets lossy; the bytes still come from toUtf8 below.
    if (encoding == Encoding::Utf8) {
        // Lone surrogates cannot be written; QString::toUtf8 would turn them into '?'.
        for (qsizetype i = 0; i < n; ++i) {
            if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                ++i;
            } else if (QChar::isSurrogate(s[i])) {
                e.lossy = true;
                break;
            }
        }
        // The BOM is written only when asked, placed before the encoded text.
        if (utf8Bom) e.bytes = kBom;
        e.bytes += text.toUtf8();
        return e;
    }
    e.bytes.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // Surrogate pairs are combined so a supplementary character yields one '?' or one
        // reference, not two.
        char32_t cp = s[i];
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(s[i])) {
            // A lone surrogate becomes U+FFFD, which has no Windows-1252 byte and so goes through
            // the unmappable branch.
            cp = 0xFFFD;
        }
        const int b = windows1252Byte(cp);
        if (b >= 0) {
            e.bytes.append(char(b));
        } else if (unmappable == Unmappable::HtmlReference) {
            e.bytes.append("&#");
            e.bytes.append(QByteArray::number(quint32(cp)));
            e.bytes.append(';');
        } else {
            e.bytes.append('?');
            e.lossy = true;
        }
    }
    return e;
}

// ---- files -------------------------------------------------------------------------------------

std::optional<QByteArray> readBytes(const QString& path, QString* error)
{
    QFile f(path);
    // A folder is reported with its own message before any attempt to open it.
    if (QFileInfo(path).isDir()) {
        if (error) *error = QStringLiteral("%1 is a folder").arg(path);
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    QByteArray data = f.readAll();
    // A read error after a successful open still fails the call, so partial data is never
    // returned.
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    return data;
}

std::optional<Decoded> readTextFile(const QString& path, QString* error)
{
    auto bytes = readBytes(path, error);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the old
    // content stays whole until then.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // On a short write the temporary file is discarded and commit is never called, so the target
    // is untouched.
    if (f.write(bytes) != bytes.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool writeTextFile(const QString& path, const QString& text, const WriteOptions& options,
                   bool* lossy, QString* error)
{
    const Encoded e = encode(text, options.encoding, options.unmappable, options.utf8Bom);
    // lossy is reported even when the write then fails.
    if (lossy) *lossy = e.lossy;
    return writeBytes(path, e.bytes, error);
}

WriteResult writeBytesIfChanged(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        if (error) *error = QStringLiteral("%1 is a folder").arg(path);
        return WriteResult::Failed;
    }
    // The size is compared first, so a file of a different length is rewritten without reading it.
    if (info.exists() && info.size() == bytes.size()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray old = f.readAll();
            // If the old file can't be read, or its bytes differ, the code falls through and
            // writes.
            if (f.error() == QFileDevice::NoError && old == bytes) return WriteResult::Unchanged;
        }
    }
    return writeBytes(path, bytes, error) ? WriteResult::Written : WriteResult::Failed;
}

WriteResult writeTextFileIfChanged(const QString& path, const QString& text,
                                   const WriteOptions& options, bool* lossy, QString* error)
{
    const Encoded e = encode(text, options.encoding, options.unmappable, options.utf8Bom);
    if (lossy) *lossy = e.lossy;
    return writeBytesIfChanged(path, e.bytes, error);
}

// ---- line ends ---------------------------------------------------------------------------------

QStringList splitLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    // CR LF is consumed as one line end, so "a\r\nb" gives two lines, not three.
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // A final piece without a line end is added only when non-empty; that is why a trailing line
    // end does not create an empty last line.
    if (start < n) lines << text.mid(start);
    return lines;
}

namespace {
QString normaliseLineEnds(const QString& text, QStringView eol)
{
    QString out;
    // Reserves a little extra room since CR LF output can be longer than the input.
    out.reserve(text.size() + text.size() / 32);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < n && text.at(i + 1) == u'\n') ++i;
            out += eol;
        } else if (c == u'\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

QString toCrLf(const QString& text) { return normaliseLineEnds(text, u"\r\n"); }
QString toLf(const QString& text) { return normaliseLineEnds(text, u"\n"); }

QString joinCrLf(const QStringList& lines, bool trailing)
{
    // join never adds a separator after the last line, so the trailing CR LF is appended
    // separately.
    QString s = lines.join(QLatin1String("\r\n"));
    // An empty list gives an empty text even with trailing set.
    if (trailing && !lines.isEmpty()) s += QLatin1String("\r\n");
    return s;
}

// ---- case-insensitive search -------------------------------------------------------------------

bool equals(const QString& a, const QString& b, Compare compare)
{
    // The length check is valid for Text compare too, because fold keeps the length.
    if (a.size() != b.size()) return false;
    if (compare == Compare::Binary) return a == b;
    return fold(a) == fold(b);
}

qsizetype indexOf(const QString& haystack, const QString& needle, qsizetype from, Compare compare)
{
    if (from < 0) from = 0;
    // Binary compare hands everything to Qt, including its handling of an empty needle.
    if (compare == Compare::Binary) return haystack.indexOf(needle, from, qtCase(compare));
    // An empty needle is found at from while from is within the text; past the end the result is
    // -1.
    if (needle.isEmpty()) return from <= haystack.size() ? from : -1;
    // Because fold keeps the UTF-16 length, an index found in the folded haystack points at the
    // same place in the original.
    return fold(haystack).indexOf(fold(needle), from, Qt::CaseSensitive);
}

int inStr(int start, const QString& string1, const QString& string2, Compare compare)
{
    // Example: inStr(2, "abcabc", "c") searches from 0-based index 1, finds index 2 and returns 3.
    if (start < 1) start = 1;
    if (string1.isEmpty()) return 0;
    if (start > string1.size()) return 0;
    if (string2.isEmpty()) return start;
    // Converts the 1-based start to the 0-based from of indexOf and the found index back to
    // 1-based.
    const qsizetype i = indexOf(string1, string2, start - 1, compare);
    return i < 0 ? 0 : int(i + 1);
}

QString replace(const QString& expression, const QString& find, const QString& replacement,
                int start, int count, Compare compare)
{
    if (start < 1) start = 1;
    // A start beyond the text gives an empty result, since everything before start is dropped.
    if (start > expression.size()) return QString();
    const QString s = expression.mid(start - 1);
    if (find.isEmpty() || count == 0) return s;
    // Searching happens in the folded copy while the pieces are copied from s; both have the same
    // length, so positions agree.
    const QString hay = compare == Compare::Text ? fold(s) : s;
    const QString pin = compare == Compare::Text ? fold(find) : find;
    QString out;
    out.reserve(s.size());
    qsizetype pos = 0;
    int done = 0;
    while (count < 0 || done < count) {
        // A negative count keeps replacing until no match is left; a positive count stops after
        // that many replacements.
        const qsizetype i = hay.indexOf(pin, pos, Qt::CaseSensitive);
        if (i < 0) break;
        out += QStringView(s).mid(pos, i - pos);
        out += replacement;
        // Skipping the whole match means matches never overlap: "aaa" with find "aa" is replaced
        // once.
        pos = i + find.size();
        ++done;
    }
    // The rest of the text after the last match is kept unchanged.
    out += QStringView(s).mid(pos);
    return out;
}

QString replaceText(const QString& expression, const QString& find, const QString& replacement)
{
    return replace(expression, find, replacement, 1, -1, Compare::Text);
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only U+0020 is stripped; tabs, non-breaking spaces and line ends stay in place.
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace orv::text
