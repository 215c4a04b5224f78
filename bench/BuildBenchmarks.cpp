#include "BuildBenchmarks.h"

#include "store/CopiaCartella.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orv::bench {

namespace {

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "run-benchmarks: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs the build tool on the catalogue; returns the build's own time in ms (without the opening).
double build(const QString& tool, const QString& catalogue, const QString& home)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(tool, {catalogue, home});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("build-catalogue failed on ") + catalogue);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("build: (\\d+) ms")).match(out);
    if (!m.hasMatch())
        fail(QStringLiteral("build-catalogue printed no time: ") + out);
    return m.captured(1).toDouble();
}

struct FileState {
    qint64 size = 0;
    qint64 modified = 0;  // ms since the epoch
    qint64 changed = 0;   // status change time: a file put in place anew
    friend bool operator==(const FileState&, const FileState&) = default;
};

QMap<QString, FileState> files(const QStringList& folders)
{
    QMap<QString, FileState> result;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            result.insert(path, {info.size(), info.lastModified().toMSecsSinceEpoch(),
                                 info.fileTime(QFileDevice::FileMetadataChangeTime)
                                     .toMSecsSinceEpoch()});
        }
    }
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* name, double value, const char* unit)
{
    std::printf("%s: %.0f %s\n", name, value, unit);
    std::fflush(stdout);
}

}  // namespace

void runBuildBenchmarks(const QString& source, const QString& work, const QString& home,
                        const QString& buildTool, int repeats)
{
    repeats = std::clamp(repeats, 1, 3);
    std::vector<double> full, nochange;
    int written = 0;
    for (int i = 0; i < repeats; ++i) {
        QDir(work).removeRecursively();
        if (!QDir().mkpath(work))
            fail(work + QStringLiteral(": cannot be made"));
        orv::store::CopiaCartella(source, work);
        full.push_back(build(buildTool, work, home));
        // The site and scripts folders of the catalogue as the opening settles them.
        const QStringList outputs{work + QStringLiteral("/online"), work + QStringLiteral("/scripts")};
        const auto before = files(outputs);
        nochange.push_back(build(buildTool, work, home));
        const auto after = files(outputs);
        written = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()) || !(before.value(it.key()) == it.value()))
                ++written;
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    report("build_full_50k", median(full), "ms");
    report("build_nochange_50k", median(nochange), "ms");
    report("build_nochange_files_written", written, "files");
    report("build_peak_rss", double(usage.ru_maxrss) / 1024.0, "MB");
    QDir(work).removeRecursively();
}

}  // namespace orv::bench
