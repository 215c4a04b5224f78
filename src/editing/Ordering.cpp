/*
 * Computes sibling order values for inserts: callers read the rows in order, insert here, then
 * write back only the values that changed.
 */
#include "editing/Ordering.h"

namespace orv::editing {

int insertAfter(std::vector<OrderedRow>& rows, int current, qint64 newKey)
{
    if (current < 0 || current >= int(rows.size())) {
        const qint64 n = rows.empty() ? 1 : rows.back().ordinamento + 1;
        rows.push_back({newKey, n});
        return int(rows.size()) - 1;
    }
    const qint64 n = rows[size_t(current)].ordinamento + 1;
    const size_t next = size_t(current) + 1;
    // Example: values 1,2,3 and an insert after index 0: the new row takes 2, which collides, so
    // the rows after it become 3 and 4.
    if (next < rows.size() && n >= rows[next].ordinamento) {
        qint64 value = n;
        for (size_t j = next; j < rows.size(); ++j)
            rows[j].ordinamento = ++value;
    }
    rows.insert(rows.begin() + qsizetype(next), {newKey, n});
    return int(next);
}

int insertBefore(std::vector<OrderedRow>& rows, int current, qint64 newKey)
{
    if (current < 0 || current >= int(rows.size())) {
        const qint64 n = rows.empty() ? 1 : rows.front().ordinamento - 1;
        rows.insert(rows.begin(), {newKey, n});
        return 0;
    }
    qint64 n = rows[size_t(current)].ordinamento - 1;
    // Example: values 1,2 and an insert before index 1: 1 collides with the row before, so the new
    // row takes 2 and the old row becomes 3. At index 0 nothing is checked, so the value may be 0
    // or negative.
    if (current > 0 && rows[size_t(current) - 1].ordinamento >= n) {
        n = rows[size_t(current) - 1].ordinamento + 1;
        qint64 value = n;
        for (size_t j = size_t(current); j < rows.size(); ++j)
            rows[j].ordinamento = ++value;
    }
    rows.insert(rows.begin() + current, {newKey, n});
    return current;
}

int indexOfKey(const std::vector<OrderedRow>& rows, qint64 key)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].key == key)
            return int(i);
    }
    return -1;
}

}  // namespace orv::editing
