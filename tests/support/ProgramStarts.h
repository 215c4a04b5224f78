#pragma once
// The program started as a person starts it (avviaProgramma), for the tests of how a session
// ends and what the next start names: what to do once the window has loaded, a start that closes
// its window once it is over, and nothing of a case left for the next.
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "support/ScriptedMessaggi.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/StartUp.h"
#include "ui/frmAbout.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace program_starts {

inline QString catalogue()
{
    return orv::sys::programFolder() + "/catalog.mdb";
}

// Runs act once the window has loaded its catalogue and is active, from the event loop.
inline void whenLoaded(frmMain& window, const std::function<void()>& act)
{
    QMetaObject::invokeMethod(&window, [&window, act] {
        if (!window.isVisible() || !window.isLoaded()) {
            whenLoaded(window, act);
            return;
        }
        // A headless compositor has no keyboard to give the window; the keys go to the field.
        if (QGuiApplication::platformName() != "wayland") {
            window.activateWindow();
            if (!QTest::qWaitForWindowActive(&window))
                qWarning("the window did not become active");
        }
        act();
    }, Qt::QueuedConnection);
}

inline void clickAt(frmMain& w, QWidget* target, const QRect& rect)
{
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, target->mapTo(&w, rect.center()));
}

// The department of the first article, clicked as a person clicks it; answers its ID.
inline QString showFirstArticle(frmMain& w)
{
    using orv::store::catalogState;
    const QString department
        = catalogState().dbCatalogo->scalar("SELECT catID FROM articoli ORDER BY ID LIMIT 1").toString();
    for (QTreeWidgetItemIterator it(w.tvwCategorie); *it; ++it)
        if (DepartmentTreeWidget::idOf(*it) == department) {
            w.tvwCategorie->scrollToItem(*it);
            clickAt(w, w.tvwCategorie->viewport(), w.tvwCategorie->visualItemRect(*it));
        }
    return department;
}

// The current article as the next start names the record a value belongs to.
inline QString articleNamed()
{
    using orv::store::catalogState;
    const QString code = catalogState().dataArticoli->value("codice").toString().trimmed();
    return (code.isEmpty() ? QString("Articolo senza codice") : "Articolo '" + code + "'") + " ("
           + catalogState().dataArticoli->value("titolo").toString().trimmed() + "): ";
}

// A new start of the program (as in a new process) whose window the person closes once the
// start is over (the splash gone); answers its exit code. *loaded, when given, tells whether the
// catalogue was open then.
inline int startClosedOnceOver(ScriptedMessaggi& messaggi, bool* loaded = nullptr)
{
    orv::store::catalogState().AvvioCompletato = false;
    setCatalogueWindowHook([loaded](frmMain& w) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* splash = qobject_cast<frmAbout*>(top))
                QObject::connect(splash, &QObject::destroyed, &w, [&w, loaded] {
                    if (loaded)
                        *loaded = w.isLoaded();
                    QMetaObject::invokeMethod(&w, [&w] { w.close(); }, Qt::QueuedConnection);
                });
        whenLoaded(w, [] {});
    });
    const int code = avviaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
    setCatalogueWindowHook({});
    return code;
}

// After a case: no hook, no window, no open catalogue left for the next.
inline void endCase()
{
    setCatalogueWindowHook({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    QVERIFY(!orv::store::catalogState().dbCatalogo);
}

} // namespace program_starts
