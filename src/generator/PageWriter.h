#pragma once
// Makes and writes the finished department pages of a language (the second merge, encode, compare
// with the file there, write) in worker threads, while the build's thread goes on with the
// article rows and the first merges. The upload-list entries go through it too, so that the list
// keeps the order and the content a one-thread build gives it, on every way out: an entry is
// added once every page before it is written, and a page is written only once every page before
// it is made, so after a failure nothing later is on disk.
#include "generator/BuildContext.h"
#include "generator/Make.h"
#include "platform/text/Text.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::generator {

// The build's thread count: ORV_BUILD_THREADS when it is a number from 1, else the core count.
int buildThreads();

class PageWriter {
public:
    // What a thread keeps between the pages it makes (its own template processor): made by a
    // maker when it first needs it, dropped with the writer.
    struct ThreadState {
        virtual ~ThreadState() = default;
    };
    // Makes a page's text (MergeResult::text) or gives the merge's failure. Runs on a worker, so
    // it reads only what it holds and the thread's own state.
    using Maker = std::function<MergeResult(std::unique_ptr<ThreadState>& own)>;

    // threads 1 (or less): every page is made and written at once on the build's thread.
    PageWriter(BuildContext& ctx, int threads);
    ~PageWriter();  // stops the workers before their next page and waits for them
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // The calls below report the first page, in page order, that could not be made or written:
    // a merge failure that tells the person is shown and gives MergeFailed, a silent one gives
    // MergeFailed, a run-time failure or a page not written is thrown as BuildError.

    // The upload-list entry of a page made.
    StepResult addEntry(const QString& path);
    // A page to make; it is written followed by CR LF unless the file already holds that text.
    StepResult write(const QString& path, Maker make, text::Encoding encoding);
    // Waits for every page handed over and adds the remaining entries.
    StepResult finish();
    // A cancel: the workers stop before their next page; the pages already begun are finished
    // and the entries before the first page not begun are added (what a one-thread build leaves
    // when cancelled before that page). Cancelled, unless a page before failed.
    StepResult cancel();

private:
    struct Item {
        Item(qsizetype n, QString p, Maker m, text::Encoding e, bool isPage)
            : number(n), path(std::move(p)), make(std::move(m)), encoding(e), page(isPage)
        {
        }
        qsizetype number = 0;  // build order
        QString path;
        Maker make;
        text::Encoding encoding = text::Encoding::Utf8;
        bool page = false;
        enum State { Waiting, Running, Made, Done, Failed, Dropped } state = Waiting;
        MergeResult merge;          // Failed: the merge's failure, unless one of these is set
        std::exception_ptr error;   // Failed: what the maker threw
        bool notWritten = false;    // Failed: the file could not be written
        QString whyNot;             // notWritten: why, in Italian
        int systemError = 0;        // notWritten: the system's error number
        QString kept;               // Done, with staging: the new file waiting for its turn
    };
    // Removes the files of the pages that will not come to the front.
    void dropKept();
    void work();
    // Makes and writes a page on the calling thread; false with item's failure set.
    bool makeAndWrite(Item& item, std::unique_ptr<ThreadState>& own, std::unique_lock<std::mutex>* lock);
    // 1 when every page before number is made, -1 when one of them failed, 0 while one is not.
    int earlierPages(qsizetype number) const;
    // Adds the entries at the front whose earlier pages are written; reports a failed page.
    StepResult flush(std::unique_lock<std::mutex>& lock);
    StepResult report(Item failed);
    void stopWorkers();

    BuildContext& ctx_;
    std::vector<std::thread> workers_;
    std::unique_ptr<ThreadState> own_;  // the build thread's, with one thread
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Item> items_;  // not yet added or written, in build order
    qsizetype front_ = 0;     // build-order number of items_.front()
    qsizetype next_ = 0;      // build-order number from which workers look for a waiting page
    int inFlight_ = 0;        // pages handed over and not yet done
    int idle_ = 0;            // workers waiting for a page
    bool stop_ = false;
    bool failed_ = false;     // a failure was reported: nothing more is added or awaited
};

}  // namespace orv::generator
