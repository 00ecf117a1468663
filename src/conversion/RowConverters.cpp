#include "RowConverters.h"

#include <limits>
#include <optional>

#include "LoadUnits.h"

namespace gs {

namespace {

constexpr const char* kLoadNotInteger = "load is not a whole number";
constexpr const char* kLoadTooLarge = "load does not fit in 32 bits as grams";
constexpr const char* kCountOutOfRange = "set count out of range";
constexpr const char* kPerfDataMissing = "Perf_ExerciseData is NULL but Perf_NOfSets > 0";

// A count column; nullopt when it holds no 32-bit integer.
std::optional<int32_t> ReadCount(const db::Statement& row, int column) {
    const int type = row.columnType(column);
    if (type == SQLITE_NULL) return 0;
    if (type != SQLITE_INTEGER) return std::nullopt;
    const int64_t value = row.columnInt64(column);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A scalar load in grams. NULL reads as 0. Text, real and 64-bit values are
// not converted: the engine would silently truncate them to something else.
bool ReadScalarGrams(const db::Statement& row, int column, int32_t unitCode, int32_t& grams,
                     RowDecision& decision) {
    const int type = row.columnType(column);
    if (type == SQLITE_NULL) {
        grams = 0;
        return true;
    }
    if (type != SQLITE_INTEGER) {
        decision = {RowAction::LeftUnchanged, kLoadNotInteger};
        return false;
    }
    const int64_t value = row.columnInt64(column);
    std::optional<int32_t> converted;
    if (value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) {
        converted = CheckedLoadToGrams(static_cast<int32_t>(value), unitCode);
    }
    if (!converted) {
        decision = {RowAction::LeftUnchanged, kLoadTooLarge};
        return false;
    }
    grams = *converted;
    return true;
}

RowDecision ScalarRow(const db::Statement& row, int firstLoadColumn, int loads, int32_t unitCode,
                      RowValues& values) {
    RowDecision decision{RowAction::Write, nullptr};
    for (int i = 0; i < loads; ++i) {
        if (!ReadScalarGrams(row, firstLoadColumn + i, unitCode, values.grams[i], decision))
            return decision;
    }
    return decision;
}

RowDecision Problem(BlobProblem problem) {
    return {RowAction::LeftUnchanged, DescribeBlobProblem(problem)};
}

}  // namespace

// rowid, TrProgramID, ExerciseName, NOfSets, ExerciseData
RowDecision ConvertTrExercsRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    const auto sets = ReadCount(row, 3);
    if (!sets) return {RowAction::LeftUnchanged, kCountOutOfRange};
    const auto data = row.columnBlob(4);
    if (*sets < 0) return Problem(BlobProblem::NegativeCount);
    if (*sets == 0 || data.empty()) return {};
    ConvertedBlob converted = ConvertTrExercsSetData(data, *sets, unitCode);
    if (!converted.ok()) return Problem(converted.problem);
    values.blobs[0] = std::move(converted.bytes);
    return {RowAction::Write, nullptr};
}

// rowid, VisitID, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData,
// ParametersData, ExerciseName
RowDecision ConvertHiExercsRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    const auto sets = ReadCount(row, 2);
    const auto performed = ReadCount(row, 3);
    if (!sets || !performed) return {RowAction::LeftUnchanged, kCountOutOfRange};
    const auto data = row.columnBlob(4);
    if (*sets < 0) return Problem(BlobProblem::NegativeCount);
    // Rows without planned sets keep their performed sets as they are.
    if (*sets == 0 || data.empty()) return {};
    if (*performed < 0) return Problem(BlobProblem::NegativeCount);
    const auto perfData = row.columnBlob(5);
    if (*performed > 0 && row.isNull(5)) return {RowAction::LeftUnchanged, kPerfDataMissing};

    ConvertedBlob planned = ConvertHiExercsSetData(data, *sets, unitCode);
    if (!planned.ok()) return Problem(planned.problem);
    ConvertedBlob done = ConvertHiExercsPerfData(perfData, *performed, unitCode);
    if (!done.ok()) return Problem(done.problem);
    values.blobs[0] = std::move(planned.bytes);
    values.blobs[1] = std::move(done.bytes);
    return {RowAction::Write, nullptr};
}

// rowid, PersonID, Load, ExerciseName
RowDecision ConvertP_MaxTestRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return ScalarRow(row, 2, 1, unitCode, values);
}

// rowid, Name, IncreaseLoad
RowDecision ConvertSCTemplRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return ScalarRow(row, 2, 1, unitCode, values);
}

// rowid, ID, QelLoadUpdate
RowDecision ConvertTrProgsRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return ScalarRow(row, 2, 1, unitCode, values);
}

// rowid, PersonID, WeightLoss, WeightStart, AULoad
RowDecision ConvertSpSetRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return ScalarRow(row, 2, 3, unitCode, values);
}

int BindBlobs(db::Statement& update, const RowValues& values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!update.bindBlobStatic(i + 1, values.blobs[i])) return 0;
    }
    return count + 1;
}

int BindGrams(db::Statement& update, const RowValues& values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!update.bindInt(i + 1, values.grams[i])) return 0;
    }
    return count + 1;
}

}  // namespace gs
