// write-floor [--threads N] <target> <folder>...: the floor of the site build. Reads every file
// below the folders (a built site and its scripts) into memory, then writes them into target
// with N threads (8 unless told), prints the time of the writing alone
// ("write: 1234 ms, 1550 MB, 48123 files, 8 threads") and removes target again.
#include "WriteFloor.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int threads = 8;
    if (const int at = int(args.indexOf(QStringLiteral("--threads"))); at >= 0 && at + 1 < args.size()) {
        threads = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: write-floor [--threads N] <target> <folder>...\n");
        return 2;
    }
    QString why;
    const auto run = orv::bench::writeFloor(args.mid(1), QDir(args[0]).absolutePath(), threads, &why);
    if (run.files == 0) {
        std::fprintf(stderr, "write-floor: %s\n", qPrintable(why.isEmpty() ? QStringLiteral("no file") : why));
        return 1;
    }
    std::printf("write: %.0f ms, %.0f MB, %d files, %d threads\n", run.ms, double(run.bytes) / 1e6,
                run.files, threads);
    return 0;
}
