#include "store/SiteAddress.h"

#include "platform/text/Text.h"

#include <QRegularExpression>

#include <limits>

namespace orv::store {

namespace {

using orv::text::trimBlanks;

// The folder without one trailing and one leading "/".
QString trimFolder(const QString& folderText)
{
    QString folder = trimBlanks(folderText);
    if (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.startsWith(u'/'))
        folder.remove(0, 1);
    return folder;
}

// The host and folder as they stand after the address's scheme: the host without a leading scheme
// and one trailing "/", then "/" and the folder without one trailing and one leading "/" when it
// is not empty. The scheme taken off goes to *scheme (lower-case, "http://" when none was typed).
// Without scheme only "http://" is taken off, as every site code has always been computed: the
// names of the files on servers and the carts kept in browsers depend on it.
QString afterScheme(const QString& hostText, const QString& folderText, QString* scheme)
{
    static const QLatin1String plain("http://"), secure("https://");
    QString host = trimBlanks(hostText);
    QLatin1String typed = plain;
    if (scheme && host.startsWith(secure, Qt::CaseInsensitive))
        typed = secure;
    if (host.startsWith(typed, Qt::CaseInsensitive))
        host.remove(0, typed.size());
    if (scheme)
        *scheme = typed;
    if (host.endsWith(u'/'))
        host.chop(1);

    const QString folder = trimFolder(folderText);
    return folder.isEmpty() ? host : host + u'/' + folder;
}

bool keptInPath(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
           || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'/';
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The path with every character but letters, digits, "-._~" and "/" written as the
// percent-encoded bytes of its UTF-8 form; with keepEscapes a "%" that starts such an escape
// stays one.
QString encodePath(const QString& path, bool keepEscapes)
{
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (keptInPath(c.unicode())
            || (keepEscapes && c == u'%' && i + 2 < path.size() && isHex(path.at(i + 1))
                && isHex(path.at(i + 2)))) {
            out += c;
            continue;
        }
        const qsizetype n = c.isHighSurrogate() && i + 1 < path.size() ? 2 : 1;
        for (const char byte : path.mid(i, n).toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
        i += n - 1;
    }
    return out;
}

// The host as typed, then what the address field holds after it (an address: its escapes
// stay) and the folder (a name: every "%" is one), each encoded as a path.
QString address(const QString& hostText, const QString& folderText)
{
    QString scheme;
    const QString host = afterScheme(hostText, QString(), &scheme);
    const qsizetype slash = host.indexOf(u'/');
    QString result = scheme + host.left(slash < 0 ? host.size() : slash);
    if (slash >= 0)
        result += encodePath(host.mid(slash), true);
    const QString folder = trimFolder(folderText);
    if (!folder.isEmpty())
        result += u'/' + encodePath(folder, false);
    return result;
}

// The character's code in the ANSI code page, as the site codes of catalogues made on Windows
// were computed; a character that code page cannot hold counts as "?".
int ansiCode(QChar c)
{
    const int byte = orv::text::windows1252Byte(c.unicode());
    return byte < 0 ? '?' : byte;
}

}  // namespace

QString URLSito(const SiteSettings& settings)
{
    return address(settings.url, settings.cartella);
}

QString URLSito()
{
    return URLSito(catalogState().siteSettings());
}

QString URLCgi(const SiteSettings& settings)
{
    return address(settings.url, settings.cartellaCGI);
}

QString URLCgi()
{
    return URLCgi(catalogState().siteSettings());
}

QString CodiceSito(const SiteSettings& settings, const QString& suffix)
{
    QString s = afterScheme(settings.url, settings.cartella, nullptr);
    // A host name typed in other letters names the same shop: its carts and its files on the
    // server keep one code. A host typed in lower case keeps the code it always had (a scheme
    // counted in the sum stays as typed, as it always did).
    static const QLatin1String secure("https://");
    const qsizetype from = s.startsWith(secure, Qt::CaseInsensitive) ? secure.size() : 0;
    const qsizetype slash = s.indexOf(u'/', from);
    const qsizetype hostEnd = slash < 0 ? s.size() : slash;
    s = s.left(from) + s.mid(from, hostEnd - from).toLower() + s.mid(hostEnd);
    constexpr qint64 limit = std::numeric_limits<qint32>::max();
    qint64 sum = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qint64 product = qint64(i + 1) * ansiCode(s.at(i));
        if (product > limit)
            throw SiteCodeOverflow();
        sum += product;
        if (sum > limit)
            throw SiteCodeOverflow();
    }
    return QString::number(sum, 16).toUpper() + suffix;
}

QString CodiceSito(const QString& suffix)
{
    return CodiceSito(catalogState().siteSettings(), suffix);
}

QString webAddress(const QString& address)
{
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype slash = address.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
    if (scheme < 0 || slash < 0)
        return address;
    return address.left(slash) + encodePath(address.mid(slash), true);
}

QString webPathSegment(const QString& name)
{
    return encodePath(name, false);
}

QString siteCodeOfScriptFile(const QString& name)
{
    static const QRegularExpression named(QStringLiteral(
        "^(?:bv(?:order|search)([0-9A-F]+)(?:_l[2-4])?\\.pl|prezzi([0-9A-F]+)(?:_l[2-4])?\\.csv"
        "|search([0-9A-F]+)(?:_l[2-4])?\\.(?:csv|idx)|results([0-9A-F]+)(?:_l[2-4])?\\.htm)$"));
    const QRegularExpressionMatch m = named.match(name);
    if (!m.hasMatch())
        return {};
    for (int i = 1; i <= 4; ++i)
        if (m.hasCaptured(i))
            return m.captured(i);
    return {};
}

QString ConvertiNotazione(const QString& number, const QString& separatoreDecimali,
                          const QString& separatoreMigliaia)
{
    // Our number texts never come from the system locale: the vb helpers always write "." for
    // decimals and "," for thousands, so those are the system's separators here. One pass swaps
    // them, leaving every other character as it is.
    const QString decimal = separatoreDecimali.isEmpty() ? QStringLiteral(".") : separatoreDecimali;
    const QString thousands =
        separatoreMigliaia.isEmpty() ? QStringLiteral(",") : separatoreMigliaia;
    QString out;
    out.reserve(number.size());
    for (const QChar c : number) {
        if (c == u'.')
            out += decimal;
        else if (c == u',')
            out += thousands;
        else
            out += c;
    }
    return out;
}

QString ConvertiNotazione(const QString& number)
{
    const CatalogState& state = catalogState();
    return ConvertiNotazione(number, state.SeparatoreDecimali, state.SeparatoreMigliaia);
}

QString TogliBackslash(const QString& path)
{
    if (path.endsWith(u'\\') || (path.endsWith(u'/') && path != QLatin1String("/")))
        return path.left(path.size() - 1);
    return path;
}

}  // namespace orv::store
