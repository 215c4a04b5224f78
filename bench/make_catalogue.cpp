// make-catalogue <folder> [--older-format] [--articles N] [--departments N]: a large catalogue
// for benchmarks and manual trials (50,000 articles in 1,000 departments unless told).
#include "CatalogueGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Exit status 2 marks a wrong command line, 1 a failed make.
int usage()
{
    std::fprintf(stderr, "usage: make-catalogue <folder> [--older-format] [--articles N] "
                         "[--departments N]   (N: articles 0 or more, departments 1 or more)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool older = false;
    orv::bench::CatalogueSize size;
    QStringList folders;
    // Options and the folder may come in any order; --articles and --departments take the next
    // argument as their value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--older-format")) {
            older = true;
        } else if (a == QLatin1String("--articles") || a == QLatin1String("--departments")) {
            bool ok = false;
            // A missing or non-numeric value leaves ok false, which ends in usage.
            const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            const bool articles = a == QLatin1String("--articles");
            // Articles may be 0 but departments must be at least 1, so "--departments 0" is
            // refused.
            if (!ok || n < (articles ? 0 : 1))
                return usage();
            (articles ? size.articles : size.departments) = n;
            ++i;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            folders << a;
        }
    }
    // Exactly one folder is accepted.
    if (folders.size() != 1)
        return usage();
    // A program folder of our own: the user's is never read or written.
    QTemporaryDir home;
    // The temporary folder and this setting last until main returns, when home is removed.
    qputenv("ORVANTA_HOME", home.path().toUtf8());
    QString error;
    if (!orv::bench::makeCatalogue(QDir(folders[0]).absolutePath(), home.path(),
                                   QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), older, &error,
                                   size)) {
        std::fprintf(stderr, "make-catalogue: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
