#include "ui/DepartmentTreeWidget.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

namespace {

// The dragged department travels in the drag's data with the token of the tree it left, so a
// drop is taken only from this tree and names its department by ID, not by a node that a reload
// may have replaced.
const QString DepartmentFormat = QStringLiteral("application/x-orvanta-reparto");

} // namespace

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

QString DepartmentTreeWidget::dragToken() const
{
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char(':')
           + QString::number(quintptr(this), 16);
}

QMimeData* DepartmentTreeWidget::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    QMimeData* data = QTreeWidget::mimeData(items);
    if (data && items.size() == 1 && idOf(items.first()) != QLatin1String("###"))
        data->setData(DepartmentFormat, (dragToken() + QLatin1Char('\n') + idOf(items.first())).toUtf8());
    return data;
}

QTreeWidgetItem* DepartmentTreeWidget::draggedBy(const QMimeData* data) const
{
    if (!data || !data->hasFormat(DepartmentFormat))
        return nullptr;
    const QList<QByteArray> parts = data->data(DepartmentFormat).split('\n');
    if (parts.size() != 2 || QString::fromUtf8(parts[0]) != dragToken())
        return nullptr;
    const QString id = QString::fromUtf8(parts[1]);
    for (QTreeWidgetItemIterator it(const_cast<DepartmentTreeWidget*>(this)); *it; ++it)
        if (idOf(*it) == id)
            return *it;
    return nullptr;
}

bool DepartmentTreeWidget::accepts(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const
{
    // Onto itself it is a click; into its own subtree it could only make a loop.
    return dragged && target && (!dragAllowed_ || dragAllowed_())
           && (target == dragged || !isWithin(target, dragged));
}

void DepartmentTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    QTreeWidgetItem* item = currentItem();
    if (!item || idOf(item) == QLatin1String("###") || (dragAllowed_ && !dragAllowed_()))
        return;  // the root is the catalogue itself
    QTreeWidget::startDrag(supportedActions);
}

void DepartmentTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt's own handling would also ask for the drag object of this process, which names no
    // department; the data is what counts.
    if (draggedBy(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DepartmentTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!accepts(draggedBy(event->mimeData()), itemAt(event->position().toPoint()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void DepartmentTreeWidget::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    QTreeWidgetItem* dragged = draggedBy(event->mimeData());
    // Qt's own move is never run: the catalogue changes first and the tree is loaded again.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (accepts(dragged, target) && target != dragged)
        emit departmentDropped(idOf(dragged), idOf(target));
}
