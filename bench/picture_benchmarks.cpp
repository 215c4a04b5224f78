// picture-benchmarks: the picture chooser's reduced save of a 24-megapixel picture (fitted into
// 180 x 180, stretched and written as a JPEG into work under a new name), the JPEG writer on the
// whole 24-megapixel picture, the same save from a 24-megapixel JPEG file read first, and the search for unused pictures on the 50,000-article catalogue
// with 20,000 files in work. Prints one line per figure, each the median of ORV_BENCH_REPEAT
// runs (5).
#include "BenchSupport.h"

#include "images/PictureRules.h"
#include "images/UnusedPictures.h"
#include "images/WorkPictures.h"
#include "images/cDIBSection.h"
#include "images/mIntelJPEGLibrary.h"
#include "platform/db/Database.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/OpenCatalog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using orv::store::catalogState;

[[noreturn]] void die(const QString& why)
{
    orv::bench::die("picture-benchmarks", why);
}

void report(const char* name, double ms)
{
    std::printf("%s: %.0f ms\n", name, ms);
    std::fflush(stdout);
}

// A photograph-like 6000 x 4000 picture: gradients and some shapes, so the encoder has detail.
QImage photo()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 255) / 6000, (y * 255) / 4000, ((x ^ y) & 0xff));
    }
    QPainter p(&image);
    for (int i = 0; i < 200; ++i)
        p.fillRect((i * 397) % 5800, (i * 211) % 3800, 150, 90, QColor::fromHsv((i * 37) % 360, 200, 220));
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    // The 50,000-article catalogue, its work folder filled further below.
    const orv::bench::BenchCatalogue bench = orv::bench::benchCatalogue("picture-benchmarks", dir, false);
    const int repeats = orv::bench::repeatCount();

    const QString out = dir + QStringLiteral("/out");
    const QImage big = photo();
    report("fit_and_write_24mp_jpeg",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   QDir(out).removeRecursively();
                   QDir().mkpath(out);
               },
               [&] {
                   const auto size = orv::images::fitSize(big.width(), big.height(), 180, 180);
                   const auto stored = orv::images::storeReduced(
                       orv::images::reducedPicture(big, size.width, size.height), out,
                       QStringLiteral("Foto.jpg"));
                   if (stored.name.isEmpty())
                       die(stored.error);
               }));
    report("write_24mp_jpeg",
           orv::bench::timedMedian(
               repeats, [&] { QDir().mkpath(out); },
               [&] {
                   cDIBSection dib;
                   dib.CreateFromPicture(big);
                   orv::images::WriteJPEGFile(dib, out + QStringLiteral("/grande.jpg"),
                                              orv::images::kJpegQuality);
               }));
    // The whole way from a 24-megapixel JPEG file: read as the preview reads it, then fitted and
    // written.
    report("read_fit_and_write_24mp_jpeg",
           orv::bench::timedMedian(
               repeats, [] {},
               [&] {
                   QImageReader reader(out + QStringLiteral("/grande.jpg"));
                   reader.setAutoTransform(true);
                   const QImage read = reader.read();
                   if (read.size() != big.size())
                       die(QStringLiteral("the 24-megapixel JPEG did not read back"));
                   const auto size = orv::images::fitSize(read.width(), read.height(), 180, 180);
                   const auto stored = orv::images::storeReduced(
                       orv::images::reducedPicture(read, size.width, size.height), out,
                       QStringLiteral("Grande.jpg"));
                   if (stored.name.isEmpty())
                       die(stored.error);
               }));
    QDir(out).removeRecursively();

    // 20,000 files in the catalogue's work: one in four named by a record. The last one made tells
    // that they are there (a regenerated catalogue has none).
    const QString catalogue = bench.catalogue;
    const QString work = catalogue + QStringLiteral("/work");
    const QString last = work + QStringLiteral("/inutile_19999.jpg");
    if (!QFileInfo::exists(last)) {
        std::fprintf(stderr, "picture-benchmarks: filling %s ...\n", qPrintable(work));
        orv::db::Database db;
        db.open(catalogue + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Shared);
        const auto used = db.query(QStringLiteral(
            "SELECT DISTINCT immagine0 FROM articoli WHERE immagine0 <> '' LIMIT 5000"));
        QStringList names;
        for (const auto& row : used.rows)
            names << row.value(0).toString();
        db.close();
        while (names.size() < 20000)
            names << QStringLiteral("inutile_%1.jpg").arg(names.size(), 5, 10, QLatin1Char('0'));
        for (const QString& name : names) {
            QFile f(work + u'/' + name);
            if (!f.open(QIODevice::WriteOnly))
                die(f.fileName() + QStringLiteral(": cannot be written"));
        }
        if (!QFileInfo::exists(last))
            die(last + QStringLiteral(" was not made"));
    }
    catalogState().CartellaCatalogo = catalogue;
    if (orv::store::ApriCatalogo() != 1)
        die(QStringLiteral("the catalogue did not open"));
    qsizetype unused = 0;
    report("unused_pictures_50k_20000_files",
           orv::bench::timedMedian(
               repeats, [] {},
               [&] {
                   const QString work = orv::images::workFolder(catalogState().CartellaCatalogo);
                   const QStringList candidates = orv::images::pictureCandidates(work);
                   unused = orv::images::unusedPictures(
                                candidates, orv::images::picturesInUse(*catalogState().dbCatalogo))
                                .size();
               }));
    if (unused < 15000 || unused >= 20000)
        die(QStringLiteral("unexpected count of unused pictures: %1").arg(unused));
    orv::store::closeCatalogue();
    return 0;
}
