#pragma once
// The floor of the site build: the same files written from memory by plain writes, as fast as
// the machine takes them, with no page made.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orv::bench {

struct FloorRun {
    double ms = 0;             // writing only, the folders made included
    std::int64_t bytes = 0;
    int files = 0;
};

// Reads every file below folders into memory, then writes them with threads threads into
// target (made anew; folder i's files under target/<i>) and removes target again. An empty
// result (files 0) when a file could not be read or written; why says which.
FloorRun writeFloor(const QStringList& folders, const QString& target, int threads, QString* why);

}  // namespace orv::bench
