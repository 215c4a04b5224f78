#include "platform/text/Like.h"

#include <QRegularExpression>

namespace orv::text {

bool like(const QString& text, const QString& pattern, LikeCase cs)
{
    QString re = QRegularExpression::wildcardToRegularExpression(pattern);
    QRegularExpression rx(re, cs == LikeCase::Insensitive ? QRegularExpression::CaseInsensitiveOption
                                                          : QRegularExpression::NoPatternOption);
    return rx.match(text).hasMatch();
}

bool isValidLikePattern(const QString& pattern) { return true; }

bool matchFileName(const QString& name, const QString& pattern, NameCase cs)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) return true;
    return like(name, pattern, cs == NameCase::Exact ? LikeCase::Sensitive : LikeCase::Insensitive);
}

QStringList filterFileNames(const QStringList& names, const QString& pattern, NameCase cs)
{
    QStringList out;
    for (const QString& n : names)
        if (matchFileName(n, pattern, cs)) out << n;
    return out;
}

} // namespace orv::text
