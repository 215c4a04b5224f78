/*
 * Finds the highest catalog.NNN backup number in the catalogue folder and copies catalog.mdb to
 * the next number. It also runs a piece of work between closing and reopening the catalogue.
 */
#include "import/Backup.h"

#include "platform/fs/Fs.h"
#include "store/CatalogState.h"
#include "store/ChooseCatalog.h"
#include "store/MainWindowPort.h"
#include "store/Ports.h"

#include <QDir>
#include <QFile>

namespace orv::importing {

QString BackupCatalogo(const QString& catalogueFolder)
{
    int highest = -1;
    const QStringList names = orv::fs::names(catalogueFolder, orv::fs::Filter::Files,
                                             QStringLiteral("catalog.*"));
    for (const QString& name : names) {
        // Only names ending in a dot and exactly three digits count: catalog.007 gives 7, while
        // catalog.mdb and catalog.1234 are skipped.
        if (name.size() < 4 || name.at(name.size() - 4) != QLatin1Char('.'))
            continue;
        bool digits = true;
        for (int i = name.size() - 3; i < name.size(); ++i)
            digits = digits && name.at(i) >= QLatin1Char('0') && name.at(i) <= QLatin1Char('9');
        if (digits)
            highest = std::max(highest, name.right(3).toInt());
    }
    // With catalog.999 present no number is left, and the function gives up rather than reuse one.
    if (highest >= 999)
        return {};
    const QDir dir(catalogueFolder);
    const QString source = orv::fs::findPath(catalogueFolder, QStringLiteral("catalog.mdb"));
    if (source.isEmpty())
        return {};
    const QString target =
        dir.filePath(QStringLiteral("catalog.%1").arg(highest + 1, 3, 10, QLatin1Char('0')));
    // A target that already exists is refused as well, so a backup is never overwritten.
    if (QFileInfo::exists(target) || !orv::fs::copyFile(source, target)) {
        return {};
    }
    return target;
}

void withCatalogueClosed(const std::function<void()>& work)
{
    store::mainWindow().unload();
    work();
    // The reload runs whatever work did, including when it returned at once.
    store::RicaricaCatalogo();
    store::catalogState().AvvioCompletato = true;
}

}  // namespace orv::importing
