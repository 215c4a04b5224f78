#include "generator/WorkerPool.h"

#include <algorithm>

namespace orv::generator {

WorkerPool::WorkerPool(int threads)
{
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void WorkerPool::take(std::unique_lock<std::mutex>& lock)
{
    // A number taken keeps the run open until it is done, so the job stays in reach.
    while (job_ && next_ < count_) {
        const int i = next_++;
        const std::function<void(int)>& job = *job_;
        lock.unlock();
        job(i);
        lock.lock();
        if (++finished_ == count_)
            done_.notify_all();
    }
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (job_ && next_ < count_); });
        if (stop_)
            return;
        take(lock);
    }
}

void WorkerPool::run(int n, const std::function<void(int)>& job)
{
    if (n <= 0)
        return;
    if (workers_.empty() || n == 1) {
        for (int i = 0; i < n; ++i)
            job(i);
        return;
    }
    std::unique_lock lock(mutex_);
    job_ = &job;
    count_ = n;
    next_ = 0;
    finished_ = 0;
    // As many workers as there are numbers for besides the caller's.
    for (int i = std::min(n - 1, int(workers_.size())); i > 0; --i)
        wake_.notify_one();
    take(lock);
    done_.wait(lock, [&] { return finished_ == count_; });
    job_ = nullptr;
}

}  // namespace orv::generator
