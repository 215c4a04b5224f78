#pragma once
// Escaped tag brackets repaired the plain way: each form in its turn, replaced where a search from
// the start finds it, until that form no longer occurs.
#include <QString>

#include <array>

inline QString repairByRestart(QString t)
{
    struct Form {
        const char* text;
        const char* becomes;
        Qt::CaseSensitivity cs;
    };
    const std::array<Form, 12> forms = {{
        {"&lt;&lt;", "<<", Qt::CaseSensitive}, {"<&lt;", "<<", Qt::CaseSensitive},
        {"&lt;<", "<<", Qt::CaseSensitive},    {"&gt;&gt;", ">>", Qt::CaseSensitive},
        {">&gt;", ">>", Qt::CaseSensitive},    {"&gt;>", ">>", Qt::CaseSensitive},
        {"%3C%3C", "<<", Qt::CaseInsensitive}, {"<%3C", "<<", Qt::CaseInsensitive},
        {"%3C<", "<<", Qt::CaseInsensitive},   {"%3E%3E", ">>", Qt::CaseInsensitive},
        {">%3E", ">>", Qt::CaseInsensitive},   {"%3E>", ">>", Qt::CaseInsensitive},
    }};
    for (const Form& f : forms) {
        const QString text = QString::fromLatin1(f.text);
        for (qsizetype p = t.indexOf(text, 0, f.cs); p >= 0; p = t.indexOf(text, 0, f.cs))
            t.replace(p, text.size(), QString::fromLatin1(f.becomes));
    }
    return t;
}
