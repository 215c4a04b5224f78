/*
 * Text helpers that shape page values: quote swaps for HTML composed with "|", escaping for Perl,
 * JavaScript and VBScript string literals, mail texts turned into script statements, search-word
 * strings, colours, links, page file names and picture tags. PictureSizes keeps two caches, one
 * from folder and name to the path found and one from path to measured size, so a build holding
 * one instance looks up and reads each picture once.
 */
#include "generator/PageValues.h"

#include "generator/TagTexts.h"
#include "platform/fs/Fs.h"
#include "platform/text/Text.h"

#include <QImage>
#include <QImageReader>

namespace orv::generator {

QString MettiVirgolette(const QString& text)
{
    QString t = text;
    t.replace(u'|', u'"');
    return t;
}

QString NoVirgolette(const QString& text)
{
    QString t = text;
    t.replace(u'"', u'\'');
    return t;
}

QString NoASPQuery(const QString& text)
{
    return text;
}

QString escapePerl(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'$': out += QStringLiteral("\\$"); break;
        case u'@': out += QStringLiteral("\\@"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString escapeJavaScript(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\'': out += QStringLiteral("\\'"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case 0x2028: out += QStringLiteral("\\u2028"); break;
        case 0x2029: out += QStringLiteral("\\u2029"); break;
        case u'<':
            // "</script>" and "<!--" inside a page's script would end or change it.
            out += c;
            // Only "</" and "<!" get a backslash after the "<": "</script>" becomes "<\/script>"
            // and "<!--" becomes "<\!--". Inside a string literal, that escape reads as the plain
            // character.
            if (i + 1 < text.size() && (text.at(i + 1) == u'/' || text.at(i + 1) == u'!'))
                out += u'\\';
            break;
        default: out += c;
        }
    }
    return out;
}

QString escapeAsp(const QString& text)
{
    // VBScript strings know no backslash escapes: a quote is doubled, line ends and the end of
    // the script block are written outside the literal.
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR closes the literal, joins vbCr and opens a new literal: "a", CR, "b" gives a" &
        // vbCr & "b inside the enclosing quotes. Likewise "5%>x" gives 5%" & ">x, so "%" and ">"
        // never stand together in the script.
        if (c == u'"')
            out += QStringLiteral("\"\"");
        else if (c == u'\r')
            out += QStringLiteral("\" & vbCr & \"");
        else if (c == u'\n')
            out += QStringLiteral("\" & vbLf & \"");
        else if (c == u'%' && i + 1 < text.size() && text.at(i + 1) == u'>')
            out += QStringLiteral("%\" & \"");
        else
            out += c;
    }
    return out;
}

QString MakePerl(const QString& titolo)
{
    // "[###]" was the at sign's placeholder: it reads as an at sign too.
    QString t = NoVirgolette(titolo);
    // This is done after NoVirgolette and before escapePerl, so the at sign gets its backslash:
    // "x[###]y" becomes "x\@y".
    t.replace(QStringLiteral("[###]"), QStringLiteral("@"));
    return escapePerl(t);
}

QString CreaMail(const QString& testo, bool bASP)
{
    if (testo.isEmpty()) return QString();
    QString out;
    for (const QString& line : text::splitLines(NoVirgolette(testo))) {
        // The ASP line is only escaped, while the Perl line goes through MakePerl, so "[###]"
        // becomes an at sign there alone. Each statement adds a literal backslash-n to the string
        // and ends with CR LF.
        if (bASP)
            out += QStringLiteral("info = info + \"") + escapeAsp(line) + QStringLiteral("\\n\"\r\n");
        else
            out += QStringLiteral("$info .= \"") + MakePerl(line) + QStringLiteral("\\n\";\r\n");
    }
    return out;
}

QString CampoRicerca(const QString& testo)
{
    // Kept after the lower-case mapping: a-z, 0-9 and the accented vowels "àèéìòù".
    const auto kept = [](char16_t l) {
        return (l >= u'a' && l <= u'z') || (l >= u'0' && l <= u'9') || l == u'\u00E0' || l == u'\u00E8'
               || l == u'\u00E9' || l == u'\u00EC' || l == u'\u00F2' || l == u'\u00F9';
    };
    const char16_t* s = reinterpret_cast<const char16_t*>(testo.utf16());
    // Only blanks are trimmed. Other spacing characters fall to the loop, where they are not kept
    // and put nothing.
    qsizetype b = 0, e = testo.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    if (b == e) return QString();
    // Every character puts at most two; written in place, then cut to size.
    QString words(2 * (e - b) + 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(words.data());
    qsizetype n = 0;
    out[n++] = u'#';
    // blankPut lets a run of blanks, even with dropped characters in between, put a single "##":
    // "Red  Wine!" gives "#red##wine#", and "a - b" gives "#a##b#".
    bool blankPut = false;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = s[i];
        // A-Z is lowered directly. Other characters use QChar::toLower, so "À" becomes "à" and is
        // kept.
        const char16_t l = c < 0x80 ? (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c)
                                    : QChar(c).toLower().unicode();
        if (l == u' ') {
            if (!blankPut) {
                out[n++] = u'#';
                out[n++] = u'#';
            }
            blankPut = true;
        } else if (kept(l)) {
            out[n++] = l;
            blankPut = false;
        }
    }
    // Only the opening "#" was written, as for "!?", so the result is empty rather than "##".
    if (n == 1) return QString();
    out[n++] = u'#';
    words.resize(n);
    return words;
}

QString HTMLColor(std::int64_t codicecolore)
{
    const auto byte = [&](int shift) {
        // 0x123456 gives bytes 56, 34 and 12, and so "#563412": the lowest byte comes first.
        return QStringLiteral("%1").arg((codicecolore >> shift) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    };
    return u'#' + byte(0) + byte(8) + byte(16);
}

QString PutLink(const QString& testo, const QString& link, bool esterno)
{
    if (testo.isEmpty() || link.isEmpty()) return testo;
    // The link passes through MettiVirgolette too, so a "|" in it becomes a double quote, while
    // testo keeps its "|".
    return MettiVirgolette(QStringLiteral("<a href=|") + link
                           + (esterno ? QStringLiteral("| target=|_blank|>") : QStringLiteral("|>")))
           + testo + QStringLiteral("</a>");
}

QString PutOnClick(const QString& testo, const QString& link)
{
    if (testo.isEmpty() || link.isEmpty()) return testo;
    return MettiVirgolette(QStringLiteral("<a href=|#| onClick=|") + link + QStringLiteral("|>"))
           + testo + QStringLiteral("</a>");
}

QString PageFile(const QString& testo, int numero, const QString& lingua)
{
    // "cat", 3 and "_en" give "cat_p3_en.htm"; a number of 1 or less gives "cat_en.htm".
    return testo + (numero > 1 ? QStringLiteral("_p") + QString::number(numero) : QString())
           + lingua + QStringLiteral(".htm");
}

QString PictureSizes::findPath(const QString& folder, const QString& name)
{
    // The NUL keeps ("ab", "c") and ("a", "bc") apart. An empty result is cached as well, so a
    // missing name is searched for once.
    const QString key = folder + QChar(0) + name;
    const auto it = paths_.constFind(key);
    if (it != paths_.constEnd()) return *it;
    const QString path = fs::findPath(folder, name);
    paths_.insert(key, path);
    return path;
}

std::optional<QSize> PictureSizes::size(const QString& path)
{
    const auto it = known_.constFind(path);
    // Unmeasurable paths are cached as nullopt and never opened again.
    if (it != known_.constEnd()) return *it;
    std::optional<QSize> result;
    // Only a regular file is read: a FIFO would keep the build waiting for ever.
    QFile file;
    if (!fs::openRegularFile(file, path)) {
        known_.insert(path, result);
        return result;
    }
    QImageReader reader(&file);
    // The size the browser shows, which turns a picture as its EXIF data asks.
    reader.setAutoTransform(true);
    if (reader.canRead()) {
        QSize s = reader.size();
        // Without a header size, the picture is decoded already turned. A header size is swapped
        // for a quarter turn, so a stored 400x300 picture rotated 90 degrees gives 300x400.
        if (!s.isValid()) s = reader.read().size();
        else if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) s.transpose();
        if (s.isValid() && !s.isEmpty()) result = s;
    }
    known_.insert(path, result);
    return result;
}

QString CreaTagImg(const QString& nImm, const QString& templateFolder, PictureSizes& sizes)
{
    // The path is looked up through fs::findPath directly, not through the cache of
    // sizes.findPath.
    const QString path = fs::findPath(templateFolder, nImm);
    const std::optional<QSize> s = path.isEmpty() ? std::nullopt : sizes.size(path);
    if (!s)
        return MettiVirgolette(QStringLiteral("<img src=|") + nImm + QStringLiteral("|>"));
    return MettiVirgolette(QStringLiteral("<img src=|") + nImm + QStringLiteral("| height=|")
                           + QString::number(s->height()) + QStringLiteral("| width=|")
                           + QString::number(s->width()) + QStringLiteral("|>"));
}

} // namespace orv::generator
