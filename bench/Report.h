#pragma once
// The benchmark's results: collected per size, unit and method, one entry per
// round, and printed as a table with the targets checked underneath.

#include <array>
#include <cstdint>
#include <map>

#include <ostream>
#include <utility>
#include <vector>
#include "conversion/LoadUnits.h"

#include "Isolated.h"

namespace gs::bench {

enum class Method {
    CliDefault,  // gramshift-cli convert --yes: backup, conversion, proof, records, COMMIT
    CliBare,     // the same with --no-backup
    Conversion,
    ConversionHeld,  // the conversion with its changes held as the session holds them
    RowLoop,
    SetBased,
    SetBasedHeld,  // the set-based floor with its changes held in memory until COMMIT
                   // and its writes started on their way to the disk as they come
    Backup,
    Preparation,
    Verify,
    ProvenConversion
};
inline constexpr std::array<Method, 11> kAllMethods = {
    Method::CliDefault,  Method::CliBare,  Method::Conversion,      Method::ConversionHeld,
    Method::RowLoop,     Method::SetBased, Method::SetBasedHeld,    Method::Backup,
    Method::Preparation, Method::Verify,   Method::ProvenConversion};
const char* MethodName(Method method);

// Rows of the sample and its unit code.
using Case = std::pair<int64_t, Unit>;

class Results {
public:
    // Rounds are added in order; entry i of every method is round i.
    void Add(const Case& c, Method method, const Measurement& measurement);

    void PrintTable(std::ostream& out) const;
    // True when every target was met (targets without the sizes they need are skipped).
    bool PrintTargets(std::ostream& out) const;

private:
    struct Summary {
        bool ok = false;
        double seconds = 0.0;     // median
        double cpuSeconds = 0.0;  // median
        double rowsPerSecond = 0.0;
        double ratio = 0.0;           // median of per-round ratios to the set-based floor
        double peakRssMb = 0.0;       // highest
        double beyondSqliteMb = 0.0;  // highest peak RSS less SQLite's own peak
        bool sqliteKnown = false;     // a process of ours told SQLite's peak
    };
    Summary Summarise(const Case& c, Method method) const;
    // Median over the rounds of `method`'s time over the sum of the
    // `references`' times in the same round.
    double MedianRatio(const Case& c, Method method, std::vector<Method> references) const;

    std::map<Case, std::array<std::vector<Measurement>, kAllMethods.size()>> m_runs;
};

}  // namespace gs::bench
