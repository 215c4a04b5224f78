#include "store/DepartmentTree.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/vb/Vb.h"
#include "store/CatalogState.h"
#include "store/Ports.h"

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
    const QString shown = QStringLiteral("\"%1\" (%2)").arg(title, id);
    const QString key = id.toCaseFolded();
    if (byId_.contains(key)) {
        warnings_.append(shown + QStringLiteral(": codice già presente, il reparto non è mostrato"));
        return;
    }
    Node node;
    node.id = id;
    node.title = title;
    if (!genitore.isNull()) {
        espansione_ = true;
        const QString parentId = genitore.toString();
        if (parentId != kRootKey) {
            node.parent = indexOf(parentId);
            if (node.parent < 0)
                warnings_.append(shown
                                 + QStringLiteral(": il reparto superiore \"%1\" non esiste")
                                       .arg(parentId));
        }
    }
    const int index = int(nodes_.size());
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
        rows = state.dataCategorie->clone();
    } else {
        if (!state.dbCatalogo)
            throw orv::db::Error(orv::db::ErrorKind::Other,
                                 QStringLiteral("no catalogue is open"));
        rows = std::make_unique<orv::db::RecordCursor>(
            *state.dbCatalogo, QStringLiteral("categorie"),
            orv::db::languageNumber(state.LinguaCorrente));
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

QString treeWarningText(const DepartmentTree& tree)
{
    if (tree.warnings().isEmpty())
        return {};
    return QStringLiteral("Alcuni reparti non possono essere mostrati al loro posto e sono stati "
                          "messi sotto la radice del catalogo:\n")
           + tree.warnings().join(u'\n');
}

}  // namespace orv::store
