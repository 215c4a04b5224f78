#pragma once
// What the site and internet settings derive from one another: the addresses of the two server
// scripts and the local shop or script folder that a remote FTP folder gives; and whether the
// order script on the server takes the shop's order address.
#include "store/CatalogState.h"

#include <QString>

namespace settingsrules {

struct ScriptAddresses {
    QString search;  // txtCGIsearch
    QString order;   // txtCGIOrdine
};

// The scripts of a Unix server are Perl scripts named with the site code; a Windows server runs
// the ASP ones, except the search when "Usa CGI" asks for the Perl one.
ScriptAddresses DefinisciSearch(const orv::store::SiteSettings& site, bool windowsServer,
                                bool searchUsesCgi);

// The site folder (cgi false) or the script folder (cgi true) that a remote folder stands for on a
// Unix server: the remote text trimmed (the script folder also without one leading and one
// trailing "/") and without the first prefix of the web server's root that it starts with.
// A Windows server keeps the text unstripped.
QString localFolderFromRemote(const QString& remote, bool cgi, bool windowsServer);

// Why the order script would refuse the shop's order address (and with it every order), as a
// phrase to put in a message; empty when the script takes it. Blanks around it do not count, as
// the script drops them. An empty address is one: the script then refuses every order.
QString orderAddressFault(const QString& address);

}  // namespace settingsrules
