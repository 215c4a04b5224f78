#include "platform/db/Error.h"

#include "platform/fs/Fs.h"

#include <sqlite3.h>

#include <cerrno>

namespace orv::db {

Error::Error(ErrorKind kind, const QString& message, int engineCode, int systemError)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message),
      engineCode_(engineCode), systemError_(systemError)
{
}

QString Error::mediumReason() const
{
    const int primary = engineCode_ & 0xff;
    if (primary == SQLITE_FULL)
        return orv::fs::failureReason(systemError_ == EDQUOT ? EDQUOT : ENOSPC);
    // The file is no longer at its path: its folder gone, or a stick pulled out, whose path then
    // answers with the medium's own failure (the number is the path's, see Connection).
    if (engineCode_ == SQLITE_READONLY_DBMOVED)
        return orv::fs::failureReason(orv::fs::mediumGone(systemError_) ? systemError_ : ENOENT);
    // Only a failure of the file itself says something of the medium: the system's number of an
    // earlier, unrelated call is left with a failed statement too. Without an engine code the
    // number is that of this layer's own call on the file.
    if (engineCode_ != 0 && primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN
        && primary != SQLITE_READONLY)
        return {};
    if (orv::fs::mediumGone(systemError_))
        return orv::fs::failureReason(systemError_);
    switch (systemError_) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EINVAL:
    case EILSEQ:
    case ENAMETOOLONG:
        return orv::fs::failureReason(systemError_);
    default:
        return {};
    }
}

QString describe(const Error& e)
{
    const QString medium = e.mediumReason();
    if (!medium.isEmpty())
        return medium.left(1).toUpper() + medium.mid(1) + QLatin1Char('.');
    switch (e.kind()) {
    case ErrorKind::Missing:
        return QStringLiteral("Il file del database non esiste.");
    case ErrorKind::InUse:
        return QStringLiteral("Il database è utilizzato da un altro utente.");
    case ErrorKind::ReadOnly:
        return QStringLiteral("Il database o la sua cartella sono in sola lettura.");
    case ErrorKind::Unreadable:
        return QStringLiteral("Il database o la sua cartella non sono leggibili (permessi di "
                              "lettura mancanti).");
    case ErrorKind::Damaged:
        return QStringLiteral("Il file non è un database valido oppure è danneggiato.");
    default:
        // Only this layer's own call on the file leaves a number that is surely its own.
        if (e.engineCode() == 0 && e.systemError() != 0)
            return QStringLiteral("Operazione sul file del database non riuscita: %1.")
                .arg(orv::fs::failureReason(e.systemError()));
        return e.engineCode() != 0 ? QString::number(e.engineCode()) + u' ' + e.message()
                                   : e.message();
    }
}

} // namespace orv::db
