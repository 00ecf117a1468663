#pragma once
// Whether the Log table can take the conversion's record. A conversion whose
// row is refused fails, so the command line says so before anything is done.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace gs {

// What would make the Log row fail: no table, a column the row needs that the
// table lacks, a NOT NULL column without a default the row leaves empty.
// Empty when none of these is the case (a trigger may still refuse the row).
std::vector<std::string> LogTableProblems(sqlite3* db);

}  // namespace gs
