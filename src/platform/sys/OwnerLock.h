#pragma once
// A lock file that names its holder (user, computer, process, since when), for folders that
// other computers reach too (a network folder): there no lock of the system's is seen across
// computers, but a file is. Made whole or not at all: written beside the lock and linked to its
// name, or, on media without links (FAT, exFAT), created exclusively and then written.
#include <QDateTime>
#include <QString>

namespace orv::sys {

struct LockHolder {
    QString user;
    QString host;     // the computer's name
    QString machine;  // the computer's identity where the system gives one
    qint64 pid = 0;
    qint64 started = 0;  // the process's start, in the system's ticks since boot (0: not known)
    QDateTime since;
    QString key;  // unique to one taking of the lock
    QString program;  // what holds it when not the catalogue window (a command run without one)

    bool isValid() const { return pid > 0 && !host.isEmpty() && !key.isEmpty(); }
    // Written on this computer (same name, and same identity when both are known).
    bool onThisComputer() const;
    // On this computer, the process that wrote it still runs.
    bool alive() const;
    bool isThisProcess() const;

    // This process, as a lock it takes names it.
    static LockHolder current();
    // What this process is, for the locks it takes from now on: empty for the catalogue window,
    // else the command as a person knows it.
    static void setProgram(const QString& program);
    QByteArray toText() const;
    static LockHolder fromText(const QByteArray& text);
};

class OwnerLock {
public:
    enum class Result { Taken, Held, Failed };

    explicit OwnerLock(QString path);
    ~OwnerLock();  // releases
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    QString path() const { return path_; }
    bool isHeld() const { return held_; }

    // Creates the lock file naming this process. Held: the file is there, *holder is what it
    // says (not valid when it cannot be read). Failed: the folder cannot hold it, *error says why.
    Result take(LockHolder* holder, QString* error);
    // Puts this process in place of seen, when the file still names seen. Held (with *holder)
    // when someone else took it meanwhile.
    Result takeOver(const LockHolder& seen, LockHolder* holder, QString* error);
    // Removes the file when it still names this process.
    void release();

    // What the file at path says; not valid when missing or unreadable.
    static LockHolder read(const QString& path);

private:
    QString path_;
    LockHolder me_;
    bool held_ = false;
};

} // namespace orv::sys
