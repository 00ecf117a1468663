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
template <typename Row>
std::optional<int32_t> ReadCount(const Row& row, int column) {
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
template <typename Row>
bool ReadScalarGrams(const Row& row, int column, int32_t unitCode, int32_t& grams,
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

template <typename Row>
RowDecision ScalarRow(const Row& row, int firstLoadColumn, int loads, int32_t unitCode,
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

// rowid, TrProgramID, ExerciseName, NOfSets, ExerciseData
template <typename Row>
RowDecision TrExercsDecision(const Row& row, int32_t unitCode, RowValues& values) {
    const auto sets = ReadCount(row, 3);
    if (!sets) return {RowAction::LeftUnchanged, kCountOutOfRange};
    const auto data = row.columnBlob(4);
    if (*sets < 0) return Problem(BlobProblem::NegativeCount);
    if (*sets == 0 || data.empty()) return {};
    const BlobProblem problem = ConvertTrExercsSetDataInto(data, *sets, unitCode, values.blobs[0]);
    if (problem != BlobProblem::None) return Problem(problem);
    return {RowAction::Write, nullptr};
}

// rowid, VisitID, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData,
// ParametersData, ExerciseName
template <typename Row>
RowDecision HiExercsDecision(const Row& row, int32_t unitCode, RowValues& values) {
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

    BlobProblem problem = ConvertHiExercsSetDataInto(data, *sets, unitCode, values.blobs[0]);
    if (problem != BlobProblem::None) return Problem(problem);
    problem = ConvertHiExercsPerfDataInto(perfData, *performed, unitCode, values.blobs[1]);
    if (problem != BlobProblem::None) return Problem(problem);
    return {RowAction::Write, nullptr};
}

// The scalar passes read rowid and one key first, then their loads: P_MaxTest
// (PersonID, Load), SCTempl (Name, IncreaseLoad), TrProgs (ID, QelLoadUpdate);
// SpSet (PersonID, WeightLoss, WeightStart, AULoad).
template <typename Row>
RowDecision OneLoadDecision(const Row& row, int32_t unitCode, RowValues& values) {
    return ScalarRow(row, 2, 1, unitCode, values);
}

template <typename Row>
RowDecision SpSetDecision(const Row& row, int32_t unitCode, RowValues& values) {
    return ScalarRow(row, 2, 3, unitCode, values);
}

}  // namespace

std::span<const uint8_t> ValueRow::columnBlob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(m_args[column]));
    const int size = sqlite3_value_bytes(m_args[column]);
    if (data == nullptr || size <= 0) return {};
    return {data, static_cast<size_t>(size)};
}

RowDecision ConvertTrExercsRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return TrExercsDecision(row, unitCode, values);
}
RowDecision ConvertTrExercsRow(const ValueRow& row, int32_t unitCode, RowValues& values) {
    return TrExercsDecision(row, unitCode, values);
}
RowDecision ConvertHiExercsRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return HiExercsDecision(row, unitCode, values);
}
RowDecision ConvertHiExercsRow(const ValueRow& row, int32_t unitCode, RowValues& values) {
    return HiExercsDecision(row, unitCode, values);
}
RowDecision ConvertP_MaxTestRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return OneLoadDecision(row, unitCode, values);
}
RowDecision ConvertP_MaxTestRow(const ValueRow& row, int32_t unitCode, RowValues& values) {
    return OneLoadDecision(row, unitCode, values);
}
RowDecision ConvertSCTemplRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return OneLoadDecision(row, unitCode, values);
}
RowDecision ConvertSCTemplRow(const ValueRow& row, int32_t unitCode, RowValues& values) {
    return OneLoadDecision(row, unitCode, values);
}
RowDecision ConvertTrProgsRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return OneLoadDecision(row, unitCode, values);
}
RowDecision ConvertTrProgsRow(const ValueRow& row, int32_t unitCode, RowValues& values) {
    return OneLoadDecision(row, unitCode, values);
}
RowDecision ConvertSpSetRow(const db::Statement& row, int32_t unitCode, RowValues& values) {
    return SpSetDecision(row, unitCode, values);
}
RowDecision ConvertSpSetRow(const ValueRow& row, int32_t unitCode, RowValues& values) {
    return SpSetDecision(row, unitCode, values);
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
