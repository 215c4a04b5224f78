#include "ui/SiteSettingsRules.h"

#include "store/SiteAddress.h"

namespace settingsrules {

ScriptAddresses DefinisciSearch(const orv::store::SiteSettings& site, bool windowsServer,
                                bool searchUsesCgi)
{
    const QString code = orv::store::CodiceSito(site, QString());
    const QString scripts = orv::store::URLCgi(site);
    const QString perlSearch = scripts + QStringLiteral("/bvsearch") + code + QStringLiteral(".pl");
    if (!windowsServer)
        return {perlSearch, scripts + QStringLiteral("/bvorder") + code + QStringLiteral(".pl")};
    return {searchUsesCgi ? perlSearch : QStringLiteral("bvsearch.asp"), QStringLiteral("bvorder.asp")};
}

QString localFolderFromRemote(const QString& remote, bool cgi, bool windowsServer)
{
    QString s = remote.trimmed();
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
        if (s == entry)
            return {};
        if (s.startsWith(entry + QLatin1Char('/')))
            return s.mid(entry.size() + 1);
    }
    return s;
}

}  // namespace settingsrules
