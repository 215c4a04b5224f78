#include "store/Compaction.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Settings.h"
#include "platform/vb/Vb.h"
#include "store/ChooseCatalog.h"
#include "store/Ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

}  // namespace

bool CompattaDB(const QString& folder)
{
    const QString mdb = orv::fs::findPath(folder, QStringLiteral("catalog.mdb"));
    if (mdb.isEmpty() || !QFileInfo(mdb).isFile())
        return false;

    orv::sys::SettingsStore settings;
    const double stored = orv::vb::val(settings.value(kSection, kTimes));
    const qint64 n = std::isfinite(stored) ? qint64(std::trunc(stored)) : 0;
    settings.setValue(kSection, kTimes, orv::vb::str(std::int64_t(n + 1)));
    if (n < 9)
        return false;

    mainWindow().showCompactionNotice();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    settings.setValue(kSection, kTimes, QStringLiteral("0"));

    const QDir dir(folder);
    const QString tmp = dir.filePath(QStringLiteral("catalog.tmp"));
    const QString tm0 = dir.filePath(QStringLiteral("catalog.tm0"));
    QFile::remove(tmp);
    QFile::remove(tm0);

    try {
        // Exclusive, so a catalogue held by someone else is refused rather than copied midway.
        orv::db::Database db;
        db.open(mdb, orv::db::OpenMode::Exclusive);
        db.vacuumInto(tm0);
        db.close();
    } catch (const orv::db::Error& e) {
        QFile::remove(tm0);  // a half copy is of no use
        failed(databaseErrorText(e));
        return false;
    }
    QFile old(mdb);
    if (!old.rename(tmp)) {
        QFile::remove(tm0);
        failed(old.errorString());
        return false;
    }
    if (!QFile::rename(tm0, dir.filePath(QStringLiteral("catalog.mdb"))))
        QFile::rename(tmp, mdb);
    mainWindow().hideCompactionNotice();
    return true;
}

}  // namespace orv::store
