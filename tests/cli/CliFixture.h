#pragma once
// Small client databases for the command-line tests: a hand-made one whose
// every row has a known fate, and generated samples.

#include <cstdint>
#include <string>

#include "conversion/LoadUnits.h"

#include "support/DatabaseDigest.h"

namespace clitest {

// Rows of the hand-made database, by table and rowid:
//   TrExercs  1 converted, 2 company 2 (outside), 3 no sets, 4 short blob, 5 negative count
//   HiExercs  1 converted, 2 planned sets converted, NULL performed data with a performed
//             set left as it is, 3 company 3 (outside)
//   P_MaxTest 1 converted, 2 company type 2 (outside)
//   SCTempl 1, TrProgs 1: converted
//   SpSet     1 converted (one NULL load), 2 converted but for a load without a
//             32-bit gram value
// `unitText` is written into the stored smart.ini; empty stores no smart.ini.
void WriteHandMadeDatabase(const std::string& path, const std::string& unitText);

inline constexpr int32_t kHandMadeVisitedRows = 11;

// A generated sample (the sample tool's library, in process).
void WriteSample(const std::string& path, int64_t rows, gs::Unit unit, bool anomalies,
                 uint64_t seed = 7);

}  // namespace clitest
