#pragma once
// The surroundings of a headless editing test: the store's fixture (folders, scripted message
// boxes, recording main window), a scripted editing port registered as the process's, and a
// small shop made through the program's own paths: a new catalogue opened with ApriCatalogo,
// then departments and articles added by the editing operations.
#include "editing/Articles.h"
#include "editing/Departments.h"
#include "editing/EditingPort.h"
#include "editing/EditingState.h"
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "store/OpenCatalog.h"

#include "support/CatalogueFixture.h"
#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include <QtTest>

#include <optional>
#include <set>

// Records what the editing commands ask of the windows; answers come from queues and settings.
class ScriptedEditingPort : public orv::editing::EditingPort {
public:
    std::set<orv::editing::Service> services;
    QStringList calls;  // "choosePicture:<current>", "runBuild", ...
    QList<std::optional<orv::editing::ChosenPicture>> pictures;
    QList<orv::editing::PictureSize> pictureSizes;  // what each chooser was called for
    QList<std::optional<QString>> variantAnswers;
    QList<orv::editing::Selection> selections;
    QMap<QString, bool> keys;  // the last state sent for each command key

    bool provides(orv::editing::Service s) const override { return services.count(s) > 0; }
    std::optional<orv::editing::ChosenPicture> choosePicture(const QString& current,
                                                             orv::editing::PictureSize size) override
    {
        calls << "choosePicture:" + current;
        pictureSizes << size;
        return pictures.isEmpty() ? std::nullopt : pictures.takeFirst();
    }
    std::optional<QString> editVariantSets(const QString& txtID) override
    {
        calls << "editVariantSets:" + txtID;
        return variantAnswers.isEmpty() ? std::nullopt : variantAnswers.takeFirst();
    }
    void showVariantNames() override { calls << "showVariantNames"; }
    void showSearchWindow() override { calls << "showSearchWindow"; }
    void runBuild() override { calls << "runBuild"; }
    void runUpdate() override { calls << "runUpdate"; }
    bool flushPendingEdits() override
    {
        calls << "flushPendingEdits";
        return flushSucceeds;
    }
    bool flushSucceeds = true;
    void showSelection(const orv::editing::Selection& sel) override { selections << sel; }
    void showArticleFound() override { calls << "showArticleFound"; }
    void expandAll() override { calls << "expandAll"; }
    void collapseAll() override { calls << "collapseAll"; }
    void setCommandEnabled(const QString& key, bool enabled) override { keys[key] = enabled; }

    // The calls other than the flush that every changing command starts with.
    QStringList actions() const
    {
        QStringList out = calls;
        out.removeAll(QStringLiteral("flushPendingEdits"));
        return out;
    }
};

class EditingFixture {
public:
    StoreFixture store;
    ScriptedEditingPort port;
    QString folder;

    EditingFixture()
    {
        orv::editing::setEditingPort(&port);
        orv::editing::resetClipboardCommands();
    }
    ~EditingFixture()
    {
        orv::editing::setEditingPort(nullptr);
        orv::editing::resetClipboardCommands();
    }

    ScriptedMessaggi& ui() { return store.ui; }
    orv::store::CatalogState& state() { return orv::store::catalogState(); }
    orv::db::Database& db() { return *state().dbCatalogo; }

    // A new catalogue with the template T1 (one page model), opened as the program opens it,
    // with the tree's root selected.
    void open()
    {
        folder = store.makeCatalogue(QStringLiteral("shop"));
        testfiles::writeFile(QDir(store.home()).filePath(QStringLiteral("template/T1/modello1.htm")),
                             "<html></html>");
        catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET template='T1'");
        state().CartellaCatalogo = folder;
        QCOMPARE(orv::store::ApriCatalogo(), 1);
        select({});
        port.calls.clear();
    }

    // What a click in the tree or the grid does: the cursors stand on sel.
    void select(const QString& department, std::optional<qint64> article = std::nullopt)
    {
        orv::editing::mostraSelezione({department, article}, false);
    }

    // The shop: top-level A, B, C; A1 and A2 under A; articles P, Q, R in B and S in C.
    QString A, B, C, A1, A2;
    qint64 P = 0, Q = 0, R = 0, S = 0;
    void buildShop()
    {
        using namespace orv::editing;
        open();
        A = NuovoSottoreparto();
        B = InserisciRepartoDopo();
        C = InserisciRepartoDopo();
        select(A);
        A1 = NuovoSottoreparto();
        A2 = InserisciRepartoDopo();
        select(B);
        P = *InserisciArticoloDopo();
        Q = *InserisciArticoloDopo();
        R = *InserisciArticoloDopo();
        select(C);
        S = *InserisciArticoloDopo();
        // Titles as the bound fields save them, so rows can be told apart.
        setTitle("categorie", A, "A");
        setTitle("categorie", B, "B");
        setTitle("categorie", C, "C");
        setTitle("categorie", A1, "A1");
        setTitle("categorie", A2, "A2");
        setTitle("articoli", P, "P");
        setTitle("articoli", Q, "Q");
        setTitle("articoli", R, "R");
        setTitle("articoli", S, "S");
        select({});
        port.calls.clear();
        port.selections.clear();
        ui().clear();
    }

    // Saves a title through the cursor, as the bound title field does.
    void setTitle(const char* table, const QVariant& id, const QString& title)
    {
        const bool article = QByteArray(table) == "articoli";
        if (article)
            select(db().scalar("SELECT catID FROM articoli WHERE ID=?", {id}).toString(),
                   id.toLongLong());
        else
            select(id.toString());
        orv::db::RecordCursor& c = article ? *state().dataArticoli : *state().dataCategorie;
        c.edit();
        c.setValue("titolo", title);
        c.update();
    }

    // Title of a department or article row, by ID.
    QString titleOf(const QString& department)
    {
        return db().scalar("SELECT titolo FROM categorie WHERE ID=?", {department}).toString();
    }

    // The titles of the children of genitore in the cursors' order ("?" for an untitled row).
    QStringList children(const QString& genitore)
    {
        QStringList out;
        const auto r = db().query("SELECT titolo FROM categorie WHERE genitore=? "
                                  "ORDER BY livello, ordinamento, rowid",
                                  {genitore});
        for (const auto& row : r.rows)
            out << (row[0].toString() == "Nuovo Reparto" ? QStringLiteral("X") : row[0].toString());
        return out;
    }
    QStringList articles(const QString& department)
    {
        QStringList out;
        const auto r = db().query(
            "SELECT titolo FROM articoli WHERE catID=? ORDER BY ordinamento, rowid", {department});
        for (const auto& row : r.rows)
            out << (row[0].isNull() ? QStringLiteral("X") : row[0].toString());
        return out;
    }

    // The title shown by the department cursor and the article cursor ("" / "X" as above).
    QString currentDepartmentTitle()
    {
        const QString id = orv::editing::currentDepartment();
        if (id.isEmpty())
            return {};
        const QString t = titleOf(id);
        return t == "Nuovo Reparto" ? QStringLiteral("X") : t;
    }
    QString currentArticleTitle()
    {
        const auto id = orv::editing::currentArticle();
        if (!id)
            return {};
        const QVariant t = db().scalar("SELECT titolo FROM articoli WHERE ID=?", {*id});
        return t.isNull() ? QStringLiteral("X") : t.toString();
    }

    // Every row of every table of the open catalogue, in rowid order.
    QString dump() { return fixture::tableRows(db()).join(u'\n'); }

    QString integrity() { return db().scalar("PRAGMA integrity_check").toString(); }

    // Makes the catalogue's row writes fail from the limit-th one on (0: never), counting the
    // inserts, updates and deletes of departments, articles and both clipboards.
    void injectFaultAt(int limit)
    {
        db().execScript(QStringLiteral(
            "CREATE TEMP TABLE IF NOT EXISTS fault (n INTEGER, lim INTEGER);"
            "DELETE FROM fault; INSERT INTO fault VALUES (0, %1);").arg(limit));
        for (const char* table : {"categorie", "articoli", "cliparticoli", "clipcategorie"}) {
            for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
                db().execScript(QStringLiteral(
                    "CREATE TEMP TRIGGER IF NOT EXISTS fault_%1_%2 AFTER %2 ON main.%1 BEGIN "
                    "UPDATE fault SET n = n + 1; "
                    "SELECT RAISE(ABORT, 'guasto simulato') FROM fault WHERE lim > 0 AND n >= lim; "
                    "END;").arg(QString::fromLatin1(table), QString::fromLatin1(op)));
            }
        }
    }
};
