#pragma once
// What the benchmark programs share: their surroundings, the repeat count and the median of timed
// runs.
#include "CatalogueGenerator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace orv::bench {

[[noreturn]] inline void die(const char* program, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(why));
    std::exit(1);
}

// One figure a line ("open_50k: 640 ms"), printed at once.
inline void report(const char* name, double value, const char* unit)
{
    std::printf("%s: %.0f %s\n", name, value, unit);
    std::fflush(stdout);
}

// ORV_BENCH_REPEAT when it is a number from 1, else 5.
inline int repeatCount()
{
    const int n = qEnvironmentVariableIntValue("ORV_BENCH_REPEAT");
    return n > 0 ? n : 5;
}

// 0 for no value.
inline double medianOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// The median in ms of repeats runs of measured, each after an untimed prepare and followed by an
// untimed check.
inline double timedMedian(int repeats, const std::function<void()>& prepare,
                          const std::function<void()>& measured,
                          const std::function<void()>& check = {})
{
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        measured();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (check)
            check();
    }
    return medianOf(std::move(ms));
}

// A benchmark's program folder under dir (see prepareBenchFolders) and its kept 50,000-article
// catalogue dir/catalogue-50k (older format or current, see ensureCatalogue); the program ends
// with the reason when either cannot be made.
struct BenchCatalogue {
    QString home;
    QString catalogue;
};
inline BenchCatalogue benchCatalogue(const char* program, const QString& dir, bool olderFormat)
{
    QString error;
    BenchCatalogue b;
    b.home = prepareBenchFolders(dir, QStringLiteral(ORV_SOURCE_DATA_DIR), &error);
    if (b.home.isEmpty())
        die(program, error);
    b.catalogue = dir + QStringLiteral("/catalogue-50k");
    if (!ensureCatalogue(b.catalogue, b.home, QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), olderFormat, &error))
        die(program, error);
    return b;
}

// Runs a bench tool with env; its standard output, or the program's end with the tool's error stream.
inline QString runTool(const char* program, const QString& tool, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        die(program, tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())
                         + QString::fromLocal8Bit(p.readAllStandardOutput()));
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

}  // namespace orv::bench
