#pragma once
// Folder listings, case-insensitive name lookup and time-keeping copies (namespace orv::fs).
//
// Listings stand in for the Windows enumeration: sorted by name without regard to case (ties by
// the exact name, so the order is always the same), "." and ".." never listed, dot-files treated
// as hidden and left out, and symbolic links left out, so a received tree cannot reach outside
// itself or loop.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv::fs {

enum class Filter {
    All,      // files and folders
    Files,    // regular files only
    Folders,  // folders only
};

struct Entry {
    QString name;
    bool isFolder = false;
};

// Entries of a folder whose names match the DOS wildcard pattern (letter case ignored; an empty
// pattern matches every name). A missing or unreadable folder gives an empty list.
QList<Entry> entries(const QString& folder, Filter filter = Filter::All,
                     const QString& pattern = {});
// The same, names only.
QStringList names(const QString& folder, Filter filter = Filter::All,
                  const QString& pattern = {});

// The real name of the entry of folder called name without regard to case (an exact match wins);
// empty when there is none. Hidden (dot) entries are found too when asked for by name.
QString findName(const QString& folder, const QString& name);
// folder + "/" + the real name, or empty when there is none.
QString findPath(const QString& folder, const QString& name);

// Copies a regular file, replacing the target, and gives the copy the source's modification time
// and permissions. The data goes to a temporary file in the target's folder that is renamed over
// the target only when complete, so a failed copy never leaves a half file. error (optional)
// receives a description on failure.
bool copyFile(const QString& source, const QString& target, QString* error = nullptr);

// Replaces target's content with bytes the same way (target keeps its permissions), without
// waiting for the disk: for files made again by every run.
bool replaceFile(const QString& target, const QByteArray& bytes, QString* error = nullptr);

// True only for a single file-name component: not empty, no "/" or "\", not "." or "..", no NUL,
// not a drive form such as "C:" or "C:x".
bool isPlainFileName(const QString& name);

} // namespace orv::fs
