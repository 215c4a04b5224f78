#pragma once
// Failures of the database layer (namespace orv::db). Every failure carries a kind, so callers can
// pick their own message ("in use", "read-only", "damaged", a bad field value, ...), and keeps the
// engine's text for reports.
#include <QString>
#include <stdexcept>

namespace orv::db {

enum class ErrorKind {
    Missing,     // the database file does not exist
    InUse,       // held by another connection or process (exclusively)
    ReadOnly,    // the file or its folder cannot be written, or the connection is read-only
    Unreadable,  // the file or its folder cannot be read (no read or search permission)
    Damaged,     // not a database (an old Jet file, a text file) or a corrupt or truncated one
    BadValue,    // a value that does not fit the column's type, size or range
    Constraint,  // refused by a key, UNIQUE, NOT NULL or CHECK rule
    NoRecord,    // a cursor without a current record (before the first, after the last, deleted)
    Other,       // anything else: unknown table or column, SQL errors, misuse, I/O
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const QString& message, int engineCode = 0);

    ErrorKind kind() const { return kind_; }
    QString message() const { return message_; }
    // SQLite extended result code; 0 when the failure was found by this layer itself.
    int engineCode() const { return engineCode_; }

private:
    ErrorKind kind_;
    QString message_;
    int engineCode_;
};

} // namespace orv::db
