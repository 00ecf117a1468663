#pragma once
// What one conversion pass is (its texts and statements) and what it has done
// so far. Private to the passes.

#include <cstdint>
#include <limits>
#include <string>

#include "ConvertThread.h"
#include "RowConverters.h"

struct ConvertThread::PassSpec {
    const char* table;
    const char* startText;
    const char* okText;
    const char* abortText;
    const char* errorPrefix;
    const char* selectSql;
    int selectLine;
    int64_t filter;  // bound to the SELECT's first parameter; 0 binds nothing
    const char* updateSql;
    int updateLine;
    gs::RowDecision (*convert)(const gs::db::Statement&, int32_t, gs::RowValues&);
    int (*bind)(gs::db::Statement&, const gs::RowValues&, int);
    int boundValues;
    // The pass as one UPDATE (filter bound first, like the SELECT's).
    const char* convertSql;
    const char* countBeforeSql;
    const char* rowSql;
    gs::RowDecision (*convertValues)(const gs::ValueRow&, int32_t, gs::RowValues&);
};

struct ConvertThread::PassState {
    PassState(ConvertThread& worker, const PassSpec& passSpec) : thread(worker), pass(passSpec) {}

    // Counts a visited row, lists it when it is left unchanged, reports progress.
    void CountRow(int64_t rowid, const gs::RowDecision& decision);
    // Rows of the pass before `rowid` (in rowid order, as they are visited).
    int32_t RowsBefore(int64_t rowid);

    ConvertThread& thread;
    const PassSpec& pass;
    gs::RowValues values;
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
    gs::db::Statement rowById;  // prepared at the first value the visits ran ahead of
    std::string error;          // what a function could not do, when it failed
};
