#include "RowPlan.h"

#include <array>
#include <cstddef>

namespace gs::sample {

RowPlan PlanRows(int64_t rows) {
    RowPlan plan;
    const std::array<int64_t*, 6> tables = {&plan.hiExercs, &plan.trExercs, &plan.pMaxTest,
                                            &plan.scTempl,  &plan.trProgs,  &plan.spSet};
    if (rows <= 0) return plan;

    constexpr int64_t kMinimum = 2;
    constexpr int64_t kSmall = kMinimum * 6;
    if (rows < kSmall) {
        for (int64_t i = 0; i < rows; ++i) ++*tables[static_cast<size_t>(i % 6)];
        return plan;
    }

    // Shares in per cent, in the order of `tables`; they add up to 100.
    constexpr std::array<int64_t, 6> kPercent = {55, 30, 4, 3, 4, 4};
    const int64_t rest = rows - kSmall;
    int64_t given = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        const int64_t share = rest / 100 * kPercent[i] + rest % 100 * kPercent[i] / 100;
        *tables[i] = kMinimum + share;
        given += *tables[i];
    }
    plan.hiExercs += rows - given;  // what integer division left over
    return plan;
}

}  // namespace gs::sample
