/*
 * Shares the editing commands' state: one ClipboardCommands record, the open catalogue, and
 * putting the main window's cursors on a selection. mostraSelezione re-reads dataCategorie,
 * dataFratelli and dataArticoli while BloccaEventi is held, falling back to the root or another
 * article. It then updates the tree, counter, controls and port. guardedChange calls it with the
 * old selection when a change throws. The order helpers read sibling rows and write back only the
 * values that changed.
 */
#include "editing/EditingState.h"

#include "editing/Commands.h"
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "store/DepartmentTree.h"

#include <unordered_map>

namespace orv::editing {

namespace {

using orv::db::RecordCursor;
using store::catalogState;

// At the root the articles cursor is filtered on this key as catID, and no sibling is looked up.
const QString kRoot = QStringLiteral("###");

ClipboardCommands g_clipboard;

std::vector<OrderedRow> orderRows(const QString& sql, const QVariantList& params)
{
    orv::db::Statement st(catalogue(), sql);
    st.bind(params);
    std::vector<OrderedRow> rows;
    while (st.next())
        rows.push_back({st.value(0).toLongLong(), st.value(1).toLongLong()});
    return rows;
}

// Only keys present in before with a different value are written, with the parameters in the order
// the UPDATE expects (value, then key). Example: before {7:1, 8:2}, after {7:1, 9:2, 8:3} writes 8
// as 3 only; 9 has no old row and is skipped.
void writeOrder(const QString& sql, const std::vector<OrderedRow>& before,
                const std::vector<OrderedRow>& after)
{
    std::unordered_map<qint64, qint64> old;
    old.reserve(before.size());
    for (const OrderedRow& r : before)
        old.emplace(r.key, r.ordinamento);
    orv::db::Statement st(catalogue(), sql);
    for (const OrderedRow& r : after) {
        const auto it = old.find(r.key);
        if (it != old.end() && it->second != r.ordinamento)
            st.execute({r.ordinamento, r.key});
    }
}

// Swallows every exception, so a failing restore in guardedChange cannot replace the failure it is
// passing on.
void ignoreFailure(const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

ClipboardCommands& clipboardCommands()
{
    return g_clipboard;
}

void resetClipboardCommands()
{
    g_clipboard = {};
}

orv::db::Database& catalogue()
{
    store::CatalogState& s = catalogState();
    if (!s.dbCatalogo || !s.dbCatalogo->isOpen())
        throw orv::db::Error(orv::db::ErrorKind::Other, QStringLiteral("nessun catalogo aperto"));
    return *s.dbCatalogo;
}

// The previous value is kept so nested blocks restore correctly: an inner block puts back true,
// and only the outer one puts back false.
EventsBlocked::EventsBlocked() : saved_(catalogState().BloccaEventi)
{
    catalogState().BloccaEventi = true;
}

EventsBlocked::~EventsBlocked()
{
    catalogState().BloccaEventi = saved_;
}

QString currentDepartment()
{
    const store::CatalogState& s = catalogState();
    if (!s.dataCategorie || !s.dataCategorie->hasRecord())
        return {};
    return s.dataCategorie->value(QStringLiteral("ID")).toString();
}

std::optional<qint64> currentArticle()
{
    const store::CatalogState& s = catalogState();
    if (!s.dataArticoli || !s.dataArticoli->hasRecord())
        return std::nullopt;
    return s.dataArticoli->value(QStringLiteral("ID")).toLongLong();
}

Selection currentSelection()
{
    Selection sel;
    sel.department = currentDepartment();
    // At the root the article stays nullopt even when dataArticoli has a current row.
    if (!sel.isRoot())
        sel.article = currentArticle();
    return sel;
}

void mostraSelezione(const Selection& sel, bool rebuildTree)
{
    store::CatalogState& s = catalogState();
    if (!s.dataCategorie || !s.dataFratelli || !s.dataArticoli)
        throw orv::db::Error(orv::db::ErrorKind::Other,
                             QStringLiteral("i cursori del catalogo non sono pronti"));
    Selection shown = sel;
    {
        EventsBlocked blocked;
        RecordCursor& departments = *s.dataCategorie;
        departments.refresh();
        QString genitore = QStringLiteral("#");
        if (!shown.isRoot() && departments.findFirst(QStringLiteral("ID"), shown.department)) {
            shown.department = departments.value(QStringLiteral("ID")).toString();
            genitore = departments.value(QStringLiteral("genitore")).toString();
        } else {
            // The wanted department is gone or is the root: the selection, article included,
            // becomes the root, and dataCategorie is left before its first row so
            // currentDepartment answers empty.
            shown = {};
            departments.moveFirst();
            departments.movePrevious();
        }
        const QString id = shown.isRoot() ? kRoot : shown.department;

        s.dataFratelli->setCondition(QStringLiteral("genitore=?"), {genitore});
        s.dataFratelli->setOrderBy(QStringLiteral("livello, ordinamento"));
        s.dataFratelli->refresh();
        if (!shown.isRoot())
            s.dataFratelli->findFirst(QStringLiteral("ID"), id);

        RecordCursor& articles = *s.dataArticoli;
        articles.setCondition(QStringLiteral("catID=?"), {id});
        articles.setOrderBy(QStringLiteral("ordinamento"));
        articles.refresh();
        // Example: sel names article 42, which is not among the department's articles: 42 is
        // dropped and the article falls back to the row dataArticoli then stands on, or stays
        // nullopt when it has none.
        if (shown.article && !articles.findFirst(QStringLiteral("ID"), *shown.article))
            shown.article.reset();
        if (!shown.article && articles.hasRecord())
            shown.article = articles.value(QStringLiteral("ID")).toLongLong();
        s.ArticoliReparto = shown.isRoot() ? -1 : articles.recordCount();
    }
    // Runs after the block has closed, so the tree, counter and controls update with BloccaEventi
    // back to its earlier value.
    if (rebuildTree)
        store::CaricaAlbero(0);
    store::AggiornaContatore();
    aggiornaComandi();
    editingPort().showSelection(shown);
}

void guardedChange(const Selection& before, bool rebuildTree, const std::function<void()>& change)
{
    try {
        change();
    } catch (...) {
        // The restore's own failure is dropped and the change's exception is rethrown unchanged.
        ignoreFailure([&] { mostraSelezione(before, rebuildTree); });
        throw;
    }
}

bool savePendingEdits()
{
    if (!editingPort().flushPendingEdits())
        return false;
    store::CatalogState& s = catalogState();
    // Saved only after the window's fields; an update that throws leaves the later cursors unsaved
    // and goes on to the caller.
    for (RecordCursor* cursor : {s.dataCategorie.get(), s.dataArticoli.get(), s.dataGenerale.get(),
                                 s.dataFratelli.get()}) {
        if (cursor && cursor->editMode() != RecordCursor::EditMode::None)
            cursor->update();
    }
    return true;
}

std::vector<OrderedRow> articleOrder(const QString& department)
{
    return orderRows(QStringLiteral("SELECT ID, ordinamento FROM articoli WHERE catID=? "
                                    "ORDER BY ordinamento, rowid"),
                     {department});
}

std::vector<OrderedRow> departmentOrder(const QString& genitore)
{
    return orderRows(QStringLiteral("SELECT rowid, ordinamento FROM categorie WHERE genitore=? "
                                    "ORDER BY livello, ordinamento, rowid"),
                     {genitore});
}

void writeArticleOrder(const std::vector<OrderedRow>& before, const std::vector<OrderedRow>& after)
{
    writeOrder(QStringLiteral("UPDATE articoli SET ordinamento=? WHERE ID=?"), before, after);
}

void writeDepartmentOrder(const std::vector<OrderedRow>& before,
                          const std::vector<OrderedRow>& after)
{
    writeOrder(QStringLiteral("UPDATE categorie SET ordinamento=? WHERE rowid=?"), before, after);
}

}  // namespace orv::editing
