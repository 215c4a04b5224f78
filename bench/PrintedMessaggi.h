#pragma once
// The message port of the bench programs: every text goes to the error stream (and is kept),
// every question is answered No or Cancel without waiting for anyone.
#include "platform/sys/Messaggi.h"

#include <QStringList>

#include <cstdio>

namespace orv::bench {

class PrintedMessaggi : public orv::sys::Messaggi {
public:
    // quietQuestions: Yes/No questions beginning with one of these are a run's normal end and are
    // neither printed nor kept; printYesNo false keeps every Yes/No question quiet.
    explicit PrintedMessaggi(QStringList quietQuestions = {}, bool printYesNo = true)
        : quiet_(std::move(quietQuestions)), printYesNo_(printYesNo)
    {
    }

    QStringList texts;

    void show(Icon, const QString& text) override { print(text); }
    bool askYesNo(const QString& text, Button, Icon) override
    {
        if (printYesNo_ && !isQuiet(text))
            print(text);
        return false;
    }
    bool askOkCancel(const QString& text, Button, Icon) override
    {
        print(text);
        return false;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }

private:
    bool isQuiet(const QString& text) const
    {
        for (const QString& q : quiet_)
            if (text.startsWith(q))
                return true;
        return false;
    }
    void print(const QString& text)
    {
        texts << text;
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(stderr, "%s\n", qPrintable(shown));
    }

    QStringList quiet_;
    bool printYesNo_;
};

}  // namespace orv::bench
