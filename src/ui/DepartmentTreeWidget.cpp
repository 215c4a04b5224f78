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
    // Onto itself it is a click; into its own subtree it could only make a loop.
    return dragged_ && target && (target == dragged_ || !isWithin(target, dragged_));
}

void DepartmentTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    QTreeWidgetItem* item = currentItem();
    if (!item || idOf(item) == QLatin1String("###") || (dragAllowed_ && !dragAllowed_()))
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
    if (event->source() == this && accepts(target) && target != dragged_)
        emit departmentDropped(idOf(dragged_), idOf(target));
}
