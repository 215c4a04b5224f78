#pragma once
// A few threads that run one job over the numbers 0 .. n-1, in order, while the thread that
// started it goes on: it asks for each number when it needs its result, and runs the number
// itself when no worker has taken it yet.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::generator {

class WorkerPool {
public:
    // threads counts the calling thread: 1 (or less) leaves every number to need().
    explicit WorkerPool(int threads);
    ~WorkerPool();  // stops the job, then the workers
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return int(workers_.size()) + 1; }
    // Stops the job before (see stop) and starts job(i) for i from 0 to n - 1 on the workers.
    // job must catch what it throws; it is kept until the next start or stop.
    void start(int n, std::function<void(int)> job);
    // Returns once number i is done; all numbers below i must have been needed before.
    void need(int i);
    // No more numbers of the job are taken; returns once none is running, the job dropped.
    void stop();

private:
    void work();
    // Runs number i, taken under lock, and marks it done.
    void runTaken(int i, std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(int)> job_;
    std::vector<char> finished_;  // per number of the job
    int count_ = 0;
    int next_ = 0;     // the next number to take
    int running_ = 0;  // numbers taken and not finished
    int sleeping_ = 0;  // workers waiting for a number
    bool waiting_ = false;  // the starting thread waits for a number
    bool quit_ = false;
};

}  // namespace orv::generator
