#include "upload/KeyValueFile.h"

#include "platform/text/Text.h"

namespace orv::upload {

QList<KeyValue> readKeyValueFile(const QString& path)
{
    QList<KeyValue> out;
    const auto file = orv::text::readTextFile(path);
    if (!file)
        return out;
    for (const QString& line : orv::text::splitLines(file->text)) {
        if (line.size() < 5)
            continue;
        out.append({line.left(5).toUpper(), line.mid(5).trimmed()});
    }
    return out;
}

bool writeKeyValueFile(const QString& path, const QList<KeyValue>& lines, QString* error)
{
    QStringList text;
    for (const KeyValue& kv : lines)
        text << kv.first + QLatin1Char(' ') + kv.second;
    return orv::text::writeTextFile(path, orv::text::joinCrLf(text, true), {}, nullptr, error);
}

} // namespace orv::upload
