#pragma once
// Which loads of a converted table's rows a conversion converts, decided
// from the backup's rows alone: the conversion's own SELECT on the backup
// says which rows it fetched, the stored values which of their loads convert.

#include <vector>

#include "LoadCheck.h"
#include "TableRows.h"
#include "database/Statement.h"

namespace gs::proof {

class RowLoads {
public:
    struct Load {
        int column;       // in the cursor's cells
        int countColumn;  // -1 when the load has no count
        LoadKind kind;
    };

    // `before` reads the backup's table of `pass` on `backup`, schema `schema`.
    RowLoads(sqlite3* backup, const ConversionPass& pass, const std::string& schema,
             const RowCursor& before, Unit unit);

    // For the row `before` is on (rows in rowid order): which loads convert (1)
    // or stay as stored (0), in the order of loads(); and whether any does.
    const std::vector<char>& For(const RowCursor& before);
    bool any() const { return m_any; }

    const std::vector<Load>& loads() const { return m_loads; }
    // By cell: whether the column is one of the loads.
    const std::vector<bool>& isLoad() const { return m_isLoad; }
    // The row's count for a load, null when it has none.
    static const Cell* CountOf(const Load& load, const RowCursor& before);

private:
    Unit m_unit;
    std::vector<Load> m_loads;
    std::vector<bool> m_isLoad;
    db::Statement m_select;
    bool m_selectHasRow = false;
    std::vector<RowLoad> m_rowLoads;
    std::vector<char> m_converts;
    bool m_any = false;
};

}  // namespace gs::proof
