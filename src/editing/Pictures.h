#pragma once
// The picture fields of the current article (pictures 0, 1, 2), department (0, and 1 the button
// picture, one per language) and settings row (logos 0 and 1): set through the picture chooser,
// or cleared. A picture field holds the bare name of a file in the catalogue's work folder.
#include <QString>

namespace orv::editing {

enum class PictureRecord { Article, Department, Settings };

// ModificaImmagine: shows the chooser on the field's picture (fitting an article's small picture
// and a department's button to the small size) and stores the chosen name with its
// shown size (imgX<n>, imgY<n>). A cancelled chooser changes nothing; a name that is not a plain
// file name is refused with a message. False when nothing was stored.
bool ModificaImmagine(PictureRecord record, int n);
// Empties immagine<n> of the current record; its size stays. False without a current record.
bool EliminaImmagine(PictureRecord record, int n);

// The file a picture field names inside the catalogue's work folder (found without regard to
// letter case); empty for an empty field, a name that is not a plain file name, or no such file.
QString percorsoImmagine(const QString& name);

}  // namespace orv::editing
