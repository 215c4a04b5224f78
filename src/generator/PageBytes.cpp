/*
 * Encodes a list of UTF-16 pieces as one UTF-8 byte array in a single pass. It reserves the worst
 * case, writes through a raw pointer and then truncates to what was written. A waiting high
 * surrogate carries over from one piece to the next, so a pair split at a piece boundary still
 * becomes one character. With SSE2, runs of ASCII are copied sixteen units at a time before the
 * scalar path takes over.
 */
#include "generator/PageBytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::generator {

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

QByteArray utf8Of(const std::vector<QStringView>& pieces, qsizetype spare)
{
    qsizetype units = 0;
    for (const QStringView piece : pieces)
        units += piece.size();
    // Three bytes a unit at most (a pair's four bytes stand for two units).
    QByteArray out(units * 3 + spare, Qt::Uninitialized);
    char* o = out.data();
    char16_t high = 0;  // a high surrogate waiting for its low half, perhaps in the next piece
    for (const QStringView piece : pieces) {
        const char16_t* s = piece.utf16();
        const char16_t* const end = s + piece.size();
        while (s < end) {
            if (!high) {
#if defined(__SSE2__)
                // Runs of ASCII, most of a page, sixteen units at a time.
                const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
                // This runs only with no surrogate waiting, because a waiting high must meet the
                // very next unit. OR-ing both halves and masking with 0xFF80 leaves a lane
                // non-zero when either of its units is 0x80 or above, and any such unit breaks out
                // to the scalar loop.
                while (end - s >= 16) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
                    const __m128i high8 = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
                    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high8, _mm_setzero_si128())) != 0xFFFF)
                        break;
                    // All sixteen units are below 0x80, so the saturating pack copies each into
                    // one byte unchanged.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
                    s += 16;
                    o += 16;
                }
#endif
                while (s < end && *s < 0x80)
                    *o++ = char(*s++);
                if (s == end)
                    break;
            }
            const char16_t c = *s++;
            if (high) {
                // Only a low unit completes the pair. Anything else turns the waiting high into
                // "?" and is then encoded on its own below.
                if (isLow(c)) {
                    // For example, D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
                    // written in four bytes.
                    const char32_t u = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (c - 0xDC00);
                    *o++ = char(0xF0 | (u >> 18));
                    *o++ = char(0x80 | ((u >> 12) & 0x3F));
                    *o++ = char(0x80 | ((u >> 6) & 0x3F));
                    *o++ = char(0x80 | (u & 0x3F));
                    high = 0;
                    continue;
                }
                *o++ = '?';
                high = 0;
            }
            if (c < 0x80) {
                *o++ = char(c);
            } else if (c < 0x800) {
                *o++ = char(0xC0 | (c >> 6));
                *o++ = char(0x80 | (c & 0x3F));
            } else if (isHigh(c)) {
                // Nothing is written yet; the next unit decides, even at the start of the next
                // piece.
                high = c;
            } else if (isLow(c)) {
                *o++ = '?';
            } else {
                *o++ = char(0xE0 | (c >> 12));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            }
        }
    }
    if (high)
        *o++ = '?';
    // Cuts the worst-case buffer to the bytes written: one "é" reserved three bytes and wrote two.
    out.truncate(o - out.constData());
    return out;
}

}  // namespace orv::generator
