// P_MaxTest, SCTempl, TrProgs and SpSet: rows with whole-unit scalar loads.

#include <string>

#include "SampleTables.h"
#include "SampleValues.h"
#include "database/Statement.h"

namespace gs::sample {

namespace {

// Beyond the 32-bit gram range in either unit.
constexpr int32_t kOverflowingLoad = 5000000;

// The caller draws the value even when NULL is stored, so a NULL does not shift the random
// sequence.
bool BindLoad(db::Statement& stmt, int index, bool isNull, int32_t value) {
    return isNull ? stmt.bindNull(index) : stmt.bindInt(index, value);
}

bool BindOptionalText(db::Statement& stmt, int index, bool isNull, const std::string& text) {
    return isNull ? stmt.bindNull(index) : stmt.bindText(index, text);
}

// Ends one row: inserts it if all its bindings succeeded, then readies the statement for the next.
// After a failure there is no reset, since the fillers give up at once.
bool Finish(db::Statement& stmt, bool bound) {
    if (!bound || stmt.step() != SQLITE_DONE) return false;
    stmt.reset();
    return true;
}

}  // namespace

// Draws an ordinary row first, then lets the anomaly or the uncommon kinds override parts of it.
// All overrides must come before the binding.
bool FillPMaxTest(FillContext& ctx, int64_t rows) {
    // The enumerators set the fixed rows, and kKinds is their count. For 41 rows, 41 * (kind + 1)
    // / 5 gives rows 8, 16, 24 and 32; a new kind moves them all.
    enum Kind { kNullLoad, kOtherCompanyType, kNullName, kDuplicateKey, kKinds };
    enum Anomaly { kOverflow, kAnomalies };
    SampleRandom& rng = *ctx.rng;
    db::Statement insert(ctx.db,
                         "INSERT INTO P_MaxTest (ID, PersonID, ExerciseName, Load, CompanyType, "
                         "TestDate) VALUES (?, ?, ?, ?, ?, ?);");
    if (!insert) return false;

    Sprinkle special(rng, rows, kKinds);
    int64_t previousPerson = 0;
    // Null stands for a NULL name, here and in `name`.
    const char* previousName = nullptr;
    for (int64_t row = 0; row < rows; ++row) {
        int64_t person = rng.between(1, ctx.persons);
        const char* name = kExerciseNames[rng.below(kExerciseNames.size())];
        // Drawn in kilograms and then scaled: 75 stays 75 for kg and becomes 75 * 22 / 10 = 165
        // for lb.
        int32_t load = ScaledLoad(static_cast<int32_t>(rng.between(10, 300)), ctx.unit);
        bool nullLoad = false;
        int32_t companyType = 1;
        // With anomalies on, this is the last row. It skips the uncommon kinds, so its load cannot
        // turn into NULL and hide the overflow.
        if (AnomalyAt(rows, kAnomalies, ctx.anomalies, row) == kOverflow) {
            // 5,000,000 kg is 5,000,000,000 g, and the same number of pounds about 2,267,961,850
            // g; both exceed 2,147,483,647, so no scaling is needed.
            load = kOverflowingLoad;
        } else {
            nullLoad = special(kNullLoad, row, 100);
            if (special(kOtherCompanyType, row, 200)) companyType = 2;
            if (special(kNullName, row, 30)) name = nullptr;
            // Row 0 has no predecessor to copy. The test comes last, so the copied key replaces a
            // NULL name chosen just above; load, company type and date remain the row's own.
            if (row > 0 && special(kDuplicateKey, row, 30)) {
                person = previousPerson;
                name = previousName;
            }
        }
        const bool bound = insert.bindInt64(1, row + 1) && insert.bindInt64(2, person) &&
                           (name ? insert.bindText(3, name) : insert.bindNull(3)) &&
                           BindLoad(insert, 4, nullLoad, load) && insert.bindInt(5, companyType) &&
                           insert.bindDouble(6, rng.dayCount());
        if (!Finish(insert, bound)) return false;
        // Saved after the overrides, so successive duplicates all repeat the same key, a NULL name
        // included.
        previousPerson = person;
        previousName = name;
    }
    return true;
}

// Has no anomaly rows and ignores ctx.anomalies; the uncommon values are NULL loads, NULL names
// and repeated names.
bool FillSCTempl(FillContext& ctx, int64_t rows) {
    enum Kind { kNullLoad, kNullName, kDuplicateName, kKinds };
    SampleRandom& rng = *ctx.rng;
    db::Statement insert(
        ctx.db, "INSERT INTO SCTempl (ID, Name, IncreaseLoad, Description) VALUES (?, ?, ?, ?);");
    if (!insert) return false;

    Sprinkle special(rng, rows, kKinds);
    // Name and NULL flag live outside the loop because a duplicate row reuses both unchanged. With
    // 31 rows the fixed duplicate is row 31 * 3 / 4 = 23, so ID 24 repeats the name of ID 23.
    std::string name;
    bool nullName = false;
    for (int64_t row = 0; row < rows; ++row) {
        const int32_t load = ScaledLoad(static_cast<int32_t>(rng.between(0, 10)), ctx.unit);
        const bool nullLoad = special(kNullLoad, row, 100);
        // A duplicate keeps the previous row's name (NULL included).
        if (!(row > 0 && special(kDuplicateName, row, 100))) {
            nullName = special(kNullName, row, 30);
            name = "Template " + std::to_string(row + 1);
        }
        // About half the rows get a description, the others NULL.
        const bool bound =
            insert.bindInt64(1, row + 1) && BindOptionalText(insert, 2, nullName, name) &&
            BindLoad(insert, 3, nullLoad, load) &&
            (rng.chance(5000) ? insert.bindText(4, "Progressive overload") : insert.bindNull(4));
        if (!Finish(insert, bound)) return false;
    }
    return true;
}

bool FillTrProgs(FillContext& ctx, int64_t rows) {
    enum Kind { kNullLoad, kKinds };
    SampleRandom& rng = *ctx.rng;
    db::Statement insert(
        ctx.db,
        "INSERT INTO TrProgs (ID, PersonID, Name, QelLoadUpdate, StartDate, Notes) "
        "VALUES (?, ?, ?, ?, ?, ?);");
    if (!insert) return false;

    // With a single kind the fixed NULL load sits in the middle: 41 rows put it at row 41 * 1 / 2
    // = 20, which is ID 21.
    Sprinkle special(rng, rows, kKinds);
    for (int64_t row = 0; row < rows; ++row) {
        const int32_t load = ScaledLoad(static_cast<int32_t>(rng.between(0, 10)), ctx.unit);
        // Person, NULL choice and date are drawn inside the chain, so the order of the bindings is
        // also the order of the draws.
        const bool bound = insert.bindInt64(1, row + 1) &&
                           insert.bindInt64(2, rng.between(1, ctx.persons)) &&
                           insert.bindText(3, "Programme " + std::to_string(row + 1)) &&
                           BindLoad(insert, 4, special(kNullLoad, row, 100), load) &&
                           insert.bindDouble(5, rng.dayCount()) && insert.bindNull(6);
        if (!Finish(insert, bound)) return false;
    }
    return true;
}

// PersonID equals ID instead of being drawn, so no person gets two rows. Three loads are scaled to
// the unit; Height is not.
bool FillSpSet(FillContext& ctx, int64_t rows) {
    enum Kind { kNullWeightLoss, kNullWeightStart, kNullAULoad, kKinds };
    enum Anomaly { kOverflow, kAnomalies };
    SampleRandom& rng = *ctx.rng;
    db::Statement insert(
        ctx.db,
        "INSERT INTO SpSet (ID, PersonID, WeightLoss, WeightStart, AULoad, Height) "
        "VALUES (?, ?, ?, ?, ?, ?);");
    if (!insert) return false;

    Sprinkle special(rng, rows, kKinds);
    for (int64_t row = 0; row < rows; ++row) {
        const int32_t loss = ScaledLoad(static_cast<int32_t>(rng.between(0, 20)), ctx.unit);
        const int32_t start = ScaledLoad(static_cast<int32_t>(rng.between(40, 150)), ctx.unit);
        int32_t auLoad = ScaledLoad(static_cast<int32_t>(rng.between(0, 100)), ctx.unit);
        bool nullLoss = false;
        bool nullStart = false;
        bool nullAULoad = false;
        // Only AULoad carries the overflow. In the other rows the three NULL choices are made
        // separately, so one row may hold several NULLs.
        if (AnomalyAt(rows, kAnomalies, ctx.anomalies, row) == kOverflow) {
            auLoad = kOverflowingLoad;
        } else {
            nullLoss = special(kNullWeightLoss, row, 100);
            nullStart = special(kNullWeightStart, row, 100);
            nullAULoad = special(kNullAULoad, row, 100);
        }
        const bool bound = insert.bindInt64(1, row + 1) && insert.bindInt64(2, row + 1) &&
                           BindLoad(insert, 3, nullLoss, loss) &&
                           BindLoad(insert, 4, nullStart, start) &&
                           BindLoad(insert, 5, nullAULoad, auLoad) &&
                           insert.bindInt(6, static_cast<int32_t>(rng.between(150, 200)));
        if (!Finish(insert, bound)) return false;
    }
    return true;
}

}  // namespace gs::sample
