// Makes the word index of search data files as a build makes it at its end, for the tests of the
// search script: search_index [--threads N] [--mark] <data.csv>... prints the index of each one
// made or kept, one a line. With --mark, each data file is first written again as a build writes
// it where there was none: its head line in front of the lines after the file's own first line.
#include "generator/SearchData.h"
#include "generator/SearchIndex.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

bool writeMarked(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = in.readAll();
    in.close();
    const qsizetype nl = data.indexOf('\n');
    data = nl < 0 ? QByteArray() : data.mid(nl + 1);
    // Written as a first build writes it, with nothing there to compare with.
    if (!QFile::remove(path))
        return false;
    orv::generator::SearchDataFile out;
    out.open(path, orv::text::Encoding::Utf8);
    out.writeMarkedHead();
    out.write(QString::fromUtf8(data));
    out.close();
    return out.inPlace();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int threads = 1;
    bool mark = false;
    for (;;) {
        if (args.size() >= 2 && args[0] == QLatin1String("--threads")) {
            threads = args[1].toInt();
            args = args.mid(2);
        } else if (!args.isEmpty() && args[0] == QLatin1String("--mark")) {
            mark = true;
            args = args.mid(1);
        } else {
            break;
        }
    }
    if (args.isEmpty() || threads < 1) {
        std::fprintf(stderr, "usage: search_index [--threads N] [--mark] <data.csv>...\n");
        return 2;
    }
    orv::generator::SearchIndexes indexes;
    for (const QString& path : args) {
        if (mark && !writeMarked(path)) {
            std::fprintf(stderr, "%s: not written\n", qPrintable(path));
            return 1;
        }
        indexes.add(path);
    }
    for (const QString& index : indexes.make(threads))
        std::printf("%s\n", qPrintable(index));
    return 0;
}
