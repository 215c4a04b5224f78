#include "store/Compaction.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Settings.h"
#include "platform/vb/Vb.h"
#include "store/CatalogueCheck.h"
#include "store/ChooseCatalog.h"
#include "store/Ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace orv::store {

namespace {

const QString kSection = QStringLiteral("AppIni");
const QString kTimes = QStringLiteral("Times");

void failed(const QString& description)
{
    mainWindow().hideCompactionNotice();
    messaggi().warning(
        QStringLiteral("Impossibile compattare il database a causa del seguente errore:\n")
        + description);
}

// Removes a copy being made and the engine's journal of it.
void removeCopy(const QString& tm0)
{
    QFile::remove(tm0);
    QFile::remove(tm0 + QStringLiteral("-journal"));
}

// Compacts mdb into tm0 and flushes it to the disk. mdb is checked first: only a whole
// catalogue may go on to replace the copy kept by the previous compaction. Tells the user of a
// failure and answers false, leaving mdb, catalog.tmp and a tm0 it did not make as they were.
bool compactInto(const QString& mdb, const QString& tm0)
{
    bool writing = false;
    try {
        // Exclusive, so a catalogue held by someone else is refused rather than copied midway.
        orv::db::Database db;
        db.open(mdb, orv::db::OpenMode::Exclusive);
        checkCatalogue(db);
        writing = true;
        removeCopy(tm0);  // left by an earlier attempt; catalog.mdb is whole
        db.vacuumInto(tm0);
        db.close();
    } catch (const orv::db::Error& e) {
        if (writing)
            removeCopy(tm0);  // a half copy is of no use
        failed(databaseErrorText(e));
        return false;
    }
    QString why;
    if (!orv::fs::syncFile(tm0, &why)) {
        removeCopy(tm0);
        failed(QStringLiteral("Impossibile scrivere su disco il database compattato: ") + why);
        return false;
    }
    return true;
}

}  // namespace

bool CompattaDB(const QString& folder)
{
    const QString mdb = orv::fs::findPath(folder, QStringLiteral("catalog.mdb"));
    if (mdb.isEmpty() || !QFileInfo(mdb).isFile())
        return false;

    orv::sys::SettingsStore settings;
    const double stored = orv::vb::val(settings.value(kSection, kTimes));
    // A hand-edited count is read within what a count can be: 1e300 is past due, not negative.
    const qint64 n = std::isfinite(stored) ? qint64(std::clamp(std::trunc(stored), 0.0, 1e9)) : 0;
    settings.setValue(kSection, kTimes, orv::vb::str(std::int64_t(n + 1)));
    if (n < 9)
        return false;

    mainWindow().showCompactionNotice();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();

    const QDir dir(folder);
    const QString tmp = dir.filePath(QStringLiteral("catalog.tmp"));
    const QString tm0 = dir.filePath(QStringLiteral("catalog.tm0"));
    if (!compactInto(mdb, tm0))
        return false;

    // The previous file is kept before the compacted one takes its name, so catalog.mdb names a
    // whole catalogue at every moment and a crash leaves at worst a spare copy.
    QString why;
    if (!orv::fs::keepAs(mdb, tmp, &why)) {
        QFile::remove(tm0);  // catalog.mdb is whole and unchanged
        failed(QStringLiteral("Impossibile conservare la copia del catalogo (catalog.tmp): ")
               + why);
        return false;
    }
    if (orv::fs::replaceDurably(tm0, mdb))
        settings.setValue(kSection, kTimes, QStringLiteral("0"));  // counted again from here
    else
        QFile::remove(tm0);  // catalog.mdb is still the file as it was: the next quit tries again
    mainWindow().hideCompactionNotice();
    return true;
}

}  // namespace orv::store
