/*
 * Finds the picture files of a folder that no catalogue record names, and deletes them.
 * pictureCandidates lists the files, and picturesInUse runs fixed queries and gathers every
 * non-empty picture value into one set. unusedPictures keeps the candidates missing from that set,
 * and removePictures deletes the names it is given. Both sides are compared case-folded, so the
 * set and the candidates must come through these functions for the match to ignore letter case.
 */
#include "images/UnusedPictures.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv::images {

namespace {

// Each column of each returned row counts, with empty values skipped. Case-folding makes
// "Foto.JPG" and "foto.jpg" a single entry, and the set drops repeats.
void collect(db::Database& db, const QString& sql, QSet<QString>& names)
{
    db::Statement st(db, sql);
    while (st.next()) {
        for (int c = 0; c < st.columnCount(); ++c) {
            const QString name = st.value(c).toString();
            if (!name.isEmpty())
                names.insert(name.toCaseFolded());
        }
    }
}

// The department columns: a clipboard table made by an older catalogue may lack the per-language
// button pictures.
QString departmentColumns(db::Database& db, const QString& table)
{
    // Both picture columns are always read, and each button-picture column only when the table has
    // it: a table with just immagine1_l2 gives "immagine0, immagine1, immagine1_l2".
    QStringList columns{QStringLiteral("immagine0"), QStringLiteral("immagine1")};
    for (const char* c : {"immagine1_l2", "immagine1_l3", "immagine1_l4"})
        if (db.hasColumn(table, QString::fromLatin1(c)))
            columns << QString::fromLatin1(c);
    return columns.join(QStringLiteral(", "));
}

}  // namespace

QStringList pictureCandidates(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return fs::names(folder, fs::Filter::Files, QStringLiteral("*.bmp;*.jpg;*.gif"));
}

QSet<QString> picturesInUse(db::Database& db)
{
    QSet<QString> names;
    // Only the first settings row, in rowid order, holds the logos read here.
    collect(db, QStringLiteral("SELECT immagine0, immagine1 FROM generale ORDER BY rowid LIMIT 1"),
            names);
    collect(db,
            QStringLiteral("SELECT immagine0, immagine1, immagine1_l2, immagine1_l3, immagine1_l4 "
                           "FROM categorie"),
            names);
    collect(db, QStringLiteral("SELECT immagine0, immagine1, immagine2 FROM articoli"), names);
    // Each clipboard table is queried only when it exists, so a catalogue without one still gets a
    // result.
    if (db.hasTable(QStringLiteral("cliparticoli")))
        collect(db, QStringLiteral("SELECT immagine0, immagine1, immagine2 FROM cliparticoli"),
                names);
    if (db.hasTable(QStringLiteral("clipcategorie")))
        collect(db,
                QStringLiteral("SELECT %1 FROM clipcategorie")
                    .arg(departmentColumns(db, QStringLiteral("clipcategorie"))),
                names);
    return names;
}

QStringList unusedPictures(const QStringList& candidates, const QSet<QString>& inUse)
{
    QStringList unused;
    for (const QString& name : candidates)
        if (!inUse.contains(name.toCaseFolded()))
            unused << name;
    return unused;
}

Removal removePictures(const QString& work, const QStringList& names)
{
    Removal r;
    // Without a work folder nothing is touched, and every name is reported as failed.
    if (work.isEmpty()) {
        r.failed = names;
        return r;
    }
    for (const QString& name : names) {
        const QString path = QDir(work).filePath(name);
        const QFileInfo info(path);
        // Only a plain file of work itself: never a folder or what a link points to.
        if (fs::isPlainFileName(name) && info.isFile() && !info.isSymLink() && QFile::remove(path))
            ++r.deleted;
        else
            r.failed << name;
    }
    return r;
}

}  // namespace orv::images
