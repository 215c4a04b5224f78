#pragma once
// Catalogue folders for tests (made by CatalogueFixture.h from the program folder's empty
// catalogue), and plain SQL on a database file outside the program's own layer.
#include "store/EmptyCatalogue.h"
#include "support/CatalogueFixture.h"
#include "support/TestFiles.h"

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

// Fills the catalogue with a department and enough articles for its indexes to span several
// pages, then overwrites one page of the index (a leaf, when the engine tells which); the tables
// themselves stay sound.
inline void damageIndexPage(const QString& database, const QString& index)
{
    sql(database, QStringLiteral(
        "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) "
        "VALUES ('cat001', '###', 1, 100, 'Vini');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO articoli (catID, ordinamento, codice, titolo) "
        "SELECT 'cat001', i, printf('COD%06d-abcdefghijklmnop', i), 'Articolo' FROM n"));
    QString page = value(database, QStringLiteral(
        "SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' "
        "ORDER BY pageno LIMIT 1 OFFSET 1").arg(index));
    if (page.startsWith(u'<'))
        page = value(database,
                     QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'")
                         .arg(index));
    const int pageSize = value(database, QStringLiteral("PRAGMA page_size")).toInt();
    testfiles::damagePage(database, page.toLongLong(), pageSize);
}

}  // namespace catalogue_folder
