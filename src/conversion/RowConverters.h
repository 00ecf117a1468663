#pragma once
// How each pass turns one fetched row into the values it writes back. Shared by
// the conversion and by the tools that inspect or verify a database, so they
// all agree on which rows are converted and which are left unchanged.

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/LoadUnits.h"
#include "database/Statement.h"

namespace gs {

// The most loads one row holds (SpSet's three scalars).
inline constexpr int kMaxRowLoads = 3;

struct RowValues {
    std::vector<uint8_t> blobs[2];
    // Value i is written back as it is stored (a blob kept while the row's
    // other one converts, a scalar load that cannot convert beside ones that
    // do): bound and returned as NULL, which the UPDATE reads as "keep".
    bool keep[kMaxRowLoads] = {false, false, false};
    int32_t grams[kMaxRowLoads] = {0, 0, 0};
};

enum class RowAction {
    Unchanged,     // nothing to convert in this row (no sets, no data)
    Write,         // `values` holds what to write; when Kept(), part of the row is left as it is
    LeftUnchanged  // cannot be converted soundly; Kept() says why
};

struct RowDecision {
    RowAction action = RowAction::Unchanged;
    // Why the row, or the part of it left as stored, could not be converted.
    const char* why = nullptr;
    // A scalar table's row: why each of its loads (in the pass's order) is
    // left as stored, null for each one written. The pass knows the columns'
    // names (KeptReason in PassTable.h).
    const char* keptLoads[kMaxRowLoads] = {nullptr, nullptr, nullptr};

    // Whether anything of the row is left as stored for a reason.
    bool Kept() const {
        if (why != nullptr) return true;
        for (const char* load : keptLoads)
            if (load != nullptr) return true;
        return false;
    }
};

// A stored load or count as a whole number: an INTEGER, a REAL without a
// fraction, or decimal text (blanks around it, an optional sign, digits only).
enum class WholeNumber { Yes, NotWhole, OutOfRange };
WholeNumber ReadWholeNumber(int type, int64_t integer, double real, std::string_view text,
                            int64_t& value);

// Each reads the columns of its pass's SELECT (rowid first, PassColumns.h) from `row`.
RowDecision ConvertTrExercsRow(const db::Statement& row, Unit unit, RowValues& values);
RowDecision ConvertHiExercsRow(const db::Statement& row, Unit unit, RowValues& values);
RowDecision ConvertP_MaxTestRow(const db::Statement& row, Unit unit, RowValues& values);
RowDecision ConvertSCTemplRow(const db::Statement& row, Unit unit, RowValues& values);
RowDecision ConvertTrProgsRow(const db::Statement& row, Unit unit, RowValues& values);
RowDecision ConvertSpSetRow(const db::Statement& row, Unit unit, RowValues& values);

// A row handed to an SQL function: its arguments stand for the pass's SELECT
// columns, in the same order (rowid first), so the same decisions apply.
class ValueRow {
public:
    explicit ValueRow(sqlite3_value** args) : m_args(args) {}
    int columnType(int column) const { return sqlite3_value_type(m_args[column]); }
    bool isNull(int column) const { return columnType(column) == SQLITE_NULL; }
    int64_t columnInt64(int column) const { return sqlite3_value_int64(m_args[column]); }
    double columnDouble(int column) const { return sqlite3_value_double(m_args[column]); }
    std::string columnText(int column) const;
    // Valid until the function returns.
    std::span<const uint8_t> columnBlob(int column) const;

private:
    sqlite3_value** m_args;
};

RowDecision ConvertTrExercsRow(const ValueRow& row, Unit unit, RowValues& values);
RowDecision ConvertHiExercsRow(const ValueRow& row, Unit unit, RowValues& values);
RowDecision ConvertP_MaxTestRow(const ValueRow& row, Unit unit, RowValues& values);
RowDecision ConvertSCTemplRow(const ValueRow& row, Unit unit, RowValues& values);
RowDecision ConvertTrProgsRow(const ValueRow& row, Unit unit, RowValues& values);
RowDecision ConvertSpSetRow(const ValueRow& row, Unit unit, RowValues& values);

}  // namespace gs
