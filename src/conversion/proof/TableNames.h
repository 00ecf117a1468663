#pragma once
// Table names as the proof compares them. The converted tables themselves are
// the conversion's own pass table (conversion/PassTable.h), so inspection and
// proof decide rows exactly as the conversion does.

#include <string>

#include "conversion/PassTable.h"

namespace gs::proof {

// Whether two table or column names are one to the engine (ASCII case aside).
bool SameName(const std::string& a, const std::string& b);

// The converted tables, Log and QelDBSettings: the tables whose rows the proof
// checks against what the conversion itself writes there.
bool IsConversionTable(const std::string& table);

}  // namespace gs::proof
