/*
 * Builds the department tree from rows read in livello, ordinamento order. Each row goes to
 * addRow, which hangs it under a parent node added earlier, or under the root with a warning.
 * explainedWarnings later rewrites the warnings of rows whose parent came after them, telling
 * cycles apart from a deeper or equal livello. CaricaAlbero hands the result to the main window,
 * and the counter functions format the article counts shown there.
 */
#include "store/DepartmentTree.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/vb/Vb.h"
#include "store/CatalogState.h"
#include "store/Ports.h"

#include <QHash>

#include <memory>

namespace orv::store {

namespace {

const QString kRootKey = QStringLiteral("###");

}  // namespace

int DepartmentTree::indexOf(const QString& id) const
{
    return byId_.value(id.toCaseFolded(), -1);
}

void DepartmentTree::addRow(const QString& id, const QString& title, const QVariant& genitore)
{
    // Used in warnings, for example "Scarpe" (S01).
    const QString shown = QStringLiteral("\"%1\" (%2)").arg(title, id);
    const QString key = id.toCaseFolded();
    // A repeated ID is dropped entirely: it gets no node and no index entry.
    if (byId_.contains(key)) {
        warnings_.append(shown + QStringLiteral(": codice già presente, il reparto non è mostrato"));
        return;
    }
    Node node;
    node.id = id;
    node.title = title;
    if (!genitore.isNull()) {
        // Set for any non-NULL genitore, "###" included.
        espansione_ = true;
        const QString parentId = genitore.toString();
        if (parentId != kRootKey) {
            node.parent = indexOf(parentId);
            // Both indexes are taken before the appends below, so they point at this row's warning
            // and node. explainedWarnings can then replace that exact line.
            if (node.parent < 0)
                unplaced_.append({warnings_.size(), int(nodes_.size()), parentId});
            if (node.parent < 0)
                warnings_.append(shown
                                 + QStringLiteral(": il reparto superiore \"%1\" non esiste")
                                       .arg(parentId));
        }
    }
    const int index = int(nodes_.size());
    // The new node's index is nodes_.size() before the append, so the parent can list it before
    // the node itself is stored.
    if (node.parent >= 0)
        nodes_[node.parent].children.append(index);
    else
        topLevel_.append(index);
    nodes_.append(node);
    byId_.insert(key, index);
}

DepartmentTree CaricaAlbero(int mode)
{
    CatalogState& state = catalogState();
    std::unique_ptr<orv::db::RecordCursor> rows;
    if (mode == 0) {
        if (!state.dataCategorie)
            throw orv::db::Error(orv::db::ErrorKind::Other,
                                 QStringLiteral("the department cursor is not bound"));
        // Mode 0 reads through a clone of the shared cursor rather than moving dataCategorie
        // itself. Any other mode opens a new cursor on dbCatalogo.
        rows = state.dataCategorie->clone();
    } else {
        if (!state.dbCatalogo)
            throw orv::db::Error(orv::db::ErrorKind::Other,
                                 QStringLiteral("no catalogue is open"));
        rows = std::make_unique<orv::db::RecordCursor>(
            *state.dbCatalogo, QStringLiteral("categorie"),
            orv::db::languageNumber(state.LinguaCorrente));
        // Parents at a lower livello load before their children, so indexOf finds them when the
        // child is added.
        rows->setOrderBy(QStringLiteral("livello, ordinamento"));
    }
    rows->refresh();

    // Unlike the tree control, an empty table or a misplaced row does not stop the loading: the
    // catalogue must stay openable so that it can be mended.
    DepartmentTree tree;
    for (bool more = rows->moveFirst(); more; more = rows->moveNext()) {
        const QVariant titolo = rows->value(QStringLiteral("titolo"));
        tree.addRow(rows->value(QStringLiteral("ID")).toString(),
                    titolo.isNull() ? QStringLiteral("(senza nome)") : titolo.toString(),
                    rows->value(QStringLiteral("genitore")));
    }
    mainWindow().setDepartmentTree(tree);
    return tree;
}

QString testoContatore(qint32 numArticoli, qint32 articoliReparto)
{
    // A negative department count means only the total is shown. With 120 and 7 the text is "
    // Articoli:  7 / 120", each number carrying its leading blank.
    if (articoliReparto < 0)
        return QStringLiteral(" Articoli: ") + orv::vb::str(numArticoli);
    return QStringLiteral(" Articoli: ") + orv::vb::str(articoliReparto) + QStringLiteral(" /")
           + orv::vb::str(numArticoli);
}

void AggiornaContatore()
{
    const CatalogState& state = catalogState();
    mainWindow().setArticleCounter(testoContatore(state.NumArticoli, state.ArticoliReparto));
}

QStringList DepartmentTree::explainedWarnings() const
{
    QStringList shown = warnings_;
    if (unplaced_.isEmpty())
        return shown;
    // Keys compared without regard to case, as indexOf does; the first of a repeated ID wins.
    QHash<QString, int> byId;
    // Walking backwards lets the lowest index win for a repeated lowercase ID.
    for (int i = int(nodes_.size()) - 1; i >= 0; --i)
        byId[nodes_[i].id.toLower()] = i;
    const auto find = [&byId](const QString& id) { return byId.value(id.toLower(), -1); };
    // Unplaced nodes store parent -1, so the walk below needs their real genitore, looked up among
    // all nodes, including those added later.
    QHash<int, int> unplacedParent;
    for (const Unplaced& u : unplaced_)
        unplacedParent.insert(u.node, find(u.parentId));
    for (const Unplaced& u : unplaced_) {
        int at = find(u.parentId);
        if (at < 0)
            continue;  // it does not exist
        // Up from the genitore: back to the row itself is a cycle; the root or a row without a
        // genitore ends it.
        QStringList cycle{nodes_[u.node].id};
        bool isCycle = false;
        // The step limit ends a walk that enters a cycle not passing through this row. Example: A
        // is loaded with genitore B before B exists, then B is loaded under A. The walk from A
        // visits B, then B's parent A, and finds the cycle "A", "B".
        for (qsizetype steps = 0; at >= 0 && steps <= nodes_.size(); ++steps) {
            if (at == u.node) {
                isCycle = true;
                break;
            }
            cycle << nodes_[at].id;
            const auto up = unplacedParent.constFind(at);
            at = up != unplacedParent.constEnd() ? *up : nodes_[at].parent;
        }
        const Node& node = nodes_[u.node];
        QString text = QStringLiteral("\"%1\" (%2): ").arg(node.title, node.id);
        if (isCycle && cycle.size() == 1) {
            text += QStringLiteral("il reparto superiore indicato è il reparto stesso");
        } else if (isCycle) {
            QStringList quotedIds;
            // At most ten IDs are named, followed by the total count.
            for (const QString& id : cycle.mid(0, 10))
                quotedIds << u'"' + id + u'"';
            if (cycle.size() > 10)
                quotedIds << QStringLiteral("... (%1 reparti)").arg(cycle.size());
            text += QStringLiteral("i reparti %1 formano un ciclo (ognuno è sotto un altro di loro, "
                                   "e nessuno sotto la radice del catalogo)")
                        .arg(quotedIds.join(QStringLiteral(", ")));
        } else {
            text += QStringLiteral("il reparto superiore \"%1\" ha un livello uguale o più "
                                   "profondo di questo reparto")
                        .arg(u.parentId);
        }
        shown[u.warning] = text;
    }
    return shown;
}

QString treeWarningText(const DepartmentTree& tree)
{
    if (tree.warnings().isEmpty())
        return {};
    return QStringLiteral("Alcuni reparti non possono essere mostrati al loro posto e sono stati "
                          "messi sotto la radice del catalogo:\n")
           + tree.explainedWarnings().join(u'\n');
}

}  // namespace orv::store
