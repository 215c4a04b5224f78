/*
 * Looks for the copies a compaction leaves and, when catalog.mdb is missing, puts back the newest
 * one that passes the full catalogue check. compactionCopies lists the copies that exist as files,
 * newest first, and isWholeCatalogue opens each read-only and runs checkCatalogue on it.
 * recoverCatalogue does nothing without copies, and reports Failed unless a copy was both whole
 * and copied.
 */
#include "store/CatalogueRecovery.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Messaggi.h"
#include "store/CatalogueCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>

namespace orv::store {

namespace {

// The compacted copy first: of two copies as new as each other it is the later one.
const char* const kCopies[] = {"catalog.tm0", "catalog.tmp"};

// Ordered newest first by modification time; stable_sort keeps the kCopies order for equal times,
// so catalog.tm0 comes before catalog.tmp on a tie.
QList<QFileInfo> compactionCopies(const QString& folder)
{
    QList<QFileInfo> found;
    for (const char* name : kCopies) {
        const QString path = orv::fs::findPath(folder, QString::fromLatin1(name));
        if (!path.isEmpty() && QFileInfo(path).isFile())
            found.append(QFileInfo(path));
    }
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    return found;
}

// Any database error, including one raised while opening, makes the copy count as not whole.
bool isWholeCatalogue(const QString& path)
{
    try {
        orv::db::Database db;
        db.open(path, orv::db::OpenMode::ReadOnly);
        checkCatalogue(db);
        return true;
    } catch (const orv::db::Error&) {
        return false;
    }
}

}  // namespace

// An empty folder answers false without looking at the disk.
bool hasCompactionCopy(const QString& folder)
{
    return !folder.isEmpty() && !compactionCopies(folder).isEmpty();
}

Recovery recoverCatalogue(const QString& folder, orv::sys::Messaggi& messaggi)
{
    Recovery result;
    // With catalog.mdb present, or no folder given, the result stays NotNeeded.
    if (folder.isEmpty() || !orv::fs::findName(folder, QStringLiteral("catalog.mdb")).isEmpty())
        return result;
    const QList<QFileInfo> copies = compactionCopies(folder);
    if (copies.isEmpty())
        return result;

    // From here on, every return other than a successful copy reports Failed.
    result.outcome = Recovery::Outcome::Failed;
    QStringList names;
    for (const QFileInfo& copy : copies)
        names.append(copy.fileName());
    // Newest first: a damaged copy is skipped and the next one tried, but the first whole copy
    // that fails to be copied ends the search without trying older ones.
    for (const QFileInfo& copy : copies) {
        if (!isWholeCatalogue(copy.filePath()))
            continue;
        // A copy, not a rename: the kept file stays for as long as the compaction meant it to.
        QString why;
        if (!orv::fs::copyFile(copy.filePath(), QDir(folder).filePath(QStringLiteral("catalog.mdb")),
                               &why, orv::fs::Sync::Yes)) {
            result.problem =
                QStringLiteral("Il catalogo non è presente e non è stato possibile ripristinarlo "
                               "dalla copia lasciata dall'ultima compattazione (%1):\n%2")
                    .arg(copy.fileName(), why);
            return result;
        }
        result.outcome = Recovery::Outcome::Recovered;
        result.from = copy.fileName();
        messaggi.information(QStringLiteral("Il catalogo non era presente: è stato ripristinato "
                                            "dalla copia lasciata dall'ultima compattazione (%1).")
                                 .arg(copy.fileName()));
        return result;
    }
    // Every copy was damaged; with two the message lists "catalog.tm0, catalog.tmp" in the sorted
    // order.
    result.problem =
        (names.size() == 1
             ? QStringLiteral("Il catalogo non è presente e la copia lasciata dall'ultima "
                              "compattazione (%1) è danneggiata: non è stato possibile "
                              "ripristinarlo.")
             : QStringLiteral("Il catalogo non è presente e le copie lasciate dall'ultima "
                              "compattazione (%1) sono danneggiate: non è stato possibile "
                              "ripristinarlo."))
            .arg(names.join(QStringLiteral(", ")));
    return result;
}

}  // namespace orv::store
