#pragma once
// Whether the Log table can take the conversion's record. A conversion whose
// row is refused fails, so the command line says so before anything is done.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/LoadUnits.h"
#include "database/Result.h"

namespace gs {

// Who the conversion's Log row names, and what it says it did.
inline constexpr char kLogProductName[] = "QEL Gramshift";
std::string LogDescription(Unit unit);

// True when Log holds a row this program wrote for a conversion. With the
// "gram" marker gone, such a file has still been converted once.
// A read that fails says so, and `found` is then unknown.
db::Result FindConversionLogRow(sqlite3* db, bool& found);
// False too when Log could not be read.
bool HasConversionLogRow(sqlite3* db);

// What would make the Log row fail: no table, a column the row needs that the
// table lacks, a NOT NULL column without a default the row leaves empty.
// Empty when none of these is the case (a trigger may still refuse the row).
std::vector<std::string> LogTableProblems(sqlite3* db);

}  // namespace gs
