/*
 * Implements a lock file that names its holder. LockHolder describes a process (user, host,
 * machine identity, pid, start ticks, a random key) and turns to and from "name=value" lines.
 * take() writes that text to a temporary file beside the lock and hard-links it to the lock's
 * name, so the lock appears whole; on media that refuse links it falls back to an exclusive create
 * followed by a write. takeOver() swaps in a new holder by rename only while the file still
 * carries the key the caller saw, then reads the file again to learn who won. release() deletes
 * the file only when it still holds this taking's key.
 */
#include "platform/sys/OwnerLock.h"

#include "platform/fs/Fs.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace orv::sys {

namespace {

// The first non-empty identity of the two files, or empty when neither gives one; an empty
// identity leaves onThisComputer() comparing host names alone.
QString machineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromLatin1(file.readAll()).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

// Field 22 of /proc/<pid>/stat, counted after the command name (which may hold spaces).
qint64 processStart(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The last ')' is used because the command name may itself hold ')' or spaces.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // After ") " the first token is field 3 (the state), so index 19 is field 22; when the file is
    // unreadable or short, 0 means "not known".
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

bool writeAll(int fd, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write also fails here, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    // The data reaches the disk before the file is linked to the lock's name; EINVAL or ENOTSUP
    // only means this file cannot be synced, which is not counted as a failure.
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// A file of ours beside the lock, written whole before it takes the lock's name.
QByteArray writeBeside(const QString& path, const LockHolder& me, int* error)
{
    // Host and pid keep the temporary names of different writers apart: for lock "x.lock", host
    // "pc1" and pid 42 the name is "x.lock.pc1-42.tmp".
    const QByteArray temp = QFile::encodeName(QStringLiteral("%1.%2-%3.tmp").arg(path, me.host).arg(me.pid));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return {};
    }
    // errno is saved before close(), which may overwrite it.
    const bool written = writeAll(fd, me.toText());
    *error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        return {};
    }
    return temp;
}

// Link refused by the medium itself, not by the name being taken.
bool noLinks(int error)
{
    // These errors send take() to the exclusive-create path instead of reporting a failure.
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK
           || error == EXDEV;
}

} // namespace

bool LockHolder::onThisComputer() const
{
    const LockHolder me = current();
    if (host.compare(me.host, Qt::CaseInsensitive) != 0)
        return false;
    // A missing identity on either side counts as a match.
    return machine.isEmpty() || me.machine.isEmpty() || machine == me.machine;
}

bool LockHolder::alive() const
{
    if (!onThisComputer() || pid <= 0)
        return false;
    // Signal 0 only probes the pid; EPERM means the process exists but belongs to another user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A number used again by another process after a restart is not the holder.
    const qint64 now = processStart(pid);
    // An unknown start time on either side is taken as the same process.
    return started == 0 || now == 0 || now == started;
}

bool LockHolder::isThisProcess() const
{
    return onThisComputer() && pid == qint64(::getpid()) && alive();
}

namespace {

QString& programOfThisProcess()
{
    static QString program;
    return program;
}

} // namespace

void LockHolder::setProgram(const QString& program)
{
    programOfThisProcess() = program;
}

LockHolder LockHolder::current()
{
    // User, host and identity are computed once; pid, start time and program are read again on
    // each call.
    static const LockHolder me = [] {
        LockHolder h;
        if (const passwd* pw = ::getpwuid(::geteuid()))
            h.user = QString::fromLocal8Bit(pw->pw_name);
        if (h.user.isEmpty())
            h.user = qEnvironmentVariable("USER");
        h.host = QSysInfo::machineHostName();
        h.machine = machineId();
        return h;
    }();
    LockHolder h = me;
    h.pid = qint64(::getpid());
    h.started = processStart(h.pid);
    h.program = programOfThisProcess();
    return h;
}

QByteArray LockHolder::toText() const
{
    QByteArray text;
    text += "utente=" + user.toUtf8() + '\n';
    text += "computer=" + host.toUtf8() + '\n';
    text += "macchina=" + machine.toUtf8() + '\n';
    text += "processo=" + QByteArray::number(pid) + '\n';
    text += "avvio=" + QByteArray::number(started) + '\n';
    text += "dal=" + since.toUTC().toString(Qt::ISODate).toUtf8() + '\n';
    text += "chiave=" + key.toUtf8() + '\n';
    if (!program.isEmpty())
        text += "programma=" + program.simplified().toUtf8() + '\n';
    return text;
}

LockHolder LockHolder::fromText(const QByteArray& text)
{
    LockHolder h;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (name == "utente")
            h.user = value;
        else if (name == "computer")
            h.host = value;
        else if (name == "macchina")
            h.machine = value;
        else if (name == "processo")
            h.pid = value.toLongLong();
        else if (name == "avvio")
            h.started = value.toLongLong();
        else if (name == "dal")
            h.since = QDateTime::fromString(value, Qt::ISODate);
        else if (name == "chiave")
            h.key = value;
        else if (name == "programma")
            h.program = value;
    }
    return h;
}

OwnerLock::OwnerLock(QString path) : path_(std::move(path)) {}

OwnerLock::~OwnerLock()
{
    release();
}

LockHolder OwnerLock::read(const QString& path)
{
    // A lock being written on a medium without links is briefly empty: read again a while.
    LockHolder holder;
    // At most 20 reads 25 ms apart, about half a second; a file that cannot be opened returns an
    // invalid holder at once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        holder = LockHolder::fromText(file.readAll());
        if (holder.isValid())
            break;
        QThread::msleep(25);
    }
    return holder;
}

OwnerLock::Result OwnerLock::take(LockHolder* holder, QString* error)
{
    if (held_)
        return Result::Taken;
    me_ = LockHolder::current();
    me_.since = QDateTime::currentDateTime();
    // A random 64-bit key in hex tells this taking from any other, even one by the same pid.
    me_.key = QString::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray lock = QFile::encodeName(path_);
    int e = 0;
    const QByteArray temp = writeBeside(path_, me_, &e);
    if (temp.isEmpty()) {
        *error = fs::failureReason(e);
        return Result::Failed;
    }
    // link() fails with EEXIST when the name is taken, so creating the lock is all or nothing; the
    // temporary name is removed either way, and the lock keeps its own link.
    const int linked = ::link(temp.constData(), lock.constData());
    e = errno;
    ::unlink(temp.constData());
    if (linked == 0) {
        held_ = true;
        return Result::Taken;
    }
    if (e != EEXIST && noLinks(e)) {
        // O_EXCL keeps the creation exclusive, but readers may see the file empty until it is
        // written, which read() waits out.
        const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        e = errno;
        if (fd >= 0) {
            const bool written = writeAll(fd, me_.toText());
            e = errno;
            ::close(fd);
            if (written) {
                held_ = true;
                return Result::Taken;
            }
            ::unlink(lock.constData());
            *error = fs::failureReason(e);
            return Result::Failed;
        }
    }
    // EEXIST here comes either from link() or from the exclusive open.
    if (e == EEXIST) {
        *holder = read(path_);
        return Result::Held;
    }
    *error = fs::failureReason(e);
    return Result::Failed;
}

OwnerLock::Result OwnerLock::takeOver(const LockHolder& seen, LockHolder* holder, QString* error)
{
    const LockHolder now = read(path_);
    // A different key means someone took the lock after seen was read.
    if (now.isValid() && now.key != seen.key) {
        *holder = now;
        return Result::Held;
    }
    // No file at all: an ordinary take() is enough.
    if (!now.isValid() && QFileInfo::exists(path_) == false)
        return take(holder, error);
    me_ = LockHolder::current();
    me_.since = QDateTime::currentDateTime();
    me_.key = QString::number(QRandomGenerator::system()->generate64(), 16);
    int e = 0;
    const QByteArray temp = writeBeside(path_, me_, &e);
    if (temp.isEmpty()) {
        *error = fs::failureReason(e);
        return Result::Failed;
    }
    // One rename puts ours in place of the old one, whole.
    if (::rename(temp.constData(), QFile::encodeName(path_).constData()) != 0) {
        e = errno;
        ::unlink(temp.constData());
        *error = fs::failureReason(e);
        return Result::Failed;
    }
    // Two taking it over at once: the last rename wins, the other sees it.
    const LockHolder after = read(path_);
    if (after.key != me_.key) {
        *holder = after;
        return Result::Held;
    }
    held_ = true;
    return Result::Taken;
}

void OwnerLock::release()
{
    if (!held_)
        return;
    // held_ is cleared first, so a second release() does nothing.
    held_ = false;
    QFile file(path_);
    // A lock that another process took over carries a different key and is left in place.
    if (file.open(QIODevice::ReadOnly) && LockHolder::fromText(file.readAll()).key == me_.key) {
        file.close();
        QFile::remove(path_);
    }
}

} // namespace orv::sys
