/*
 * Builds the department widgets and ties them to the catalogue: a tree pane with the tree, two
 * window-supplied buttons and the article count, and a fields pane with a form beside two picture
 * boxes. showDepartmentTree rebuilds the tree items from a DepartmentTree and records each id's
 * item in nodes_, which selectNode and expandTree then use. bindDepartments connects the fields to
 * a FieldBinder's columns, installDepartmentRules gives them their typing rules and
 * nameDepartmentFields their screen-reader names. Before a tree is shown, root_ is null and nodes_
 * empty, so selectNode does nothing.
 */
#include "ui/DepartmentPane.h"

#include "store/CatalogState.h"
#include "store/DepartmentTree.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/FieldBinder.h"
#include "ui/PaneParts.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FieldRules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using namespace orv;
using namespace paneparts;
using store::catalogState;

QWidget* DepartmentPane::buildDepartmentTreePane(QWidget* parent)
{
    auto* pane = named(new QWidget(parent), indexed("picCategorie", 0));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    tvwCategorie = named(new DepartmentTreeWidget(pane), QStringLiteral("tvwCategorie"));
    tvwCategorie->setMinimumWidth(200);
    v->addWidget(tvwCategorie, 1);
    auto* row = new QHBoxLayout;
    // The window supplies the buttons for codes 7 and 8.
    row->addWidget(commandButton(7, pane));
    row->addWidget(commandButton(8, pane));
    lblTotaleArticoli = named(new QLabel(pane), QStringLiteral("lblTotaleArticoli"));
    // A narrow pane wraps the count rather than cutting it.
    lblTotaleArticoli->setWordWrap(true);
    row->addWidget(lblTotaleArticoli, 1);
    v->addLayout(row);
    return pane;
}

QWidget* DepartmentPane::buildDepartmentFieldsPane(QWidget* parent)
{
    auto* pane = named(new QWidget(parent), indexed("picCategorie", 2));
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    txtCategorie[14] = lineEdit(indexed("txtCategorie", 14), pane);
    form->addRow(QStringLiteral("Titolo:"), txtCategorie[14]);
    txtCategorie[12] = textEdit(indexed("txtCategorie", 12), pane);
    form->addRow(QStringLiteral("Descrizione:"), txtCategorie[12]);
    txtCategorie[10] = textEdit(indexed("txtCategorie", 10), pane, 2);
    form->addRow(QStringLiteral("Note:"), txtCategorie[10]);
    txtCategorie[11] = lineEdit(indexed("txtCategorie", 11), pane);
    txtCategorie[0] = lineEdit(indexed("txtCategorie", 0), pane);
    cboIva = comboBox(QStringLiteral("cboIva"), {"0", "4", "10", "20"}, true, pane);
    // A row each, so that a large font or a narrow window does not push the pictures aside; a
    // number needs no more than a few characters' room.
    const int em = txtCategorie[11]->fontMetrics().horizontalAdvance(u'M');
    for (QWidget* number : {static_cast<QWidget*>(txtCategorie[11]), static_cast<QWidget*>(txtCategorie[0]),
                            static_cast<QWidget*>(cboIva)})
        number->setMaximumWidth(em * 8);
    form->addRow(QStringLiteral("Max articoli / pagina:"), txtCategorie[11]);
    form->addRow(QStringLiteral("Sconto reparto (%):"), txtCategorie[0]);
    form->addRow(QStringLiteral("IVA (%):"), cboIva);
    cboTemplate = comboBox(QStringLiteral("cboTemplate"), {}, false, pane);
    form->addRow(QStringLiteral("Modello della pagina:"), cboTemplate);
    grid->addLayout(form, 0, 0);

    auto* pictures = new QVBoxLayout;
    // The three arrays are read by the same index: box 0 uses codes 19 and 18, box 1 uses 25 and
    // 24.
    const char* const captions[] = {"Immagine", "Pulsante"};
    const int setCodes[] = {19, 25};
    const int clearCodes[] = {18, 24};
    for (int i = 0; i < 2; ++i) {
        auto* box = named(new QGroupBox(QString::fromLatin1(captions[i]), pane),
                          indexed("picSfondoImmCat", i));
        auto* bv = new QVBoxLayout(box);
        // imgCategoria follows the same index, so picture 0 belongs to box 0.
        imgCategoria[size_t(i)] = pictureBox(indexed("imgCategoria", i), box, QSize(120, 90));
        bv->addWidget(imgCategoria[size_t(i)], 0, Qt::AlignCenter);
        auto* br = new QHBoxLayout;
        br->addWidget(commandButton(setCodes[i], box));
        br->addWidget(commandButton(clearCodes[i], box));
        bv->addLayout(br);
        pictures->addWidget(box);
    }
    pictures->addStretch();
    grid->addLayout(pictures, 0, 1);
    // Extra width goes to the form's column; the pictures keep their size.
    grid->setColumnStretch(0, 1);
    return pane;
}

void DepartmentPane::showDepartmentTree(const store::DepartmentTree& tree)
{
    // The guard stays in force for the whole rebuild, including the expansion and the command
    // state set at the end.
    Blocked block(catalogState().BloccaEventi);
    tvwCategorie->clear();
    // Cleared together with the items: clear() deletes the old items, which the map would
    // otherwise still point at.
    nodes_.clear();
    root_ = new QTreeWidgetItem(tvwCategorie, {QStringLiteral("Catalogo")});
    // The root's id is "###", which the tree widget refuses to drag; its drag flag is removed as
    // well.
    root_->setData(0, Qt::UserRole, QStringLiteral("###"));
    root_->setFlags(root_->flags() & ~Qt::ItemIsDragEnabled);
    std::vector<QTreeWidgetItem*> items;
    items.reserve(size_t(tree.nodes().size()));
    for (const store::DepartmentTree::Node& node : tree.nodes()) {
        // A node's parent must be an earlier node, or items.at throws: a node whose parent is 2
        // hangs under the third item built.
        QTreeWidgetItem* parent = node.parent >= 0 ? items.at(size_t(node.parent)) : root_;
        auto* item = new QTreeWidgetItem(parent, {node.title});
        item->setData(0, Qt::UserRole, node.id);
        items.push_back(item);
        // With a repeated id both items appear, but nodes_ keeps only the later one.
        nodes_[node.id] = item;
    }
    root_->setExpanded(true);
    AbilitaComando(QStringLiteral("espansione"), tree.espansione());
}

void DepartmentPane::selectNode(const QString& id)
{
    const auto it = nodes_.find(id);
    // An unknown or empty id selects the root; before any tree is shown there is no root and
    // nothing happens.
    QTreeWidgetItem* item = it == nodes_.end() ? root_ : it->second;
    if (!item)
        return;
    tvwCategorie->setCurrentItem(item);
    tvwCategorie->scrollToItem(item);
}

void DepartmentPane::expandTree(bool expand)
{
    // The root is expanded again in both cases, so the top-level departments stay visible.
    if (expand)
        tvwCategorie->expandAll();
    else
        for (auto& [id, item] : nodes_)
            item->setExpanded(false);
    if (root_)
        root_->setExpanded(true);
}

// The department's fields bound to `d`.
void DepartmentPane::bindDepartments(FieldBinder& d)
{
    // Kept so the rest of the window can reach the department binder while a catalogue is open.
    departmentFields_ = &d;
    d.bind(asLine(txtCategorie[14]), QStringLiteral("titolo"), QStringLiteral("Titolo"));
    d.bind(asText(txtCategorie[12]), QStringLiteral("descrizione"), QStringLiteral("Descrizione"));
    d.bind(asText(txtCategorie[10]), QStringLiteral("note"), QStringLiteral("Note"));
    d.bind(asLine(txtCategorie[11]), QStringLiteral("maxarticoli"), QStringLiteral("Max articoli / pagina"));
    d.bind(asLine(txtCategorie[0]), QStringLiteral("sconto"), QStringLiteral("Sconto reparto (%)"));
    // The two combo boxes are bound through their text.
    d.bindText(cboIva, QStringLiteral("iva"), QStringLiteral("IVA (%)"));
    d.bindText(cboTemplate, QStringLiteral("template"), QStringLiteral("Modello della pagina"));
}

// The typing rules of the department's fields, once for the window's life.
void DepartmentPane::installDepartmentRules()
{
    using namespace fieldrules;
    install(asLine(txtCategorie[14]), departmentTitle());
    install(asLine(txtCategorie[11]), articlesPerPage());
    install(asLine(txtCategorie[0]), departmentDiscount());
    install(asText(txtCategorie[12]), departmentText());
    install(asText(txtCategorie[10]), departmentText());
    install(cboIva, decimalField());
    // The page-model combo takes no typed text, only a choice from its list.
    noTypedText(cboTemplate);
}

// The names a screen reader says where a label stands for several fields, or for none.
void DepartmentPane::nameDepartmentFields()
{
    accessible::name(txtCategorie[14], QStringLiteral("Titolo"), QStringLiteral("Titolo del reparto"));
    accessible::name(txtCategorie[11], QStringLiteral("Max articoli / pagina"),
                     QStringLiteral("Numero massimo di articoli per pagina del reparto"));
    accessible::name(txtCategorie[0], QStringLiteral("Sconto reparto (%)"),
                     QStringLiteral("Sconto in percentuale sugli articoli del reparto"));
    accessible::name(cboIva, QStringLiteral("IVA (%)"), QStringLiteral("Aliquota IVA del reparto"));
}
