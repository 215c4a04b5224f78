/*
 * Loads a language module's entries into a TagTable and builds the link from a page to its version
 * in another language, with the language's flag picture and its size when one is found, else its
 * name.
 */
#include "generator/LanguageModules.h"

#include "generator/Make.h"
#include "generator/PageValues.h"
#include "generator/TagTexts.h"
#include "platform/fs/Fs.h"
#include "platform/text/Text.h"

namespace orv::generator {

bool CaricaLngFile(TagTable& lingua, const QString& languagesFolder, const QString& sLingua)
{
    // Cleared first, so every false return leaves lingua empty.
    lingua.clear();
    if (!fs::isPlainFileName(sLingua)) return false;
    const QString path = fs::findPath(languagesFolder, sLingua + QStringLiteral(".lng"));
    if (path.isEmpty()) return false;
    const auto file = fs::readRegularText(path);
    if (!file) return false;
    const QString opener = QStringLiteral("<<4-");
    for (const QString& line : text::splitLines(file->text)) {
        if (isOpeningLine(line, opener)) {
            lingua.openEntry(trimBlanks(line));
        } else if (!line.isEmpty() && !line.startsWith(u'/') && !line.startsWith(u'[')) {
            lingua.addLine(line);
            // The replacement runs over the entry's text after each line is added.
            lingua.currentText().replace(QStringLiteral("Partiva IVA"), QStringLiteral("Partita IVA"));
        }
    }
    return true;
}

QString CreaTagLingua(const QString& pagina, int nL, const QString& nomeLingua,
                      const QString& languagesFolder, PictureSizes& sizes)
{
    QString page = pagina;
    // Removes the language mark "_l2" to "_l4" before its dot: with nL 2, "index_l3.htm" becomes
    // "index.htm", then "index_l2.htm"; with nL 1 it stays "index.htm".
    for (int i = 2; i <= 4; ++i) {
        const qsizetype at = page.indexOf(QStringLiteral("_l%1.").arg(i));
        if (at >= 0) page.remove(at, 3);
    }
    page = MettiSuffisso(page, nL > 1 ? QStringLiteral("_l%1").arg(nL) : QString());

    const QString flag = fs::isPlainFileName(nomeLingua)
                             ? sizes.findPath(languagesFolder, nomeLingua + QStringLiteral(".gif"))
                             : QString();
    // A flag that is not found or whose size cannot be read gives the link with the language's
    // name only.
    const std::optional<QSize> size = flag.isEmpty() ? std::nullopt : sizes.size(flag);
    if (!size)
        return MettiVirgolette(QStringLiteral("<a href=|") + page + QStringLiteral("|>") + nomeLingua
                               + QStringLiteral("</a>"));
    return MettiVirgolette(QStringLiteral("<a href=|") + page + QStringLiteral("|><img src=|bvxo_")
                           + nomeLingua + QStringLiteral(".gif| height=|")
                           + QString::number(size->height()) + QStringLiteral("| width=|")
                           + QString::number(size->width())
                           + QStringLiteral("| border=|0|></a>"));
}

} // namespace orv::generator
