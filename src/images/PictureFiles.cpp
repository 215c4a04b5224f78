/*
 * Writes a file under a hidden temporary name made by mkstemp, through a raw descriptor, then
 * moves it onto its target. The calls go in order: write or copyFrom, then finish() (sync and
 * close), then placeNew() or replace(); both placing calls refuse while the descriptor is open or
 * once the file is placed. Errors are kept by fail(), which returns false so failing paths can
 * return its result, and the destructor unlinks the temporary file unless it was placed.
 */
#include "images/PictureFiles.h"

#include "platform/fs/Fs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::images {

namespace {

QString systemText(int err)
{
    return fs::failureReason(err);
}

mode_t newFileMode()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once; mask 022 gives
    // 0644, the mode a plain file creation would have, where mkstemp makes 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

PendingFile::PendingFile(const QString& folder)
{
    QByteArray tmpl = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".orvanta-XXXXXX")));
    // mkstemp replaces the XXXXXX in tmpl itself, which is why path_ is decoded from tmpl after
    // the call.
    fd_ = ::mkstemp(tmpl.data());
    if (fd_ < 0) {
        fail(systemText(errno));
        return;
    }
    path_ = QFile::decodeName(tmpl);
    ::fchmod(fd_, newFileMode());
}

PendingFile::~PendingFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!placed_ && !path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

bool PendingFile::fail(const QString& what)
{
    error_ = what;
    return false;
}

bool PendingFile::write(const QByteArray& data)
{
    if (fd_ < 0)
        return false;
    const char* p = data.constData();
    qsizetype left = data.size();
    // A write may take fewer bytes than asked, so it loops on the rest; a call cut by a signal
    // (EINTR) is retried.
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemText(errno));
        }
        p += n;
        left -= n;
    }
    return true;
}

bool PendingFile::copyFrom(const QString& source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(fs::failure(source, in));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return fail(fs::failure(source, in));
        if (!write(chunk))
            return false;
    }
    return true;
}

bool PendingFile::finish()
{
    if (fd_ < 0)
        return false;
    const bool synced = ::fsync(fd_) == 0;
    // errno is saved before close can change it; when both fail, the fsync error is the one
    // reported.
    const int err = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed)
        return fail(systemText(synced ? errno : err));
    return true;
}

Placed PendingFile::placeNew(const QString& target)
{
    if (path_.isEmpty() || fd_ >= 0 || placed_)
        return Placed::Failed;
    // 0 means placed and EEXIST means the name is taken; then the temporary file is kept so
    // another name can be tried.
    switch (const int e = fs::placeNew(path_, target)) {
    case 0:
        placed_ = true;
        return Placed::Done;
    case EEXIST:
        return Placed::Exists;
    default:
        fail(systemText(e));
        return Placed::Failed;
    }
}

bool PendingFile::replace(const QString& target)
{
    if (path_.isEmpty() || fd_ >= 0 || placed_)
        return false;
    const QByteArray from = QFile::encodeName(path_);
    const QByteArray to = QFile::encodeName(target);
    struct stat old {};
    // Permissions are copied only when a target exists; 07777 keeps the permission bits and drops
    // the file type.
    if (::stat(to.constData(), &old) == 0)
        ::chmod(from.constData(), old.st_mode & 07777);
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(systemText(fs::creationError(errno, target)));
    placed_ = true;
    return true;
}

}  // namespace orv::images
