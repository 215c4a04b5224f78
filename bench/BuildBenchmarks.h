#pragma once
// The site build's figures of run-benchmarks: a full build of the 50,000-article catalogue, a
// second build with nothing changed, the files that second build wrote and the build's peak memory.
#include <QString>

namespace orv::bench {

// Builds copies of the catalogue source (in work) with the build-catalogue program buildTool and
// the program folder home; prints build_full_50k, build_nochange_50k (medians of up to repeats,
// at most 3, runs), build_nochange_files_written and build_peak_rss.
void runBuildBenchmarks(const QString& source, const QString& work, const QString& home,
                        const QString& buildTool, int repeats);

}  // namespace orv::bench
