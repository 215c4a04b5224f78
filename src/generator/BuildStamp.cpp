/*
 * Makes, writes and reads the stamp entry of the upload list, in the form "=build NAME data
 * VERSION STATE". entry() and parse() round-trip: a stamp with data version 42 that has ended
 * writes "=build NAME data 42 ended", and parse() of that text gives the same three fields back.
 */
#include "generator/BuildStamp.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace orv::generator {

BuildStamp BuildStamp::started(qint64 dataVersion)
{
    BuildStamp s;
    // The name is the UTC time down to milliseconds, then a 64-bit random number in hex padded to
    // 16 digits. It holds no space, so parse() can split the entry on spaces.
    s.build = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"))
              + QLatin1Char('-')
              + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    s.dataVersion = dataVersion;
    return s;
}

QString BuildStamp::entry() const
{
    // A negative data version is written as "-".
    return QStringLiteral("=build %1 data %2 %3")
        .arg(build,
             dataVersion < 0 ? QStringLiteral("-") : QString::number(dataVersion),
             ended ? QStringLiteral("ended") : QStringLiteral("started"));
}

std::optional<BuildStamp> BuildStamp::parse(const QString& entry)
{
    const QStringList parts = entry.split(QLatin1Char(' '));
    // The entry needs exactly five words, with both keywords matched in any case. Two spaces in a
    // row give an empty word, so an empty name is refused.
    if (parts.size() != 5 || parts[0].compare(QLatin1String("=build"), Qt::CaseInsensitive) != 0
        || parts[2].compare(QLatin1String("data"), Qt::CaseInsensitive) != 0 || parts[1].isEmpty())
        return std::nullopt;
    BuildStamp s;
    s.build = parts[1];
    // A "-" leaves the version at -1. A version that is not a number, or is negative, means the
    // entry holds no stamp.
    if (parts[3] != QLatin1String("-")) {
        bool ok = false;
        s.dataVersion = parts[3].toLongLong(&ok);
        if (!ok || s.dataVersion < 0)
            return std::nullopt;
    }
    // Only "ended" or "started", in any case, is a valid last word.
    if (parts[4].compare(QLatin1String("ended"), Qt::CaseInsensitive) == 0)
        s.ended = true;
    else if (parts[4].compare(QLatin1String("started"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return s;
}

} // namespace orv::generator
