#include "platform/fs/Fs.h"

#include "platform/text/Like.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace orv::fs {

namespace {

bool matchesPattern(const QString& name, const QString& pattern)
{
    return pattern.isEmpty() || text::matchFileName(name, pattern);
}

bool lessByName(const Entry& a, const Entry& b)
{
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
}

} // namespace

QList<Entry> entries(const QString& folder, Filter filter, const QString& pattern)
{
    QList<Entry> result;
    if (folder.isEmpty())
        return result;
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::NoSymLinks;
    if (filter != Filter::Folders)
        filters |= QDir::Files;
    if (filter != Filter::Files)
        filters |= QDir::Dirs;
    const QDir dir(folder);
    const QFileInfoList infos = dir.entryInfoList(filters, QDir::NoSort);
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        if (name.startsWith(u'.') || !matchesPattern(name, pattern))
            continue;
        result.append(Entry{name, info.isDir()});
    }
    std::sort(result.begin(), result.end(), lessByName);
    return result;
}

QStringList names(const QString& folder, Filter filter, const QString& pattern)
{
    QStringList result;
    for (const Entry& e : entries(folder, filter, pattern))
        result.append(e.name);
    return result;
}

QString findName(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isPlainFileName(name))
        return {};
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink()) {
        // Exact name present: no need to scan.
        return name;
    }
    QStringList candidates = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot,
                                           QDir::NoSort);
    candidates.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) != 0; });
    if (candidates.isEmpty())
        return {};
    std::sort(candidates.begin(), candidates.end());
    return candidates.first();
}

QString findPath(const QString& folder, const QString& name)
{
    const QString real = findName(folder, name);
    return real.isEmpty() ? QString() : QDir(folder).filePath(real);
}

namespace {

// Fills a temporary file beside target and renames it over target once complete, so a failure
// never leaves a half file; fill writes the data and sets what else the file takes.
bool writeBeside(const QString& target, QString* error,
                 const std::function<bool(QTemporaryFile& out, QString& why)>& fill)
{
    const QFileInfo dstInfo(target);
    if (dstInfo.isDir()) {
        if (error)
            *error = QStringLiteral("%1: is a folder").arg(target);
        return false;
    }
    // A dot name keeps the half-made file out of every listing.
    QTemporaryFile out(dstInfo.absolutePath() + QStringLiteral("/.orvcopy-XXXXXX"));
    QString why;
    if (!out.open())
        why = QStringLiteral("%1: %2").arg(target, out.errorString());
    else if (fill(out, why)) {
        out.close();
        if (out.error() != QFileDevice::NoError)
            why = QStringLiteral("%1: %2").arg(target, out.errorString());
    }
    // rename(2) replaces the target in one step.
    if (why.isEmpty()
        && std::rename(QFile::encodeName(out.fileName()).constData(),
                       QFile::encodeName(dstInfo.absoluteFilePath()).constData())
               != 0)
        why = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

}  // namespace

bool copyFile(const QString& source, const QString& target, QString* error)
{
    const QFileInfo srcInfo(source);
    if (!srcInfo.isFile()) {
        if (error)
            *error = QStringLiteral("%1: not a file").arg(source);
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(source, in.errorString());
        return false;
    }
    return writeBeside(target, error, [&](QTemporaryFile& out, QString& why) {
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0) {
                why = QStringLiteral("%1: %2").arg(source, in.errorString());
                return false;
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                why = QStringLiteral("%1: %2").arg(target, out.errorString());
                return false;
            }
        }
        if (!out.flush() || !out.setFileTime(srcInfo.lastModified(), QFileDevice::FileModificationTime)) {
            why = QStringLiteral("%1: %2").arg(target, out.errorString());
            return false;
        }
        out.setPermissions(srcInfo.permissions());
        return true;
    });
}

bool replaceFile(const QString& target, const QByteArray& bytes, QString* error)
{
    const QFile::Permissions permissions = QFile::permissions(target);
    return writeBeside(target, error, [&](QTemporaryFile& out, QString& why) {
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            why = QStringLiteral("%1: %2").arg(target, out.errorString());
            return false;
        }
        if (permissions)
            out.setPermissions(permissions);
        return true;
    });
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 128)
        return false;
    return true;
}

} // namespace orv::fs
