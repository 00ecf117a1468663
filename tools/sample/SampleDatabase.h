#pragma once
// Writes a plausible QEL client database for demos, tests and benchmarks: the
// product's tables with stored (unconverted) loads in one unit, a smart.ini
// naming that unit, a short Log, and a few per cent of rows a conversion has
// to handle with care. The same options give the same content.

#include <cstdint>
#include <string>

#include "RowPlan.h"
#include "Schema.h"
#include "conversion/LoadUnits.h"

namespace gs::sample {

struct SampleOptions {
    std::string path;
    int64_t rows = 1000;  // shared among the six converted tables (PlanRows)
    Unit unit = Unit::Kilograms;
    uint64_t seed = 1;
    bool anomalies = false;  // add rows a conversion must refuse: short blobs,
                             // negative counts, a NULL performed blob with sets,
                             // scalar loads beyond the 32-bit gram range
    bool force = false;      // replace an existing file
};

// Number of Log rows a sample holds (IDs 1..kLogRows).
inline constexpr int64_t kLogRows = 12;

// Creates the file. It is written under a temporary name beside `path` and
// renamed at the end, so a failed run leaves no partial file. False with a
// reason in `error`; an existing file is only replaced with `force`.
bool Generate(const SampleOptions& options, std::string& error);

// Fills an open, empty database with the schema and rows of `options` (its
// path and force are not used). One transaction; false with a reason on failure.
bool Populate(sqlite3* db, const SampleOptions& options, std::string& error);

}  // namespace gs::sample
