#pragma once
// The order of siblings (ordinamento): where an insert before or after a row puts the new row,
// and which following rows it renumbers. Gaps are used when there are any; only a collision
// renumbers, and then every following row takes consecutive values.
#include <QtGlobal>

#include <vector>

namespace orv::editing {

struct OrderedRow {
    qint64 key = 0;
    qint64 ordinamento = 0;
};

// Inserts a row with newKey after rows[current] (after the last row when current is -1) and
// renumbers the rows that follow it when they collide. Returns the new row's index.
int insertAfter(std::vector<OrderedRow>& rows, int current, qint64 newKey);
// Inserts a row with newKey before rows[current] (before the first row when current is -1):
// the new row takes the current row's value less one, or, when that collides with the row
// before, the current row and every following row move up. Returns the new row's index.
int insertBefore(std::vector<OrderedRow>& rows, int current, qint64 newKey);

// The index of the row with key; -1 when there is none.
int indexOfKey(const std::vector<OrderedRow>& rows, qint64 key);

}  // namespace orv::editing
