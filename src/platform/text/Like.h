#pragma once
// Pattern matching (namespace orv::text): the VB `Like` operator and file-name wildcards.
//
// The program matches names in two ways:
//  - "comparing exactly" (e.g. `CanCopy`: "*.*htm*", "js#.js"; "modello*.htm" with letter case
//    respected): that is VB's `Like` under Option Compare Binary -> like(name, pattern).
//  - "by the file system" (folder listings with "*.*", "*.*htm*", deleting by "*.*"): Windows
//    file-name wildcards, letter case ignored -> matchFileName(name, pattern).
#include <QString>
#include <QStringList>

namespace orv::text {

enum class LikeCase {
    Sensitive,    // Option Compare Binary (the program's setting)
    Insensitive,  // Option Compare Text, as far as letter case goes: letters are compared by their
                  // case folding ("[a-z]" takes "M"); unlike Windows' collation, ranges stay in code
                  // point order, so "[a-z]" does not take "à".
};

// VB Like: '?' one character, '*' zero or more characters, '#' one digit 0-9, "[abc]" one of the
// listed characters, "[a-z]" a range, "[!abc]" none of them; "[[]", "[*]", "[?]", "[#]" match the
// character itself; "]" outside brackets is an ordinary character; "[]" matches the empty text
// (zero characters); '-' first or last in a list is literal. A malformed pattern (unclosed '[',
// a descending range) matches nothing.
bool like(const QString& text, const QString& pattern, LikeCase cs = LikeCase::Sensitive);

// True when the VB Like pattern is well formed (every '[' closed, ranges ascending).
bool isValidLikePattern(const QString& pattern);

enum class NameCase {
    Insensitive,  // as the file system matches (default)
    Exact,        // letter case respected
};

// Windows file-name wildcards as FindFirstFile applies them (the pattern rewritten into the DOS
// wildcards and matched as FsRtlIsNameInExpression does; 8.3 short names are not emulated, so
// "*.htm" does not find "x.html"): '*' any run of characters, '?' any one character, and the DOS
// rules: "*" and "*.*" match every name (also names without a dot and dot-files); a '?' before a
// '.' or at the end may also match nothing ("a?.txt" matches "a.txt", "abc?" matches "abc"); a '.'
// before '*' or '?' may also match the end of the name ("x.*" matches "x"); a '*' before a '.'
// never eats the name's last dot ("*." matches only names without a dot). "*.*htm*" thus matches
// "a dot, later htm": "index.htm", "A.HTML", "a.htm.bak", not "htm.bak". Nothing else is special
// ('#' and '[' are ordinary characters). A pattern may list several patterns separated by ';', as
// the program's file lists take them ("*.bmp;*.jpg;*.gif"): a name matching any of them matches.
bool matchFileName(const QString& name, const QString& pattern,
                   NameCase cs = NameCase::Insensitive);

// The names that match, in their given order.
QStringList filterFileNames(const QStringList& names, const QString& pattern,
                            NameCase cs = NameCase::Insensitive);

} // namespace orv::text
