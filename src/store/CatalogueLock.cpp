/*
 * Keeps at most one catalogue lock for the whole process and decides, from the holder an existing
 * lock file records, whether the catalogue may be opened. takeCatalogueLock reuses a lock still
 * held for the same folder, otherwise drops the old one and tries to take the file. A held file is
 * then sorted by its holder: an ended or own process of this computer is taken over silently, a
 * windowless command or another window on this computer is refused, and another computer is taken
 * over only after the person answers Yes. releaseCatalogueLock resets the kept lock.
 */
#include "store/CatalogueLock.h"

#include "platform/sys/Messaggi.h"
#include "platform/sys/OwnerLock.h"
#include "store/Ports.h"

#include <QDir>

#include <memory>

namespace orv::store {

namespace {

using orv::sys::LockHolder;
using orv::sys::OwnerLock;

// The one lock of the process, made on first use; takeCatalogueLock replaces it and
// releaseCatalogueLock resets it.
std::unique_ptr<OwnerLock>& heldLock()
{
    static std::unique_ptr<OwnerLock> lock;
    return lock;
}

// The time the holder took the lock, in local time as day/month/year "alle" hours:minutes; a
// holder with no valid time reads "un momento non noto".
QString sinceText(const LockHolder& h)
{
    return h.since.isValid() ? h.since.toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm"))
                             : QStringLiteral("un momento non noto");
}

// Holder fields the lock file left empty are shown as "sconosciuto" rather than as a blank in the
// sentence.
QString orUnknown(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("sconosciuto") : text;
}

}  // namespace

bool takeCatalogueLock(const QString& folder, QString* refusal)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(kCatalogueLockFile));
    std::unique_ptr<OwnerLock>& held = heldLock();
    // A second opening of the catalogue already held keeps the lock instead of being refused by
    // itself.
    if (held && held->path() == path && held->isHeld())
        return true;
    // A lock for another folder is given up before this one is tried, so a refusal leaves the
    // process holding no lock at all.
    held.reset();
    auto lock = std::make_unique<OwnerLock>(path);
    LockHolder holder;
    QString error;
    // When the result is Held, holder is filled with what the existing file records.
    OwnerLock::Result result = lock->take(&holder, &error);
    const QString shown = QDir::toNativeSeparators(folder);
    // Without asking: a file left by a process of this computer that has ended (a crash), or a
    // copy of our own lock brought along with the folder.
    if (result == OwnerLock::Result::Held && holder.isValid() && holder.onThisComputer()
        && (!holder.alive() || holder.isThisProcess()))
        result = lock->takeOver(holder, &holder, &error);
    // Still Held after the silent takeover, with a program name: a windowless command of this
    // computer that is alive; the user is named only when it differs from the current one.
    if (result == OwnerLock::Result::Held && holder.isValid() && holder.onThisComputer()
        && !holder.program.isEmpty()) {
        // A command run without a window (a build, an upload): it ends on its own.
        *refusal = QStringLiteral("Il catalogo \"%1\" è in uso da un altro programma: %2%3 (processo %4, dal %5). "
                                  "Attendere che finisca prima di aprirlo qui.")
                       .arg(shown, holder.program,
                            holder.user == LockHolder::current().user
                                ? QString()
                                : QStringLiteral(", avviato dall'utente %1").arg(orUnknown(holder.user)))
                       .arg(holder.pid)
                       .arg(sinceText(holder));
        return false;
    }
    // Any other live holder on this computer is another window, of the same user or of another
    // one, and is refused without asking.
    if (result == OwnerLock::Result::Held && holder.isValid() && holder.onThisComputer()) {
        *refusal = holder.user == LockHolder::current().user
                       ? QStringLiteral("Il catalogo \"%1\" è già aperto in un'altra finestra di Brenvalo "
                                        "(processo %2, dal %3): chiudere quella finestra prima di "
                                        "aprirlo qui.")
                             .arg(shown).arg(holder.pid).arg(sinceText(holder))
                       : QStringLiteral("Il catalogo \"%1\" è aperto in Brenvalo dall'utente %2 su questo "
                                        "computer (processo %3, dal %4).")
                             .arg(shown, orUnknown(holder.user)).arg(holder.pid).arg(sinceText(holder));
        return false;
    }
    // What is left of Held is another computer or a file that cannot be read; both are asked
    // about, never taken silently.
    if (result == OwnerLock::Result::Held) {
        // Another computer (or a file that says nothing readable): only the person can know
        // whether that Brenvalo is still open.
        const QString who = holder.isValid()
                                ? QStringLiteral("dall'utente %1 sul computer %2 dal %3")
                                      .arg(orUnknown(holder.user), holder.host, sinceText(holder))
                                : QStringLiteral("da un'altra copia di Brenvalo (il file %1 non dice quale)")
                                      .arg(QDir::toNativeSeparators(path));
        // No is the default button, so opening alongside another computer needs a deliberate Yes.
        if (!messaggi().askYesNo(
                QStringLiteral("Il catalogo \"%1\" risulta aperto %2.\n\n"
                               "Se Brenvalo è ancora aperto là, aprire il catalogo anche qui farebbe "
                               "scrivere lo stesso catalogo da due computer insieme e se ne perderebbero "
                               "dati. Rispondere Sì solo se là Brenvalo non è più aperto (per esempio "
                               "perché quel computer si è spento senza chiuderlo).\n\n"
                               "Aprire comunque il catalogo?")
                    .arg(shown, who),
                orv::sys::Messaggi::Button::No, orv::sys::Messaggi::Icon::Warning)) {
            *refusal = QStringLiteral("Il catalogo \"%1\" è aperto %2.").arg(shown, who);
            return false;
        }
        // The takeover is given the holder seen; if someone took the file in the meantime, it is
        // Held again and holder names the new one.
        result = lock->takeOver(holder, &holder, &error);
        if (result == OwnerLock::Result::Held) {
            *refusal = QStringLiteral("Il catalogo \"%1\" è stato appena aperto dall'utente %2 sul "
                                      "computer %3.")
                           .arg(shown, orUnknown(holder.user), orUnknown(holder.host));
            return false;
        }
    }
    // A folder that cannot hold the file cannot be written either: the opening says so.
    if (result == OwnerLock::Result::Taken)
        held = std::move(lock);
    // Also true when the file could neither be taken nor found held: no lock is kept and the
    // opening goes on to report the folder.
    return true;
}

// The name goes into every lock taken afterwards, so it must be set before takeCatalogueLock.
void setCatalogueHolder(const QString& program)
{
    LockHolder::setProgram(program);
}

void releaseCatalogueLock()
{
    heldLock().reset();
}

}  // namespace orv::store
