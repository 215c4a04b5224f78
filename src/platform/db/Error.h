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
    Error(ErrorKind kind, const QString& message, int engineCode = 0, int systemError = 0);

    ErrorKind kind() const { return kind_; }
    QString message() const { return message_; }
    // SQLite extended result code; 0 when the failure was found by this layer itself.
    int engineCode() const { return engineCode_; }
    // The system's error number (errno) behind an engine failure of the file, 0 when none.
    int systemError() const { return systemError_; }
    // Why the file could not be read or written, in Italian, when the cause is one the user can
    // act on: the disk is full, the folder is gone, the medium is read-only or failing. Empty
    // for every other failure.
    QString mediumReason() const;

private:
    ErrorKind kind_;
    QString message_;
    int engineCode_;
    int systemError_;
};

// What failed and why, in Italian, for a message to the user: the medium's cause when known,
// otherwise the failure's class (in use, read-only, damaged, ...); the engine's own text only
// where nothing better is known.
QString describe(const Error& error);

} // namespace orv::db
