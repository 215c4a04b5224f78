#include "platform/db/Error.h"

namespace orv::db {

Error::Error(ErrorKind kind, const QString& message, int engineCode)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message),
      engineCode_(engineCode)
{
}

} // namespace orv::db
