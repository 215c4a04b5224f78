#pragma once
// The program as at its first start, for window tests: the program folder filled, the demo shop
// made in it and opened by the catalogue window.
#include "platform/db/Database.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/Languages.h"
#include "store/Ports.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/StartUp.h"
#include "ui/frmMain.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

struct FirstStart {
    TestEnv env;
    ScriptedMessaggi messaggi;
    std::unique_ptr<ProgramWindows> program;
    frmMain* window = nullptr;  // program's window

    FirstStart()
    {
        if (!preparaCartellaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR))
            || !messaggi.shown().isEmpty())
            qFatal("%s", qPrintable(messaggi.texts().join(u'\n')));
        open();
    }
    ~FirstStart()
    {
        if (window)
            window->close();
        discard();
        orv::store::setMessaggi(nullptr);
    }
    // The catalogue window as the splash opens it, made active: focus moves only inside the
    // active window.
    void open()
    {
        program = std::make_unique<ProgramWindows>(messaggi);
        window = &program->window;
        window->showWindow();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the window did not become active");
    }
    void reopen()
    {
        window->close();
        discard();
        open();
    }
    // The windows go without another close (for a window the program has closed itself).
    void discard()
    {
        program.reset();
        window = nullptr;
    }

    QTreeWidgetItem* node(const QString& title) const
    {
        const auto found = window->tvwCategorie->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void click(QTreeWidgetItem* item)
    {
        QTreeWidget* tree = window->tvwCategorie;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    void clickDepartment(const QString& id)
    {
        for (QTreeWidgetItemIterator it(window->tvwCategorie); *it; ++it)
            if (DepartmentTreeWidget::idOf(*it) == id)
                click(*it);
    }
    // Clicks the department of the first article; answers its ID.
    QString clickDepartmentWithArticles()
    {
        const QString id = stored("SELECT catID FROM articoli ORDER BY ID LIMIT 1").toString();
        clickDepartment(id);
        return id;
    }
    QLineEdit* line(const QString& name) const { return window->findChild<QLineEdit*>(name); }
    // What the catalogue holds: through the program's own connection while it holds the file.
    QVariant stored(const QString& sql) const
    {
        if (orv::store::catalogState().dbCatalogo)
            return orv::store::catalogState().dbCatalogo->scalar(sql);
        orv::db::Database db;
        db.open(orv::sys::programFolder() + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        return db.scalar(sql);
    }
    // Types into a field as a person does, replacing its text, and leaves it.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};
