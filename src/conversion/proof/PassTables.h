#pragma once
// The six converted tables as inspection and proof look at them: the
// conversion's own table (conversion/PassTable.h), so they decide rows
// exactly as the conversion does. The one place they take the pass list from.

#include <array>
#include <string>

#include "conversion/PassTable.h"

namespace gs::proof {

using gs::LoadColumn;
using gs::LoadKind;
using PassTable = gs::ConversionPass;

// In the order the conversion runs them.
const std::array<PassTable, 6>& PassTables();

using gs::PreparePassSelect;
// The same SELECT on the database `schema` of the connection (an attached
// backup, say), whose names would otherwise find the main database's tables.
db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass, const std::string& schema);

// Quotes a table or column name for SQL.
std::string QuoteName(const std::string& name);

// Whether two table or column names are one to the engine (ASCII case aside).
bool SameName(const std::string& a, const std::string& b);

inline constexpr char kSettingsTable[] = "QelDBSettings";

// The converted tables, Log and QelDBSettings: the tables whose rows the proof
// checks against what the conversion itself writes there.
bool IsConversionTable(const std::string& table);

}  // namespace gs::proof
