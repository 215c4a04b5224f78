#include "store/DemoCatalogue.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "store/CatalogueRecovery.h"
#include "store/EmptyCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace orv::store {

namespace {

constexpr const char* kCatalogue = "catalog.mdb";
constexpr const char* kOtherDatabases[] = {"bvftp.mdb", "source.new", "asp.new"};
constexpr const char* kFolders[] = {"work", "online", "scripts"};

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool applyContent(const QString& dbPath, const QString& sqlPath, QString* why)
{
    QFile file(sqlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = orv::fs::failure(sqlPath, file);
        return false;
    }
    const QString script = QString::fromUtf8(file.readAll());
    try {
        orv::db::Database db;
        db.open(dbPath, orv::db::OpenMode::Shared);
        orv::db::Transaction transaction(db);
        db.execScript(script);
        transaction.commit();
        db.close();
    } catch (const orv::db::Error& e) {
        // The file that could not be written when the medium refused, else the script at fault.
        *why = (e.mediumReason().isEmpty() ? sqlPath : QDir::toNativeSeparators(dbPath)) + ": "
               + orv::db::describe(e);
        return false;
    }
    return true;
}

// Copies every file of from that to lacks; to is made when missing.
bool copyMissingFiles(const QString& from, const QString& to, QString* why)
{
    for (const QString& name : orv::fs::names(from, orv::fs::Filter::Files)) {
        const QString target = QDir(to).filePath(name);
        if (present(target))
            continue;
        if (!orv::fs::copyFile(QDir(from).filePath(name), target, why))
            return false;
    }
    return true;
}

}  // namespace

bool ensureDemoCatalogue(const QString& programFolder, const QString& demoFolder, QString* error)
{
    const QDir home(programFolder);
    const QString target = home.filePath(QString::fromLatin1(kCatalogue));
    if (!orv::fs::findName(programFolder, QString::fromLatin1(kCatalogue)).isEmpty())
        return true;
    // A copy left by a compaction holds the person's own catalogue: the opening puts it back, and
    // a demo in its place would let the next compaction replace it.
    if (hasCompactionCopy(programFolder))
        return true;

    QString why;
    auto fail = [&]() {
        if (error)
            *error = QStringLiteral("Impossibile preparare il catalogo dimostrativo in '%1':\n%2")
                         .arg(QDir::toNativeSeparators(programFolder), why);
        return false;
    };

    const QString emptyFolder = home.filePath(QStringLiteral("new"));
    if (!isEmptyCatalogueComplete(emptyFolder)) {
        why = QStringLiteral("il catalogo vuoto '%1' è incompleto")
                  .arg(QDir::toNativeSeparators(emptyFolder));
        return fail();
    }

    // A dot name keeps the catalogue being made out of every listing until it is complete.
    QTemporaryFile staging(home.filePath(QStringLiteral(".catalog-XXXXXX.mdb")));
    if (!staging.open()) {
        why = orv::fs::failure(staging.fileTemplate(), staging);
        return fail();
    }
    staging.close();
    if (!orv::fs::copyFile(QDir(emptyFolder).filePath(QString::fromLatin1(kCatalogue)),
                           staging.fileName(), &why)
        || !applyContent(staging.fileName(), QDir(demoFolder).filePath(QStringLiteral("catalog.sql")),
                         &why))
        return fail();

    for (const char* name : kOtherDatabases) {
        const QString to = home.filePath(QString::fromLatin1(name));
        if (!present(to)
            && !orv::fs::copyFile(QDir(emptyFolder).filePath(QString::fromLatin1(name)), to, &why))
            return fail();
    }
    for (const char* name : kFolders) {
        const QString to = home.filePath(QString::fromLatin1(name));
        if (!QFileInfo(to).isDir() && !home.mkdir(QString::fromLatin1(name))) {
            why = QStringLiteral("%1: impossibile creare la cartella").arg(to);
            return fail();
        }
    }
    if (!copyMissingFiles(QDir(demoFolder).filePath(QStringLiteral("work")),
                          home.filePath(QStringLiteral("work")), &why))
        return fail();

    // QFile::rename never replaces: a catalogue made meanwhile by another copy stays.
    if (!QFile::rename(staging.fileName(), target)) {
        if (present(target))
            return true;
        why = QStringLiteral("%1: impossibile creare il file").arg(target);
        return fail();
    }
    staging.setAutoRemove(false);
    return true;
}

}  // namespace orv::store
