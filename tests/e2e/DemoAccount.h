#pragma once
// The demo shop's FTP account on a test server, as the window's settings give it.
#include "e2e/DemoSite.h"
#include "support/FtpServers.h"
#include "upload/KeyValueFile.h"
#include "upload/UpdateFTP.h"

// The demo shop's account on the server: shop folder www, scripts cgi-bin; the host is empty
// when firewall.net (the port) could not be written.
inline orv::upload::AccountFTP accountOn(const DemoSite& s, const PyFtpServer& server)
{
    orv::upload::AccountFTP account;
    QString error;
    if (!orv::upload::writeKeyValueFile(s.program + "/firewall.net",
                                        {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error))
        return account;
    account.host = "127.0.0.1";
    account.user = PyFtpServer::kUser;
    account.password = PyFtpServer::kPassword;
    account.folderFTP = "www";
    account.folderCGI = "cgi-bin";
    return account;
}
