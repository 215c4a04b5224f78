/*
 * Runs one job over the numbers 0 .. n-1 on worker threads that share one mutex: a worker takes
 * next_ under the lock, runs the job unlocked, then marks the number in finished_. need() runs any
 * number not yet taken on the calling thread and then waits on done_. start() and the destructor
 * call stop() first, which stops the taking and waits until running_ is 0, so job_ is never
 * replaced under a running number.
 */
#include "generator/WorkerPool.h"

#include <algorithm>

namespace orv::generator {

WorkerPool::WorkerPool(int threads)
{
    // Starts at 1 because the calling thread counts as one of threads: threads 4 makes three
    // workers.
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    stop();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void WorkerPool::runTaken(int i, std::unique_lock<std::mutex>& lock)
{
    ++running_;
    // The job is not replaced while a number of it runs (stop waits for them).
    const std::function<void(int)>& job = job_;
    lock.unlock();
    job(i);
    lock.lock();
    finished_[std::size_t(i)] = 1;
    --running_;
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++sleeping_;
        // sleeping_ lets start() wake just one worker per number when fewer numbers than sleepers
        // are wanted.
        wake_.wait(lock, [&] { return quit_ || next_ < count_; });
        --sleeping_;
        if (quit_)
            return;
        runTaken(next_++, lock);
        // done_ is signalled only when need() waits or nothing runs (what stop waits for), not
        // after every number.
        if (waiting_ || running_ == 0)
            done_.notify_all();
    }
}

void WorkerPool::start(int n, std::function<void(int)> job)
{
    stop();
    std::unique_lock lock(mutex_);
    job_ = std::move(job);
    finished_.assign(std::size_t(std::max(n, 0)), 0);
    count_ = std::max(n, 0);
    next_ = 0;
    // One call when every sleeper is wanted.
    if (count_ >= sleeping_)
        wake_.notify_all();
    else
        for (int k = count_; k > 0; --k)
            wake_.notify_one();
}

void WorkerPool::need(int i)
{
    std::unique_lock lock(mutex_);
    if (i < 0 || i >= count_)
        return;
    while (next_ <= i)
        runTaken(next_++, lock);
    waiting_ = true;
    done_.wait(lock, [&] { return finished_[std::size_t(i)] != 0; });
    waiting_ = false;
}

void WorkerPool::stop()
{
    std::unique_lock lock(mutex_);
    // Setting next_ to count_ makes every worker's wait condition false, so no further number is
    // taken.
    next_ = count_;
    done_.wait(lock, [&] { return running_ == 0; });
    job_ = nullptr;
    count_ = next_ = 0;
    finished_.clear();
}

}  // namespace orv::generator
