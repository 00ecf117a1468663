#pragma once
// The SQL functions of the set-based floor: pure conversions of one column,
// with no progress, no abort and no list of rows left unchanged. A value that
// cannot be converted is returned as it is, so the row keeps it.

#include <sqlite3.h>

#include <cstdint>

#include "conversion/LoadUnits.h"

namespace gs::bench {

// Registers on `db`, for `unit`:
//   floor_set_data_a(count, blob)   TrExercs.ExerciseData
//   floor_set_data_b(count, blob)   HiExercs.ExerciseData
//   floor_perf_data(count, blob)    HiExercs.Perf_ExerciseData
//   floor_grams(value)              every scalar load
// `unit` must outlive the connection's use of the functions.
bool RegisterFloorFunctions(sqlite3* db, const Unit* unit);

}  // namespace gs::bench
