#pragma once
// What a person needs to find a kept row beyond its table, rowid and reason:
// the exercise or programme it belongs to, and the columns concerned when
// the reason does not name them.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "conversion/session/ConversionReport.h"

namespace gs {

// The pass's count and load columns of `table` when `reason` names none of
// them; empty when it does.
std::vector<std::string> ColumnsNotNamed(const std::string& table, const std::string& reason);

// Fills each row's `name` from its table's name column (ExerciseName, or Name
// for programmes and templates), read by rowid. A table without such a
// column, or a row whose name cannot be read, keeps no name: the report is
// never refused for it.
void AddRowNames(sqlite3* db, std::vector<KeptRow>& rows);

}  // namespace gs
