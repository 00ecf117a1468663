#pragma once
// How each pass turns one fetched row into the values it writes back. Shared by
// the conversion and by the tools that inspect or verify a database, so they
// all agree on which rows are converted and which are left unchanged.

#include <cstdint>
#include <vector>

#include "database/Statement.h"

namespace gs {

struct RowValues {
    std::vector<uint8_t> blobs[2];
    int32_t grams[3] = {0, 0, 0};
};

enum class RowAction {
    Unchanged,     // nothing to convert in this row (no sets, no data)
    Write,         // `values` holds what to write
    LeftUnchanged  // cannot be converted soundly; `why` says why
};

struct RowDecision {
    RowAction action = RowAction::Unchanged;
    const char* why = nullptr;
};

// Each reads the columns of its pass's SELECT (rowid first) from `row`.
RowDecision ConvertTrExercsRow(const db::Statement& row, int32_t unitCode, RowValues& values);
RowDecision ConvertHiExercsRow(const db::Statement& row, int32_t unitCode, RowValues& values);
RowDecision ConvertP_MaxTestRow(const db::Statement& row, int32_t unitCode, RowValues& values);
RowDecision ConvertSCTemplRow(const db::Statement& row, int32_t unitCode, RowValues& values);
RowDecision ConvertTrProgsRow(const db::Statement& row, int32_t unitCode, RowValues& values);
RowDecision ConvertSpSetRow(const db::Statement& row, int32_t unitCode, RowValues& values);

// Binds `values` to the leading parameters of the pass's UPDATE; returns the
// index of the rowid parameter that follows them, or 0 when a binding failed.
int BindBlobs(db::Statement& update, const RowValues& values, int count);
int BindGrams(db::Statement& update, const RowValues& values, int count);

}  // namespace gs
