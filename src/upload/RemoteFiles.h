#pragma once
// What the upload's steps share about the files they send and the server's replies.
#include "platform/ftp/FtpClient.h"

#include <QString>

namespace orv::upload {

// The server's reply as shown: its code first, also when its text does not begin with it.
inline QString serverReply(const orv::ftp::FtpClient::Outcome& o)
{
    if (o.result >= 20100 && o.result <= 20999) {
        const QString code = QString::number(o.result - 20000);
        if (!o.message.startsWith(code))
            return code + QLatin1Char(' ') + o.message;
    }
    return o.message;
}

inline bool isScript(const QString& name)
{
    return name.endsWith(QLatin1String(".pl"), Qt::CaseInsensitive);
}

inline bool isAspScript(const QString& name)
{
    return name.endsWith(QLatin1String(".asp"), Qt::CaseInsensitive);
}

// What the web server needs of a file it serves: a script it runs, the rest it reads.
inline QString permissionsFor(const QString& name)
{
    return isScript(name) ? QStringLiteral("755") : QStringLiteral("644");
}

// Written by the scripts on the server: never sent, only opened to them.
inline bool isScriptData(const QString& name)
{
    return name.endsWith(QLatin1String(".ris"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".ric"), Qt::CaseInsensitive);
}

} // namespace orv::upload
