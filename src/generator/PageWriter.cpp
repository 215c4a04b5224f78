/*
 * Makes and writes merged pages on worker threads while their effects keep build order. The build
 * thread queues pages (write) and upload-list entries (addEntry) in one deque numbered from
 * front_. Workers make pages outside the lock and write each one only once every earlier page is
 * made. flush takes finished items off the front in order, adding entries to the upload list and
 * placing kept files through the staging, and reports the first failed page it meets. Without
 * workers, each call makes, writes or adds at once.
 */
#include "generator/PageWriter.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <utility>

namespace orv::generator {

namespace {

[[noreturn]] void notWritten(const QString& path, const QString& why, int systemError)
{
    throw BuildError(kErrFileAccess, QStringLiteral("Errore di accesso al percorso/file: ") + path
                                         + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'),
                     systemError);
}

}  // namespace

int buildThreads()
{
    bool ok = false;
    const int n = qEnvironmentVariable("ORV_BUILD_THREADS").toInt(&ok);
    if (ok && n >= 1)
        return n;
    // hardware_concurrency may return 0, hence the floor of 1. It is used when ORV_BUILD_THREADS
    // is unset, not a number, or below 1.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// A threads value below 2 leaves workers_ empty, which every public method takes as the
// single-threaded path.
PageWriter::PageWriter(BuildContext& ctx, int threads) : ctx_(ctx)
{
    // The build's thread merges; the others make and write.
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

PageWriter::~PageWriter()
{
    // Workers are joined first, so none can set a kept file during dropKept, which deletes files
    // never handed to the staging.
    stopWorkers();
    dropKept();
}

void PageWriter::dropKept()
{
    for (Item& item : items_)
        if (!item.kept.isEmpty())
            QFile::remove(std::exchange(item.kept, QString()));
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

int PageWriter::earlierPages(qsizetype number) const
{
    // Items are in number order, so the scan stops at the page itself. Upload entries are skipped,
    // and Made or Done pages count as finished.
    for (const Item& item : items_) {
        if (item.number >= number)
            break;
        if (!item.page)
            continue;
        if (item.state == Item::Failed || item.state == Item::Dropped)
            return -1;
        if (item.state == Item::Waiting || item.state == Item::Running)
            return 0;
    }
    return 1;
}

bool PageWriter::makeAndWrite(Item& item, std::unique_ptr<ThreadState>& own,
                              std::unique_lock<std::mutex>* lock)
{
    // The maker is taken under the lock. Making then runs unlocked, so pages are made in parallel,
    // and an exception is kept for report to rethrow on the build thread.
    const Maker make = std::move(item.make);
    if (lock)
        lock->unlock();
    MergeResult made;
    std::exception_ptr error;
    try {
        made = make(own);
    } catch (...) {
        error = std::current_exception();
    }
    if (lock)
        lock->lock();
    if (error || !made.ok()) {
        item.state = Item::Failed;
        item.error = error;
        item.merge = std::move(made);
        return false;
    }
    // Only a worker waits here. For example, if pages 4 and 5 are made while 3 is still running,
    // both sleep until 3 is made; if 3 fails, they are Dropped unwritten.
    if (lock) {
        item.state = Item::Made;
        done_.notify_all();
        int earlier = 0;
        done_.wait(*lock, [&] { return (earlier = earlierPages(item.number)) != 0; });
        if (earlier < 0) {
            item.state = Item::Dropped;
            return false;
        }
        lock->unlock();
    }
    // A language built beside another: the page's new file takes its place when the page comes
    // to the front, in build order with the upload-list entries.
    struct Kept final : FileStaging {
        explicit Kept(FileStaging& s) : staging(s) {}
        QString current(const QString& target) override { return staging.current(target); }
        QString newName(const QString& target) override { return staging.newName(target); }
        void keep(const QString&, const QString& temp, PlaceFailure) override { file = temp; }
        void remove(const QString& target) override { staging.remove(target); }
        FileStaging& staging;
        QString file;
    };
    std::optional<Kept> kept;
    // Kept passes every call on except keep, which only records the temporary file; flush places
    // it when the page reaches the front. The single-threaded path uses the staging directly.
    if (ctx_.staging && lock)
        kept.emplace(*ctx_.staging);
    FileStaging* const staging = kept ? &*kept : ctx_.staging;
    const bool ok = made.utf8
                        ? writeMergedBytes(item.path, *std::exchange(made.utf8, std::nullopt), true,
                                           nullptr, &item.whyNot, staging, LineEnds::CrLf, &item.systemError)
                        : writeMergedText(item.path, made.text, item.encoding, true, true, nullptr,
                                          &item.whyNot, staging, LineEnds::CrLf, &item.systemError);
    made.text = QString();
    if (lock)
        lock->lock();
    // This is set under the lock, since flush and dropKept read item.kept from the build thread.
    if (kept)
        item.kept = kept->file;
    item.state = ok ? Item::Done : Item::Failed;
    item.notWritten = !ok;
    return ok;
}

void PageWriter::work()
{
    std::unique_ptr<ThreadState> own;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;  // the workers' cancel point: before each page
        // Items before front_ are gone, so next_ is raised to it; upload entries need no making
        // and are passed over.
        next_ = std::max(next_, front_);
        const qsizetype end = front_ + qsizetype(items_.size());
        while (next_ < end && !items_[std::size_t(next_ - front_)].page)
            ++next_;
        if (next_ == end) {
            ++idle_;
            wake_.wait(lock);
            --idle_;
            continue;
        }
        // A deque keeps its elements in place when others are added or taken from the front,
        // and an item is taken from the front only once it is done.
        Item& item = items_[std::size_t(next_ - front_)];
        ++next_;
        item.state = Item::Running;
        makeAndWrite(item, own, &lock);
        // This is lowered whatever the outcome, which lets write queue again and lets finish see
        // the end.
        --inFlight_;
        done_.notify_all();
    }
}

StepResult PageWriter::report(Item failed)
{
    // failed_ makes later calls return at once. stopWorkers runs without the mutex held, because
    // exiting workers need it.
    failed_ = true;
    stopWorkers();
    // Checked in this order: the maker's exception, then a file not written, then the merge
    // status. Silent gives MergeFailed without a message.
    if (failed.error)
        std::rethrow_exception(failed.error);
    if (failed.notWritten)
        notWritten(failed.path, failed.whyNot, failed.systemError);
    switch (failed.merge.status) {
    case MergeResult::Status::Reported:
        ctx_.messaggi.warning(reportedMessage(ctx_, failed.merge));
        return StepResult::MergeFailed;
    case MergeResult::Status::RuntimeError:
        throw BuildError(failed.merge.errorNumber, failed.merge.errorDescription,
                         {failed.merge.errorFile, failed.merge.errorLine, failed.merge.errorCause, failed.path},
                         failed.merge.systemError);
    case MergeResult::Status::Silent:
    case MergeResult::Status::Ok:
        break;
    }
    return StepResult::MergeFailed;
}

StepResult PageWriter::flush(std::unique_lock<std::mutex>& lock)
{
    while (!items_.empty()) {
        Item& item = items_.front();
        if (item.page && item.state == Item::Failed) {
            // The item is moved out and the lock dropped before report, whose stopWorkers joins
            // threads that need the mutex.
            Item failed = std::move(item);
            lock.unlock();
            return report(std::move(failed));
        }
        // An unfinished page stops the flush, so no later item, not even an upload entry, goes
        // ahead of it.
        if (item.page && item.state != Item::Done)
            return StepResult::Done;
        if (!item.page)
            ctx_.uploads.add(item.path);
        else if (!item.kept.isEmpty())
            ctx_.staging->keep(item.path, std::exchange(item.kept, QString()), PlaceFailure::Page);
        items_.pop_front();
        ++front_;
    }
    return StepResult::Done;
}

StepResult PageWriter::addEntry(const QString& path)
{
    if (failed_)
        return StepResult::MergeFailed;
    if (workers_.empty()) {
        ctx_.uploads.add(path);
        return StepResult::Done;
    }
    std::unique_lock lock(mutex_);
    // The entry is queued anyway, so it reaches the upload list after every page queued before it.
    items_.push_back(Item{front_ + qsizetype(items_.size()), path, {}, text::Encoding::Utf8, false});
    return flush(lock);
}

StepResult PageWriter::write(const QString& path, Maker make, text::Encoding encoding)
{
    if (failed_)
        return StepResult::MergeFailed;
    if (workers_.empty()) {
        Item item{0, path, std::move(make), encoding, true};
        if (makeAndWrite(item, own_, nullptr))
            return StepResult::Done;
        return report(std::move(item));
    }
    // A few pages per worker are held at most, so memory stays bounded.
    const int limit = int(workers_.size()) * 4;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return inFlight_ < limit; });
    const StepResult r = flush(lock);
    if (r != StepResult::Done)
        return r;
    items_.push_back(Item{front_ + qsizetype(items_.size()), path, std::move(make), encoding, true});
    ++inFlight_;
    // A busy worker finds the page by itself when it is done with its own.
    const bool wake = idle_ > 0;
    lock.unlock();
    if (wake)
        wake_.notify_one();
    return StepResult::Done;
}

StepResult PageWriter::finish()
{
    if (workers_.empty() || failed_)
        return StepResult::Done;
    std::unique_lock lock(mutex_);
    // With nothing in flight, every page has ended, so the flush empties the queue or reports the
    // first failure.
    done_.wait(lock, [&] { return inFlight_ == 0; });
    return flush(lock);
}

StepResult PageWriter::cancel()
{
    if (workers_.empty() || failed_)
        return StepResult::Cancelled;
    // Workers stop before their next page. Done items at the front are flushed in order, the rest
    // have their kept files deleted, and a failure found by the flush wins over Cancelled.
    stopWorkers();
    std::unique_lock lock(mutex_);
    const StepResult r = flush(lock);
    dropKept();
    items_.clear();
    return r == StepResult::Done ? StepResult::Cancelled : r;
}

}  // namespace orv::generator
