#pragma once
// A replacement that searches again from the start of the text after each change, done in one
// pass: the text already passed holds no occurrence, so after a replacement only the characters
// just before it and the replacement itself are read again. A search from the start per
// occurrence would cost the text's length for every occurrence.
#include <QString>
#include <QStringView>

#include <algorithm>
#include <limits>

namespace orv::generator {

// Replaces the first occurrence of a pattern of formSize characters, found from the start of t,
// by becomes, until none is left or limit replacements were made. find(text, from) gives the
// first occurrence at or after from (or -1); same(view) tells whether a view of formSize
// characters is an occurrence.
template <class Find, class Same>
void replaceFromStart(QString& t, qsizetype formSize, QStringView becomes, Find find, Same same,
                      qsizetype limit = std::numeric_limits<qsizetype>::max())
{
    if (formSize <= 0 || limit <= 0) return;
    qsizetype q = find(QStringView(t), 0);
    if (q < 0) return;
    const qsizetype n = t.size(), keep = formSize - 1;
    QString out;
    out.reserve(n);
    QString pending;  // characters to read again before the rest of t, the next one last
    qsizetype i = 0;  // next character of t
    for (;;) {
        // Here the last `keep` characters of out are those of t before i.
        out.append(QStringView(t).mid(i, q + formSize - i));
        i = q + formSize;
        qsizetype fresh = 0;  // characters of t read since pending emptied
        for (;;) {
            if (limit > 0 && out.size() >= formSize && same(QStringView(out).right(formSize))) {
                --limit;
                out.chop(formSize);
                const qsizetype k = std::min(out.size(), keep);
                QString back = out.right(k);
                back += becomes;
                out.chop(k);
                for (qsizetype j = back.size() - 1; j >= 0; --j) pending += back.at(j);
                fresh = 0;
            }
            if (!pending.isEmpty()) {
                out += pending.back();
                pending.chop(1);
            } else if (fresh < keep && i < n) {
                out += t.at(i++);
                ++fresh;
            } else {
                break;
            }
        }
        q = i >= n || limit <= 0 ? -1 : find(QStringView(t), std::max<qsizetype>(0, i - keep));
        if (q < 0) break;
    }
    out.append(QStringView(t).mid(i));
    t = std::move(out);
}

} // namespace orv::generator
