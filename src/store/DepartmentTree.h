#pragma once
// The department tree of the main window as a plain model: one node per department row in the
// order livello, ordinamento, each under the node of its parent (genitore). The root "###"
// ("Catalogo") stands for the whole catalogue and is no row and no node here.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orv::store {

class DepartmentTree {
public:
    struct Node {
        QString id;
        QString title;        // titolo in the tree's language; "(senza nome)" when NULL
        int parent = -1;      // index of the parent node; -1 under the root
        QList<int> children;  // indexes, in order of addition
    };

    // Nodes in order of addition (the load position of node i is i + 2, the root being 1).
    const QList<Node>& nodes() const { return nodes_; }
    // The children of the root, in order of addition.
    const QList<int>& topLevel() const { return topLevel_; }
    // Index of the node with that ID (letter case ignored, as the database compares keys); -1.
    int indexOf(const QString& id) const;
    // True when some row had a genitore (the expand and collapse commands have work to do).
    bool espansione() const { return espansione_; }
    // One line for each row that could not hang where its genitore says.
    const QStringList& warnings() const { return warnings_; }

    // Adds a row: under the node of genitore, under the root when genitore is NULL or "###".
    // A genitore that names no node added before, and an ID already in the tree, put the row
    // under the root (a repeated ID is left out) with a warning.
    void addRow(const QString& id, const QString& title, const QVariant& genitore);

    // The warnings, those of a genitore added after the row told as what it is: a cycle of
    // departments, each under another of them, naming them all, or a genitore whose livello
    // comes after the row's.
    QStringList explainedWarnings() const;

private:
    // A row whose genitore was no node yet: its warning, node and genitore.
    struct Unplaced {
        qsizetype warning;
        int node;
        QString parentId;
    };
    QList<Unplaced> unplaced_;
    QList<Node> nodes_;
    QList<int> topLevel_;
    QHash<QString, int> byId_;  // case-folded ID -> node: a received tree may hold 100,000 rows
    bool espansione_ = false;
    QStringList warnings_;
};

// Rebuilds the tree of catalogState(): mode -1 reads the departments afresh from dbCatalogo in
// LinguaCorrente, mode 0 through a clone of dataCategorie, so the tree shows that cursor's
// language. Hands the tree to the main window and returns it. Throws orv::db::Error.
DepartmentTree CaricaAlbero(int mode);

// The article counter of the main window: " Articoli: " and NumArticoli while ArticoliReparto is
// below 0, else ArticoliReparto, " /" and NumArticoli (numbers with their leading blank).
QString testoContatore(qint32 numArticoli, qint32 articoliReparto);
void AggiornaContatore();

// The one message that tells the user about rows put under the root; empty when there are none.
QString treeWarningText(const DepartmentTree& tree);

}  // namespace orv::store
