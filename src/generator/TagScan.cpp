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
#endif

// Calls visit(i), in order, for each position i at or after from where candidate says a match
// may start, until visit returns true; returns that position, or -1. lanes(p) tells the same
// for the 8 characters from p at once (all bits of a lane set for a candidate) and may read up
// to `ahead` characters beyond them. Candidates are taken 16 characters at a time, so a text
// dense in them costs no restart per candidate.
template <class Lanes, class Candidate, class Visit>
qsizetype scan(const char16_t* s, qsizetype n, qsizetype from, qsizetype ahead, Lanes lanes,
               Candidate candidate, Visit visit)
{
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
    for (; i + 16 + ahead <= n; i += 16) {
        unsigned m = unsigned(_mm_movemask_epi8(_mm_packs_epi16(lanes(s + i), lanes(s + i + 8))));
        while (m) {
            const qsizetype k = i + __builtin_ctz(m);
            if (visit(k)) return k;
            m &= m - 1;
        }
    }
#else
    (void)ahead;
    (void)lanes;
#endif
    for (; i < n; ++i)
        if (candidate(i) && visit(i)) return i;
    return -1;
}

// First i at or after from with s[i] == '<' and s[i + 1] one of a, b, c; -1 when none.
template <class Visit>
qsizetype findLtFollowedBy(const char16_t* s, qsizetype n, qsizetype from, char16_t a,
                           char16_t b, char16_t c, Visit visit)
{
    return scan(
        s, n, from, 1,
        [&](const char16_t* p) {
#if defined(__SSE2__)
            const __m128i next = load(p + 1);
            return _mm_and_si128(equal(load(p), u'<'),
                                 _mm_or_si128(_mm_or_si128(equal(next, a), equal(next, b)), equal(next, c)));
#else
            return 0;
#endif
        },
        [&](qsizetype i) {
            return s[i] == u'<' && i + 1 < n && (s[i + 1] == a || s[i + 1] == b || s[i + 1] == c);
        },
        visit);
}

// Positions where an escaped bracket can start ("&l", "&g", "%3") or, with withOpener, "<<".
template <bool withOpener, class Visit>
qsizetype findSpecial(const char16_t* s, qsizetype n, Visit visit)
{
    return scan(
        s, n, 0, 1,
        [&](const char16_t* p) {
#if defined(__SSE2__)
            const __m128i x = load(p), next = load(p + 1);
            __m128i m = _mm_or_si128(
                _mm_and_si128(equal(x, u'&'), _mm_or_si128(equal(next, u'l'), equal(next, u'g'))),
                _mm_and_si128(equal(x, u'%'), equal(next, u'3')));
            if constexpr (withOpener) m = _mm_or_si128(m, _mm_and_si128(equal(x, u'<'), equal(next, u'<')));
            return m;
#else
            return 0;
#endif
        },
        [&](qsizetype i) {
            if (i + 1 >= n) return false;
            const char16_t c = s[i], d = s[i + 1];
            return (c == u'&' && (d == u'l' || d == u'g')) || (c == u'%' && d == u'3')
                   || (withOpener && c == u'<' && d == u'<');
        },
        visit);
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
    return findLtFollowedBy(chars(text), text.size(), from, u'<', u'<', u'<',
                            [](qsizetype) { return true; });
}

qsizetype indexOfOpener(QStringView text, int group, qsizetype from)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    const char16_t digit = char16_t(u'0' + group);
    return findLtFollowedBy(s, n, from, u'<', u'<', u'<', [&](qsizetype p) {
        return p + 3 < n && s[p + 2] == digit && s[p + 3] == u'-';
    });
}

qsizetype indexOfOpenerOrMarker(QStringView text, qsizetype from)
{
    return findLtFollowedBy(chars(text), text.size(), from, u'<', u'B', u'b',
                            [](qsizetype) { return true; });
}

bool hasEscapedBrackets(QStringView text)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    return findSpecial<false>(s, n, [&](qsizetype i) { return escapeAt(s, n, i); }) >= 0;
}

bool hasBracketEntity(QStringView text)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    return findSpecial<false>(s, n, [&](qsizetype i) {
               if (s[i] == u'&')
                   return i + 3 < n && (s[i + 1] == u'l' || s[i + 1] == u'g') && s[i + 2] == u't'
                          && s[i + 3] == u';';
               if (i + 2 >= n || s[i + 1] != u'3') return false;
               const char16_t k = upper(s[i + 2]);
               return k == u'C' || k == u'E';
           }) >= 0;
}

bool mayHoldTags(QStringView text)
{
    const char16_t* s = chars(text);
    const qsizetype n = text.size();
    return findSpecial<true>(s, n, [&](qsizetype i) { return s[i] == u'<' || escapeAt(s, n, i); }) >= 0;
}

} // namespace orv::generator
