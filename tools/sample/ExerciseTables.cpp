// TrExercs and HiExercs: rows with set-data blobs in their stored layouts.

#include "SampleTables.h"
#include "SampleValues.h"
#include "database/Statement.h"

namespace gs::sample {

namespace {

// Uncommon but legitimate rows, each with its rate per ten thousand rows.
enum TrExercsKind {
    // These values are the kind numbers given to the Sprinkle built with kTrKinds, so they start
    // at 0 without gaps and the count stays last.
    kTrNoSets,
    kTrNullBlob,
    kTrOtherCompany,
    kTrNullName,
    kTrDuplicateKey,
    kTrKinds
};
// Rows with --anomalies.
enum TrExercsAnomaly { kTrShortByOne, kTrHeaderOnly, kTrNegativeCount, kTrAnomalies };

// As for TrExercs, the last entry is the count that sizes the Sprinkle.
enum HiExercsKind {
    kHiNoSets,
    kHiOtherCompany,
    kHiNullName,
    kHiDuplicateKey,
    kHiNullPerf,
    kHiKinds
};
// Matched against the result of AnomalyAt, where a negative value marks an ordinary row; the last
// entry is the count passed to it.
enum HiExercsAnomaly {
    kHiPlannedShort,
    kHiPerfShort,
    kHiPerfNullWithSets,
    kHiNegativePerfCount,
    kHiNegativeCount,
    kHiAnomalies
};

// A null pointer stores SQL NULL, not an empty string.
bool BindName(db::Statement& stmt, int index, const char* name) {
    return name ? stmt.bindText(index, name) : stmt.bindNull(index);
}

// The flag alone decides on NULL; an empty byte vector does not.
bool BindOptionalBlob(db::Statement& stmt, int index, bool isNull, const Bytes& bytes) {
    return isNull ? stmt.bindNull(index) : stmt.bindBlob(index, bytes);
}

// `count` planned sets of (load, repetitions, rest seconds).
void AppendPlannedSets(Bytes& out, SampleRandom& rng, Unit unit, int32_t count) {
    // Three 16-bit values make 6 bytes a set, and a count of 0 appends nothing. One statement per
    // value fixes the order of the random draws, on which the content for a given seed depends.
    for (int32_t i = 0; i < count; ++i) {
        AppendInt16(out, RandomLoad(rng, unit));
        AppendInt16(out, RandomRepetitions(rng));
        AppendInt16(out, static_cast<int32_t>(rng.between(0, 180)));
    }
}

// `count` performed sets of (load, repetitions, seconds, range of motion, power).
void AppendPerformedSets(Bytes& out, SampleRandom& rng, Unit unit, int32_t count) {
    // Five 16-bit values make 10 bytes a set.
    for (int32_t i = 0; i < count; ++i) {
        AppendInt16(out, RandomLoad(rng, unit));
        AppendInt16(out, RandomRepetitions(rng));
        AppendInt16(out, static_cast<int32_t>(rng.between(5, 600)));
        AppendInt16(out, static_cast<int32_t>(rng.between(0, 100)));
        AppendInt16(out, static_cast<int32_t>(rng.between(0, 2000)));
    }
}

}  // namespace

// Inserts the rows in groups that share a program number, and returns false at the first statement
// that fails, leaving earlier rows to the caller's transaction, if there is one. An added, removed
// or reordered random draw changes the rows that follow for the same seed.
bool FillTrExercs(FillContext& ctx, int64_t rows) {
    SampleRandom& rng = *ctx.rng;
    db::Statement insert(ctx.db,
                         "INSERT INTO TrExercs (ID, TrProgramID, ExerciseName, OrderNo, NOfSets, "
                         "ExerciseData, CompanyID, Notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
    if (!insert) return false;

    Sprinkle special(rng, rows, kTrKinds);
    int64_t program = 0;
    int64_t leftInProgram = 0;
    int64_t order = 0;
    uint64_t firstName = 0;
    int64_t previousProgram = 0;
    const char* previousName = nullptr;
    Bytes blob;
    for (int64_t row = 0; row < rows; ++row) {
        // The counter starts at 0, so the first row opens program 1. The last program may be cut
        // short when the rows run out.
        if (leftInProgram == 0) {
            ++program;
            leftInProgram = rng.between(4, 10);
            order = 0;
            firstName = rng.below(kExerciseNames.size());
        }
        --leftInProgram;
        int64_t programId = program;
        // Names follow the list from a random start and wrap at its end: a start of 3 gives
        // entries 3, 4, 5 and so on.
        const char* name =
            kExerciseNames[(firstName + static_cast<uint64_t>(order)) % kExerciseNames.size()];
        // Raised after the name is picked, so the stored OrderNo starts at 1 in each program.
        ++order;
        int32_t company = 1;
        auto sets = static_cast<int32_t>(rng.between(1, 8));
        bool nullBlob = false;

        const int anomaly = AnomalyAt(rows, kTrAnomalies, ctx.anomalies, row);
        // Anomalous rows skip the special kinds, so they keep at least one set and a blob that is
        // not NULL. Otherwise cutting the blob might not contradict the set count.
        if (anomaly < 0) {
            if (special(kTrNoSets, row, 50)) sets = 0;
            // The count goes to 0 together with the blob, which keeps the row consistent.
            if (special(kTrNullBlob, row, 30)) {
                sets = 0;
                nullBlob = true;
            }
            if (special(kTrOtherCompany, row, 100)) company = 2;
            if (special(kTrNullName, row, 30)) name = nullptr;
            // The first row has no predecessor to copy. Program and name are repeated as last
            // written, even a NULL name, and this overrides a NULL name chosen just above; OrderNo
            // is not copied.
            if (row > 0 && special(kTrDuplicateKey, row, 30)) {
                programId = previousProgram;
                name = previousName;
            }
        }

        blob.clear();
        // A 16-bit header comes before the sets, so a blob with 3 sets has 2 + 3 * 6 = 20 bytes.
        AppendInt16(blob, rng.chance(100) ? -1 : static_cast<int32_t>(rng.between(0, 2)));
        AppendPlannedSets(blob, rng, ctx.unit, sets);
        // The damage is done after the blob is built to its full length. With 3 sets it shrinks
        // from 20 bytes to 19 or to 2 while NOfSets stays 3; the negative count leaves the blob
        // whole.
        switch (anomaly) {
            case kTrShortByOne:
                blob.pop_back();
                break;
            case kTrHeaderOnly:
                blob.resize(2);
                break;
            case kTrNegativeCount:
                sets = -1;
                break;
            default:
                break;
        }

        const bool bound =
            insert.bindInt64(1, row + 1) && insert.bindInt64(2, programId) &&
            BindName(insert, 3, name) && insert.bindInt64(4, order) && insert.bindInt(5, sets) &&
            BindOptionalBlob(insert, 6, nullBlob, blob) && insert.bindInt(7, company) &&
            (rng.chance(200) ? insert.bindText(8, "warm-up first") : insert.bindNull(8));
        if (!bound || insert.step() != SQLITE_DONE) return false;
        // An insert must be reset before it can be bound and run again. Old bindings survive the
        // reset, so each row binds all eight parameters, NULLs included.
        insert.reset();
        previousProgram = programId;
        previousName = name;
    }
    return true;
}

// Works like FillTrExercs with visits for programs, but each row carries planned and performed
// sets, each with its own count and blob.
bool FillHiExercs(FillContext& ctx, int64_t rows) {
    SampleRandom& rng = *ctx.rng;
    db::Statement insert(ctx.db,
                         "INSERT INTO HiExercs (ID, VisitID, ExerciseName, NOfSets, Perf_NOfSets, "
                         "ExerciseData, Perf_ExerciseData, ParametersData, CompanyID, VisitDate) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    if (!insert) return false;

    Sprinkle special(rng, rows, kHiKinds);
    int64_t visit = 0;
    int64_t leftInVisit = 0;
    int64_t order = 0;
    uint64_t firstName = 0;
    double visitDate = 0.0;
    int64_t previousVisit = 0;
    const char* previousName = nullptr;
    Bytes planned;
    Bytes performed;
    Bytes parameters;
    for (int64_t row = 0; row < rows; ++row) {
        // The date is drawn once per visit, so the rows of one visit share it.
        if (leftInVisit == 0) {
            ++visit;
            leftInVisit = rng.between(3, 9);
            order = 0;
            firstName = rng.below(kExerciseNames.size());
            visitDate = rng.dayCount();
        }
        --leftInVisit;
        int64_t visitId = visit;
        const char* name =
            kExerciseNames[(firstName + static_cast<uint64_t>(order)) % kExerciseNames.size()];
        ++order;
        int32_t company = 1;
        auto sets = static_cast<int32_t>(rng.between(1, 8));
        // The performed count either equals the planned one or is drawn from a range that ends at
        // it.
        auto performedSets = rng.chance(8000) ? sets : static_cast<int32_t>(rng.between(0, sets));
        bool nullPlanned = false;
        // With no performed sets the blob is either NULL or empty, and both forms occur. The
        // second draw is made only when the count is 0.
        bool nullPerformed = performedSets == 0 && rng.chance(5000);

        const int anomaly = AnomalyAt(rows, kHiAnomalies, ctx.anomalies, row);
        if (anomaly < 0) {
            if (special(kHiNoSets, row, 50)) {
                sets = 0;
                performedSets = 0;
                nullPlanned = rng.chance(5000);
                nullPerformed = true;
            }
            if (special(kHiOtherCompany, row, 100)) company = 2;
            if (special(kHiNullName, row, 30)) name = nullptr;
            if (row > 0 && special(kHiDuplicateKey, row, 30)) {
                visitId = previousVisit;
                name = previousName;
            }
            // Comes after the no-sets case and leaves the planned sets alone: an exercise planned
            // but not performed.
            if (special(kHiNullPerf, row, 30)) {
                performedSets = 0;
                nullPerformed = true;
            }
        } else {
            // Gives the row at least one performed set, so its blob has 10 bytes or more. The cut
            // by 3 below would wrap around on an empty blob, and a NULL blob would not contradict
            // a count of 0.
            performedSets = sets;
            nullPerformed = false;
        }

        // Neither blob has a header here: 2 sets give 12 planned and 20 performed bytes.
        planned.clear();
        AppendPlannedSets(planned, rng, ctx.unit, sets);
        performed.clear();
        AppendPerformedSets(performed, rng, ctx.unit, performedSets);
        // With 2 sets the short forms have 11 planned or 17 performed bytes against an unchanged
        // count. The negative counts are set only now, after the blobs were filled from the real
        // ones.
        switch (anomaly) {
            case kHiPlannedShort:
                planned.pop_back();
                break;
            case kHiPerfShort:
                performed.resize(performed.size() - 3);
                break;
            case kHiPerfNullWithSets:
                nullPerformed = true;
                break;
            case kHiNegativePerfCount:
                performedSets = -2;
                break;
            case kHiNegativeCount:
                sets = -1;
                break;
            default:
                break;
        }
        const bool nullParameters = rng.chance(3000);
        parameters.clear();
        // The eight bytes are drawn only when they will be stored, so a NULL here also shifts the
        // later draws.
        if (!nullParameters) {
            for (int i = 0; i < 8; ++i) parameters.push_back(static_cast<uint8_t>(rng.below(256)));
        }

        const bool bound = insert.bindInt64(1, row + 1) && insert.bindInt64(2, visitId) &&
                           BindName(insert, 3, name) && insert.bindInt(4, sets) &&
                           insert.bindInt(5, performedSets) &&
                           BindOptionalBlob(insert, 6, nullPlanned, planned) &&
                           BindOptionalBlob(insert, 7, nullPerformed, performed) &&
                           BindOptionalBlob(insert, 8, nullParameters, parameters) &&
                           insert.bindInt(9, company) && insert.bindDouble(10, visitDate);
        if (!bound || insert.step() != SQLITE_DONE) return false;
        insert.reset();
        // Remembers the values as stored, so duplicates in consecutive rows all repeat the same
        // key.
        previousVisit = visitId;
        previousName = name;
    }
    return true;
}

}  // namespace gs::sample
