#pragma once
// What the conversion would meet in each of its tables, decided row by row
// with the conversion's own rules, on a connection that only reads.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "conversion/LoadUnits.h"

namespace gs::cli {

struct RowNote {
    int64_t rowid = 0;
    std::string reason;
};

struct TableScan {
    std::string table;
    bool readable = true;  // false: the conversion would skip the table
    std::string error;     // the engine's reason when not readable
    int64_t visited = 0;   // rows the pass would fetch
    int64_t toConvert = 0;
    int64_t withoutLoads = 0;  // nothing to convert (no sets, no set data)
    int64_t anomalies = 0;     // left unchanged, wholly or in part, because they cannot be
                               // converted soundly
    int64_t partly = 0;        // of the anomalies, rows whose other loads are converted
    std::map<std::string, int64_t> anomalyReasons;
    std::vector<RowNote> anomalyRows;  // the first `listLimit`
    // Set data the count does not account for: bytes beyond what the count
    // uses (converted as the count says, the rest dropped), or data with a
    // count of 0 (nothing converted).
    int64_t unusedData = 0;
    std::vector<RowNote> unusedDataRows;    // the first `listLimit`
    int64_t outOfScope = 0;                 // rows the pass never fetches
    std::string scope;                      // why they are outside
    std::vector<int64_t> outOfScopeRowids;  // the first `listLimit`
};

// `listLimit` bounds the listed rows per table; 0 lists all.
std::vector<TableScan> ScanTables(sqlite3* db, Unit unit, size_t listLimit);

}  // namespace gs::cli
