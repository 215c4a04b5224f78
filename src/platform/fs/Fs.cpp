/*
 * Lists folders, reads regular files under a size bound, and replaces or creates files so that a
 * target holds either its old content or the whole new one. copyFile, replaceWithCopy and
 * replaceFile all go through writeBeside: it fills a dot-named temporary file beside the target
 * and then renames it over the target. keepAs and placeNew give data a second or a new name
 * through hard links and rename variants, each with fallbacks for file systems that lack them. A
 * process-wide rename hook, set through testing::setRenameHook, can refuse a rename or link, which
 * is then reported as EIO. Failures become Italian messages through failure() and failureReason(),
 * and systemError/fileError record each code for lastError() in the calling thread.
 */
#include "platform/fs/Fs.h"

#include "platform/text/Like.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orv::fs {

namespace {

// An empty pattern matches every name; any other pattern is matched by text::matchFileName.
bool matchesPattern(const QString& name, const QString& pattern)
{
    return pattern.isEmpty() || text::matchFileName(name, pattern);
}

} // namespace

// Uses the d_type that readdir reports and calls fstatat only when it is DT_UNKNOWN; with
// Links::Follow a link is then classed by what it points to.
QList<Entry> entries(const QString& folder, Filter filter, const QString& pattern, Links links)
{
    QList<Entry> result;
    if (folder.isEmpty())
        return result;
    // The folder's own entries by their type, without a look at each file: the upload lists a
    // site of thousands of files at every run. Links, special files and dot-files are left out.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return result;
    const int fd = ::dirfd(dir);
    std::vector<std::pair<QString, Entry>> found; // case-folded name first, for the sort
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.')
            continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            // An entry that vanished after readdir is skipped; AT_SYMLINK_NOFOLLOW makes a link
            // show up as DT_LNK, which is dropped below unless links are followed.
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        }
        if (type == DT_LNK && links == Links::Follow) {
            struct stat st {};
            // A link whose target cannot be stat'ed is classed as DT_REG and so still listed as a
            // file; a link to a special file becomes DT_UNKNOWN and is dropped.
            type = ::fstatat(fd, d->d_name, &st, 0) != 0 ? DT_REG
                   : S_ISREG(st.st_mode)                 ? DT_REG
                   : S_ISDIR(st.st_mode)                 ? DT_DIR
                                                         : DT_UNKNOWN;
        }
        const bool isFolder = type == DT_DIR;
        // Only regular files and folders pass, and the filter then removes the kind that was not
        // asked for.
        if ((type != DT_REG && !isFolder) || (isFolder && filter == Filter::Files)
            || (!isFolder && filter == Filter::Folders))
            continue;
        const QString name = QFile::decodeName(d->d_name);
        if (!matchesPattern(name, pattern))
            continue;
        found.emplace_back(name.toCaseFolded(), Entry{name, isFolder});
    }
    ::closedir(dir);
    // Orders by case-folded name and breaks ties by exact name: "B", "a", "b" come out as "a",
    // "B", "b", because 'B' sorts before 'b'.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    result.reserve(qsizetype(found.size()));
    for (auto& f : found)
        result.append(std::move(f.second));
    return result;
}

QStringList names(const QString& folder, Filter filter, const QString& pattern, Links links)
{
    QStringList result;
    for (const Entry& e : entries(folder, filter, pattern, links))
        result.append(e.name);
    return result;
}

// Gives the name as it is spelled on disk. A name with a separator, a NUL, a drive prefix, "." or
// ".." is refused, so only the folder's own entries are ever looked at.
QString findName(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isPlainFileName(name))
        return {};
    const QDir dir(folder);
    // The isSymLink() test also catches a dangling link, which QFileInfo::exists() reports as
    // missing.
    if (QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink()) {
        // Exact name present: no need to scan.
        return name;
    }
    // Hidden and system entries are included. Among names that are equal when case is ignored, the
    // first in sorted order wins: asking for "index.HTM" when "INDEX.htm" and "index.htm" exist
    // gives "INDEX.htm".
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
    // An empty result means not found, and then the path is empty too instead of being the bare
    // folder.
    const QString real = findName(folder, name);
    return real.isEmpty() ? QString() : QDir(folder).filePath(real);
}

namespace {

testing::RenameHook& renameHook()
{
    // Built on first use; while it is empty every rename and link is allowed.
    static testing::RenameHook hook;
    return hook;
}

// Being thread_local means lastError() reports only codes recorded by the same thread.
thread_local int lastSystemError = 0;

QString systemError(const QString& path, int error)
{
    lastSystemError = error;
    return failure(path, error);
}

QString fileError(const QString& path, const QFileDevice& file)
{
    // When Qt left errno at 0, EIO is recorded so that lastError() never reports success after a
    // failure.
    lastSystemError = errno != 0 ? errno : EIO;
    return failure(path, file);
}

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// The hook's refusal reads like the file system's own.
bool hookAllows(const QString& from, const QString& to, QString* error)
{
    // A hook returning false stops the operation before any system call and reports EIO against
    // the target path.
    if (!renameHook() || renameHook()(from, to))
        return true;
    return fail(error, systemError(to, EIO));
}

// rename(2) replaces the target in one step.
bool renameOver(const QString& from, const QString& to, QString* error)
{
    if (!hookAllows(from, to, error))
        return false;
    // Goes through creationError, so ENOENT inside a folder that exists is reported as a refused
    // name.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(error, systemError(to, creationError(errno, to)));
    return true;
}

bool syncPath(const QString& path, int flags, QString* error)
{
    // flags choose between a file and a folder; O_CLOEXEC keeps the descriptor out of any child
    // process.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return fail(error, systemError(path, errno));
    // Some file systems cannot sync a folder (EINVAL): nothing more can be done there.
    const bool ok = ::fsync(fd) == 0 || ((flags & O_DIRECTORY) && errno == EINVAL);
    // errno is saved before close(), which may overwrite it.
    const int e = errno;
    ::close(fd);
    return ok || fail(error, systemError(path, e));
}

// A name beside target for a file being made, kept out of every listing by its dot.
QString besideName(const QString& target, const char* purpose)
{
    static std::atomic<unsigned> serial{0};
    const QFileInfo info(target);
    return info.absolutePath()
           + QStringLiteral("/.%1-%2-%3-%4")
                 .arg(info.fileName(), QLatin1String(purpose))
                 .arg(::getpid())
                 .arg(serial++);
}

// Fills a temporary file beside target and renames it over target once complete, so a failure
// never leaves a half file; fill writes the data and sets what else the file takes.
bool writeBeside(const QString& target, QString* error, Sync sync,
                 const std::function<bool(QTemporaryFile& out, QString& why)>& fill,
                 const QString& tag = {})
{
    // A folder at the target is refused up front, because renaming a file over it would fail only
    // after all the data had been written.
    const QFileInfo dstInfo(target);
    if (dstInfo.isDir())
        return fail(error, QStringLiteral("%1: è una cartella").arg(target));
    // A dot name keeps the half-made file out of every listing.
    QTemporaryFile out(dstInfo.absolutePath() + u'/' + QLatin1String(kCopyPrefix) + tag
                       + QStringLiteral("XXXXXX"));
    // why holds the first failure message, and each later step runs only while it is still empty.
    QString why;
    if (!out.open())
        why = fileError(target, out);
    else if (fill(out, why)) {
        // The fsync runs only when durability was asked for; close() flushes Qt's buffer, and
        // out.error() then catches a write that failed on that flush.
        if (sync == Sync::Yes && why.isEmpty() && ::fsync(out.handle()) != 0)
            why = systemError(target, errno);
        out.close();
        if (why.isEmpty() && out.error() != QFileDevice::NoError)
            why = fileError(target, out);
    }
    // On success auto-removal is turned off, because the file now lives under the target's name;
    // on any failure the QTemporaryFile destructor deletes the temporary file.
    if (why.isEmpty() && renameOver(out.fileName(), dstInfo.absoluteFilePath(), &why)) {
        out.setAutoRemove(false);
        if (sync == Sync::Yes)
            syncFolder(dstInfo.absolutePath());  // the data is whole under its name already
        return true;
    }
    return fail(error, why);
}

// A copy of source in target's place with source's time, and with permissions when given.
bool copyWith(const QString& source, const QString& target, QString* error, Sync sync,
              std::optional<QFile::Permissions> permissions, const QString& tag = {})
{
    const QFileInfo srcInfo(source);
    // isFile() follows links, so a link to a regular file is copied from its target.
    if (!srcInfo.isFile())
        return fail(error, QStringLiteral("%1: non è un file").arg(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, fileError(source, in));
    // The copy is made in 64 KiB blocks; a short write is a failure, because out.write() returns
    // less than n only on an error.
    return writeBeside(target, error, sync, [&](QTemporaryFile& out, QString& why) {
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0) {
                why = fileError(source, in);
                return false;
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                why = fileError(target, out);
                return false;
            }
        }
        // The flush comes first so that no buffered write lands after the modification time has
        // been set, which would move that time again.
        if (!out.flush() || !out.setFileTime(srcInfo.lastModified(), QFileDevice::FileModificationTime)) {
            why = fileError(target, out);
            return false;
        }
        // Permissions that were given win over the source's; replaceWithCopy passes the target's
        // own.
        out.setPermissions(permissions.value_or(srcInfo.permissions()));
        return true;
    }, tag);
}

// The mode's bits of an existing target, for its replacement.
std::optional<QFile::Permissions> ownPermissions(const QString& target)
{
    // With no target there is nothing to keep, so std::nullopt makes the copy take the source's
    // permissions.
    const QFileInfo info(target);
    // The mode's bits alone: the "User" flags tell what this process may do, and setting them
    // would give the owner what the file denies.
    if (!info.exists())
        return std::nullopt;
    // Example: for a mode of rw-r--r-- owned by this process, Qt also reports ReadUser and
    // WriteUser; masking them leaves ReadOwner, WriteOwner, ReadGroup and ReadOther.
    return info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

}  // namespace

namespace {

bool openRegular(QFile& file, const QString& path, int* error, int flags)
{
    const auto failed = [error](int e) {
        if (error)
            *error = e;
        return false;
    };
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the check that follows is
    // made on the descriptor, so it judges the very file that was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    if (fd < 0)
        return failed(errno);
    struct stat st {};
    // Anything that is not a regular file is reported as EINVAL; O_NONBLOCK is then cleared so
    // that reads wait for data as usual.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // AutoCloseHandle gives the descriptor to the QFile, which closes it when the file is closed
    // or destroyed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(EIO);
    }
    return true;
}

// A link's target is opened as what it is: only a regular one is read.
bool openRegularTarget(QFile& file, const QString& path, int* error)
{
    return openRegular(file, path, error, 0);
}

}  // namespace

bool openRegularFile(QFile& file, const QString& path, int* error)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a link.
    return openRegular(file, path, error, O_NOFOLLOW);
}

// lstat() does not follow links, so a link is reported as a link; a regular file or a path that
// cannot be stat'ed gives an empty string.
QString specialFileKind(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("un collegamento simbolico");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("una FIFO (named pipe)");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("una cartella");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("un socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("un dispositivo");
    return QStringLiteral("un file speciale");
}

// bytes may be null, which only checks that the file can be read within the bound; *bytes is set
// only on success.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error, Links links)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file;
    int e = 0;
    const bool opened = links == Links::Follow ? openRegularTarget(file, path, &e)
                                               : openRegularFile(file, path, &e);
    if (!opened) {
        QString kind = specialFileKind(path);
        // With Links::Follow a link is judged by its canonical target; a dangling link has an
        // empty canonical path and falls through to the system error.
        if (links == Links::Follow && kind == QLatin1String("un collegamento simbolico")) {
            const QString target = QFileInfo(path).canonicalFilePath();
            kind = target.isEmpty() ? QString() : specialFileKind(target);
        }
        if (!kind.isEmpty())
            return refuse(QStringLiteral("Il file '%1' è %2, non un file normale: non può essere letto.")
                              .arg(shown, kind));
        return refuse(failure(path, e));
    }
    const qint64 size = file.size();
    // Example: a maxBytes of 1000 and a size of 800 pass this test, but if the file grows to 1200
    // while it is read, the loop below refuses it once the read total passes 1000.
    if (size > maxBytes)
        return refuse(QStringLiteral("Il file '%1' è troppo grande (%2 byte, al massimo %3).")
                          .arg(shown, QString::number(size), QString::number(maxBytes)));
    QByteArray data;
    data.reserve(qsizetype(size));
    char chunk[65536];
    for (;;) {
        // errno is cleared so that failure(path, file) does not report a stale code from an
        // earlier call.
        errno = 0;
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return refuse(failure(path, file));
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same bound.
        if (data.size() + n > maxBytes)
            return refuse(QStringLiteral("Il file '%1' è troppo grande (più di %2 byte).")
                              .arg(shown, QString::number(maxBytes)));
        data.append(chunk, qsizetype(n));
    }
    if (bytes)
        *bytes = std::move(data);
    return true;
}

// Returns std::nullopt, with *error set when error is given, when the read fails; otherwise the
// bytes are decoded by text::decode.
std::optional<text::Decoded> readRegularText(const QString& path, QString* error, qint64 maxBytes, Links links)
{
    QByteArray bytes;
    if (!readRegularFile(path, maxBytes, &bytes, error, links))
        return std::nullopt;
    return text::decode(bytes);
}

// Because lstat() is used, a link to a regular file is not counted as one.
bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool copyFile(const QString& source, const QString& target, QString* error, Sync sync)
{
    return copyWith(source, target, error, sync, std::nullopt);
}

// Sync::No; the replacement keeps the mode bits of the existing target, or takes the source's when
// there is no target.
bool replaceWithCopy(const QString& source, const QString& target, QString* error)
{
    return copyWith(source, target, error, Sync::No, ownPermissions(target));
}

bool copyFile(const QString& source, const QString& target, const QString& tag, QString* error)
{
    return copyWith(source, target, error, Sync::No, std::nullopt, tag);
}

bool replaceWithCopy(const QString& source, const QString& target, const QString& tag, QString* error)
{
    return copyWith(source, target, error, Sync::No, ownPermissions(target), tag);
}

bool replaceFile(const QString& target, const QByteArray& bytes, QString* error, Sync sync)
{
    // A missing target gives an empty set, and the new file then keeps the mode that
    // QTemporaryFile gave it.
    const QFile::Permissions permissions = QFile::permissions(target);
    return writeBeside(target, error, sync, [&](QTemporaryFile& out, QString& why) {
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            why = fileError(target, out);
            return false;
        }
        if (permissions)
            out.setPermissions(permissions);
        return true;
    });
}

bool syncFile(const QString& path, QString* error)
{
    return syncPath(path, O_RDONLY, error);
}

bool syncFolder(const QString& folder, QString* error)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY, error);
}

bool replaceDurably(const QString& from, const QString& to, QString* error)
{
    // from is synced before the rename, so that after a crash the name to cannot point at data
    // that was never written.
    if (!syncFile(from, error) || !renameOver(from, to, error))
        return false;
    // The rename has happened; a folder that cannot be synced leaves it to the system's own flush.
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

namespace {

bool sameFile(const struct stat& a, const QString& path)
{
    struct stat b {};
    // Equal device and inode numbers mean two names for one file; stat() follows links.
    return ::stat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

// Link names left by a run cut short before their rename: removed only when they name file or
// copy too, which keep the data.
void removeStrayLinks(const QString& file, const QString& copy)
{
    const QFileInfo info(copy);
    const QDir dir(info.absolutePath());
    // The pattern matches names made by besideName(copy, "link"); only those that share the inode
    // of file or copy are unlinked, so unlinking them removes a name and never the last copy of
    // the data.
    const QStringList found =
        dir.entryList({QStringLiteral(".%1-link-*").arg(info.fileName())},
                      QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : found) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::stat(path.constData(), &st) == 0 && (sameFile(st, file) || sameFile(st, copy)))
            ::unlink(path.constData());
    }
}

}  // namespace

bool keepAs(const QString& file, const QString& copy, QString* error)
{
    // Stray link names are cleared first, so links left by runs that were cut short do not pile up
    // beside copy.
    removeStrayLinks(file, copy);
    struct stat st {};
    // Already two names of one file (a rename between them would do nothing and keep the link).
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && sameFile(st, copy))
        return true;
    // The link is made under a dot name and then renamed over copy, so copy switches to the new
    // content in one step and never exists half made.
    const QString link = besideName(copy, "link");
    if (!hookAllows(file, link, error))
        return false;
    // Only errors that mean links cannot be used here lead to the copy fallback; any other error,
    // such as ENOSPC, fails.
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) != 0) {
        const int e = errno;
        // No links on this file system (or not between these names): a synced copy instead.
        if (e == EPERM || e == EXDEV || e == EOPNOTSUPP || e == EMLINK || e == ENOSYS)
            return copyFile(file, copy, error, Sync::Yes);
        return fail(error, systemError(copy, e));
    }
    // If the rename fails, only the extra name is removed and file keeps its data.
    if (!replaceDurably(link, copy, error)) {
        ::unlink(QFile::encodeName(link).constData());  // a name only: file keeps the data
        return false;
    }
    return true;
}

// Returns 0 or an errno code; to is never overwritten, except in the last fallback if another
// writer takes the same name at the same moment.
int placeNew(const QString& from, const QString& to)
{
    if (renameHook() && !renameHook()(from, to))
        return EIO;
    // The file names are encoded once and reused by each of the fallbacks below.
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // The rename refuses an existing target in the same step.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int e = errno;
    // These three codes mean the kernel or the file system lacks RENAME_NOREPLACE; any other code,
    // such as EEXIST, is returned as it is.
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)
        return creationError(e, to);
    // A file system without that rename: a hard link also refuses an existing name.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return 0;
    }
    e = errno;
    // With the link already made, from is unlinked so that only the new name is left.
    if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK)
        return creationError(e, to);
    // Nor links: the name is looked at, then taken. Only another writer choosing the same new
    // name in that instant could be overwritten.
    struct stat st {};
    // A taken name gives EEXIST, the same answer that renameat2 and link() give.
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    if (std::rename(f.constData(), t.constData()) != 0)
        return creationError(errno, to);
    return 0;
}

int lastError()
{
    return lastSystemError;
}

// ENOENT while the target's folder exists means the name itself was refused. For example, "a:b"
// inside an existing folder on such a medium becomes EINVAL, while a target whose folder is gone
// stays ENOENT.
int creationError(int systemError, const QString& target)
{
    if (systemError != ENOENT)
        return systemError;
    const QFileInfo info(target);
    return QFileInfo(info.absolutePath()).isDir() ? EINVAL : ENOENT;
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    // A prefix of an ASCII letter and a colon, such as "c:x", is refused; "é:x" is not, because
    // the letter is outside ASCII.
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 128)
        return false;
    return true;
}

QString failure(const QString& path, int systemError)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), failureReason(systemError));
}

QString failure(const QString& path, const QFileDevice& file)
{
    // errno is read first and used when it is set; only when it is 0 does the QFileDevice error
    // class choose the message.
    const int e = errno;
    if (e != 0)
        return failure(path, e);
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return failure(path, EACCES);
    case QFileDevice::ResizeError:
    case QFileDevice::WriteError:
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                            QStringLiteral("errore di scrittura sul supporto"));
    case QFileDevice::ReadError:
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                            QStringLiteral("errore di lettura dal supporto"));
    default:
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                            QStringLiteral("il file non può essere aperto"));
    }
}

namespace {

// The medium itself unplugged or cut off: a stick pulled out, a share or a network disk dropped.
bool mediumCutOff(int systemError)
{
    switch (systemError) {
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
    case ECONNABORTED:
    case EHOSTDOWN:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString failureReason(int systemError)
{
    // Checked before the switch, so codes such as ENXIO or ESTALE read as a medium that was
    // removed; an unlisted code shows its number.
    if (mediumCutOff(systemError))
        return QStringLiteral("il supporto è stato rimosso o scollegato");
    switch (systemError) {
    case ENOSPC:
        return QStringLiteral("spazio esaurito sul disco");
    case EDQUOT:
        return QStringLiteral("spazio su disco concesso all'utente esaurito");
    case EFBIG:
        return QStringLiteral("file troppo grande per il disco");
    case EROFS:
        return QStringLiteral("il supporto è in sola lettura");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("il file o la sua cartella non esistono più");
    case EIO:
        return QStringLiteral("errore di lettura o scrittura sul supporto (rimosso o danneggiato?)");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("il supporto non accetta questo nome di file (caratteri come "
                              ": * ? \" < > | non sono ammessi)");
    case ENAMETOOLONG:
        return QStringLiteral("nome di file troppo lungo per il supporto");
    case EEXIST:
        return QStringLiteral("esiste già un file con questo nome");
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato: l'operazione non è consentita su questo file o "
                              "supporto");
    case EISDIR:
        return QStringLiteral("è una cartella");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("troppi file aperti");
    case ENOTEMPTY:
        return QStringLiteral("la cartella non è vuota");
    case EXDEV:
        return QStringLiteral("il file non può essere spostato su un altro supporto");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("il file è in uso");
    case ETIMEDOUT:
        return QStringLiteral("il supporto non risponde");
    default:
        return QStringLiteral("errore imprevisto del sistema (codice %1)").arg(systemError);
    }
}

// Each distinct folder is checked once, in the order given, and the first problem found is
// reported; a folder that statvfs cannot read is skipped, and an empty result means no cause was
// found.
QString writeTrouble(const QStringList& folders)
{
    // A page or a picture does not fit in less: after a failed write a disk this close to full
    // is why, even once the half-written file has been removed.
    constexpr unsigned long long kLow = 1024 * 1024;
    QStringList seen;
    for (const QString& folder : folders) {
        if (folder.isEmpty() || seen.contains(folder))
            continue;
        seen << folder;
        const QString shown = QDir::toNativeSeparators(folder);
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("la cartella '%1' non esiste più").arg(shown);
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
            continue;
        if (st.f_flag & ST_RDONLY)
            return QStringLiteral("la cartella '%1' si trova su un supporto in sola lettura").arg(shown);
        // The cast comes before the multiplication so that the product is computed in 64 bits.
        // Example: f_bavail 200 and f_frsize 4096 give 819200 bytes, which is below 1 MiB and so
        // reported as a full disk.
        const unsigned long long room = (unsigned long long)st.f_bavail * st.f_frsize;
        // f_bavail counts only the blocks an ordinary user may take; inodes count as exhausted
        // only on a file system that reports an inode total (f_files > 0).
        if (room < kLow || (st.f_files > 0 && st.f_favail == 0))
            return QStringLiteral("spazio esaurito sul disco della cartella '%1'").arg(shown);
    }
    return {};
}

bool mediumGone(int systemError)
{
    // Adds ETIMEDOUT and EIO to the cut-off codes, so a medium that stops answering or fails its
    // reads is also treated as gone.
    return mediumCutOff(systemError) || systemError == ETIMEDOUT || systemError == EIO;
}

QString goneFolder(const QString& folder, int systemError)
{
    const QString shown = QDir::toNativeSeparators(folder);
    struct stat st {};
    // The folder is stat'ed again now. When that works, the caller's code decides the message;
    // when it fails, stat's own error does. Example: a folder that can be reached, with ENOSPC,
    // gives an empty string, and a stat that fails with ESTALE gives the unreachable message.
    int e = ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? 0 : errno;
    if (e == ENOENT || e == ENOTDIR || (e == 0 && !S_ISDIR(st.st_mode)))
        return QStringLiteral("la cartella '%1' non esiste più").arg(shown);
    if (e == 0)
        e = systemError;
    if (!mediumGone(e))
        return {};
    return QStringLiteral("la cartella '%1' non è più raggiungibile: %2").arg(shown, failureReason(e));
}

QString reconnectAdvice()
{
    return QStringLiteral("Ricollegare il supporto che contiene la cartella e controllare che funzioni");
}

namespace testing {

void setRenameHook(RenameHook hook)
{
    // Replaces the hook for the whole process; an empty RenameHook brings back plain renames and
    // links.
    renameHook() = std::move(hook);
}

}  // namespace testing

} // namespace orv::fs
