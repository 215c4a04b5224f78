#include "ui/DepartmentTreeWidget.h"

#include <QDropEvent>

DepartmentTreeWidget::DepartmentTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString DepartmentTreeWidget::idOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

bool DepartmentTreeWidget::isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        if (i == ancestor)
            return true;
    return false;
}

bool DepartmentTreeWidget::accepts(const QTreeWidgetItem* target) const
{
    // Never into itself or its own subtree, never onto its own parent (nothing would change).
    return dragged_ && target && !isWithin(target, dragged_) && dragged_->parent() != target;
}

void DepartmentTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    QTreeWidgetItem* item = currentItem();
    if (!item || idOf(item) == QLatin1String("###"))
        return;  // the root is the catalogue itself
    dragged_ = item;
    QTreeWidget::startDrag(supportedActions);
    dragged_ = nullptr;
}

void DepartmentTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this || !accepts(itemAt(event->position().toPoint()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void DepartmentTreeWidget::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // Qt's own move is never run: the catalogue changes first and the tree is loaded again.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (event->source() == this && accepts(target))
        emit departmentDropped(idOf(dragged_), idOf(target));
}
