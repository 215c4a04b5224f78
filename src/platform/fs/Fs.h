#pragma once
// Folder listings, case-insensitive name lookup and time-keeping copies (namespace orv::fs).
//
// Listings stand in for the Windows enumeration: sorted by name without regard to case (ties by
// the exact name, so the order is always the same), "." and ".." never listed, dot-files treated
// as hidden and left out, and symbolic links left out unless asked for, so a received tree cannot
// reach outside itself or loop.
#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/text/Text.h"

namespace orv::fs {

enum class Filter {
    All,      // files and folders
    Files,    // regular files only
    Folders,  // folders only
};

enum class Links {
    Skip,    // symbolic links are not listed
    Follow,  // listed as what they point to; one that points nowhere is listed as a file, so
             // whoever reads it finds it cannot
};

struct Entry {
    QString name;
    bool isFolder = false;
};

// Entries of a folder whose names match the DOS wildcard pattern (letter case ignored; an empty
// pattern matches every name). A missing or unreadable folder gives an empty list.
QList<Entry> entries(const QString& folder, Filter filter = Filter::All,
                     const QString& pattern = {}, Links links = Links::Skip);
// The same, names only.
QStringList names(const QString& folder, Filter filter = Filter::All,
                  const QString& pattern = {}, Links links = Links::Skip);

// The real name of the entry of folder called name without regard to case (an exact match wins);
// empty when there is none. Hidden (dot) entries are found too when asked for by name.
QString findName(const QString& folder, const QString& name);
// folder + "/" + the real name, or empty when there is none.
QString findPath(const QString& folder, const QString& name);

// Whether a replacing write waits for the disk. A rename is atomic but not durable: after a power
// loss the new name may point at a file whose data never reached the disk (empty or torn). The
// person's own data (the catalogue, the settings the program writes) is synced; files made again
// by every run (the built pages) are not.
enum class Sync {
    No,
    Yes,  // the new file's data is flushed before the rename, the folder after it
};

// Copies a regular file, replacing the target, and gives the copy the source's modification time
// and permissions. The data goes to a temporary file in the target's folder that is renamed over
// the target only when complete, so a failed copy never leaves a half file. error (optional)
// receives a description on failure.
bool copyFile(const QString& source, const QString& target, QString* error = nullptr,
              Sync sync = Sync::No);
// The same, but an existing target keeps its own permissions (a read-only file stays read-only).
bool replaceWithCopy(const QString& source, const QString& target, QString* error = nullptr);

// The temporary file of a copy is named kCopyPrefix + tag + random letters; a writer that removes
// what it left when cut short names its copies with a tag of its own, so it never takes another
// writer's file for its leftover.
inline constexpr const char* kCopyPrefix = ".orvcopy-";
bool copyFile(const QString& source, const QString& target, const QString& tag, QString* error);
bool replaceWithCopy(const QString& source, const QString& target, const QString& tag, QString* error);

// Opens path for reading only when it is a regular file reached without a symbolic link at its
// last component; a FIFO, a device or a link is refused at once, never waited on (a FIFO opened
// for reading would wait for a writer for ever). error (optional) receives the system's error
// number: ELOOP for a link, EINVAL for what is no regular file.
bool openRegularFile(QFile& file, const QString& path, int* error = nullptr);
// Reads the whole of path when it is a regular file (not a link, FIFO, device or folder) of at
// most maxBytes: what comes from elsewhere is never waited on or read without end. error
// (optional) receives, in Italian, the file and what it is when it is refused or cannot be read.
// Links::Follow reads a link to a regular file as that file (for what is only shown, never
// published).
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error = nullptr,
                     Links links = Links::Skip);
// The bound of a text file received with a template or a catalogue (a page model, a language
// module, a note): larger than any page a build may make.
inline constexpr qint64 kMaxTextFile = qint64(32) * 1024 * 1024;
// readRegularFile, then decoded as the program's text files are.
std::optional<text::Decoded> readRegularText(const QString& path, QString* error = nullptr,
                                             qint64 maxBytes = kMaxTextFile, Links links = Links::Skip);
// What path is when it is no regular file, in Italian ("una FIFO (named pipe)", "un dispositivo",
// "un collegamento simbolico", "una cartella", ...); empty for a regular file or a missing one.
QString specialFileKind(const QString& path);
// Whether path is a regular file itself (not a link to one), without opening it.
bool isRegularFile(const QString& path);

// Replaces target's content with bytes the same way (target keeps its permissions). Without
// Sync::Yes it does not wait for the disk: for files made again by every run.
bool replaceFile(const QString& target, const QByteArray& bytes, QString* error = nullptr,
                 Sync sync = Sync::No);

// Flushes a file's data to the disk (fsync).
bool syncFile(const QString& path, QString* error = nullptr);
// Flushes a folder's entries to the disk, so that renames and new names in it last.
bool syncFolder(const QString& folder, QString* error = nullptr);

// Renames from over to in one step, so to always names a whole file, the old or the new one:
// from's data is flushed first and the folder after. Both must be in the same folder.
bool replaceDurably(const QString& from, const QString& to, QString* error = nullptr);

// Makes copy a second name of file, replacing an existing copy in one step (the older copy stays
// until then): a hard link, or a synced copy where the file system has no links. file keeps its
// name and data; copy then shares them until file is replaced by a rename.
bool keepAs(const QString& file, const QString& copy, QString* error = nullptr);

// Gives from (a finished file) the name to only while no file has that name, so nothing is ever
// overwritten: a rename that refuses an existing target, else a hard link, else (FAT, exFAT: a
// file system with neither) a rename after a look that the name is free. Both in one folder. 0
// when done, otherwise the system's error number: EEXIST when to exists.
int placeNew(const QString& from, const QString& to);

// The system's error number of the last failure this thread's copies and replacing writes
// (copyFile, replaceWithCopy, replaceFile, replaceDurably, keepAs) reported.
int lastError();

// The error number of a failure to make or rename to target as what it means: some file
// systems answer a name they refuse (":" or "?" on exFAT) with ENOENT although the folder is
// there; that is told as a refused name (EINVAL).
int creationError(int systemError, const QString& target);

// True only for a single file-name component: not empty, no "/" or "\", not "." or "..", no NUL,
// not a drive form such as "C:" or "C:x".
bool isPlainFileName(const QString& name);

// Why a file operation failed, in Italian, from the system's error number (errno): a full disk,
// a read-only medium, a medium removed, a name the medium refuses, no permission, ...
QString failureReason(int systemError);
// "file: reason", the file shown as the person knows it.
QString failure(const QString& path, int systemError);
// The same for a QFile's failure, read at once while errno is still the failed call's; the
// file's own (English) text is never given.
QString failure(const QString& path, const QFileDevice& file);

// What keeps files from being written in these folders now, in Italian: the first folder that is
// gone, on a read-only medium or on a disk with almost no room left (less than 1 MB);
// empty when none of them shows such a cause. Told after a write failed, so the user learns why.
QString writeTrouble(const QStringList& folders);

// Why folder cannot be reached now, in Italian, when the system says its medium is gone: the
// folder no longer exists ("la cartella '...' non esiste più", as writeTrouble says it), or its
// medium is removed, cut off or failing, as the folder itself or systemError (the number of a
// failure on one of its files, 0 when none) tells it. Empty while the folder is there and
// systemError says nothing of the medium.
QString goneFolder(const QString& folder, int systemError = 0);
// Whether a system error number is a medium's own failure: unplugged, cut off, not answering.
bool mediumGone(int systemError);

// What to do about a medium gone, as the messages of a failed build and of a failed opening say
// it: "Ricollegare il supporto che contiene la cartella e controllare che funzioni".
QString reconnectAdvice();

namespace testing {
// Called with both names before every rename and link made here (replaceDurably, keepAs and the
// replacing writes); answering false fails that step as the file system would. Empty: no hook.
using RenameHook = std::function<bool(const QString& from, const QString& to)>;
void setRenameHook(RenameHook hook);
}  // namespace testing

} // namespace orv::fs
