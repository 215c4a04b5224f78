#pragma once
// Where a new department goes and how its row is made: shared by the department inserts and the
// department paste. Callers run these inside their own transaction.
#include "editing/Ordering.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace orv::editing {

struct DepartmentPlace {
    QVariant genitore;          // the parent's ID, "###" at the top level
    qint64 livello = 1;
    qint64 ordinamento = 1;
    std::vector<OrderedRow> siblingsBefore;  // the siblings' order now (keys are rowids)
    std::vector<OrderedRow> siblingsAfter;   // and after the insert
    QString parentToMark;       // the parent that gains a child (hafigli)
};

// Beside the current department (before or after it); nullopt at the root.
std::optional<DepartmentPlace> placeBeside(bool before);
// Under the current department after its last child; at the top level after the last one when
// the root is selected.
DepartmentPlace placeUnder();

// Renumbers the siblings, adds the row ("Nuovo Reparto" in the cursor's language, the first page
// model), gives it its ID ("cat" and the counter, at least three digits) and page, marks the
// parent. Returns the new ID.
QString insertDepartment(const DepartmentPlace& place);

}  // namespace orv::editing
