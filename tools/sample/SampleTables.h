#pragma once
// Fillers for the tables of a sample client database. Each inserts its rows
// with one prepared statement, reused; all of them expect an open transaction.
// False when the engine refuses a statement (its message is on the connection).

#include <sqlite3.h>

#include <cstdint>

#include "Random.h"
#include "conversion/LoadUnits.h"

namespace gs::sample {

struct FillContext {
    sqlite3* db = nullptr;
    SampleRandom* rng = nullptr;
    Unit unit = Unit::Kilograms;
    bool anomalies = false;  // add rows the conversion has to refuse
    int64_t persons = 1;     // Persons rows, referred to by PersonID
};

bool FillTrExercs(FillContext& ctx, int64_t rows);
bool FillHiExercs(FillContext& ctx, int64_t rows);
bool FillPMaxTest(FillContext& ctx, int64_t rows);
bool FillSCTempl(FillContext& ctx, int64_t rows);
bool FillTrProgs(FillContext& ctx, int64_t rows);
bool FillSpSet(FillContext& ctx, int64_t rows);
bool FillPersonsAndGroups(FillContext& ctx);
bool FillLog(FillContext& ctx, int64_t rows);

}  // namespace gs::sample
