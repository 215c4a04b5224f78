#pragma once
// Language modules (languages/<name>.lng of the program folder) and the links between the
// versions of a page in the catalogue's languages.
#include <QString>

namespace orv::generator {

class PictureSizes;
class TagTable;

// Loads the module sLingua + ".lng" of languagesFolder into lingua, replacing what it held.
// Entry lines "<<4-name>>" (blanks around allowed) open entries; empty lines and lines beginning
// with "/" or "[" are skipped; other lines are the entry's text, joined with CR LF, with every
// "Partiva IVA" made "Partita IVA". Lines end at CR LF, LF or CR. False, with nothing loaded,
// when the module is missing or unreadable or sLingua is no plain file name.
bool CaricaLngFile(TagTable& lingua, const QString& languagesFolder, const QString& sLingua);

// The link from page (the page's file name in the language being built) to the same page in
// language nL (1 to 4) called nomeLingua: the flag picture "bvxo_" + nomeLingua + ".gif" with its
// size when languagesFolder holds nomeLingua + ".gif", otherwise the language's name.
QString CreaTagLingua(const QString& pagina, int nL, const QString& nomeLingua,
                      const QString& languagesFolder, PictureSizes& sizes);

} // namespace orv::generator
