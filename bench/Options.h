#pragma once
// The benchmark's command line.

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/LoadUnits.h"

namespace gs::bench {

// Where the measurements run: one processor for all, so no method is timed on
// a busier one than another; or wherever the system puts them.
inline constexpr int kLastCpu = -1;  // the highest-numbered one this process may use
inline constexpr int kAnyCpu = -2;

inline const std::vector<int64_t> kFullSizes{10000, 100000, 1000000};

struct Options {
    // A few minutes on two cores; kFullSizes (--full) adds the million rows
    // the per-row and memory targets need.
    std::vector<int64_t> sizes{10000, 100000};
    std::vector<Unit> units{Unit::Kilograms, Unit::Pounds};
    int rounds = 5;
    std::string directory = "/tmp/gramshift-bench";  // samples and working copies
    int cpu = kLastCpu;                              // the processor every measurement runs on
    std::string cli = GRAMSHIFT_CLI_PATH;            // the gramshift-cli whose runs are timed
    bool help = false;
};

// `args` without the program name; false with a message in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string UsageText();

}  // namespace gs::bench
