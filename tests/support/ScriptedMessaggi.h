#pragma once
// A Messaggi port for tests: answers come from a queue, every box shown is recorded. A question
// with no answer queued (or an answer of the wrong kind) fails the running test and gets the
// cautious answer (No, Cancel, no folder).
#include "platform/sys/Messaggi.h"

#include <QList>
#include <QString>
#include <QtTest>

class ScriptedMessaggi : public orv::sys::Messaggi {
public:
    enum class Kind { Message, YesNo, OkCancel, Folder };

    struct Shown {
        Kind kind;
        Icon icon;             // Information for the folder chooser
        QString text;          // the message, or the chooser's prompt
        Button defaultButton;  // Ok for messages and the chooser
        QString initialFolder; // the chooser only
    };

    // Queue answers, used in order.
    ScriptedMessaggi& yes() { return push(Kind::YesNo, Button::Yes); }
    ScriptedMessaggi& no() { return push(Kind::YesNo, Button::No); }
    ScriptedMessaggi& ok() { return push(Kind::OkCancel, Button::Ok); }
    ScriptedMessaggi& cancel() { return push(Kind::OkCancel, Button::Cancel); }
    // An empty folder answers as a cancelled chooser.
    ScriptedMessaggi& folder(const QString& path)
    {
        answers_.append({Kind::Folder, Button::Ok, path});
        return *this;
    }

    const QList<Shown>& shown() const { return shown_; }
    QStringList texts() const
    {
        QStringList result;
        for (const Shown& s : shown_)
            result.append(s.text);
        return result;
    }
    const Shown& last() const { return shown_.last(); }
    qsizetype pendingAnswers() const { return answers_.size(); }
    void clear()
    {
        shown_.clear();
        answers_.clear();
    }

    // Messages are also shown by another port (real modal boxes), so a test meets the modal
    // loop a message opens where the program opens it.
    void alsoShowIn(orv::sys::Messaggi* boxes) { boxes_ = boxes; }

    void show(Icon icon, const QString& text) override
    {
        shown_.append({Kind::Message, icon, text, Button::Ok, {}});
        if (boxes_)
            boxes_->show(icon, text);
    }

    bool askYesNo(const QString& text, Button defaultButton, Icon icon = Icon::Question) override
    {
        shown_.append({Kind::YesNo, icon, text, defaultButton, {}});
        const Answer a = take(Kind::YesNo, text);
        return a.kind == Kind::YesNo && a.button == Button::Yes;
    }

    bool askOkCancel(const QString& text, Button defaultButton = Button::Ok,
                     Icon icon = Icon::Warning) override
    {
        shown_.append({Kind::OkCancel, icon, text, defaultButton, {}});
        const Answer a = take(Kind::OkCancel, text);
        return a.kind == Kind::OkCancel && a.button == Button::Ok;
    }

    QString chooseFolder(const QString& prompt, const QString& initialFolder) override
    {
        shown_.append({Kind::Folder, Icon::Information, prompt, Button::Ok, initialFolder});
        const Answer a = take(Kind::Folder, prompt);
        return a.kind == Kind::Folder ? a.folder : QString();
    }

private:
    struct Answer {
        Kind kind;
        Button button;
        QString folder;
    };

    ScriptedMessaggi& push(Kind kind, Button button)
    {
        answers_.append({kind, button, {}});
        return *this;
    }

    Answer take(Kind kind, const QString& text)
    {
        if (answers_.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("no scripted answer for: ") + text), __FILE__,
                         __LINE__);
            return {Kind::Message, Button::No, {}};
        }
        const Answer a = answers_.takeFirst();
        if (a.kind != kind) {
            QTest::qFail(qPrintable(QStringLiteral("scripted answer of another kind for: ") + text),
                         __FILE__, __LINE__);
            return {Kind::Message, Button::No, {}};
        }
        return a;
    }

    QList<Answer> answers_;
    QList<Shown> shown_;
    orv::sys::Messaggi* boxes_ = nullptr;
};
