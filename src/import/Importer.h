#pragma once
// The importers of the invoicing program's databases into the open catalogue. Each first checks
// the source database (a file that is no Access database of the edition, a damaged one, or one
// the import would fail on, for a missing column or a price the catalogue cannot hold, is
// refused before anything is written), records its option string, makes the backup when asked
// (closing and reopening the catalogue), and then imports departments and articles in one
// transaction: a failure leaves the catalogue as it was before the import and tells what failed
// and where. The closing message counts and names the articles left out for want of their
// department. Every outcome is told through the store's Messaggi port; the progress goes through
// importPort().
#include <QString>

namespace orv::importing {

// Single-company editions 2 ("quarzo2000", "QXCASSA2002") and 3 ("QXV3", "QXCASSA2002V3"); the
// source path is the edition's pathRete setting.
void ImportaQX2(const QString& options, const QString& key);
void ImportaQX3(const QString& options, const QString& key);
// Multi-company editions: the company is chosen from table Nomi of the database named by the
// pathRete setting of QXMA2002 or QXMA2002V3.
void ImportaQXMA2(const QString& options);
void ImportaQXMA3(const QString& options);

// Runs the importer of the edition code (0 to 5, as the edition chooser answers).
void importEdition(int code, const QString& options);

// Where a path from the invoicing program's data lies here: the path itself when it names a
// regular file; a relative path or a Windows path (drive letter, backslashes) is looked up by its
// file name, without regard to case, in base (the folder of the database that named it). Empty
// when nothing is found.
QString resolveSourcePath(const QString& path, const QString& base);

// The path of the edition's database from its settings (pathRete, pathRete).
QString editionDatabasePath(const QString& key);

}  // namespace orv::importing
