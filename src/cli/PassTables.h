#pragma once
// The six converted tables as the command line looks at them: the
// conversion's own table (conversion/PassTable.h), so inspect and verify
// decide rows exactly as the conversion does.

#include <array>
#include <string>

#include "conversion/PassTable.h"

namespace gs::cli {

using gs::LoadColumn;
using gs::LoadKind;
using PassTable = gs::ConversionPass;

// In the order the conversion runs them.
const std::array<PassTable, 6>& PassTables();

using gs::PreparePassSelect;

// Quotes a table or column name for SQL.
std::string QuoteName(const std::string& name);

}  // namespace gs::cli
