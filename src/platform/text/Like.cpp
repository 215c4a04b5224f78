/*
 * Implements VB's Like operator and Windows file-name wildcard matching, both over UTF-32 text so
 * that a character outside the BMP counts as one character. like() parses the pattern into tokens
 * with parseLike and runs them through matchTokens, a backtracking matcher. matchFileName splits
 * the pattern at ';', rewrites each part with translatePattern into the DOS wildcard marks and
 * runs matchDos, a set-of-states automaton over the name. Both paths share ucs4 for decoding and
 * foldChar for case-insensitive comparison.
 */
#include "platform/text/Like.h"

#include <QChar>

#include <optional>
#include <string>
#include <vector>

namespace orv::text {

namespace {

// A valid surrogate pair becomes one code point; a lone surrogate is kept as its own code unit
// value, so malformed text still converts and never fails.
std::u32string ucs4(const QString& s)
{
    std::u32string out;
    out.reserve(size_t(s.size()));
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

// ASCII letters are lowered directly; every other code point goes through Qt's simple case
// folding, so the result is always exactly one code point.
char32_t foldChar(char32_t c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// ---- VB Like ------------------------------------------------------------------------------------

struct Range {
    // Both bounds are inclusive; a single listed character is stored with lo == hi.
    char32_t lo, hi;
};

// ch is used only by Literal, and negated and ranges only by Set; AnyOne, AnyRun and Digit carry
// no data.
struct LikeToken {
    enum Kind { Literal, AnyOne, AnyRun, Digit, Set } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<Range> ranges;
};

// Parses a Like pattern; std::nullopt when malformed.
std::optional<std::vector<LikeToken>> parseLike(const std::u32string& p)
{
    std::vector<LikeToken> tokens;
    size_t i = 0;
    while (i < p.size()) {
        const char32_t c = p[i];
        LikeToken t;
        if (c == U'?') {
            t.kind = LikeToken::AnyOne;
            ++i;
        } else if (c == U'*') {
            ++i;
            // Consecutive stars collapse into one AnyRun token, so "a**b" parses the same as "a*b"
            // and the matcher backtracks over a single star.
            if (!tokens.empty() && tokens.back().kind == LikeToken::AnyRun) continue;
            t.kind = LikeToken::AnyRun;
        } else if (c == U'#') {
            t.kind = LikeToken::Digit;
            ++i;
        } else if (c == U'[') {
            // The first ']' after the '[' closes the set, which is why "[[]" is a set holding '['
            // and a ']' outside any set stays a Literal.
            const size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) return std::nullopt;
            size_t j = i + 1;
            if (j == close) {  // "[]" matches the empty text
                i = close + 1;
                continue;
            }
            t.kind = LikeToken::Set;
            if (p[j] == U'!') {
                t.negated = true;
                ++j;
            }
            // "[!]" matches the character '!'.
            if (j == close) {
                t.negated = false;
                t.ranges.push_back({U'!', U'!'});
            }
            while (j < close) {
                const char32_t a = p[j];
                // A '-' forms a range only with a character on both sides inside the brackets, so
                // in "[-a]" or "[a-]" the '-' is listed literally.
                if (j + 2 < close && p[j + 1] == U'-') {
                    const char32_t b = p[j + 2];
                    // A descending range such as "[z-a]" makes the whole pattern malformed.
                    if (b < a) return std::nullopt;
                    t.ranges.push_back({a, b});
                    j += 3;
                } else {
                    t.ranges.push_back({a, a});
                    ++j;
                }
            }
            i = close + 1;
        } else {
            t.kind = LikeToken::Literal;
            t.ch = c;
            ++i;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// Tries the character as given and, under Text compare, its folded, upper and lower forms against
// every range. For example "[a-z]" with "M": 'M' is outside the range, but its folded form 'm'
// falls inside it.
bool inRanges(const LikeToken& t, char32_t c, bool insensitive)
{
    auto hit = [&](char32_t x) {
        for (const Range& r : t.ranges)
            if (x >= r.lo && x <= r.hi) return true;
        return false;
    };
    if (hit(c)) return true;
    if (insensitive) {
        // Option Compare Text: letters compare without case; try the character's case variants.
        const char32_t f = foldChar(c);
        const char32_t u = QChar::toUpper(c);
        const char32_t l = QChar::toLower(c);
        if (hit(f) || hit(u) || hit(l)) return true;
        // Also covers single characters whose folding matches but whose upper or lower forms
        // don't, by folding each listed character as well.
        for (const Range& r : t.ranges)
            if (r.lo == r.hi && foldChar(r.lo) == f) return true;
    }
    return false;
}

bool tokenMatches(const LikeToken& t, char32_t c, bool insensitive)
{
    // AnyRun never reaches here, because matchTokens handles it before calling this, so it falls
    // through to false.
    switch (t.kind) {
    case LikeToken::AnyOne:
        return true;
    case LikeToken::Digit:
        return c >= U'0' && c <= U'9';
    case LikeToken::Literal:
        return insensitive ? foldChar(c) == foldChar(t.ch) : c == t.ch;
    case LikeToken::Set:
        return inRanges(t, c, insensitive) != t.negated;
    case LikeToken::AnyRun:
        break;
    }
    return false;
}

// Classic wildcard matching with backtracking to the last '*': every other token takes one
// character, so this is exact and O(n·m) at worst.
bool matchTokens(const std::vector<LikeToken>& tokens, const std::u32string& s, bool insensitive)
{
    // starT and starS hold the last star's token and the text position it currently starts at.
    // Example: "abc" against "a*c": 'a' matches, the star is recorded at si 1, 'c' fails on 'b',
    // so the star takes 'b' and retries at si 2, where 'c' matches. Trailing stars are then
    // skipped and all tokens are used, so the result is true.
    size_t ti = 0, si = 0;
    size_t starT = std::u32string::npos, starS = 0;
    while (si < s.size()) {
        if (ti < tokens.size() && tokens[ti].kind == LikeToken::AnyRun) {
            starT = ti++;
            starS = si;
        } else if (ti < tokens.size() && tokenMatches(tokens[ti], s[si], insensitive)) {
            ++ti;
            ++si;
        } else if (starT != std::u32string::npos) {
            // Backtracks by letting the last star eat one more character and retrying the tokens
            // after it; earlier stars never need revisiting.
            ti = starT + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (ti < tokens.size() && tokens[ti].kind == LikeToken::AnyRun) ++ti;
    // An empty text skips the loop, so it matches only a pattern made of stars and "[]" sets, or
    // an empty pattern.
    return ti == tokens.size();
}

// ---- Windows file-name wildcards ----------------------------------------------------------------

constexpr char32_t DosStar = 0x110001;  // '<'
// These marks lie above the highest Unicode code point 0x10FFFF, so they can never collide with a
// character from a real name.
constexpr char32_t DosQm = 0x110002;    // '>'
constexpr char32_t DosDot = 0x110003;   // '"'

// The pattern as FindFirstFile hands it to the file system (see the header).
std::u32string translatePattern(std::u32string p)
{
    // hadDot is read before the trimming so that a pattern ending in '.', such as "*.", can still
    // turn its final star into DosStar.
    bool hadDot = !p.empty() && p.back() == U'.';
    // Trailing dots and blanks of the last path component are dropped by the path normalisation.
    while (!p.empty() && (p.back() == U'.' || p.back() == U' ')) p.pop_back();
    // After trimming, "*.*" (and "*.*." or "*.* ") collapses to a plain star, so it matches every
    // name, with or without a dot.
    if (p == U"*.*") return U"*";
    for (size_t i = 0; i < p.size(); ++i) {
        // Example "*.*htm*": the '.' turns the star before it into DosStar, and the second star
        // turns that '.' into DosDot. The result is DosStar DosDot '*' 'h' 't' 'm' '*', which
        // needs a dot somewhere before "htm".
        if (i > 0 && p[i] == U'.' && p[i - 1] == U'*') p[i - 1] = DosStar;
        if (p[i] == U'?') {
            p[i] = DosQm;
            if (i > 0 && p[i - 1] == U'.') p[i - 1] = DosDot;
        } else if (p[i] == U'*') {
            if (i > 0 && p[i - 1] == U'.') p[i - 1] = DosDot;
        }
    }
    // Example "*.": trimming leaves "*", which becomes DosStar. DosStar can't consume the name's
    // last dot, so only names without a dot match.
    if (hadDot && !p.empty() && p.back() == U'*') p.back() = DosStar;
    return p;
}

// FsRtlIsNameInExpression semantics over the translated pattern, as a set-of-states automaton.
bool matchDos(const std::u32string& expr, const std::u32string& name, bool insensitive)
{
    const size_t m = expr.size();
    const size_t n = name.size();
    // lastDot is the index of the name's final '.', or npos when there is none; DosStar refuses to
    // consume exactly that position.
    size_t lastDot = std::u32string::npos;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == U'.') lastDot = i;

    // states[k] == true: the first k pattern elements have matched the consumed prefix.
    std::vector<char> cur(m + 1, 0), next(m + 1, 0);
    // Epsilon closure at name position pos (pos == n: end of name).
    auto close = [&](std::vector<char>& st, size_t pos) {
        // A single forward pass is enough because st[k + 1] is set before index k + 1 is visited,
        // so chains of skippable elements (such as DosStar DosDot at the end of the name) close in
        // one sweep.
        for (size_t k = 0; k < m; ++k) {
            if (!st[k]) continue;
            const char32_t e = expr[k];
            bool skip = false;
            if (e == U'*' || e == DosStar) skip = true;
            else if (e == DosQm) skip = (pos == n || name[pos] == U'.');
            else if (e == DosDot) skip = (pos == n);
            if (skip) st[k + 1] = 1;
        }
    };
    // Before any character is read, only the empty prefix of the pattern has matched, plus
    // whatever the leading elements may skip.
    cur[0] = 1;
    close(cur, 0);
    for (size_t pos = 0; pos < n; ++pos) {
        std::fill(next.begin(), next.end(), 0);
        const char32_t c = name[pos];
        bool any = false;
        for (size_t k = 0; k < m; ++k) {
            if (!cur[k]) continue;
            const char32_t e = expr[k];
            // A star stays on its own element to consume more characters, while every other
            // element moves one state forward when it accepts the character.
            if (e == U'*') {
                next[k] = 1;
            } else if (e == DosStar) {
                if (pos != lastDot) next[k] = 1;
            } else if (e == U'?') {
                next[k + 1] = 1;
            } else if (e == DosQm) {
                if (c != U'.') next[k + 1] = 1;
            } else if (e == DosDot) {
                if (c == U'.') next[k + 1] = 1;
            } else if (insensitive ? foldChar(e) == foldChar(c) : e == c) {
                next[k + 1] = 1;
            }
        }
        close(next, pos + 1);
        for (char v : next) any = any || v;
        // Stops as soon as no state is alive, since no later character can revive one.
        if (!any) return false;
        std::swap(cur, next);
    }
    // Only the state past the last pattern element, reached after the closure at the end of the
    // name, means the whole name matched.
    return cur[m] != 0;
}

} // namespace

bool like(const QString& text, const QString& pattern, LikeCase cs)
{
    const auto tokens = parseLike(ucs4(pattern));
    // A malformed pattern (unclosed '[' or descending range) matches no text at all, not even an
    // empty one.
    if (!tokens) return false;
    return matchTokens(*tokens, ucs4(text), cs == LikeCase::Insensitive);
}

bool isValidLikePattern(const QString& pattern) { return parseLike(ucs4(pattern)).has_value(); }

bool matchFileName(const QString& name, const QString& pattern, NameCase cs)
{
    // An empty name or pattern never matches; empty parts between ';' are skipped.
    if (pattern.isEmpty() || name.isEmpty()) return false;
    const std::u32string n = ucs4(name);
    for (const QString& one : pattern.split(u';', Qt::SkipEmptyParts)) {
        const std::u32string expr = translatePattern(ucs4(one));
        // A part made only of dots and blanks trims to empty and is ignored rather than matching
        // everything.
        if (!expr.empty() && matchDos(expr, n, cs == NameCase::Insensitive)) return true;
    }
    return false;
}

QStringList filterFileNames(const QStringList& names, const QString& pattern, NameCase cs)
{
    // Each name is tested on its own with matchFileName, so duplicates stay duplicated in the
    // result.
    QStringList out;
    for (const QString& n : names)
        if (matchFileName(n, pattern, cs)) out << n;
    return out;
}

} // namespace orv::text
