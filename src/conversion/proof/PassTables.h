#pragma once
// The six converted tables as inspection and proof look at them: the pass's
// own SELECT and row rule (so they decide rows exactly as the conversion does)
// and which columns hold loads. The one place they take the pass list from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/RowConverters.h"

namespace gs::proof {

enum class LoadKind {
    Scalar,           // an int32 load in grams
    TrExercsSets,     // layout A: header, N x (load, value, value)
    HiExercsSets,     // layout B: N x (load, value, value), trailing word
    HiExercsPerfSets  // layout C: P x (load, four values), trailing word
};

struct LoadColumn {
    const char* name;
    LoadKind kind;
    const char* countColumn;  // the column holding the set count; null for scalars
};

struct PassTable {
    const char* table;
    const char* selectSql;  // the conversion's SELECT, rowid first
    int64_t filter;         // bound to the SELECT's parameter; 0 binds nothing
    const char* scope;      // why rows outside the SELECT are skipped; null when none are
    RowDecision (*convert)(const db::Statement&, int32_t, RowValues&);
    std::vector<LoadColumn> loads;
};

// In the order the conversion runs them.
const std::array<PassTable, 6>& PassTables();

// Prepares the pass's SELECT with its filter bound; !ok() when the table or a
// column is missing (the conversion skips such a table).
db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass);
// The same SELECT on the database `schema` of the connection (an attached
// backup, say), whose names would otherwise find the main database's tables.
db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass, const std::string& schema);

// Quotes a table or column name for SQL.
std::string QuoteName(const std::string& name);

}  // namespace gs::proof
