#pragma once
// A language built on threads of its own while the languages before it are still being built.
// Whatever would reach the person, the upload list or the output folders is written down in
// order instead: cancel points, progress, messages, upload-list entries and the files made, kept
// under names of their own until their turn. When the languages before it are done, the build's
// thread plays the journal back: it passes the cancel points through the window, shows the
// progress and the messages, adds the entries and puts every file in place where it was made. A
// cancel there stops the language and drops the files still waiting, so the output folders and
// the upload list end as a build of one language after the other leaves them at that point.
#include "generator/BuildContext.h"
#include "generator/Make.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace orv::generator {

class LanguageJournal final : public BuildPort, public sys::Messaggi, public FileStaging {
public:
    explicit LanguageJournal(int language);
    ~LanguageJournal() override;  // drops the files still waiting
    LanguageJournal(const LanguageJournal&) = delete;
    LanguageJournal& operator=(const LanguageJournal&) = delete;

    // ---- the language's side (its build thread; files from any thread) ----

    // A cancel point: true once the language must stop.
    bool cancelRequested() override;
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void AggiornaProg(int nLingua, qint32 artNow, qint32 catNow, float valore, qint32 totaleArt,
                      qint32 totaleCat) override;
    void hide() override {}

    void show(Icon icon, const QString& text) override;
    // A language asks nothing: these answer with their default and are not played back.
    bool askYesNo(const QString&, Button defaultButton, Icon) override { return defaultButton == Button::Yes; }
    bool askOkCancel(const QString&, Button defaultButton, Icon) override { return defaultButton == Button::Ok; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }

    enum class Entry { Made, Opened, Close };
    // An upload-list entry (Made, Opened) or the list closed as it stands (Close).
    void upload(const QString& path, Entry entry);

    QString current(const QString& target) override;
    QString newName(const QString& target) override;
    void keep(const QString& target, const QString& temp, PlaceFailure failure) override;
    void remove(const QString& target) override;

    // The language ended (any way out): nothing more is recorded.
    void end();

    // ---- the build's thread ----

    // Stops the language at its next cancel point.
    void stop() { stop_ = true; }
    // Plays the journal back into the run's context, waiting for the language as needed, up to
    // its end (Done) or to a cancel point at which the window cancelled (Cancelled; the language
    // is then stopped). Throws what adding an entry throws.
    StepResult playBack(BuildContext& main);

private:
    // Small, as there are two for every article (its cancel point and its progress); texts
    // stand apart.
    struct Event {
        enum class Kind : quint8 { CancelPoint, Progress, Message, Upload, Place, Remove };
        Kind kind = Kind::CancelPoint;
        quint8 detail = 0;  // Upload: its Entry; Message: its Icon; Place: its PlaceFailure
        qint32 a = 0;       // Progress: articles done; others: the index of their first text
        qint32 b = 0;       // Progress: departments done
    };
    void record(Event event, std::initializer_list<QString> texts = {});
    // The lock held.
    void recordLocked(Event event, std::initializer_list<QString> texts = {});
    // texts: the event's first text and the one after it (Place: target, then temp).
    void apply(const Event& event, const QString* texts, BuildContext& main);
    // Puts temp in target's place (the lock held, so that current never names a file being
    // moved); the system's error number when it cannot be, else 0.
    int put(const QString& temp, const QString& target);

    const int language_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
    std::vector<QString> texts_;  // of the events recorded since the last batch played back
    bool ended_ = false;
    bool waiting_ = false;                      // the build's thread waits for events
    QHash<QString, QString> latest_;                // target -> its newest file kept
    QHash<QString, int> names_;                     // target -> new names given
    QSet<QString> waitingFiles_;                    // every file not yet in place
};

}  // namespace orv::generator
