/*
 * Reads every file below the given folders into memory, then times how long worker threads take to
 * write those bytes back out with plain open, write and close calls. writeFloor collects Page
 * entries (encoded target path plus contents) and the set of directories they need, sorts the
 * pages by size, then starts the clock, makes the directories and lets the workers claim pages
 * through a shared atomic index. A failed write only sets a shared flag; the target is removed in
 * either case before the result is returned.
 */
#include "WriteFloor.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <thread>
#include <vector>

namespace orv::bench {

namespace {

struct Page {
    QByteArray path;  // in target, local 8-bit
    QByteArray bytes;
};

// Loops because write may take fewer bytes than asked; an interrupted call (EINTR) is retried,
// while zero or any other error closes the file and fails.
bool writeWhole(const Page& page)
{
    const int fd = ::open(page.path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* at = page.bytes.constData();
    qsizetype left = page.bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        at += n;
        left -= n;
    }
    // Success also needs close itself to succeed.
    return ::close(fd) == 0;
}

}  // namespace

FloorRun writeFloor(const QStringList& folders, const QString& target, int threads, QString* why)
{
    std::vector<Page> pages;
    std::set<QString> dirs;
    FloorRun run;
    QDir(target).removeRecursively();
    for (int i = 0; i < folders.size(); ++i) {
        const QDir root(folders[i]);
        // Each folder gets its own numbered subfolder, so equal relative paths cannot collide:
        // folder 1's a/b.html goes to target/1/a/b.html.
        const QString base = target + u'/' + QString::number(i);
        dirs.insert(base);
        QDirIterator it(folders[i], QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            QFile in(from);
            if (!in.open(QIODevice::ReadOnly)) {
                *why = from + QStringLiteral(": cannot be read");
                return {};
            }
            const QString to = base + u'/' + root.relativeFilePath(from);
            // The set keeps each directory once, and they are made inside the timed part.
            dirs.insert(QFileInfo(to).path());
            pages.push_back({QFile::encodeName(to), in.readAll()});
            run.bytes += pages.back().bytes.size();
        }
    }
    // Large files first, so that no thread is left with one at the end.
    std::sort(pages.begin(), pages.end(),
              [](const Page& a, const Page& b) { return a.bytes.size() > b.bytes.size(); });

    // The pages of whatever ran before (the build) go to the disk first: the kernel would
    // otherwise make these writes wait for that writeback, which the build itself did not.
    ::sync();
    QElapsedTimer timer;
    timer.start();
    for (const QString& dir : dirs)
        if (!QDir().mkpath(dir)) {
            *why = dir + QStringLiteral(": cannot be made");
            return {};
        }
    // Each fetch-and-increment of next hands one page to one thread, so every page is written
    // once; a thread stops when its index passes the end. With threads 0 or below, one worker
    // still runs.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(1, threads); ++t)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < pages.size(); i = next++)
                if (!writeWhole(pages[i]))
                    failed = true;
        });
    for (std::thread& w : workers)
        w.join();
    // The figure covers directory making and thread start and join, but not the reading or the
    // sync.
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    // Removed before failure is checked, so no partial output stays either way.
    QDir(target).removeRecursively();
    if (failed) {
        *why = target + QStringLiteral(": a file could not be written");
        return {};
    }
    // files is set only on success, so files 0 marks a failed run.
    run.files = int(pages.size());
    return run;
}

}  // namespace orv::bench
