#include "BuildBenchmarks.h"

#include "BenchSupport.h"

#include "platform/db/Database.h"
#include "store/CopiaCartella.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>


#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace orv::bench {

namespace {

[[noreturn]] void fail(const QString& why)
{
    die("run-benchmarks", why);
}

struct Build {
    double ms = 0;      // the build's own time, without the opening
    double peakMb = 0;  // the build process's peak resident memory
    int threads = 0;    // the build's thread count
};

// Runs the build tool on the catalogue (with options before it).
Build timedBuild(const QString& tool, const QString& catalogue, const QString& home,
                 const QStringList& options = {})
{
    // Each build starts with nothing of an earlier run waiting to be written back, as the
    // floor does.
    ::sync();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(tool, options + QStringList{catalogue, home});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("build-catalogue failed on ") + catalogue);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("build: (\\d+) ms")).match(out);
    if (!m.hasMatch())
        fail(QStringLiteral("build-catalogue printed no time: ") + out);
    const auto peak = QRegularExpression(QStringLiteral("peak: (\\d+) KB")).match(out);
    const auto threads = QRegularExpression(QStringLiteral("(\\d+) threads")).match(out);
    return {m.captured(1).toDouble(), peak.captured(1).toDouble() / 1024.0,
            threads.captured(1).toInt()};
}

// write-floor run on folders into target: the time of the writing (ms) and the MB written.
std::pair<double, double> writeFloor(const QString& target, const QStringList& folders, int threads)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(ORV_WRITE_FLOOR),
            QStringList{QStringLiteral("--threads"), QString::number(std::max(1, threads)), target} + folders);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("write-floor failed on ") + folders.join(QStringLiteral(", ")));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("write: (\\d+) ms, (\\d+) MB")).match(out);
    if (!m.hasMatch())
        fail(QStringLiteral("write-floor printed no time: ") + out);
    return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

// A fresh copy of source in work.
void freshCopy(const QString& source, const QString& work)
{
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work))
        fail(work + QStringLiteral(": cannot be made"));
    orv::store::CopiaCartella(source, work);
}

qint64 folderBytes(const QStringList& folders)
{
    qint64 total = 0;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
    }
    return total;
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

}  // namespace

void runBuildBenchmarks(const QString& source, const QString& work, const QString& home,
                        const QString& buildTool, int repeats)
{
    repeats = std::clamp(repeats, 1, 3);
    std::vector<double> full, floor, nochange, onechange;
    double floorMb = 0, peakMb = 0;
    int written = 0, writtenOne = 0;
    int threads = 0;
    for (int i = 0; i < repeats; ++i) {
        freshCopy(source, work);
        const Build b = timedBuild(buildTool, work, home);
        full.push_back(b.ms);
        threads = b.threads;
        // The site and scripts folders of the catalogue as the opening settles them.
        const QStringList outputs{work + QStringLiteral("/online"), work + QStringLiteral("/scripts")};
        // The floor: the same files written from memory, as many threads as the build has.
        const auto [floorMs, bytes] = writeFloor(work + QStringLiteral("/floor"), outputs, b.threads);
        floor.push_back(floorMs);
        floorMb = bytes;
        // Files put in place anew by a build.
        const auto countWritten = [&](const QMap<QString, FileState>& before) {
            const auto after = files(outputs);
            int n = 0;
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                if (!before.contains(it.key()) || !(before.value(it.key()) == it.value()))
                    ++n;
            return n;
        };
        auto before = files(outputs);
        const Build same = timedBuild(buildTool, work, home);
        nochange.push_back(same.ms);
        written = countWritten(before);
        before = files(outputs);
        const Build one = timedBuild(buildTool, work, home, {QStringLiteral("--change-price")});
        onechange.push_back(one.ms);
        peakMb = std::max({peakMb, b.peakMb, same.peakMb, one.peakMb});
        writtenOne = countWritten(before);
    }
    report("build_full_50k", medianOf(full), "ms");
    report("build_threads", threads, "threads");
    report("build_floor_50k", medianOf(floor), "ms");
    report("build_floor_bytes", floorMb, "MB");
    report("build_full_over_floor", 100.0 * medianOf(full) / std::max(1.0, medianOf(floor)), "%");
    report("build_nochange_50k", medianOf(nochange), "ms");
    report("build_nochange_files_written", written, "files");
    report("build_onechange_50k", medianOf(onechange), "ms");
    report("build_onechange_files_written", writtenOne, "files");
    // As each build printed it: a child's own figure, whatever this process held when it started it.
    report("build_peak_rss", peakMb, "MB");
    QDir(work).removeRecursively();
}

void runSizeBenchmarks(const QString& folder, const QString& home, const QString& sqlFolder,
                       const QString& buildTool)
{
    const QByteArray version = QByteArray::number(kGeneratorVersion);
    for (const int articles : {12500, 25000, 50000, 100000}) {
        const QString source = folder + QStringLiteral("/catalogue-%1").arg(articles);
        const QString stamp = source + QStringLiteral(".version");
        QFile stampFile(stamp);
        if (!stampFile.open(QIODevice::ReadOnly) || stampFile.readAll().trimmed() != version) {
            std::fprintf(stderr, "run-benchmarks: generating %s ...\n", qPrintable(source));
            QFile::remove(stamp);
            QDir(source).removeRecursively();
            CatalogueSize size;
            size.articles = articles;
            QString error;
            if (!makeCatalogue(source, home, sqlFolder, false, &error, size))
                fail(error);
            QFile out(stamp);
            if (!out.open(QIODevice::WriteOnly) || out.write(version) != version.size())
                fail(stamp + QStringLiteral(": cannot be written"));
        }
        const QString work = folder + QStringLiteral("/work-sizes");
        freshCopy(source, work);
        const Build b = timedBuild(buildTool, work, home);
        const QByteArray n = QByteArray::number(articles);
        report(QByteArray("build_full_" + n).constData(), b.ms, "ms");
        report(QByteArray("output_" + n).constData(),
               double(folderBytes({work + QStringLiteral("/online"),
                                   work + QStringLiteral("/scripts")}))
                   / 1e6,
               "MB");
        report(QByteArray("peak_rss_" + n).constData(), b.peakMb, "MB");
        QDir(work).removeRecursively();
    }
}

namespace {

// 4,000 copies of the department menu tag before the end of the template's results page, which
// the build also copies into the scripts folder with its links made absolute.
void addTagCopies(const QString& page)
{
    QFile in(page);
    if (!in.open(QIODevice::ReadOnly))
        fail(page + QStringLiteral(": cannot be read"));
    QByteArray bytes = in.readAll();
    in.close();
    QByteArray copies;
    for (int i = 0; i < 4000; ++i)
        copies += "<<1-repartimenu>>\r\n";
    const qsizetype end = bytes.toLower().indexOf("</body>");
    bytes.insert(end < 0 ? bytes.size() : end, copies);
    QFile out(page);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        fail(page + QStringLiteral(": cannot be written"));
}

}  // namespace

void runDemoBenchmarks(const QString& folder, const QString& home, const QString& dataFolder,
                       const QString& buildTool, int repeats)
{
    const QString demo = folder + QStringLiteral("/demo-catalogue");
    QDir(demo).removeRecursively();
    QString error;
    if (!QDir().mkpath(demo)
        || !orv::store::ensureEmptyCatalogue(demo, dataFolder + QStringLiteral("/new"), &error)
        || !orv::store::ensureDemoCatalogue(demo, dataFolder + QStringLiteral("/demo"), &error))
        fail(demo + QStringLiteral(": ") + error);
    const QString work = folder + QStringLiteral("/work-demo");

    // The program folder with the template page changed.
    const QString tagsHome = folder + QStringLiteral("/home-4000-tags");
    freshCopy(home, tagsHome);
    addTagCopies(tagsHome + QStringLiteral("/template/Brezza/results.htm"));

    // 1 MB of link lines in the shop's title, which every page writes (the one-line settings such
    // as the e-mail address are refused past 10,000 characters before the build writes anything).
    QString links;
    while (links.size() < 1000000)
        links += QStringLiteral("<a href=\"p.htm\">x</a>\r\n");

    // The median of the demo shop's builds, each from a fresh copy changed by change.
    const auto demoBuild = [&](const QString& programFolder, const std::function<void()>& change) {
        std::vector<double> ms;
        for (int i = 0; i < repeats; ++i) {
            freshCopy(demo, work);
            if (change)
                change();
            ms.push_back(timedBuild(buildTool, work, programFolder).ms);
        }
        return medianOf(ms);
    };
    report("build_demo", demoBuild(home, {}), "ms");
    report("build_demo_1mb_setting", demoBuild(home, [&] {
               orv::db::Database db;
               db.open(work + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
               db.exec(QStringLiteral("UPDATE generale SET titolo = ?"), {links});
           }), "ms");
    report("build_demo_4000_tags", demoBuild(tagsHome, {}), "ms");
    QDir(work).removeRecursively();
    QDir(tagsHome).removeRecursively();
}

}  // namespace orv::bench
