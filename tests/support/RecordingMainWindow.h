#pragma once
// A main window for headless tests: records what the store shows on it and, like the real
// window, runs the session's load when shown and its unload when unloaded. Template chooser
// answers come from a queue; a chooser with no answer queued fails the running test and answers
// as cancelled.
#include "store/DepartmentTree.h"
#include "store/MainSession.h"
#include "store/MainWindowPort.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

class RecordingMainWindow : public orv::store::MainWindowPort {
public:
    QString caption;
    bool enabled = true;
    bool loaded = false;
    int shows = 0;
    int unloads = 0;
    int cursorBindings = 0;
    int openings = 0;         // catalogueOpened() calls
    QString articleCounter;
    orv::store::DepartmentTree tree;
    int trees = 0;
    QStringList pageModels;   // cboTemplate
    QStringList chooserCurrents;  // what the chooser was given, one per showing
    bool noticeShown = false;
    int notices = 0;
    QList<int> loadAnswers;   // what each load answered

    // Queue answers of the template chooser ("" cancels).
    RecordingMainWindow& answerTemplate(const QString& name)
    {
        chooserAnswers_.append(name);
        return *this;
    }
    qsizetype pendingTemplateAnswers() const { return chooserAnswers_.size(); }

    // Run when the opening shows the catalogue in the caption: past its checks and its upgrade,
    // before the catalogue is opened for use.
    std::function<void()> onCaption;

    void setCaption(const QString& text) override
    {
        caption = text;
        if (onCaption)
            onCaption();
    }
    void enableWindow(bool value) override { enabled = value; }
    void unload() override
    {
        ++unloads;
        loaded = false;
        session_.unload();
    }
    void showWindow() override
    {
        ++shows;
        loaded = true;
        enabled = true;
        pageModels.clear();  // a new window starts with an empty list
        loadAnswers.append(session_.load());
    }
    void cursorsBound() override { ++cursorBindings; }
    void catalogueOpened() override { ++openings; }
    void setArticleCounter(const QString& text) override { articleCounter = text; }
    void setDepartmentTree(const orv::store::DepartmentTree& value) override
    {
        tree = value;
        ++trees;
    }
    void clearPageModels() override { pageModels.clear(); }
    void addPageModel(const QString& model) override { pageModels.append(model); }
    QString chooseTemplate(const QString& current) override
    {
        chooserCurrents.append(current);
        if (chooserAnswers_.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("no scripted template choice for: ") + current),
                         __FILE__, __LINE__);
            return {};
        }
        return chooserAnswers_.takeFirst();
    }
    void showCompactionNotice() override
    {
        noticeShown = true;
        ++notices;
    }
    void hideCompactionNotice() override { noticeShown = false; }

private:
    orv::store::MainSession session_;
    QStringList chooserAnswers_;
};
