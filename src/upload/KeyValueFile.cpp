/*
 * Reads and writes files of lines whose first five characters are a key and whose rest is a value;
 * reading upper-cases the key and trims the value.
 */
#include "upload/KeyValueFile.h"

#include "platform/fs/Fs.h"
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
        // For example, "user1 abc" gives the key "USER1" and the value "abc".
        out.append({line.left(5).toUpper(), line.mid(5).trimmed()});
    }
    return out;
}

bool writeKeyValueFile(const QString& path, const QList<KeyValue>& lines, QString* error)
{
    QStringList text;
    for (const KeyValue& kv : lines)
        text << kv.first + QLatin1Char(' ') + kv.second;
    // The person's own settings: flushed to the disk before they take the old file's place.
    const orv::text::WriteOptions options;
    return orv::fs::replaceFile(path,
                                orv::text::encode(orv::text::joinCrLf(text, true), options.encoding,
                                                  options.unmappable, options.utf8Bom)
                                    .bytes,
                                error, orv::fs::Sync::Yes);
}

} // namespace orv::upload
