#pragma once
// FIFOs and endless devices where a test's work expects a file. FifoRelease frees a reader
// stuck on a FIFO, for the tests of work that must never wait on one: made before the work,
// asked after it whether it had to free anyone. It waits on the work's end, not on a pace: only
// a work still going after a minute gets a writer, which opens the FIFO without blocking (that
// succeeds only while a reader holds it open) and closes it, giving the reader its end of file.
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes path, in place of any file there, a FIFO (kind "fifo") or a link to the endless
// /dev/zero (kind "zero"); false when it cannot.
inline bool makeSpecialFile(const QString& path, const QString& kind)
{
    QFile::remove(path);
    if (kind == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return QFile::link("/dev/zero", path);
}

class FifoRelease {
public:
    explicit FifoRelease(const QString& path)
        : path_(QFile::encodeName(path))
        , watch_([this] { watch(); })
    {
    }
    ~FifoRelease() { finished(); }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // The work has ended: true when a reader had to be freed (the work waited on the FIFO).
    bool finished()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (watch_.joinable())
            watch_.join();
        return released_;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; }))
            return;
        while (!done_) {
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
            changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    const QByteArray path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread watch_;  // last: starts once the rest is made
};
