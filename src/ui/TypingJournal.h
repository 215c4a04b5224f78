#pragma once
// What is being typed, kept on disk as it is typed: shortly after each key, click or wheel turn
// the values typed and not saved yet (in the catalogue window's fields and cells, and in the
// dialogs open) are written whole to a file of this process in the program folder, and the file
// goes when nothing is left unsaved and at the program's own end. An end that runs no code of
// the program (the display server gone, a kill, a power cut) leaves it behind: the next start
// names its values as it names those an end of the session could not save.
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class TypingJournal : public QObject {
public:
    // window: what the catalogue window holds typed, one field a line with its record.
    explicit TypingJournal(std::function<QStringList()> window, QObject* parent = nullptr);
    // The program's own end: everything typed was saved or told, so the file goes.
    ~TypingJournal() override;
    TypingJournal(const TypingJournal&) = delete;
    TypingJournal& operator=(const TypingJournal&) = delete;

    // Writes what is typed now (or removes the file when nothing is), without waiting.
    void writeNow();
    // This process's file.
    static QString path();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QStringList()> window_;
    QTimer timer_;
    QElapsedTimer waiting_;  // since the first change not written yet
    QByteArray written_;     // the file's lines as last written; empty: no file
};

// At the start: the files that ended processes of this computer left are added to the values
// the start names (kUnsavedValuesFile), then removed.
void collectTypingJournals();
