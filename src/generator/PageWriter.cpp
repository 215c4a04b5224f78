#include "generator/PageWriter.h"

#include "generator/Make.h"

#include <QtGlobal>

#include <algorithm>

namespace orv::generator {

namespace {

[[noreturn]] void notWritten(const QString& path)
{
    throw BuildError(75, QStringLiteral("Errore di accesso al percorso/file: ") + path);
}

}  // namespace

int buildThreads()
{
    bool ok = false;
    const int n = qEnvironmentVariable("ORV_BUILD_THREADS").toInt(&ok);
    if (ok && n >= 1)
        return n;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

PageWriter::PageWriter(BuildContext& ctx, int threads) : ctx_(ctx)
{
    // The build's thread merges; the others write.
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

PageWriter::~PageWriter()
{
    stopWorkers();
}

void PageWriter::stopWorkers()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
}

void PageWriter::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;  // the workers' cancel point: before each page
        next_ = std::max(next_, front_);
        const qsizetype end = front_ + qsizetype(items_.size());
        while (next_ < end && !items_[std::size_t(next_ - front_)].page)
            ++next_;
        if (next_ == end) {
            wake_.wait(lock);
            continue;
        }
        // A deque keeps its elements in place when others are added or taken from the front.
        Item& item = items_[std::size_t(next_ - front_)];
        ++next_;
        item.state = Item::Running;
        lock.unlock();
        const bool ok = writeMergedText(item.path, item.text, item.encoding, true, true);
        lock.lock();
        item.state = ok ? Item::Done : Item::Failed;
        item.text = QString();
        --inFlight_;
        done_.notify_all();
    }
}

void PageWriter::flush(std::unique_lock<std::mutex>& lock)
{
    while (!items_.empty()) {
        Item& item = items_.front();
        if (item.page && item.state == Item::Failed) {
            const QString path = item.path;
            lock.unlock();
            stopWorkers();
            notWritten(path);
        }
        if (item.page && item.state != Item::Done)
            return;
        if (!item.page)
            ctx_.uploads.add(item.path);
        items_.pop_front();
        ++front_;
    }
}

void PageWriter::addEntry(const QString& path)
{
    if (workers_.empty()) {
        ctx_.uploads.add(path);
        return;
    }
    std::unique_lock lock(mutex_);
    items_.push_back(Item{path, {}, text::Encoding::Utf8, false});
    flush(lock);
}

void PageWriter::write(const QString& path, QString text, text::Encoding encoding)
{
    if (workers_.empty()) {
        if (!writeMergedText(path, text, encoding, true, true))
            notWritten(path);
        return;
    }
    // A few pages per worker are held at most, so memory stays bounded.
    const int limit = int(workers_.size()) * 4;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return inFlight_ < limit; });
    flush(lock);
    items_.push_back(Item{path, std::move(text), encoding, true});
    ++inFlight_;
    lock.unlock();
    wake_.notify_one();
}

void PageWriter::finish()
{
    if (workers_.empty())
        return;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return inFlight_ == 0; });
    flush(lock);
}

void PageWriter::cancel()
{
    if (workers_.empty())
        return;
    stopWorkers();
    std::unique_lock lock(mutex_);
    flush(lock);
    items_.clear();
}

}  // namespace orv::generator
