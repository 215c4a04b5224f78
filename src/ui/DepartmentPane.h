#pragma once
// The department tree and the department's fields: the tree of the catalogue's departments with
// its expand and collapse buttons and the article count, and under the grid the department's
// title, texts, numbers, page model and its two pictures. The fields, their typing rules and
// bindings to the department cursor live here.
#include <QString>

#include <array>
#include <map>

class DepartmentTreeWidget;
class FieldBinder;
class QComboBox;
class QLabel;
class QToolButton;
class QTreeWidgetItem;
class QWidget;

namespace orv::store {
class DepartmentTree;
}

class DepartmentPane {
public:
    void expandTree(bool expand);

    DepartmentTreeWidget* tvwCategorie = nullptr;
    QLabel* lblTotaleArticoli = nullptr;
    // department pane: txtCategorie(0) sconto, (10) note, (11) maxarticoli, (12) descrizione,
    // (14) titolo; (10) and (12) are several lines
    std::array<QWidget*, 15> txtCategorie{};
    QComboBox* cboIva = nullptr;
    QComboBox* cboTemplate = nullptr;
    std::array<QLabel*, 2> imgCategoria{};

protected:
    DepartmentPane() = default;
    virtual ~DepartmentPane() = default;

    QWidget* buildDepartmentTreePane(QWidget* parent);
    QWidget* buildDepartmentFieldsPane(QWidget* parent);
    void installDepartmentRules();
    void nameDepartmentFields();
    void bindDepartments(FieldBinder& d);
    // A freshly built tree, the root expanded, no node selected.
    void showDepartmentTree(const orv::store::DepartmentTree& tree);
    // The node of `id` (the root for none) made current and shown.
    void selectNode(const QString& id);

    FieldBinder* departmentFields_ = nullptr;  // while a catalogue is open
    std::map<QString, QTreeWidgetItem*> nodes_;
    QTreeWidgetItem* root_ = nullptr;

    // What the pane asks of the window around it.
    virtual QToolButton* commandButton(int code, QWidget* parent) = 0;
    virtual void AbilitaComando(const QString& key, bool enabled) = 0;
};
