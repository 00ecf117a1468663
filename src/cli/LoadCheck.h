#pragma once
// Checks one converted load value against the value it was converted from,
// field by field, decoding both layouts here rather than re-running the
// conversion's own routines.

#include <cstdint>
#include <string>

#include "PassTables.h"
#include "TableRows.h"

namespace gs::cli {

// Empty when `after` is the correct conversion of `before`; otherwise what is
// wrong. `count` is the row's set count for blob loads.
std::string CheckConvertedLoad(LoadKind kind, const Cell& before, const Cell& after,
                               int32_t count, int32_t unitCode);

}  // namespace gs::cli
