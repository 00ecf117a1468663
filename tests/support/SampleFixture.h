#pragma once
// Generated sample databases for tests, made in process by the sample tool's library.

#include <cstdint>
#include <string>

#include "conversion/LoadUnits.h"

namespace testsupport {

// Writes a sample of about `rows` rows to `path` (replacing it); fails the
// current test when it cannot be made.
void WriteSample(const std::string& path, int64_t rows, gs::Unit unit, bool anomalies,
                 uint64_t seed);

}  // namespace testsupport
