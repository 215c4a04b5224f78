/*
 * Builds and writes the personal tags file: names are checked and cleaned by one character filter,
 * fileContent turns the tag list into the file's UTF-8 bytes, and write puts those bytes in place
 * through a temporary file and a backup copy.
 */
#include "ui/PersonalTags.h"

#include "platform/fs/Fs.h"
#include "platform/text/Text.h"

#include <QDir>
#include <QFile>

namespace personaltags {

bool isValidName(const QString& name)
{
    // A name is valid exactly when cleaning changes nothing: "ab-1" passes, "Ab" cleans to "ab"
    // and fails, and "" fails before cleaning.
    return !name.isEmpty() && cleanName(name) == name;
}

QString cleanName(const QString& name)
{
    QString clean;
    for (QChar c : name.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            clean += c;
    return clean;
}

QByteArray fileContent(const std::vector<Tag>& tags)
{
    QByteArray out;
    for (const Tag& t : tags) {
        // The name is written trimmed, so " a " gives "<<5-a>>"; a blank name is skipped, and its
        // text is dropped with it.
        const QString name = t.name.trimmed();
        if (name.isEmpty())
            continue;
        out += (QStringLiteral("<<5-") + name + QStringLiteral(">>\r\n") + orv::text::toCrLf(t.text)
                + QStringLiteral("\r\n"))
                   .toUtf8();
    }
    return out;
}

bool write(const QString& folder, const std::vector<Tag>& tags, QString* error)
{
    const QDir dir(folder);
    const QString tagPath = dir.filePath(QStringLiteral("personal.tag"));
    const QString newPath = dir.filePath(QStringLiteral("personal.new"));
    const QString bakPath = dir.filePath(QStringLiteral("personal.bak"));
    QFile out(newPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = orv::fs::failure(newPath, out);
        return false;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray content = fileContent(tags);
    // A short write or a failed flush removes personal.new, so personal.tag and personal.bak are
    // left untouched.
    if (out.write(content) != content.size() || !out.flush()) {
        *error = orv::fs::failure(newPath, out);
        out.close();
        QFile::remove(newPath);
        return false;
    }
    out.close();
    // The backup is a copy, so personal.tag exists at every moment.
    if (QFile::exists(tagPath)) {
        QFile::remove(bakPath);
        QFile::copy(tagPath, bakPath);
        QFile::setPermissions(bakPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!orv::fs::replaceDurably(newPath, tagPath, error)) {
        QFile::remove(newPath);
        return false;
    }
    return true;
}

}  // namespace personaltags
