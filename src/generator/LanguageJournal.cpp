#include "generator/LanguageJournal.h"

#include <QFile>

#include <cstdio>

namespace orv::generator {

namespace {

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

LanguageJournal::LanguageJournal(int language) : language_(language) {}

LanguageJournal::~LanguageJournal()
{
    for (const QString& file : std::as_const(waitingFiles_))
        QFile::remove(file);
}

void LanguageJournal::record(Event&& event)
{
    std::lock_guard lock(mutex_);
    recordLocked(std::move(event));
}

void LanguageJournal::recordLocked(Event&& event)
{
    if (ended_)
        return;
    events_.push_back(std::move(event));
    if (waiting_)
        ready_.notify_one();
}

bool LanguageJournal::cancelRequested()
{
    record(Event{});
    return stop_;
}

void LanguageJournal::AggiornaProg(int, qint32 artNow, qint32 catNow, float, qint32, qint32)
{
    Event e;
    e.kind = Event::Kind::Progress;
    e.articles = artNow;
    e.departments = catNow;
    record(std::move(e));
}

void LanguageJournal::show(Icon icon, const QString& text)
{
    Event e;
    e.kind = Event::Kind::Message;
    e.icon = icon;
    e.path = text;
    record(std::move(e));
}

void LanguageJournal::upload(const QString& path, Entry entry)
{
    Event e;
    e.kind = Event::Kind::Upload;
    e.entry = entry;
    e.path = path;
    record(std::move(e));
}

QString LanguageJournal::current(const QString& target)
{
    std::lock_guard lock(mutex_);
    const QString temp = latest_.value(target);
    return !temp.isEmpty() && waitingFiles_.contains(temp) ? temp : target;
}

QString LanguageJournal::newName(const QString& target)
{
    std::lock_guard lock(mutex_);
    const int n = ++names_[target];
    return target + QLatin1String(kNewFileSuffix) + (n > 1 ? QString::number(n) : QString());
}

void LanguageJournal::keep(const QString& target, const QString& temp)
{
    std::lock_guard lock(mutex_);
    latest_.insert(target, temp);
    recordPlace(temp, target, true);
}

void LanguageJournal::place(const QString& temp, const QString& target)
{
    std::lock_guard lock(mutex_);
    recordPlace(temp, target, false);
}

void LanguageJournal::recordPlace(const QString& temp, const QString& target, bool required)
{
    waitingFiles_.insert(temp);
    Event e;
    e.kind = Event::Kind::Place;
    e.path = target;
    e.temp = temp;
    e.required = required;
    recordLocked(std::move(e));
}

void LanguageJournal::remove(const QString& target)
{
    Event e;
    e.kind = Event::Kind::Remove;
    e.path = target;
    record(std::move(e));
}

void LanguageJournal::end()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    ready_.notify_one();
}

bool LanguageJournal::put(const QString& temp, const QString& target)
{
    waitingFiles_.remove(temp);
    if (renameFile(temp, target))
        return true;
    QFile::remove(temp);
    return false;
}

void LanguageJournal::apply(Event& e, BuildContext& main)
{
    switch (e.kind) {
    case Event::Kind::CancelPoint:
        break;
    case Event::Kind::Progress:
        main.progressValue += main.progressStep;
        main.port.AggiornaProg(language_, e.articles, e.departments, main.progressValue,
                               main.totalArticles, main.totalDepartments);
        break;
    case Event::Kind::Message:
        main.messaggi.show(e.icon, e.path);
        break;
    case Event::Kind::Upload:
        switch (e.entry) {
        case Entry::Made:
            main.uploads.add(e.path);
            break;
        case Entry::Opened:
            main.uploads.addOpened(e.path);
            break;
        case Entry::Close:
            main.uploads.close();
            break;
        }
        break;
    case Event::Kind::Place: {
        std::lock_guard lock(mutex_);
        // As when it is written: a file that cannot take its place is dropped, the old one
        // stays, and the build ends with the error (the search data's failure is ignored).
        if (!put(e.temp, e.path) && e.required)
            throw BuildError(kErrFileAccess, QStringLiteral("Errore di accesso al percorso/file: ") + e.path);
        break;
    }
    case Event::Kind::Remove:
        QFile::remove(e.path);
        break;
    }
}

StepResult LanguageJournal::playBack(BuildContext& main)
{
    for (;;) {
        std::vector<Event> batch;
        {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            ready_.wait(lock, [this] { return !events_.empty() || ended_; });
            waiting_ = false;
            if (events_.empty())
                return StepResult::Done;
            batch.swap(events_);
        }
        for (Event& e : batch) {
            if (e.kind == Event::Kind::CancelPoint) {
                if (main.cancelPoint()) {
                    stop();
                    return StepResult::Cancelled;
                }
                continue;
            }
            apply(e, main);
        }
    }
}

}  // namespace orv::generator
