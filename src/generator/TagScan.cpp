#include "generator/TagScan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::generator {

namespace {

const char16_t* chars(QStringView t)
{
    return reinterpret_cast<const char16_t*>(t.data());
}

#if defined(__SSE2__)
__m128i load(const char16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__m128i equal(__m128i x, char16_t c)
{
    return _mm_cmpeq_epi16(x, _mm_set1_epi16(short(c)));
}
qsizetype firstBit(qsizetype base, int bits)
{
    return base + (__builtin_ctz(unsigned(bits)) >> 1);
}
#endif

// First i at or after from with s[i] == '<' and s[i + 1] one of a, b, c; -1 when none.
qsizetype findLtFollowedBy(const char16_t* s, qsizetype n, qsizetype from, char16_t a,
                           char16_t b, char16_t c)
{
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
    for (; i + 9 <= n; i += 8) {
        const __m128i lt = equal(load(s + i), u'<');
        if (_mm_movemask_epi8(lt) == 0) continue;
        const __m128i next = load(s + i + 1);
        const __m128i any = _mm_or_si128(_mm_or_si128(equal(next, a), equal(next, b)), equal(next, c));
        const int bits = _mm_movemask_epi8(_mm_and_si128(lt, any));
        if (bits) return firstBit(i, bits);
    }
#endif
    for (; i + 1 < n; ++i)
        if (s[i] == u'<' && (s[i + 1] == a || s[i + 1] == b || s[i + 1] == c)) return i;
    return -1;
}

// First i at or after from holding '&' or '%' (where an escaped bracket can start) or, with
// withOpener, the start of "<<"; -1 when none.
template <bool withOpener>
qsizetype findSpecial(const char16_t* s, qsizetype n, qsizetype from)
{
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
    for (; i + 9 <= n; i += 8) {
        const __m128i x = load(s + i);
        __m128i m = _mm_or_si128(equal(x, u'&'), equal(x, u'%'));
        if constexpr (withOpener) m = _mm_or_si128(m, _mm_and_si128(equal(x, u'<'), equal(load(s + i + 1), u'<')));
        const int bits = _mm_movemask_epi8(m);
        if (bits) return firstBit(i, bits);
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'&' || c == u'%') return i;
        if (withOpener && c == u'<' && i + 1 < n && s[i + 1] == u'<') return i;
    }
    return -1;
}

char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Whether the '&' or '%' at i begins or ends an escaped bracket form. Every form holds "&lt;",
// "&gt;" (exact) or "%3C", "%3E" (any letter case), twice or next to the plain bracket.
bool escapeAt(const char16_t* s, qsizetype n, qsizetype i)
{
    auto at = [&](qsizetype k) { return k >= 0 && k < n ? s[k] : char16_t(0); };
    if (s[i] == u'&') {
        if (at(i + 1) != u'l' && at(i + 1) != u'g') return false;
        if (at(i + 2) != u't' || at(i + 3) != u';') return false;
        const char16_t kind = s[i + 1];
        const char16_t bracket = kind == u'l' ? u'<' : u'>';
        if (at(i - 1) == bracket || at(i + 4) == bracket) return true;
        return at(i + 4) == u'&' && at(i + 5) == kind && at(i + 6) == u't' && at(i + 7) == u';';
    }
    if (at(i + 1) != u'3') return false;
    const char16_t kind = upper(at(i + 2));
    if (kind != u'C' && kind != u'E') return false;
    const char16_t bracket = kind == u'C' ? u'<' : u'>';
    if (at(i - 1) == bracket || at(i + 3) == bracket) return true;
    return at(i + 3) == u'%' && at(i + 4) == u'3' && upper(at(i + 5)) == kind;
}

} // namespace

qsizetype indexOfOpener(QStringView text, qsizetype from)
{
    return findLtFollowedBy(chars(text), text.size(), from, u'<', u'<', u'<');
}

qsizetype indexOfOpener(QStringView text, int group, qsizetype from)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    const char16_t digit = char16_t(u'0' + group);
    for (qsizetype p = indexOfOpener(text, from); p >= 0; p = indexOfOpener(text, p + 1))
        if (p + 3 < n && s[p + 2] == digit && s[p + 3] == u'-') return p;
    return -1;
}

qsizetype indexOfOpenerOrMarker(QStringView text, qsizetype from)
{
    return findLtFollowedBy(chars(text), text.size(), from, u'<', u'B', u'b');
}

bool hasEscapedBrackets(QStringView text)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    for (qsizetype i = findSpecial<false>(s, n, 0); i >= 0; i = findSpecial<false>(s, n, i + 1))
        if (escapeAt(s, n, i)) return true;
    return false;
}

bool mayHoldTags(QStringView text)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    for (qsizetype i = findSpecial<true>(s, n, 0); i >= 0; i = findSpecial<true>(s, n, i + 1))
        if (s[i] == u'<' || escapeAt(s, n, i)) return true;
    return false;
}

} // namespace orv::generator
