/*
 * Decides, row by row, which of a pass's loads the conversion converts. The constructor turns the
 * pass's column names into cell positions and steps the conversion's SELECT to its first row.
 * For() then moves that SELECT forward in step with the cursor and never back, so rows have to be
 * asked for in ascending rowid order.
 */
#include "RowLoads.h"

#include <algorithm>

namespace gs::proof {

namespace {

// Column positions are ints, -1 for none; checked before use.
size_t Index(int column) {
    return static_cast<size_t>(column);
}

}  // namespace

RowLoads::RowLoads(sqlite3* backup, const ConversionPass& pass, const std::string& schema,
                   const RowCursor& before, Unit unit)
    : m_unit(unit), m_isLoad(before.columns().size(), false) {
    for (const LoadColumn& load : pass.loads) {
        const int column = before.ColumnIndex(load.name);
        const int count = load.countColumn ? before.ColumnIndex(load.countColumn) : -1;
        // A load whose column the table lacks is dropped, so the flags follow m_loads, not
        // pass.loads.
        if (column < 0) continue;
        m_loads.push_back({column, count, load.kind});
        m_isLoad[Index(column)] = true;
    }
    m_select = PreparePassSelect(backup, pass, schema);
    m_selectHasRow = m_select && m_select.step() == SQLITE_ROW;
    m_rowLoads.resize(m_loads.size());
    m_converts.assign(m_loads.size(), 0);
}

const Cell* RowLoads::CountOf(const Load& load, const RowCursor& before) {
    return load.countColumn >= 0 ? &before.cells()[Index(load.countColumn)] : nullptr;
}

const std::vector<char>& RowLoads::For(const RowCursor& before) {
    const int64_t rowid = before.rowid();
    // With the cursor on 9 and the SELECT on 5, this steps to 9 or beyond; landing on 12 means row
    // 9 was not fetched and its flags stay 0.
    while (m_selectHasRow && m_select.columnInt64(0) < rowid)
        m_selectHasRow = m_select.step() == SQLITE_ROW;
    const bool fetched = m_selectHasRow && m_select.columnInt64(0) == rowid;
    std::fill(m_converts.begin(), m_converts.end(), 0);
    if (fetched) {
        for (size_t i = 0; i < m_loads.size(); ++i)
            m_rowLoads[i] = {m_loads[i].kind, &before.cells()[Index(m_loads[i].column)],
                             CountOf(m_loads[i], before)};
        m_converts = LoadsToConvert(m_rowLoads, m_unit);
    }
    m_any = std::find(m_converts.begin(), m_converts.end(), 1) != m_converts.end();
    return m_converts;
}

}  // namespace gs::proof
