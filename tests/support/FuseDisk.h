#pragma once
// A removable medium's file system for a test: an exFAT, NTFS or FAT image made in a file and
// mounted through FUSE (exfat-fuse, ntfs-3g, fusefat) on a fresh folder, which becomes the temporary folder of the
// process (TMPDIR) while it lives, so the test environment made after it (program folder,
// catalogue, settings) lies on it. exFAT has no links, permissions or owners and refuses names
// such as "a:b"; NTFS is mounted with Windows' name rules. Needs root, /dev/fuse and the tools: a
// test asks mounted() and skips with skipReason() otherwise.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class FuseDisk {
public:
    enum class Kind { ExFat, Ntfs, Fat };

    explicit FuseDisk(Kind kind, qint64 bytes = qint64(64) << 20) : kind_(kind)
    {
        const QString mkfs = tool(kind == Kind::ExFat ? "mkfs.exfat" : kind == Kind::Ntfs ? "mkntfs" : "mkfs.vfat");
        const QString mounter =
            tool(kind == Kind::ExFat ? "mount.exfat-fuse" : kind == Kind::Ntfs ? "ntfs-3g" : "fusefat");
        if (mkfs.isEmpty() || mounter.isEmpty()) {
            reason_ = kind == Kind::ExFat  ? QStringLiteral("exfat-fuse and exfatprogs are not installed")
                      : kind == Kind::Ntfs ? QStringLiteral("ntfs-3g is not installed")
                                           : QStringLiteral("fusefat and dosfstools are not installed");
            return;
        }
        if (::geteuid() != 0) {
            reason_ = QStringLiteral("mounting a FUSE image needs root");
            return;
        }
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            reason_ = QStringLiteral("/dev/fuse cannot be opened: FUSE is not available here");
            return;
        }
        ::close(fuse);
        if (!images_.isValid() || !folder_.isValid()) {
            reason_ = QStringLiteral("no temporary folder");
            return;
        }
        const QString image = images_.filePath(QStringLiteral("disk.img"));
        if (!QFile(image).open(QIODevice::WriteOnly) || !QFile::resize(image, bytes)) {
            reason_ = QStringLiteral("cannot make the image file");
            return;
        }
        const QStringList format = kind == Kind::Ntfs ? QStringList{"-F", "-Q", image} : QStringList{image};
        if (!run(mkfs, format))
            return;
        QString device = image;
        if (kind == Kind::ExFat) {
            // exfat-fuse run by root mounts a block device only: the image through a loop device.
            QProcess losetup;
            losetup.start(QStringLiteral("losetup"), {"-f", "--show", image});
            if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0) {
                reason_ = QStringLiteral("no loop device for the exFAT image: %1")
                              .arg(QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed());
                return;
            }
            loops_ << QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
            device = loops_.constLast();
        }
        const QStringList options = kind == Kind::Ntfs  ? QStringList{"-o", "windows_names", device, folder_.path()}
                                    : kind == Kind::Fat ? QStringList{"-o", "rw+", device, folder_.path()}
                                                        : QStringList{device, folder_.path()};
        // The tool returns once the file system is mounted (its server goes on in the background).
        mounter_ = mounter;
        options_ = options;
        if (!run(mounter, options))
            return;
        struct stat inside {}, outside {};
        if (::stat(QFile::encodeName(folder_.path()).constData(), &inside) != 0
            || ::stat(QFile::encodeName(images_.path()).constData(), &outside) != 0
            || inside.st_dev == outside.st_dev) {
            reason_ = QStringLiteral("the image did not mount");
            return;
        }
        mounted_ = true;
        oldTmp_ = qgetenv("TMPDIR");
        hadTmp_ = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    }
    ~FuseDisk()
    {
        if (mounted_) {
            if (hadTmp_)
                qputenv("TMPDIR", oldTmp_);
            else
                qunsetenv("TMPDIR");
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
        }
        for (const QString& loop : std::as_const(loops_))
            QProcess::execute(QStringLiteral("losetup"), {"-d", loop});  // freed once unused
    }
    FuseDisk(const FuseDisk&) = delete;
    FuseDisk& operator=(const FuseDisk&) = delete;

    // Ends the file system's server, as a stick pulled out: every use of the folder then fails
    // with ENOTCONN. True when it was found and ended.
    bool disconnect()
    {
        const QByteArray mountPoint = QFile::encodeName(folder_.path());
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const int id = pid.toInt(&number);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!number || !cmdline.open(QIODevice::ReadOnly))
                continue;
            if (!cmdline.readAll().split('\0').contains(mountPoint))
                continue;
            if (::kill(id, SIGKILL) != 0)
                return false;
            // Gone once its folder answers ENOTCONN.
            for (int i = 0; i < 600; ++i) {
                struct stat st {};
                if (::stat(mountPoint.constData(), &st) != 0 && errno == ENOTCONN)
                    return true;
                QTest::qWait(50);
            }
            return false;
        }
        return false;
    }

    // The stick put back after disconnect(): the dead mount goes and the same file system is
    // mounted again on the same folder. True when the folder answers again.
    bool reconnect()
    {
        const QByteArray mountPoint = QFile::encodeName(folder_.path());
        if (::umount2(mountPoint.constData(), MNT_DETACH) != 0) {
            reason_ = QStringLiteral("the dead mount did not go: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        if (kind_ == Kind::ExFat) {
            // The dead file system stays in the kernel while files of it are open (the program's
            // own): the image goes in through a loop device of its own, as a stick put back is a
            // new device.
            QProcess losetup;
            losetup.start(QStringLiteral("losetup"), {"-f", "--show", images_.filePath(QStringLiteral("disk.img"))});
            if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0) {
                reason_ = QStringLiteral("no loop device for the exFAT image");
                return false;
            }
            const QString loop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
            options_.replace(options_.indexOf(loops_.constLast()), loop);
            loops_ << loop;
        }
        if (!run(mounter_, options_))
            return false;
        struct stat inside {}, outside {};
        if (::stat(mountPoint.constData(), &inside) == 0
            && ::stat(QFile::encodeName(images_.path()).constData(), &outside) == 0
            && inside.st_dev != outside.st_dev)
            return true;
        reason_ = QStringLiteral("the image did not mount again: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }

    bool mounted() const { return mounted_; }
    QString skipReason() const { return reason_; }
    QString path() const { return folder_.path(); }
    Kind kind() const { return kind_; }

private:
    static QString tool(const char* name)
    {
        return QStandardPaths::findExecutable(QLatin1String(name),
                                              {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    }
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.start(program, arguments);
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        reason_ = QStringLiteral("%1 failed: %2")
                      .arg(QFileInfo(program).fileName(),
                           QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput())
                               .trimmed());
        return false;
    }

    Kind kind_;
    QTemporaryDir images_;
    QTemporaryDir folder_;
    QStringList loops_;
    QString mounter_;
    QStringList options_;
    bool mounted_ = false;
    bool hadTmp_ = false;
    QByteArray oldTmp_;
    QString reason_;
};
