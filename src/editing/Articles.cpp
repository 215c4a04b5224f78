/*
 * Inserts and deletes articles of the current department through the shared selection: each
 * operation rewrites the department's article order and runs its SQL in a transaction inside
 * guardedChange, then updates the article counters and moves the main window's cursors with
 * mostraSelezione.
 */
#include "editing/Articles.h"

#include "editing/EditingState.h"
#include "platform/db/Database.h"
#include "store/CatalogState.h"

namespace orv::editing {

namespace {

std::optional<qint64> insertArticle(bool before)
{
    const Selection sel = currentSelection();
    if (sel.isRoot())
        return std::nullopt;
    std::optional<qint64> id;
    // The new row is placed with key 0 beside the current article, or at index -1 when none is
    // current; the existing rows take their new orders before the new row is inserted with its own
    // ordinamento.
    guardedChange(sel, false, [&] {
        const std::vector<OrderedRow> rows = articleOrder(sel.department);
        std::vector<OrderedRow> after = rows;
        const int current = sel.article ? indexOfKey(after, *sel.article) : -1;
        const int added =
            before ? insertBefore(after, current, 0) : insertAfter(after, current, 0);
        orv::db::Database& db = catalogue();
        orv::db::Transaction tx(db);
        writeArticleOrder(rows, after);
        db.exec(QStringLiteral("INSERT INTO articoli (catID, ordinamento) VALUES (?, ?)"),
                {sel.department, after[size_t(added)].ordinamento});
        id = db.lastInsertRowId();
        tx.commit();
    });
    store::catalogState().countArticlesCreated(1);
    mostraSelezione({sel.department, id}, false);
    return id;
}

}  // namespace

std::optional<qint64> InserisciArticoloDopo()
{
    return insertArticle(false);
}

std::optional<qint64> InserisciArticoloPrima()
{
    return insertArticle(true);
}

bool EliminaArticolo()
{
    const Selection sel = currentSelection();
    if (sel.isRoot() || !sel.article)
        return false;
    Selection next{sel.department, std::nullopt};
    guardedChange(sel, false, [&] {
        const std::vector<OrderedRow> rows = articleOrder(sel.department);
        const int i = indexOfKey(rows, *sel.article);
        // The previous article becomes current; when the first is deleted, the second does; a lone
        // article leaves the department without a current article.
        if (i > 0)
            next.article = rows[size_t(i) - 1].key;
        else if (i == 0 && rows.size() > 1)
            next.article = rows[1].key;
        orv::db::Database& db = catalogue();
        orv::db::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM articoli WHERE ID=?"), {*sel.article});
        tx.commit();
    });
    store::catalogState().countArticlesDeleted(1);
    mostraSelezione(next, false);
    return true;
}

}  // namespace orv::editing
