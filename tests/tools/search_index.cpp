// Makes the word index of search data files as a build makes it at its end, for the tests of the
// search script: search_index [--threads N] <data.csv>... prints the index of each one made or
// kept, one a line.
#include "generator/SearchIndex.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int threads = 1;
    if (args.size() >= 2 && args[0] == QLatin1String("--threads")) {
        threads = args[1].toInt();
        args = args.mid(2);
    }
    if (args.isEmpty() || threads < 1) {
        std::fprintf(stderr, "usage: search_index [--threads N] <data.csv>...\n");
        return 2;
    }
    orv::generator::SearchIndexes indexes;
    for (const QString& path : args)
        indexes.add(path);
    for (const QString& index : indexes.make(threads))
        std::printf("%s\n", qPrintable(index));
    return 0;
}
