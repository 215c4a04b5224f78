#pragma once
// The pictures of the catalogue's work folder that no record names, and their removal.
#include <QSet>
#include <QString>
#include <QStringList>

namespace orv::db {
class Database;
}

namespace orv::images {

// The picture files of a folder (bmp, jpg and gif, letter case ignored), sorted by name; none
// without a folder.
QStringList pictureCandidates(const QString& folder);
// Every picture name the catalogue's records hold, case-folded: the first settings row's logos,
// the departments' pictures and button pictures of every language, the articles' pictures, and
// the same columns of the clipboard tables (a copied record still to be pasted keeps its
// pictures). Fixed queries only; throws orv::db::Error.
QSet<QString> picturesInUse(db::Database& db);
// The candidates whose name, letter case ignored, is not in use, in the candidates' order.
QStringList unusedPictures(const QStringList& candidates, const QSet<QString>& inUse);

struct Removal {
    int deleted = 0;
    QStringList failed;  // names that are still there
};
// Deletes the named files of work; counts only what was really deleted.
Removal removePictures(const QString& work, const QStringList& names);

}  // namespace orv::images
