#pragma once
// The pre-flight's checks as `convert` and `inspect` show them.

#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversion/PreFlight.h"

namespace gs::cli {

// [{"check": "backupSpace", "ok": true, "text": "..."}, ...]
nlohmann::json PreFlightJson(const std::vector<PreFlightCheck>& checks);
// One line a check: "  ok: ..." or "  PROBLEM: ...".
void PrintPreFlight(const std::vector<PreFlightCheck>& checks, std::ostream& out);

}  // namespace gs::cli
