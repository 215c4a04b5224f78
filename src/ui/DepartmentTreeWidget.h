#pragma once
// The department tree: a node per department (its ID in Qt::UserRole), the root "###" above them.
// A department dragged onto another node asks to hang under it; the tree itself moves nothing,
// so the catalogue stays the one place where the order lives.
#include <QTreeWidget>
#include <functional>

class DepartmentTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit DepartmentTreeWidget(QWidget* parent = nullptr);

    // Whether a department may be dragged now (the window allows it on the departments tab only).
    void setDragAllowed(std::function<bool()> allowed) { dragAllowed_ = std::move(allowed); }

    static QString idOf(const QTreeWidgetItem* item);
    // True when the node of `id` lies inside the subtree of the node of `ancestor` (or is it).
    static bool isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);

signals:
    void departmentDropped(const QString& source, const QString& target);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::function<bool()> dragAllowed_;
    QString dragToken() const;
    QTreeWidgetItem* draggedBy(const QMimeData* data) const;
    bool accepts(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
};
