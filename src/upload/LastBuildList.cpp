#include "upload/LastBuildList.h"

#include "generator/MakePages.h"
#include "platform/fs/Fs.h"
#include "platform/text/Like.h"
#include "platform/db/Database.h"
#include "platform/text/Text.h"
#include "store/CatalogState.h"
#include "store/DataVersion.h"

#include <QDir>

#include <algorithm>

namespace orv::upload {

namespace {

// The upload list names files by their paths at build time. A list whose first entry, the
// catalogue's source.mdb, lies in another folder was built before the catalogue folder was
// renamed, moved or copied: its entries below that folder are read below this one. Output folders
// outside the catalogue folder stay as listed. Both texts upper-cased.
QString underThisCatalogue(const QString& list, const QString& catalogue)
{
    static const QString source = QStringLiteral("/SOURCE.MDB");
    if (!list.startsWith(QLatin1Char('#')))
        return list;
    qsizetype end = list.indexOf(source + QLatin1Char('#'));
    if (end < 0 && list.endsWith(source))
        end = list.size() - source.size();
    if (end <= 1)
        return list;
    const QString built = list.mid(1, end - 1);
    if (built == catalogue)
        return list;
    QString moved = list;
    moved.replace(QLatin1Char('#') + built + QLatin1Char('/'), QLatin1Char('#') + catalogue + QLatin1Char('/'));
    return moved;
}

} // namespace

LastBuildList::LastBuildList(const QString& catalogueFolder)
{
    const auto list = orv::text::readTextFile(catalogueFolder + QStringLiteral("/bvftp.dat"));
    if (!list)
        return;
    exists_ = true;
    QString text = list->text;
    // The stamp, the last entry: the list ends "#<stamp>#" when its build ended, "#<stamp>" while
    // it runs or after it was cut short.
    const bool closed = text.endsWith(QLatin1Char('#'));
    const qsizetype end = closed ? text.size() - 1 : text.size();
    const qsizetype open = end > 0 ? text.lastIndexOf(QLatin1Char('#'), end - 1) : -1;
    if (open >= 0 && orv::generator::BuildStamp::isStamp(text.mid(open + 1, end - open - 1))) {
        stamp_ = orv::generator::BuildStamp::parse(text.mid(open + 1, end - open - 1));
        // The files' entries, closed by their "#" only when the build ended.
        text.truncate(open + 1);
        if (!closed || !stamp_ || !stamp_->ended)
            text.chop(1);
    }
    text_ = underThisCatalogue(text.toUpper(), catalogueFolder.toUpper());
    // Each entry stands between two "#": looked up by name, not by searching the whole text once
    // per file, which on a large site took longer than the upload of one change.
    const QStringList entries = text_.split(QLatin1Char('#'));
    for (qsizetype i = 1; i + 1 < entries.size(); ++i)
        entries_.insert(entries.at(i));
}

bool LastBuildList::names(const QString& fullPath) const
{
    return fullPath.contains(QLatin1Char('#'))
               ? text_.contains(QLatin1Char('#') + fullPath.toUpper() + QLatin1Char('#'))
               : entries_.contains(fullPath.toUpper());
}

bool LastBuildList::fits(const QString& siteFolder, const QStringList& siteFiles,
                         const QString& scriptsFolder, const QStringList& scriptsFiles) const
{
    if (!stamp_ || !stamp_->ended || !text_.startsWith(QLatin1Char('#')) || !text_.endsWith(QLatin1Char('#'))
        || text_.size() < 2)
        return false;
    QSet<QString> unmatched = entries_;
    unmatched.remove(text_.mid(1, text_.indexOf(QLatin1Char('#'), 1) - 1));
    struct Folder {
        QString prefix;
        const QStringList& files;
        orv::generator::OutputFolder kind;
    };
    const Folder folders[] = {
        {siteFolder.toUpper() + QLatin1Char('/'), siteFiles, orv::generator::OutputFolder::Site},
        {scriptsFolder.toUpper() + QLatin1Char('/'), scriptsFiles, orv::generator::OutputFolder::Scripts}};
    for (const Folder& folder : folders) {
        for (const QString& name : folder.files) {
            const QString path = folder.prefix + name.toUpper();
            if (!path.contains(QLatin1Char('#'))) {
                unmatched.remove(path);
            } else if (names(path)) {
                // Listed in pieces: "#" splits its entry.
                for (const QString& piece : path.split(QLatin1Char('#')))
                    unmatched.remove(piece);
            }
        }
    }
    // Files of an offline build that the build removed itself after listing them.
    return std::all_of(unmatched.cbegin(), unmatched.cend(), [&](const QString& entry) {
        for (const Folder& folder : folders) {
            const QString name = entry.mid(folder.prefix.size());
            if (!entry.startsWith(folder.prefix) || name.contains(QLatin1Char('/')))
                continue;
            for (const QString& pattern : orv::generator::offlineRemovals(folder.kind))
                if (orv::text::matchFileName(name, pattern))
                    return true;
        }
        return false;
    });
}

bool uploadListFits(const QString& catalogueFolder, const QString& siteFolder,
                    const QString& scriptsFolder)
{
    return LastBuildList(catalogueFolder)
        .fits(siteFolder, orv::fs::names(siteFolder, orv::fs::Filter::Files), scriptsFolder,
              orv::fs::names(scriptsFolder, orv::fs::Filter::Files));
}

bool changedSinceBuild(const LastBuildList& list, const QString& catalogueFolder)
{
    const auto& stamp = list.stamp();
    if (!stamp || !stamp->ended || stamp->dataVersion < 0)
        return false;
    auto& state = orv::store::catalogState();
    if (!state.dbCatalogo || !state.dbCatalogo->isOpen()
        || QDir::cleanPath(state.CartellaCatalogo) != QDir::cleanPath(catalogueFolder))
        return false;
    const qint64 now = orv::store::dataVersion(*state.dbCatalogo);
    return now >= 0 && now != stamp->dataVersion;
}

QString changedSinceBuildText()
{
    return QStringLiteral("Il catalogo è stato modificato dopo l'ultima costruzione: le modifiche non "
                          "saranno sul sito finché il catalogo non sarà costruito di nuovo.");
}

} // namespace orv::upload
