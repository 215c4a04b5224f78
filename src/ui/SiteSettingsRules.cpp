/*
 * Turns the shown site settings into the search and order script addresses, turns a remote FTP
 * folder into the local folder it stands for, and words why the order script would refuse an
 * address. The functions share no state; the only static is the compiled pattern, built once on
 * first use. `orderAddressFault` runs its checks in order and returns the phrase for the first
 * that fails, leaving the script's own pattern as the last judge. The helpers are character tests
 * that `refusedCharacters` uses to name what they refuse.
 */
#include "ui/SiteSettingsRules.h"

#include "store/SiteAddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace settingsrules {

namespace {

// Only ASCII letters and digits pass, so a letter such as "é" is refused here though `QChar` would
// call it a letter.
bool isAsciiAlnum(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// The characters of `text` that `allowed` refuses, once each, as a message names them.
QString refusedCharacters(const QString& text, bool (*allowed)(char32_t))
{
    // Each name is added once, in order of first appearance: "a b c" gives just "spazi".
    QStringList names;
    // Walking code points rather than UTF-16 units keeps a character above U+FFFF whole in the
    // quoted name.
    for (char32_t c : text.toUcs4()) {
        if (allowed(c))
            continue;
        QString name;
        // Tested before the control range, so a tab or newline is named "spazi".
        if (QChar::isSpace(c))
            name = QStringLiteral("spazi");
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            name = QStringLiteral("caratteri di controllo");
        else
            name = QLatin1Char('"') + QString::fromUcs4(&c, 1) + QLatin1Char('"');
        if (!names.contains(name))
            names << name;
    }
    return names.join(QStringLiteral(", "));
}

bool localCharacter(char32_t c)
{
    // Refusing everything from 0x80 up first keeps the narrowing to `char16_t` below exact.
    if (c >= 0x80)
        return false;
    return isAsciiAlnum(c) || QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(QChar(char16_t(c)));
}

bool domainCharacter(char32_t c)
{
    // No underscore, unlike the local part; hyphens at a label's ends are caught later, label by
    // label.
    return isAsciiAlnum(c) || c == U'-' || c == U'.';
}

} // namespace

ScriptAddresses DefinisciSearch(const orv::store::SiteSettings& site, bool windowsServer,
                                bool searchUsesCgi)
{
    const QString code = orv::store::CodiceSito(site, QString());
    const QString scripts = orv::store::URLCgi(site);
    const QString perlSearch = scripts + QStringLiteral("/bvsearch") + code + QStringLiteral(".pl");
    if (!windowsServer)
        return {perlSearch, scripts + QStringLiteral("/bvorder") + code + QStringLiteral(".pl")};
    // On Windows the order script is always the bare name "bvorder.asp", whatever `searchUsesCgi`
    // says.
    return {searchUsesCgi ? perlSearch : QStringLiteral("bvsearch.asp"), QStringLiteral("bvorder.asp")};
}

QString localFolderFromRemote(const QString& remote, bool cgi, bool windowsServer)
{
    QString s = remote.trimmed();
    // Only the script folder loses one leading and one trailing slash: "/www/cgi-bin/" becomes
    // "www/cgi-bin".
    if (cgi) {
        if (s.startsWith(QLatin1Char('/')))
            s.remove(0, 1);
        if (s.endsWith(QLatin1Char('/')))
            s.chop(1);
    }
    if (windowsServer)
        return s;
    struct Prefix {
        const char* entry;
        bool forCgi;
    };
    // The longer "usr/local/etc/httpd/htdocs" must come before "usr/local/etc/httpd", or the
    // shorter one would match first and leave "htdocs/…".
    static const Prefix prefixes[] = {{"www", true},
                                      {"public_html", true},
                                      {"usr/local/etc/httpd/htdocs", true},
                                      {"usr/local/etc/httpd", true},
                                      {"httpdocs", false},
                                      {"htdocs", true}};
    for (const Prefix& p : prefixes) {
        if (cgi && !p.forCgi)
            continue;
        const QString entry = QString::fromLatin1(p.entry);
        // The root itself gives an empty folder; "public_html/shop" gives "shop", while
        // "wwwroot/x" keeps its text because a prefix must be followed by "/".
        if (s == entry)
            return {};
        if (s.startsWith(entry + QLatin1Char('/')))
            return s.mid(entry.size() + 1);
    }
    return s;
}

QString orderAddressFault(const QString& address)
{
    // The order script's own rule (bvorder.pl, email_valida); the steps before it only find
    // the words for what is wrong.
    static const QRegularExpression scriptRule(QStringLiteral(
        "^(?=[^@]{1,64}@)"
        "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+\\z"));
    const QString a = address.trimmed();  // as the script, which reads it as Unicode text
    if (a.isEmpty())
        return QStringLiteral("manca l'indirizzo");
    const qsizetype at = a.indexOf(QLatin1Char('@'));
    if (at < 0)
        return QStringLiteral("manca il simbolo @");
    // Searching from just past the first "@" finds any second one.
    if (a.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return QStringLiteral("contiene più di un simbolo @");
    if (a.size() > 254)
        return QStringLiteral("supera i 254 caratteri");
    const QString local = a.left(at);
    const QString domain = a.mid(at + 1);
    const QString before = QStringLiteral("il nome prima del simbolo @ ");
    const QString after = QStringLiteral("il dominio dopo il simbolo @ ");
    if (local.isEmpty())
        return QStringLiteral("manca il nome prima del simbolo @");
    if (const QString refused = refusedCharacters(local, localCharacter); !refused.isEmpty())
        return before + QStringLiteral("contiene caratteri non ammessi (") + refused + QLatin1Char(')');
    if (local.size() > 64)
        return before + QStringLiteral("supera i 64 caratteri");
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')))
        return before + QStringLiteral("inizia o finisce con un punto");
    if (local.contains(QLatin1String("..")))
        return before + QStringLiteral("contiene due punti di seguito");
    if (domain.isEmpty())
        return QStringLiteral("manca il dominio dopo il simbolo @");
    if (const QString refused = refusedCharacters(domain, domainCharacter); !refused.isEmpty())
        return after + QStringLiteral("contiene caratteri non ammessi (") + refused + QLatin1Char(')');
    if (!domain.contains(QLatin1Char('.')))
        return after + QStringLiteral("non contiene un punto (come in negozio.it)");
    // `split` keeps empty parts, so ".it", "x..it" and "x.it." all yield an empty label.
    for (const QString& label : domain.split(QLatin1Char('.'))) {
        if (label.isEmpty())
            return after + QStringLiteral("inizia o finisce con un punto o ne contiene due di seguito");
        if (label.size() > 63)
            return after + QStringLiteral("ha una parte di più di 63 caratteri");
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return after + QStringLiteral("ha una parte che inizia o finisce con un trattino");
    }
    // The steps above only word the common faults; an address that passes them all can still fail
    // here.
    if (!scriptRule.match(a).hasMatch())
        return QStringLiteral("non ha la forma di un indirizzo e-mail");
    return {};
}

}  // namespace settingsrules
