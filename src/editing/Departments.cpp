/*
 * Implements the department operations on the categorie and articoli tables: inserts, moves among
 * siblings, deletion with articles, and drag re-parenting. Each operation takes the current
 * selection, does its writes in a lambda handed to guardedChange, commits its Transaction only at
 * the end, and then calls mostraSelezione with the department it leaves current. placeBeside and
 * placeUnder work out a DepartmentPlace, and insertDepartment applies it: it renumbers the
 * siblings, adds the row, and derives the ID from the row's counter. Top-level departments carry
 * "###" as genitore; a null genitore also counts as top level.
 */
#include "editing/Departments.h"

#include "editing/DepartmentRows.h"
#include "editing/EditingState.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "store/CatalogState.h"
#include "store/DepartmentTree.h"
#include "store/Ports.h"
#include "store/TemplateChoice.h"

#include <QHash>

#include <functional>

namespace orv::editing {

namespace {

using orv::db::Database;
using orv::db::Transaction;

const QString kRoot = QStringLiteral("###");

bool isRootKey(const QVariant& genitore)
{
    return genitore.isNull() || genitore.toString() == kRoot;
}

struct DepartmentRow {
    qint64 rowid = 0;
    QVariant genitore;
    qint64 livello = 0;
};

// Returns nullopt for an unknown ID. The rowid is the key that identifies the department in the
// sibling order lists.
std::optional<DepartmentRow> readDepartment(const QString& id)
{
    const auto r = catalogue().query(
        QStringLiteral("SELECT rowid, genitore, livello FROM categorie WHERE ID=?"), {id});
    if (r.rows.isEmpty())
        return std::nullopt;
    return DepartmentRow{r.rows[0][0].toLongLong(), r.rows[0][1], r.rows[0][2].toLongLong()};
}

// Runs a department change as one transaction and shows its outcome.
QString createAndShow(const std::function<std::optional<DepartmentPlace>()>& place)
{
    const Selection before = currentSelection();
    QString id;
    guardedChange(before, true, [&] {
        // When place() gives nullopt nothing is inserted, id stays empty and no new selection is
        // shown.
        const std::optional<DepartmentPlace> where = place();
        if (!where)
            return;
        Transaction tx(catalogue());
        id = insertDepartment(*where);
        tx.commit();
    });
    if (!id.isEmpty())
        mostraSelezione({id, std::nullopt}, true);
    return id;
}

}  // namespace

// Takes the first name the folder listing returns and cuts the four characters of ".htm"; for
// example, "modello1.htm" becomes "modello1", capped at 50 characters. Returns empty when there is
// no template folder or no matching file.
QString primoModello()
{
    const QString folder = store::templateFolder(store::catalogState().CartellaTemplate);
    if (folder.isEmpty())
        return {};
    const QStringList models =
        orv::fs::names(folder, orv::fs::Filter::Files, QStringLiteral("modello*.htm"));
    if (models.isEmpty())
        return {};
    const QString first = models.first();
    return first.left(first.size() - 4).left(50);
}

std::optional<DepartmentPlace> placeBeside(bool before)
{
    const QString current = currentDepartment();
    if (current.isEmpty())
        return std::nullopt;
    const std::optional<DepartmentRow> row = readDepartment(current);
    if (!row)
        return std::nullopt;
    DepartmentPlace place;
    place.genitore = row->genitore;
    place.livello = row->livello;
    // The new row is entered in a copy of the parent's order list with key 0. The new department
    // then takes the order value of that added entry, and the before and after lists are kept for
    // insertDepartment to write.
    place.siblingsBefore = departmentOrder(row->genitore.toString());
    place.siblingsAfter = place.siblingsBefore;
    const int index = indexOfKey(place.siblingsAfter, row->rowid);
    const int added = before ? insertBefore(place.siblingsAfter, index, 0)
                             : insertAfter(place.siblingsAfter, index, 0);
    place.ordinamento = place.siblingsAfter[size_t(added)].ordinamento;
    return place;
}

DepartmentPlace placeUnder()
{
    DepartmentPlace place;
    const QString current = currentDepartment();
    std::optional<DepartmentRow> row;
    if (!current.isEmpty())
        row = readDepartment(current);
    if (row) {
        place.genitore = current;
        place.livello = row->livello + 1;
        place.parentToMark = current;
    } else {
        place.genitore = kRoot;
        place.livello = 1;
    }
    const std::vector<OrderedRow> children = departmentOrder(place.genitore.toString());
    // Goes one past the last child's order value; for example, a last child at 4 gives 5, and no
    // children gives 1.
    place.ordinamento = children.empty() ? 1 : children.back().ordinamento + 1;
    return place;
}

QString insertDepartment(const DepartmentPlace& place)
{
    Database& db = catalogue();
    // The siblings are renumbered before the insert so that the new row's order value is already
    // free.
    writeDepartmentOrder(place.siblingsBefore, place.siblingsAfter);
    store::CatalogState& s = store::catalogState();
    // The title goes into the physical column for the department cursor's language, or for
    // language 1 when there is no cursor.
    const int language = s.dataCategorie ? s.dataCategorie->language() : 1;
    const QString titolo =
        orv::db::physicalColumn(QStringLiteral("categorie"), QStringLiteral("titolo"), language);
    db.exec(QStringLiteral("INSERT INTO categorie (genitore, livello, ordinamento, template, %1) "
                           "VALUES (?, ?, ?, ?, ?)")
                .arg(titolo),
            {place.genitore, place.livello, place.ordinamento, primoModello(),
             QStringLiteral("Nuovo Reparto")});
    const qint64 contatore = db.lastInsertRowId();
    // The ID comes from the inserted row's counter, padded to three digits; for example, 7 gives
    // "cat007" and 1234 gives "cat1234". The page name is set to the same ID.
    const QString id = QStringLiteral("cat%1").arg(contatore, 3, 10, QLatin1Char('0'));
    db.exec(QStringLiteral("UPDATE categorie SET ID=?, pagina=? WHERE contatore=?"),
            {id, id, contatore});
    // Only a department placed under another marks that parent as having children; top-level
    // inserts leave parentToMark empty.
    if (!place.parentToMark.isEmpty())
        db.exec(QStringLiteral("UPDATE categorie SET hafigli=1 WHERE ID=?"), {place.parentToMark});
    return id;
}

QString InserisciRepartoDopo()
{
    return createAndShow([] { return placeBeside(false); });
}

QString InserisciRepartoPrima()
{
    return createAndShow([] { return placeBeside(true); });
}

QString NuovoSottoreparto()
{
    return createAndShow([] { return std::optional<DepartmentPlace>(placeUnder()); });
}

void SpostaElemento(int kind, int direction)
{
    const Selection before = currentSelection();
    // Does nothing with the root selected, for an article move without a current article, or for a
    // direction other than -1 and +1.
    if (before.isRoot() || (kind == 0 && !before.article) || (direction != -1 && direction != 1))
        return;
    guardedChange(before, kind == 1, [&] {
        std::vector<OrderedRow> rows;
        qint64 key = 0;
        if (kind == 0) {
            rows = articleOrder(before.department);
            key = *before.article;
        } else {
            const std::optional<DepartmentRow> row = readDepartment(before.department);
            if (!row)
                return;
            rows = departmentOrder(row->genitore.toString());
            key = row->rowid;
        }
        // An article is found by its key in the selection, a department by its rowid.
        const int i = indexOfKey(rows, key);
        const int j = i + direction;
        // Moving the first entry up or the last one down changes nothing. Only the two order
        // values swap; for example, entries at 3 and 4 become 4 and 3.
        if (i < 0 || j < 0 || j >= int(rows.size()))
            return;
        std::vector<OrderedRow> swapped = rows;
        std::swap(swapped[size_t(i)].ordinamento, swapped[size_t(j)].ordinamento);
        Transaction tx(catalogue());
        if (kind == 0)
            writeArticleOrder(rows, swapped);
        else
            writeDepartmentOrder(rows, swapped);
        tx.commit();
    });
    // Shows the same selection again, whether or not anything moved.
    mostraSelezione(before, kind == 1);
}

bool haSottoreparti(const QString& department)
{
    const QVariant flag = catalogue().scalar(
        QStringLiteral("SELECT hafigli FROM categorie WHERE ID=?"), {department});
    if (orv::db::toBool(flag))
        return true;
    // The flag may be out of step with the rows: children must never lose their parent.
    return catalogue()
               .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM categorie WHERE genitore=?)"),
                       {department})
               .toInt()
           != 0;
}

bool EliminaReparto()
{
    const QString department = currentDepartment();
    if (department.isEmpty() || haSottoreparti(department))
        return false;
    // Counts every department, at all levels, so the last remaining one can never be deleted.
    if (catalogue().scalar(QStringLiteral("SELECT COUNT(*) FROM categorie")).toLongLong() <= 1) {
        store::messaggi().warning(QStringLiteral("Almeno un reparto deve essere definito: non è "
                                                 "possibile eliminare questo reparto"));
        return false;
    }
    const Selection before = currentSelection();
    QVariant genitore;
    qint64 articles = 0;
    guardedChange(before, true, [&] {
        Database& db = catalogue();
        genitore = db.scalar(QStringLiteral("SELECT genitore FROM categorie WHERE ID=?"),
                             {department});
        Transaction tx(db);
        // The articles are counted and deleted inside the same transaction as their department.
        articles = db.scalar(QStringLiteral("SELECT COUNT(*) FROM articoli WHERE catID=?"),
                             {department})
                       .toLongLong();
        db.exec(QStringLiteral("DELETE FROM articoli WHERE catID=?"), {department});
        db.exec(QStringLiteral("DELETE FROM categorie WHERE ID=?"), {department});
        // Clears the parent's children flag only when it has no children left. A top-level parent
        // has no row to update, so it is skipped.
        if (!isRootKey(genitore)
            && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM categorie WHERE genitore=?)"),
                         {genitore})
                       .toInt()
                   == 0)
            db.exec(QStringLiteral("UPDATE categorie SET hafigli=0 WHERE ID=?"), {genitore});
        tx.commit();
    });
    // These steps run only after the change has returned. The selection moves to the parent, or to
    // the root (an empty Selection) for a top-level department.
    store::catalogState().countArticlesDeleted(qint32(articles));
    Selection next;
    if (!isRootKey(genitore))
        next.department = genitore.toString();
    mostraSelezione(next, true);
    return true;
}

bool TrascinaReparto(const QString& source, const QString& target)
{
    Database& db = catalogue();
    // Loads every department parents-first (by level, order and rowid), so the tree can attach
    // each row under a node it already holds.
    const auto rows = db.query(QStringLiteral(
        "SELECT ID, genitore, ordinamento, livello, hafigli FROM categorie "
        "ORDER BY livello, ordinamento, rowid"));
    store::DepartmentTree tree;
    QHash<QString, int> rowOf;  // node ID -> row of the query
    for (int r = 0; r < rows.rows.size(); ++r) {
        const QString id = rows.rows[r][0].toString();
        tree.addRow(id, QString(), rows.rows[r][1]);
        // A row is remembered only when its ID became the newest node, keyed in lower case just as
        // the lookup below uses it.
        if (tree.indexOf(id) == int(tree.nodes().size()) - 1)
            rowOf.insert(id.toLower(), r);
    }
    const auto& nodes = tree.nodes();
    const int src = tree.indexOf(source);
    // "###" maps to -1, the root.
    const int tgt = target == kRoot ? -1 : tree.indexOf(target);
    if (src < 0 || (target != kRoot && tgt < 0))
        return false;
    // The tree refuses to hang a node under itself or under one of its own descendants.
    for (int p = tgt; p >= 0; p = nodes[p].parent) {
        if (p == src)
            return false;
    }

    std::vector<int> parent(size_t(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i)
        parent[size_t(i)] = nodes[i].parent;
    // Only the dragged node changes parent; its descendants still point to it, so the whole
    // sub-tree moves with it.
    parent[size_t(src)] = tgt;
    std::vector<int> children(size_t(nodes.size()), 0);
    for (int p : parent) {
        if (p >= 0)
            ++children[size_t(p)];
    }
    // The level is the depth in the tree, whatever the titles hold.
    std::vector<int> depth(size_t(nodes.size()), 0);
    // Memoised, with 0 meaning not yet computed; top-level nodes get depth 1. The recursion ends
    // because cycles were refused above.
    std::function<int(int)> depthOf = [&](int i) {
        if (depth[size_t(i)] == 0)
            depth[size_t(i)] = parent[size_t(i)] < 0 ? 1 : depthOf(parent[size_t(i)]) + 1;
        return depth[size_t(i)];
    };

    const Selection before = currentSelection();
    guardedChange(before, true, [&] {
        Transaction tx(db);
        orv::db::Statement update(db, QStringLiteral("UPDATE categorie SET genitore=?, "
                                                     "ordinamento=?, livello=?, hafigli=? "
                                                     "WHERE ID=?"));
        for (int i = 0; i < nodes.size(); ++i) {
            const QVariantList& old = rows.rows[rowOf.value(nodes[i].id.toLower())];
            const QString genitore =
                parent[size_t(i)] < 0 ? kRoot : nodes[parent[size_t(i)]].id;
            // The order value is the node's place in the tree's node order plus 2; for example,
            // the first node gets 2.
            const qint64 ordinamento = i + 2;
            const qint64 livello = depthOf(i);
            const bool hafigli = children[size_t(i)] > 0;
            // Updates only rows with a null field or a value that differs, so unchanged
            // departments are not rewritten.
            if (old[1].isNull() || old[1].toString() != genitore || old[2].isNull()
                || old[2].toLongLong() != ordinamento || old[3].isNull()
                || old[3].toLongLong() != livello || old[4].isNull()
                || orv::db::toBool(old[4]) != hafigli)
                update.execute({genitore, ordinamento, livello, hafigli, nodes[i].id});
        }
        tx.commit();
    });
    // The dragged department becomes current.
    mostraSelezione({nodes[src].id, std::nullopt}, true);
    return true;
}

}  // namespace orv::editing
