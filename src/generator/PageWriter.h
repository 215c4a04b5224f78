#pragma once
// Writes the finished department pages of a language (encode, compare with the file there, write)
// in worker threads, while the build's thread goes on merging. The upload-list entries go through
// it too, so that the list keeps the order and the content a one-thread build gives it, on every
// way out: an entry is added once every page before it is written.
#include "generator/BuildContext.h"
#include "platform/text/Text.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::generator {

// The build's thread count: ORV_BUILD_THREADS when it is a number from 1, else the core count.
int buildThreads();

class PageWriter {
public:
    // threads 1 (or less): every page is written at once on the build's thread, as before.
    PageWriter(BuildContext& ctx, int threads);
    ~PageWriter();  // stops the workers before their next page and waits for them
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // The upload-list entry of a page made.
    void addEntry(const QString& path);
    // A finished page, followed by CR LF unless the file already holds that text. Throws
    // BuildError for the first page, in page order, that could not be written.
    void write(const QString& path, QString text, text::Encoding encoding);
    // Waits for every page handed over and adds the remaining entries; throws as write.
    void finish();
    // A cancel: the workers stop before their next page; the pages already begun are finished
    // and the entries before the first page not begun are added (what a one-thread build leaves
    // when cancelled before that page).
    void cancel();

private:
    struct Item {
        QString path;
        QString text;
        text::Encoding encoding = text::Encoding::Utf8;
        bool page = false;
        enum State { Waiting, Running, Done, Failed } state = Waiting;
    };
    void work();
    // Adds the entries at the front whose earlier pages are written; throws for a failed page.
    void flush(std::unique_lock<std::mutex>& lock);
    void stopWorkers();

    BuildContext& ctx_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Item> items_;  // not yet added or written, in build order
    qsizetype front_ = 0;     // build-order number of items_.front()
    qsizetype next_ = 0;      // build-order number from which workers look for a waiting page
    int inFlight_ = 0;        // pages handed over and not yet done
    bool stop_ = false;
};

}  // namespace orv::generator
