// make-catalogue <folder> [--older-format]: a large catalogue for benchmarks and manual trials.
#include "CatalogueGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool older = args.contains(QStringLiteral("--older-format"));
    QStringList rest = args;
    rest.removeAll(QStringLiteral("--older-format"));
    if (rest.size() != 1) {
        std::fprintf(stderr, "usage: make-catalogue <folder> [--older-format]\n");
        return 2;
    }
    // A program folder of our own: the user's is never read or written.
    QTemporaryDir home;
    qputenv("ORVANTA_HOME", home.path().toUtf8());
    QString error;
    if (!orv::bench::makeCatalogue(QDir(rest[0]).absolutePath(), home.path(),
                                   QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), older, &error)) {
        std::fprintf(stderr, "make-catalogue: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
