#include <QtTest>

#include "generator/CatalogueScripts.h"
#include "support/AllDialogs.h"
#include "support/FirstStart.h"
#include "support/ModalKeys.h"
#include "support/TestEnv.h"
#include "ui/StartUp.h"
#include "ui/MessaggiQt.h"
#include "ui/UnsavedValues.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QButtonGroup>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

// Every window on a small screen with a large font: the offscreen platform is given one 960x540
// screen (see main; 1920x1080 at 200 % scaling is the same room), or 683x384 (1366x768 at 200 %),
// or 1366x768 (also as 2732x1536 with QT_SCALE_FACTOR=2), and the application a 14-point font. Each window's frame must stay inside the screen and no line of text may be squeezed.
namespace {

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The line edits (and, where asked, the buttons) shown in window that are given less height than
// their text needs.
QStringList squeezed(QWidget* window, bool buttons = false)
{
    QStringList found;
    const auto check = [&](QWidget* w) {
        if (w->isVisible() && w->window() == window && w->height() < w->sizeHint().height())
            found << QStringLiteral("%1 %2 < %3").arg(w->objectName()).arg(w->height()).arg(w->sizeHint().height());
    };
    for (QLineEdit* e : window->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            check(e);
    if (buttons)
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (!qobject_cast<QTabBar*>(b->parentWidget()))
                check(b);
    return found;
}

// The buttons and tabs shown in window whose label has less room than its text needs.
QStringList cutLabels(QWidget* window)
{
    QStringList found;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != window || b->text().isEmpty() || qobject_cast<QTabBar*>(b->parentWidget()))
            continue;
        const int need = b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&'));
        if (b->width() < b->sizeHint().width() || b->width() < need)
            found << QStringLiteral("%1 \"%2\" %3 < %4").arg(b->objectName(), b->text()).arg(b->width()).arg(b->sizeHint().width());
    }
    for (QTabBar* t : window->findChildren<QTabBar*>()) {
        if (!t->isVisible() || t->window() != window)
            continue;
        const int space = t->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, t);
        for (int i = 0; i < t->count(); ++i) {
            const QRect tab = t->tabRect(i);
            if (tab.width() < t->fontMetrics().horizontalAdvance(t->tabText(i)) + space || !t->rect().contains(tab))
                found << QStringLiteral("%1 \"%2\" %3").arg(t->objectName(), t->tabText(i)).arg(tab.width());
        }
    }
    return found;
}

// A control that Tab stops at in window.
bool takesTab(QWidget* w, QWidget* window)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && !w->focusProxy()
           && w->window() == window;
}

void grab(QWidget* window, const QString& name)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    window->grab().save(QDir::temp().filePath(QStringLiteral("fit-%1x%2%3-%4.png")
                                                  .arg(screen.width()).arg(screen.height())
                                                  .arg(scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale))
                                                  .arg(name)));
}

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
public:
    static inline QSize screen;

private slots:
    void initTestCase()
    {
        // The screen's pixels; with QT_SCALE_FACTOR the windows see fewer, larger ones.
        const QScreen* primary = QGuiApplication::primaryScreen();
        QCOMPARE(primary->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(primary->geometry().size() * primary->devicePixelRatio(), screen);
        QCOMPARE(QApplication::font().pointSize(), 14);
    }

    // At its largest, on every tab, with the catalogue and with a department chosen.
    void mainWindowAtItsLargest()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.showMaximized();
        QTRY_VERIFY(w.windowState() & Qt::WindowMaximized);
        const QRect area = w.screen()->availableGeometry();
        for (const bool department : {false, true}) {
            if (department)
                app.clickDepartmentWithArticles();
            for (int tab = 0; tab < 4; ++tab) {
                w.tabGestione->setCurrentIndex(tab);
                QApplication::processEvents();
                const QString where = QStringLiteral("tab %1%2").arg(tab).arg(department ? " (reparto)" : "");
                QVERIFY2(area.contains(w.frameGeometry()),
                         qPrintable(where + ": frame " + text(w.frameGeometry()) + " on " + text(area)));
                // The command buttons beside the grids too ("+ Prima", "Incolla", ...).
                const QStringList small = squeezed(&w, true);
                QVERIFY2(small.isEmpty(), qPrintable(where + ": " + small.join(", ")));
                grab(&w, QStringLiteral("frmMain-%1%2").arg(tab).arg(department ? "-reparto" : ""));
            }
        }
    }

    // As it opens on a 1366x768 screen (at 200 % scaling too): inside the screen, the article's
    // six picture buttons on show without scrolling sideways or down, no button or tab label cut.
    void mainWindowAsItOpens()
    {
        if (QGuiApplication::primaryScreen()->size().width() < 1366)
            QSKIP("the room of a 1366x768 screen; a smaller one scrolls the fields (mainWindowAtItsLargest)");
        FirstStart app;
        frmMain& w = *app.window;
        const QRect area = w.screen()->availableGeometry();
        QVERIFY2(area.contains(w.frameGeometry()), qPrintable("frame " + text(w.frameGeometry()) + " on " + text(area)));
        app.clickDepartmentWithArticles();
        for (int tab = 0; tab < 4; ++tab) {
            w.tabGestione->setCurrentIndex(tab);
            QApplication::processEvents();
            const QString where = QStringLiteral("tab %1: ").arg(tab);
            const QStringList cut = cutLabels(&w);
            QVERIFY2(cut.isEmpty(), qPrintable(where + cut.join(", ")));
            // The fields scroll down where they must, never sideways.
            for (QScrollArea* scroll : w.findChildren<QScrollArea*>())
                if (scroll->isVisible())
                    QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0,
                             qPrintable(where + scroll->objectName() + " scrolls sideways"));
            grab(&w, QStringLiteral("frmMain-aperta-%1").arg(tab));
        }
        // The article's pictures drawn with the screen's own pixels: as many as the frame holds at
        // its scaling, or as the picture has.
        w.tabGestione->setCurrentIndex(1);
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            QLabel* frame = w.imgArticolo[size_t(i)];
            const QPixmap shown = frame->pixmap();
            const QSize own = QImageReader(orv::store::catalogState().CartellaCatalogo + "/work/" + frame->toolTip()).size();
            QVERIFY2(!shown.isNull() && own.isValid(), qPrintable(frame->toolTip()));
            const QSize room = frame->contentsRect().size();
            const QSize pixels = own.scaled((QSizeF(room) * frame->devicePixelRatioF()).toSize(), Qt::KeepAspectRatio).boundedTo(own);
            QVERIFY2(shown.size() == pixels,
                     qPrintable(QStringLiteral("%1: %2x%3 pixels for %4x%5").arg(frame->toolTip())
                                    .arg(shown.width()).arg(shown.height()).arg(pixels.width()).arg(pixels.height())));
            const QSizeF logical = shown.deviceIndependentSize();
            QVERIFY2(logical.width() <= room.width() + 0.01 && logical.height() <= room.height() + 0.01, qPrintable(frame->toolTip()));
        }
        // Set and clear of pictures 1, 2 and the small one, and of the department's two.
        for (const auto& [tab, codes] : {std::pair{1, QList<int>{9, 10, 23, 22, 26, 27}},
                                         std::pair{0, QList<int>{19, 18, 25, 24}}}) {
            w.tabGestione->setCurrentIndex(tab);
            QApplication::processEvents();
            for (int code : codes) {
                QToolButton* button = w.cmdButton[size_t(code)];
                QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
                const QRect own(button->mapTo(&w, QPoint(0, 0)), button->size());
                QWidget* view = nullptr;
                for (QWidget* p = button->parentWidget(); p && !view; p = p->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(p))
                        view = scroll->viewport();
                QVERIFY(view);
                const QRect seen(view->mapTo(&w, QPoint(0, 0)), view->size());
                QVERIFY2(seen.contains(own), qPrintable(button->objectName() + " " + text(own) + " out of the view " + text(seen)));
            }
        }
    }

    // A new catalogue leaves the window where it was.
    void mainWindowStaysForANewCatalogue()
    {
        FirstStart app;
        frmMain& w = *app.window;
        QApplication::processEvents();
        const QRect before = w.frameGeometry();
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        app.messaggi.folder(parent.path());
        // The template it asks for: the first one.
        const ModalKeys chooser(w.findChild<QAction*>(QStringLiteral("mnuNuovo")), [](QWidget* modal) {
            if (auto* list = modal->findChild<QListWidget*>("lstTemplate"); list && list->count())
                list->setCurrentRow(0);
            if (auto* ok = modal->findChild<QAbstractButton*>("cmdOK"))
                ok->click();
        });
        QCOMPARE(chooser.opened, "frmTemplate");
        QVERIFY(!chooser.leftOpen);
        QVERIFY(w.isLoaded());
        QApplication::processEvents();
        // The folder chooser alone.
        QVERIFY2(app.messaggi.shown().size() == 1, qPrintable(app.messaggi.texts().join(u'\n')));
        QCOMPARE(orv::store::catalogState().CartellaCatalogo, parent.path());
        QCOMPARE(w.frameGeometry(), before);
        grab(&w, QStringLiteral("frmMain-nuovo"));
    }

    // The build's questions on the program's own boxes: each over the catalogue window, centred
    // on it, whatever window of the build is in front.
    void buildQuestionsOverTheWindow()
    {
        if (QGuiApplication::primaryScreen()->size().width() < 1366)
            QSKIP("placed on a 1366x768 screen");
        TestEnv env;
        MessaggiQt boxes;
        QVERIFY(preparaCartellaProgramma(boxes, QStringLiteral(ORV_SOURCE_DATA_DIR)));
        ProgramWindows program(boxes);
        frmMain& w = program.window;
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList asked;
        QString misplaced;
        QTimer person;
        person.setInterval(0);
        connect(&person, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            QApplication::processEvents();
            asked << box->text();
            const QPoint off = box->frameGeometry().center() - w.frameGeometry().center();
            bool over = false;
            for (QWidget* p = box->parentWidget(); p && !over; p = p->parentWidget())
                over = p == &w;
            if (!over || qAbs(off.x()) > 24 || qAbs(off.y()) > 24)
                misplaced += QStringLiteral("%1: %2 on %3\n").arg(box->text().left(40), text(box->frameGeometry()),
                                                                  text(w.frameGeometry()));
            // Both windows as they stand on the screen.
            QPixmap screen(w.screen()->size());
            screen.fill(Qt::darkGray);
            QPainter paint(&screen);
            paint.drawPixmap(w.geometry().topLeft(), w.grab());
            paint.drawPixmap(box->geometry().topLeft(), box->grab());
            paint.end();
            screen.save(QDir::temp().filePath(QStringLiteral("fit-%1x%2@%3x-domanda-%4.png")
                                                  .arg(w.screen()->size().width()).arg(w.screen()->size().height())
                                                  .arg(w.devicePixelRatioF()).arg(asked.size())));
            // No look at the built shop.
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->accept();
        });
        person.start();
        w.imgButton[6]->click();
        person.stop();
        QVERIFY2(QFile::exists(orv::store::catalogState().CartellaSito + "/index.htm"), qPrintable(asked.join("\n")));
        QVERIFY2(!asked.isEmpty() && asked.last().startsWith("Creazione del catalogo terminata"), qPrintable(asked.join("\n")));
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        w.close();
    }

    // A box that neither Qt nor the desktop has placed yet as it shows (a desktop that places
    // windows itself, or one that answers late) goes over the middle of its parent's window.
    void aBoxNobodyPlacedGoesOverTheWindow()
    {
        FirstStart app;
        frmMain& w = *app.window;
        class LeftToTheDesktop : public QMessageBox {
        public:
            using QMessageBox::QMessageBox;

        protected:
            void showEvent(QShowEvent* e) override
            {
                QMessageBox::showEvent(e);
                // Where it was made, not placed by anyone.
                move(w_->screen()->availableGeometry().topLeft());
                setAttribute(Qt::WA_Moved, false);
            }

        public:
            QWidget* w_ = nullptr;
        } box(QMessageBox::Question, "Brenvalo", "Creazione del catalogo terminata. Vuoi vedere il risultato?",
              QMessageBox::Yes | QMessageBox::No, &w);
        box.w_ = &w;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const auto centred = [&] {
            const QPoint off = box.frameGeometry().center() - w.frameGeometry().center();
            return qAbs(off.x()) <= 24 && qAbs(off.y()) <= 24;
        };
        QVERIFY2(QTest::qWaitFor(centred), qPrintable(text(box.frameGeometry()) + " on " + text(w.frameGeometry())));
        box.hide();
    }

    void everyDialogFits_data() { addDialogRows(); }

    void everyDialogFits()
    {
        QFETCH(int, index);
        FirstStart app;
        app.window->showMaximized();
        std::unique_ptr<QDialog> dialog = makeDialog(index, *app.window);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const auto check = [&](const QString& when) {
            const QRect frame = dialog->frameGeometry();
            // A window drawn without the desktop's frame (the about box) has its own edges.
            if (!(dialog->windowFlags() & Qt::FramelessWindowHint))
                QVERIFY2(frame != dialog->geometry(), "the platform drew no frame to check");
            QVERIFY2(area.contains(frame), qPrintable(when + ": frame " + text(frame) + " on " + text(area)));
            const QStringList small = squeezed(dialog.get(), true);
            QVERIFY2(small.isEmpty(), qPrintable(when + ": " + small.join(", ")));
            // What the dialog needs at the least is there: where it is short of room, it scrolls.
            const QSize need = dialog->minimumSizeHint();
            QVERIFY2(need.width() <= dialog->width() && need.height() <= dialog->height(),
                     qPrintable(when + QStringLiteral(": needs %1x%2, has %3x%4")
                                           .arg(need.width()).arg(need.height())
                                           .arg(dialog->width()).arg(dialog->height())));
        };
        // As it shows, and once it has done what it does when shown (a dialog that has nothing
        // to work on closes itself at once).
        dialog->show();
        QCoreApplication::sendPostedEvents();
        check("shown");
        if (QTest::currentTestFailed())
            return;
        QApplication::processEvents();
        if (dialog->isVisible()) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            QApplication::processEvents();
            check("exposed");
        }
        grab(dialog.get(), QString::fromLatin1(QTest::currentDataTag()));
        dialog->hide();
    }

    // Tab goes round every control of the dialog, those scrolled out of sight too: the one with
    // the focus is always on show, inside the screen and inside the scrolling part that holds it.
    void everyControlByTab_data() { everyDialogFits_data(); }

    void everyControlByTab()
    {
        QFETCH(int, index);
        FirstStart app;
        app.window->showMaximized();
        std::unique_ptr<QDialog> dialog = allDialogs().at(size_t(index)).second(*app.window);
        dialog->show();
        QApplication::processEvents();
        if (!dialog->isVisible())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QList<QWidget*> controls;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (takesTab(w, dialog.get()))
                controls << w;
        if (controls.isEmpty())
            return;
        dialog->activateWindow();
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog.get());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QSet<QWidget*> reached;
        for (qsizetype i = 0; i < 2 * controls.size() + 4; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            reached.insert(focus);
            const QString name = focus->objectName().isEmpty() ? focus->metaObject()->className() : focus->objectName();
            const QRect own(focus->mapToGlobal(QPoint(0, 0)), focus->size());
            QVERIFY2(area.intersects(own), qPrintable(name + " off the screen: " + text(own)));
            for (QWidget* p = focus->parentWidget(); p && p != dialog.get(); p = p->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(p); scroll && scroll->widget()
                    && scroll->widget()->isAncestorOf(focus)) {
                    const QRect seen(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
                    // All of it where the view can hold it, else its beginning.
                    const bool whole = own.width() <= seen.width() && own.height() <= seen.height();
                    QVERIFY2(whole ? seen.contains(own) : seen.contains(own.topLeft()),
                             qPrintable(name + " " + text(own) + " out of the view " + text(seen)));
                }
            // A text field that keeps Tab for itself is left as Qt's focus chain goes on from it.
            auto* editor = qobject_cast<QPlainTextEdit*>(focus);
            auto* rich = qobject_cast<QTextEdit*>(focus);
            if ((editor && !editor->tabChangesFocus()) || (rich && !rich->tabChangesFocus())) {
                QWidget* next = focus->nextInFocusChain();
                while (next != focus && !takesTab(next, dialog.get()))
                    next = next->nextInFocusChain();
                next->setFocus(Qt::TabFocusReason);
            } else {
                QTest::keyClick(focus, Qt::Key_Tab);
            }
        }
        // Of a group of exclusive choices, Tab stops at the one chosen; arrows move within it.
        const auto groupOf = [](QWidget* w) -> QObject* {
            auto* button = qobject_cast<QAbstractButton*>(w);
            if (button && button->group() && button->group()->exclusive())
                return button->group();
            return button && button->autoExclusive() ? button->parent() : nullptr;
        };
        QSet<QObject*> groupsReached;
        for (QWidget* w : reached)
            if (QObject* group = groupOf(w))
                groupsReached.insert(group);
        QStringList missed;
        for (QWidget* w : controls)
            if (!reached.contains(w) && !groupsReached.contains(groupOf(w)))
                missed << (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
        QVERIFY2(missed.isEmpty(), qPrintable("not reached by Tab: " + missed.join(", ")));
        grab(dialog.get(), QString::fromLatin1(QTest::currentDataTag()) + "-tab");
        dialog->hide();
    }

    // A message longer than the screen is tall (the values a session's end kept, a received
    // catalogue's many scripts): its text scrolls, its frame and buttons stay on the screen and
    // answer the keys, Enter the named default, Esc the refusal.
    void aLongMessageFits_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("answer");
        QTest::newRow("valori non salvati, Invio") << "kept" << int(Qt::Key_Return) << "OK" << true;
        QTest::newRow("script del catalogo, Invio") << "scripts" << int(Qt::Key_Return) << "No" << false;
        QTest::newRow("script del catalogo, Esc") << "scripts" << int(Qt::Key_Escape) << "No" << false;
    }

    void aLongMessageFits()
    {
        QFETCH(QString, message);
        QFETCH(int, key);
        QFETCH(QString, focused);
        QFETCH(bool, answer);
        FirstStart app;
        app.window->showMaximized();
        MessaggiQt boxes(app.window);
        QTemporaryDir received;
        QVERIFY(received.isValid());
        QStringList lines;
        for (int i = 1; i <= 14; ++i) {
            lines << QStringLiteral("Articolo 'RE-%1' (Confezione regalo numero %1): \"Prezzo\": -%1 "
                                    "(Il campo non accetta numeri negativi.)").arg(i);
            QFile script(received.filePath(QStringLiteral("code/extra%1.js").arg(i)));
            QVERIFY(QDir().mkpath(received.filePath("code")) && script.open(QIODevice::WriteOnly));
        }
        if (message == "kept")
            QVERIFY(keepUnsavedValues(orv::store::catalogState().CartellaCatalogo,
                                      QStringLiteral("chiusura della sessione o spegnimento, SIGTERM"), lines));
        QString shown;
        bool answered = !answer;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const ModalKeys box(
            [&] {
                if (message == "kept") {
                    tellUnsavedValues(boxes);
                    answered = true;
                } else {
                    answered = orv::generator::catalogueScriptsAccepted(boxes, orv::sys::programFolder(),
                                                                        received.path());
                }
            },
            [&](QWidget* modal) {
                auto* question = qobject_cast<QMessageBox*>(modal);
                QVERIFY(question);
                shown = question->text();
                QApplication::processEvents();
                QVERIFY2(area.contains(modal->frameGeometry()),
                         qPrintable("frame " + text(modal->frameGeometry()) + " on " + text(area)));
                // The whole text is on show, where the box is short of room in a scroll area.
                const QString last = message == "kept" ? QStringLiteral("Se servono") : QStringLiteral("Pubblicare");
                QLabel* shownText = nullptr;
                for (QLabel* l : modal->findChildren<QLabel*>())
                    if (l->isVisibleTo(modal) && l->text().contains(last) && l->text().contains(question->text().left(20)))
                        shownText = l;
                QVERIFY2(shownText, "no label on show holds the whole text");
                QVERIFY2(shownText->height() >= shownText->heightForWidth(shownText->width()),
                         qPrintable(QStringLiteral("the text has %1 of the %2 it needs")
                                        .arg(shownText->height()).arg(shownText->heightForWidth(shownText->width()))));
                auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                QVERIFY(button);
                QCOMPARE(button->text().remove(u'&'), focused);
                const QRect reach(button->mapToGlobal(QPoint(0, 0)), button->size());
                QVERIFY2(area.contains(reach), qPrintable("button " + text(reach) + " on " + text(area)));
                grab(modal, QStringLiteral("long-%1").arg(message));
                // Where the text scrolls, Tab reaches it and Page Down shows its end.
                if (auto* scroll = qobject_cast<QAbstractScrollArea*>(shownText->parentWidget()->parentWidget())) {
                    for (int i = 0; i < 6 && QApplication::focusWidget() != scroll; ++i)
                        ModalKeys::press(Qt::Key_Tab);
                    QCOMPARE(QApplication::focusWidget(), scroll);
                    for (int i = 0; i < 50 && scroll->verticalScrollBar()->value() < scroll->verticalScrollBar()->maximum(); ++i)
                        ModalKeys::press(Qt::Key_PageDown);
                    QCOMPARE(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
                }
                ModalKeys::press(Qt::Key(key));
            });
        QVERIFY(box.shown);
        QVERIFY(!box.leftOpen);
        QCOMPARE(answered, answer);
        QVERIFY2(shown.contains(message == "kept" ? QStringLiteral("RE-14") : QStringLiteral("extra14.js")),
                 qPrintable(shown));
    }
};

// One screen for the offscreen platform, set before the application starts (960x540, or the size
// ORV_FIT_SCREEN gives as WIDTHxHEIGHT), and a 14-point font for every window.
int main(int argc, char* argv[])
{
    const QByteArray size = qEnvironmentVariableIsSet("ORV_FIT_SCREEN") ? qgetenv("ORV_FIT_SCREEN") : "960x540";
    const QList<QByteArray> sides = size.split('x');
    if (sides.size() != 2 || sides[0].toInt() <= 0 || sides[1].toInt() <= 0)
        qFatal("ORV_FIT_SCREEN is not WIDTHxHEIGHT: %s", size.constData());
    ScreenFitTest::screen = QSize(sides[0].toInt(), sides[1].toInt());
    QTemporaryDir config;
    QFile file(config.filePath("screen.json"));
    const QByteArray settings = QStringLiteral(R"({"screens": [{"name": "%1x%2", "x": 0, "y": 0, "width": %1,
                          "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                    .arg(ScreenFitTest::screen.width())
                                    .arg(ScreenFitTest::screen.height())
                                    .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(settings) < 0)
        qFatal("cannot write the screen's settings");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toUtf8());
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QFont font = QApplication::font();
    font.setPointSize(14);
    QApplication::setFont(font);
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screen_fit_test.moc"
