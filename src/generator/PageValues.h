#pragma once
// Small text operations that shape the values of page rows, search data and scripts, and the
// escaping of values written into Perl, JavaScript and ASP string literals.
#include <QHash>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace orv::generator {

// Every "|" becomes a double quote (HTML is composed with "|" standing for it).
QString MettiVirgolette(const QString& text);
// Every double quote becomes "'".
QString NoVirgolette(const QString& text);
// Returns the text unchanged.
QString NoASPQuery(const QString& text);

// ---- string literals of the scripts -------------------------------------------------------------

// The body of a double-quoted Perl string: "\", "$", "@" and the double quote get a backslash,
// CR and LF become \r and \n. Nothing is interpolated.
QString escapePerl(const QString& text);
// The body of a JavaScript string in either quotes: "\", both quotes, CR, LF, U+2028 and U+2029
// escaped, and "</" written "<\/" so that the text cannot close a <script> element.
QString escapeJavaScript(const QString& text);
// The body of a double-quoted string of the ASP scripts (VBScript): quotes doubled, CR and LF
// joined in as vbCr and vbLf, and "%>" split so that the text cannot close the script block.
QString escapeAsp(const QString& text);

// A value for a double-quoted Perl string: double quotes become "'" (as the order mail has
// always shown them), "[###]" becomes an at sign, then escapePerl.
QString MakePerl(const QString& titolo);
// The lines of a text (ended by CR LF, LF or CR) as statements appending them to the script
// variable info: ASP `info = info + "line\n"` or Perl `$info .= "MakePerl(line)\n";`, each followed by
// CR LF. Double quotes become "'"; an empty rest after the last line end gives no statement.
QString CreaMail(const QString& testo, bool bASP);

// The search words of a text: "#w1##w2#" in lower case, kept characters a-z, 0-9 and àèéìòù;
// the empty text when there are none.
QString CampoRicerca(const QString& testo);

// "#RRGGBB" of a Windows colour value (red in the lowest byte).
QString HTMLColor(std::int64_t codicecolore);

// ---- links --------------------------------------------------------------------------------------

// testo inside a link to link ("target=_blank" when esterno); testo unchanged when either is
// empty. Only the opening tag goes through MettiVirgolette.
QString PutLink(const QString& testo, const QString& link, bool esterno);
// testo inside a link that runs the script link on click; testo when either is empty.
QString PutOnClick(const QString& testo, const QString& link);
// Page file name: stem, "_p" and the sub-page number from 2 on, the language suffix, ".htm".
QString PageFile(const QString& testo, int numero, const QString& lingua);

// ---- pictures -----------------------------------------------------------------------------------

// Pixel sizes of picture files (GIF, JPEG, BMP), each file read once.
class PictureSizes {
public:
    // std::nullopt when the file is missing or holds no readable picture.
    std::optional<QSize> size(const QString& path);
    // fs::findPath(folder, name), each name looked up once (a language flag is asked for on
    // every page).
    QString findPath(const QString& folder, const QString& name);

private:
    QHash<QString, std::optional<QSize>> known_;
    QHash<QString, QString> paths_;  // folder, NUL, name -> path found
};

// "<img src="nImm" height="H" width="W">" for the picture nImm of the template folder, without
// the sizes when it cannot be measured.
QString CreaTagImg(const QString& nImm, const QString& templateFolder, PictureSizes& sizes);

} // namespace orv::generator
