#pragma once
// How a requested number of rows is shared among the six converted tables.

#include <cstdint>

namespace gs::sample {

struct RowPlan {
    int64_t trExercs = 0;
    int64_t hiExercs = 0;
    int64_t pMaxTest = 0;
    int64_t scTempl = 0;
    int64_t trProgs = 0;
    int64_t spSet = 0;

    int64_t total() const { return trExercs + hiExercs + pMaxTest + scTempl + trProgs + spSet; }
};

// Shares exactly `rows` (>= 0): about 55 % HiExercs, 30 % TrExercs, the rest over
// the scalar tables. From 12 rows on every table has at least two; below that
// the tables take turns, HiExercs first.
RowPlan PlanRows(int64_t rows);

}  // namespace gs::sample
