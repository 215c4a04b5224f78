#pragma once
// A few threads that run one job over the numbers 0 .. n-1 together with the calling thread:
// the call returns when every number is done. The job must not depend on the order.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::generator {

class WorkerPool {
public:
    // threads counts the calling thread: 1 (or less) runs every job on the caller alone.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return int(workers_.size()) + 1; }
    // job(i) for every i from 0 to n - 1; job must catch what it throws.
    void run(int n, const std::function<void(int)>& job);

private:
    void work();
    // Takes and runs numbers of the current run until none is left.
    void take(std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;  // the current run's, else null
    int count_ = 0;
    int next_ = 0;
    int finished_ = 0;
    bool stop_ = false;
};

}  // namespace orv::generator
