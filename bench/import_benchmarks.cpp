// import-benchmarks: the import of the 30,000-article Access file of tests/data/access into an
// empty catalogue (import_30k) and the same import again over it, every article updated
// (reimport_30k); each the median of three runs of import-catalogue, which times the import alone.
// The articles imported are checked against the file's count every run.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <vector>

namespace {

const char* const kProgram = "import-benchmarks";
const int kArticles = 29950;

// The import's time in ms; the program ends when the import failed or the count is not the file's.
double importOnce(const QString& tool, const QString& catalogue)
{
    const QString out = orv::bench::runTool(
        kProgram, tool,
        {catalogue, QStringLiteral(ORV_ACCESS_DATA_DIR "/qx2_large.mdb"), QStringLiteral("0"),
         QStringLiteral("111010")});
    const auto m = QRegularExpression(QStringLiteral("import: (\\d+) ms, (\\d+) articles")).match(out);
    if (!m.hasMatch() || m.captured(2).toInt() != kArticles)
        orv::bench::die(kProgram, QStringLiteral("import-catalogue said: ") + out);
    return m.captured(1).toDouble();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString tool = dir + QStringLiteral("/import-catalogue");
    const QString catalogue = dir + QStringLiteral("/import-work/catalogue");
    std::vector<double> first, again;
    for (int run = 0; run < 3; ++run) {
        QDir(catalogue).removeRecursively();
        first.push_back(importOnce(tool, catalogue));
        again.push_back(importOnce(tool, catalogue));
    }
    QDir(dir + QStringLiteral("/import-work")).removeRecursively();
    orv::bench::report("import_30k", orv::bench::medianOf(first), "ms");
    orv::bench::report("reimport_30k", orv::bench::medianOf(again), "ms");
    return 0;
}
