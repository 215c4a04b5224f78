#pragma once
// What tells a rebuild whether a department's articles changed: the digest of its articles as
// the catalogue holds them (every column, in the order its pages list them) and their number.
// It is the same for every language, so a run makes it once: on threads of its own, each with
// its own read connection, when the build has threads, else when it is first asked for.
#include "generator/PageFingerprint.h"
#include "platform/db/Database.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orv::generator {

// The articles of a department that are on the site, by ordinamento (a Null fuoricatalogo counts
// as false), with columns; the department's ID is bound. The pages and the digests read the same.
QString departmentArticlesQuery(const QString& columns);

class ArticleDigests {
public:
    using Digested = DepartmentArticles;

    // db: the run's connection; threads: how many may make the digests ahead (0: none); known:
    // every department's as the catalogue holds them now (see PageFingerprints::Articles), when
    // that is known, and nothing is read.
    ArticleDigests(db::Database& db, int threads, const QHash<QString, Digested>* known = nullptr);
    ~ArticleDigests();  // stops the makers
    ArticleDigests(const ArticleDigests&) = delete;
    ArticleDigests& operator=(const ArticleDigests&) = delete;

    // The articles of the department whose ID is id, as its pages bind it; waits while it is
    // being made, or reads it through db (the caller's connection) when no maker has it. Throws
    // what reading it threw.
    Digested get(const QString& id, db::Database& db);
    // Every department's, when every one was made without a failure.
    std::optional<QHash<QString, Digested>> all();

private:
    struct Slot {
        bool done = false;
        Digested value;
        std::exception_ptr error;
    };
    void make(db::Database& reader);

    std::vector<QString> ids_;      // the departments, in the order the languages take them
    QHash<QString, int> position_;  // id -> its slot
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<db::Database>> readers_;
    std::vector<std::thread> makers_;
};

}  // namespace orv::generator
