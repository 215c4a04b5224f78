#pragma once
// The site build's figures of run-benchmarks: a full build of the 50,000-article catalogue, a
// second build with nothing changed, the files that second build wrote and the build's peak
// memory; full builds of catalogues from 12,500 to 100,000 articles; the demo shop with a long
// setting and with a template holding one tag thousands of times.
#include <QString>

namespace orv::bench {

// Builds copies of the catalogue source (in work) with the build-catalogue program buildTool and
// the program folder home; prints build_full_50k, build_nochange_50k, build_onechange_50k (one
// article's price changed; medians of up to repeats, at most 3, runs), the files each rebuild
// wrote and build_peak_rss; after each full build, its floor: the same files written from memory
// by as many threads (build_floor_50k, build_floor_bytes, build_full_over_floor in percent).
void runBuildBenchmarks(const QString& source, const QString& work, const QString& home,
                        const QString& buildTool, int repeats);

// Full builds of catalogues of 12,500, 25,000, 50,000 and 100,000 articles in 1,000 departments,
// generated once into folder (made again when the generator's version changes): prints
// build_full_<n>, output_<n> (site and scripts folders) and peak_rss_<n>, one build each.
void runSizeBenchmarks(const QString& folder, const QString& home, const QString& sqlFolder,
                       const QString& buildTool);

// The demo shop of dataFolder/demo built as it ships, with 1 MB of links in one setting and with
// 4,000 copies of one tag in its template's results page: prints build_demo,
// build_demo_1mb_setting and build_demo_4000_tags (medians of repeats runs).
void runDemoBenchmarks(const QString& folder, const QString& home, const QString& dataFolder,
                       const QString& buildTool, int repeats);

}  // namespace orv::bench
