#pragma once
// Catalogue folders for tests (made by CatalogueFixture.h from the program folder's empty
// catalogue), and plain SQL on a database file outside the program's own layer.
#include "store/EmptyCatalogue.h"
#include "support/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

#include <sqlite3.h>

namespace catalogue_folder {

// Makes <programFolder>/new from data/new when it is not there yet.
inline bool ensureEmpty(const QString& programFolder)
{
    QString error;
    const bool ok = orv::store::ensureEmptyCatalogue(
        programFolder, QStringLiteral(ORV_SOURCE_DATA_DIR "/new"), &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

// Makes folder (and its parents) a copy of the empty catalogue; false on failure.
inline bool make(const QString& programFolder, const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    const QString made = fixture::makeCatalogue(programFolder, info.absolutePath(), info.fileName());
    return !made.isEmpty() && QFile::exists(QDir(made).filePath(QStringLiteral("catalog.mdb")));
}

// Runs SQL statements on a database file outside the program's own layer; fails the test on
// error.
inline void sql(const QString& database, const QString& statements)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr)
        != SQLITE_OK)
        QFAIL(qPrintable(QStringLiteral("cannot open ") + database));
    char* message = nullptr;
    const int rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &message);
    const QString why = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        QFAIL(qPrintable(statements + QStringLiteral(": ") + why));
}

// The first column of the first row of a query, as text; "<NULL>" for NULL, "<none>" for no row.
inline QString value(const QString& database, const QString& query)
{
    sqlite3* db = nullptr;
    QString result = QStringLiteral("<none>");
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            result = sqlite3_column_type(st, 0) == SQLITE_NULL
                         ? QStringLiteral("<NULL>")
                         : QString::fromUtf8(
                               reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

}  // namespace catalogue_folder
