#include "store/EmptyCatalogue.h"

#include "platform/fs/Fs.h"

#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace orv::store {

namespace {

struct DatabaseFile {
    const char* name;
    const char* sql;
};

constexpr DatabaseFile kDatabases[] = {
    {"catalog.mdb", "catalog.sql"},
    {"bvftp.mdb", "bvftp.sql"},
    {"source.new", "source.sql"},
    {"asp.new", "source.sql"},  // the server scripts' scratch database has the same shape
};

constexpr const char* kFolders[] = {"work", "online", "scripts"};

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// user_version of a database file, or -1 when it cannot be read as one (why, when given, says
// why in Italian).
int schemaVersionOf(const QString& path, QString* why = nullptr)
{
    try {
        orv::db::Database db;
        db.open(path, orv::db::OpenMode::ReadOnly);
        return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    } catch (const orv::db::Error& e) {
        if (why)
            *why = orv::db::describe(e);
        return -1;
    }
}

// medium: the folder whose medium the file is written to, as the person knows it.
bool runScript(const QString& sqlPath, const QString& dbPath, const QString& medium, QString* why)
{
    QFile file(sqlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = orv::fs::failure(sqlPath, file);
        return false;
    }
    try {
        orv::db::Database::createFromScript(dbPath, QString::fromUtf8(file.readAll()));
    } catch (const orv::db::Error& e) {
        // The file that could not be written when the medium refused, else the script at fault.
        *why = (e.mediumReason().isEmpty() ? sqlPath : QDir::toNativeSeparators(dbPath)) + ": "
               + orv::db::describe(e);
        return false;
    }
    // The file just written is read back as every start reads it. One that cannot be is the
    // medium's doing (a driver that loses what was written to it), not the script's: the file
    // and its folder are named.
    QString unreadable;
    const int version = schemaVersionOf(dbPath, &unreadable);
    if (version < 0) {
        if (unreadable.endsWith(u'.'))
            unreadable.chop(1);
        if (!unreadable.isEmpty())
            unreadable[0] = unreadable[0].toLower();
        *why = QDir::toNativeSeparators(dbPath) + QStringLiteral(": il file appena scritto non si può rileggere (")
               + unreadable + QStringLiteral(").\nIl supporto della cartella '")
               + QDir::toNativeSeparators(medium)
               + QStringLiteral("' non ha conservato i dati appena scritti: installare il programma su un "
                                "altro disco.");
        return false;
    }
    // A script that does not set our version would make `new` look incomplete at every start.
    if (version != kSchemaVersion) {
        *why = sqlPath + ": PRAGMA user_version " + QString::number(kSchemaVersion) + " mancante";
        return false;
    }
    return true;
}

bool buildInto(const QString& folder, const QString& sqlFolder, const QString& medium, QString* why)
{
    for (const DatabaseFile& d : kDatabases) {
        if (!runScript(QDir(sqlFolder).filePath(QString::fromLatin1(d.sql)),
                       QDir(folder).filePath(QString::fromLatin1(d.name)), medium, why))
            return false;
    }
    for (const char* sub : kFolders) {
        if (!QDir(folder).mkdir(QString::fromLatin1(sub))) {
            *why = QDir(folder).filePath(QString::fromLatin1(sub));
            return false;
        }
    }
    return true;
}

// POSIX rename: unlike QDir::rename it may replace an empty folder, which the swap below uses.
bool renamePath(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    return !ec;
}

}  // namespace

bool isEmptyCatalogueComplete(const QString& folder)
{
    const QDir dir(folder);
    for (const DatabaseFile& d : kDatabases) {
        const QString path = dir.filePath(QString::fromLatin1(d.name));
        if (!QFileInfo(path).isFile() || schemaVersionOf(path) != kSchemaVersion)
            return false;
    }
    for (const char* sub : kFolders) {
        if (!QFileInfo(dir.filePath(QString::fromLatin1(sub))).isDir())
            return false;
    }
    return true;
}

bool ensureEmptyCatalogue(const QString& programFolder, const QString& sqlFolder, QString* error)
{
    const QString target = QDir(programFolder).filePath(QStringLiteral("new"));
    if (isEmptyCatalogueComplete(target))
        return true;

    QString why;
    auto fail = [&]() {
        if (error)
            *error = QStringLiteral("Impossibile preparare il catalogo vuoto in '%1':\n%2")
                         .arg(QDir::toNativeSeparators(target), why);
        return false;
    };

    QTemporaryDir staging(QDir(programFolder).filePath(QStringLiteral("new.part-XXXXXX")));
    if (!staging.isValid()) {
        why = orv::fs::failure(programFolder, errno);
        return fail();
    }
    if (!buildInto(staging.path(), sqlFolder, programFolder, &why))
        return fail();
    // QTemporaryDir makes its folder private; `new` is an ordinary folder of the program.
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              | QFile::ReadGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::ExeOther);

    // An incomplete `new` goes aside first and comes back if the new one cannot take its place.
    QString aside;
    const bool hadOld = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
    if (hadOld) {
        QTemporaryDir slot(QDir(programFolder).filePath(QStringLiteral("new.old-XXXXXX")));
        slot.setAutoRemove(false);
        if (!slot.isValid() || !renamePath(target, slot.path())) {
            if (slot.isValid())
                QDir().rmdir(slot.path());
            why = QStringLiteral("la cartella esistente non può essere sostituita");
            return fail();
        }
        aside = slot.path();
    }

    if (!renamePath(staging.path(), target)) {
        if (hadOld)
            renamePath(aside, target);
        // Another copy of the program may have made it meanwhile.
        if (isEmptyCatalogueComplete(target))
            return true;
        why = QStringLiteral("la cartella non può essere creata");
        return fail();
    }
    staging.setAutoRemove(false);

    if (hadOld) {
        // remove_all does not follow a symbolic link that stood in place of `new`.
        std::error_code ec;
        std::filesystem::remove_all(fsPath(aside), ec);
    }
    return true;
}

}  // namespace orv::store
