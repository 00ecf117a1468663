#pragma once
// What one conversion pass has done so far. Private to the passes.

#include <cstdint>
#include <limits>
#include <string>

#include "Converter.h"
#include "PassTable.h"
#include "RowConverters.h"

namespace gs {

struct Converter::PassState {
    PassState(Converter& worker, const ConversionPass& passSpec)
        : converter(worker), pass(passSpec) {}

    // Counts a visited row, lists it when it is left unchanged, reports progress.
    void CountRow(int64_t rowid, const RowDecision& decision);
    // Rows of the pass before `rowid` (in rowid order, as they are visited).
    int32_t RowsBefore(int64_t rowid);

    Converter& converter;
    const ConversionPass& pass;
    RowValues values;
    int32_t handled = 0;
    int32_t leftUnchanged = 0;
    // The rowid of the last visited row; meaningless until a row was visited
    // (every rowid, even the smallest, is a valid first one).
    bool visitedAny = false;
    int64_t lastRowid = std::numeric_limits<int64_t>::min();

    // The set-based statement's row at hand: `values` belong to `valuesRowid`.
    bool haveValues = false;
    int64_t valuesRowid = 0;
    // A value was taken for `writingRowid` since the last row was visited: a
    // failure now is that row's write.
    bool writePending = false;
    int64_t writingRowid = 0;
    int32_t abortedBefore = 0;  // rows done when the abort was seen
    db::Statement rowById;      // prepared at the first value the visits ran ahead of
    std::string error;          // what a function could not do, when it failed
};

}  // namespace gs
