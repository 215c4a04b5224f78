#pragma once
// A small disk of its own for a test: a tmpfs mounted on a fresh folder, which becomes the
// temporary folder of the process (TMPDIR) while it lives, so the test environment made after it
// (program folder, catalogue, settings) lies on it and can be filled up. Mounting needs root: a
// test asks mounted() and skips with skipReason() otherwise.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!folder_.isValid()) {
            reason_ = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", 0,
                    options.constData())
            != 0) {
            reason_ = QStringLiteral("cannot mount a small tmpfs (%1): this test needs root")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
        oldTmp_ = qgetenv("TMPDIR");
        hadTmp_ = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    }
    ~SmallDisk()
    {
        if (!mounted_)
            return;
        if (hadTmp_)
            qputenv("TMPDIR", oldTmp_);
        else
            qunsetenv("TMPDIR");
        ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString skipReason() const { return reason_; }
    QString path() const { return folder_.path(); }

    qint64 room() const
    {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(folder_.path()).constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // Takes the room of the disk but leave bytes with a file of its own (written whole: a tmpfs
    // gives no room back to a file left short).
    bool fill(qint64 leave = 0)
    {
        QFile filler(folder_.path() + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::Append))
            return false;
        const QByteArray block(4096, 'x');
        while (room() > leave) {
            const qint64 step = std::min<qint64>(block.size(), room() - leave);
            if (filler.write(block.constData(), step) != step || !filler.flush())
                break;
        }
        return room() <= leave + 4096;
    }
    // Gives the room back.
    void empty() { QFile::remove(folder_.path() + QStringLiteral("/.filler")); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    bool hadTmp_ = false;
    QByteArray oldTmp_;
    QString reason_;
};
