/*
 * Records, under mutex_, every event that would reach the window, the upload list or the output
 * folders, with its texts appended to texts_ and found again by index; playBack on the build's
 * thread swaps each batch out, applies it in order and waits on ready_ when nothing is queued.
 * Files written meanwhile wait under names from newName, listed in waitingFiles_, until their
 * Place event renames them onto their targets. end must be called for playBack to return Done once
 * the queue is drained.
 */
#include "generator/LanguageJournal.h"

#include "platform/fs/Fs.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orv::generator {

namespace {

bool renameFile(const QString& from, const QString& to)
{
    // Returns true only when the C library's rename succeeds; otherwise errno is left for put to
    // read.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

LanguageJournal::LanguageJournal(int language) : language_(language) {}

LanguageJournal::~LanguageJournal()
{
    // Files kept but never put in place, because of a cancel or a thrown error, are deleted here.
    for (const QString& file : std::as_const(waitingFiles_))
        QFile::remove(file);
}

void LanguageJournal::record(Event event, std::initializer_list<QString> texts)
{
    std::lock_guard lock(mutex_);
    recordLocked(event, texts);
}

void LanguageJournal::recordLocked(Event event, std::initializer_list<QString> texts)
{
    // After end, nothing more is queued.
    if (ended_)
        return;
    if (texts.size() > 0) {
        // a becomes the index of the event's first text: with three texts queued, a Place gets a =
        // 3, its target at 3 and its temp at 4.
        event.a = qint32(texts_.size());
        texts_.insert(texts_.end(), texts);
    }
    events_.push_back(event);
    // The build's thread sets waiting_ under this same lock, so no wake-up is missed when only a
    // waiting thread is notified.
    if (waiting_)
        ready_.notify_one();
}

bool LanguageJournal::cancelRequested()
{
    // An empty Event is a cancel point; stop_ is set only when playBack meets an earlier one at
    // which the window cancelled.
    record(Event{});
    return stop_;
}

void LanguageJournal::AggiornaProg(int, qint32 artNow, qint32 catNow, float, qint32, qint32)
{
    record(Event{Event::Kind::Progress, 0, artNow, catNow});
}

void LanguageJournal::show(Icon icon, const QString& text)
{
    record(Event{Event::Kind::Message, quint8(icon)}, {text});
}

void LanguageJournal::upload(const QString& path, Entry entry)
{
    record(Event{Event::Kind::Upload, quint8(entry)}, {path});
}

QString LanguageJournal::current(const QString& target)
{
    std::lock_guard lock(mutex_);
    const QString temp = latest_.value(target);
    // A kept file stands for its target only while it waits; once put or dropped, the target
    // itself is named.
    return !temp.isEmpty() && waitingFiles_.contains(temp) ? temp : target;
}

QString LanguageJournal::newName(const QString& target)
{
    std::lock_guard lock(mutex_);
    const int n = ++names_[target];
    // The first name is target plus the suffix, then suffix plus "2", "3"…, so two writes of one
    // target before playback keep separate files.
    return target + QLatin1String(kNewFileSuffix) + (n > 1 ? QString::number(n) : QString());
}

void LanguageJournal::keep(const QString& target, const QString& temp, PlaceFailure failure)
{
    std::lock_guard lock(mutex_);
    latest_.insert(target, temp);
    waitingFiles_.insert(temp);
    recordLocked(Event{Event::Kind::Place, quint8(failure)}, {target, temp});
}

void LanguageJournal::remove(const QString& target)
{
    record(Event{Event::Kind::Remove}, {target});
}

void LanguageJournal::end()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    ready_.notify_one();
}

int LanguageJournal::put(const QString& temp, const QString& target)
{
    // Out of waitingFiles_ first, so neither the destructor nor current touches it again, whether
    // the rename works or not.
    waitingFiles_.remove(temp);
    if (renameFile(temp, target))
        return 0;
    // errno is read before QFile::remove can change it.
    const int error = fs::creationError(errno, target);
    QFile::remove(temp);
    return error;
}

void LanguageJournal::apply(const Event& e, const QString* texts, BuildContext& main)
{
    switch (e.kind) {
    case Event::Kind::CancelPoint:
        break;
    case Event::Kind::Progress:
        main.progressValue += main.progressStep;
        main.port.AggiornaProg(language_, e.a, e.b, main.progressValue, main.totalArticles,
                               main.totalDepartments);
        break;
    case Event::Kind::Message:
        main.messaggi.show(Icon(e.detail), texts[0]);
        break;
    case Event::Kind::Upload:
        switch (Entry(e.detail)) {
        case Entry::Made:
            main.uploads.add(texts[0]);
            break;
        case Entry::Opened:
            main.uploads.addOpened(texts[0]);
            break;
        case Entry::Close:
            main.uploads.close();
            break;
        }
        break;
    case Event::Kind::Place: {
        // The lock keeps current from naming the file while it is renamed.
        std::lock_guard lock(mutex_);
        // As when it is written: a file that cannot take its place is dropped, the old one
        // stays, and the build ends with the report it would give then.
        const int error = put(texts[1], texts[0]);
        if (error == 0)
            break;
        const QString access = QStringLiteral("Errore di accesso al percorso/file");
        switch (PlaceFailure(e.detail)) {
        case PlaceFailure::Ignored:
            break;
        case PlaceFailure::Page:
        case PlaceFailure::Merged:
            throw BuildError(kErrFileAccess, access + QStringLiteral(": ") + texts[0] + QStringLiteral(" (")
                                                 + fs::failureReason(error) + u')', error);
        case PlaceFailure::Served:
            throw BuildError(kErrFileAccess, access, error);
        }
        break;
    }
    case Event::Kind::Remove:
        QFile::remove(texts[0]);
        break;
    }
}

StepResult LanguageJournal::playBack(BuildContext& main)
{
    for (;;) {
        std::deque<Event> batch;
        std::vector<QString> texts;
        {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            ready_.wait(lock, [this] { return !events_.empty() || ended_; });
            waiting_ = false;
            // Empty here only when the language ended: the journal is done.
            if (events_.empty())
                return StepResult::Done;
            // The language's threads go on recording into empty containers while this batch is
            // applied without the lock; the indices in a restart at 0 for the next batch.
            batch.swap(events_);
            texts.swap(texts_);
        }
        for (const Event& e : batch) {
            if (e.kind == Event::Kind::CancelPoint) {
                // A cancel skips the rest; the files still waiting are deleted by the destructor.
                if (main.cancelPoint()) {
                    stop();
                    return StepResult::Cancelled;
                }
                continue;
            }
            // A Progress event has no texts: its a is a count, not an index.
            apply(e, e.kind == Event::Kind::Progress ? nullptr : texts.data() + e.a, main);
        }
    }
}

}  // namespace orv::generator
