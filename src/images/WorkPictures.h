#pragma once
// Pictures entering the catalogue's work folder from the chooser: a copy of the chosen file, or
// the picture reduced to its fitted size and written as a JPEG. Each gets a new name (never an
// existing file's) and the current time, so the upload sends it even when an older picture had
// the same name before.
#include <QImage>
#include <QString>

namespace orv::images {

struct StoredPicture {
    QString name;   // the bare name in work; empty on failure
    QString error;  // why it failed, in words
};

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
