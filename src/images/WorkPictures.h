#pragma once
// Pictures entering the catalogue's work folder from the chooser: a copy of the chosen file, or
// the picture reduced to its fitted size and written as a JPEG. Each gets a new name (never an
// existing file's) and the current time, so the upload sends it even when an older picture had
// the same name before.
#include <QImage>
#include <QSize>
#include <QString>

namespace orv::images {

struct StoredPicture {
    QString name;   // the bare name in work; empty on failure
    QString error;  // why it failed, in words
};

// A picture to be shown, read only when it is a regular file (a link to one is followed) of a
// picture's size at most: a FIFO or a device in the work folder is never waited on. A null
// image when it cannot be read or decoded; error (optional) tells why, naming the file.
QImage shownPicture(const QString& path, QString* error = nullptr, QSize bound = {});

// Whether JPEG data holds its end: the end marker after the last scan. A file cut short still
// decodes (the part missing comes out grey), so the decoder alone does not tell it.
bool jpegComplete(const QByteArray& bytes);

// The work folder of a catalogue folder (found without regard to letter case); empty without a
// catalogue folder.
QString workFolder(const QString& catalogueFolder);
// The picture stretched to exactly width x height (transparent pixels over white).
QImage reducedPicture(const QImage& picture, int width, int height);
// Copies the file unchanged under NomeFileImmagine(name, not reduced)'s name.
StoredPicture storeCopy(const QString& source, const QString& work, const QString& name);
// Writes the picture as a JPEG (quality 90) under NomeFileImmagine(name, reduced)'s name.
StoredPicture storeReduced(const QImage& picture, const QString& work, const QString& name);

}  // namespace orv::images
