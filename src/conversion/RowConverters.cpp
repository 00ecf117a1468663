#include "RowConverters.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "LoadUnits.h"
#include "PassColumns.h"

namespace gs {

namespace {

// Said of a scalar load after its column's name.
constexpr const char* kLoadNotInteger = "is not a whole number";
constexpr const char* kLoadTooLarge = "does not fit in 32 bits as grams";
constexpr const char* kCountOutOfRange = "set count out of range";
constexpr const char* kCountNotInteger = "set count is not a whole number";
constexpr const char* kPerfDataMissing = "Perf_ExerciseData is NULL but Perf_NOfSets > 0";

// The same column as a whole number. The text is read only when it is text:
// the common INTEGER costs nothing more than before.
template <typename Row>
WholeNumber ReadWhole(const Row& row, int column, int64_t& value) {
    const int type = row.columnType(column);
    if (type == SQLITE_INTEGER) {
        value = row.columnInt64(column);
        return WholeNumber::Yes;
    }
    if (type == SQLITE_FLOAT) return ReadWholeNumber(type, 0, row.columnDouble(column), {}, value);
    if (type == SQLITE_TEXT) {
        const std::string text = row.columnText(column);
        return ReadWholeNumber(type, 0, 0.0, text, value);
    }
    return WholeNumber::NotWhole;
}

// A count column; NULL reads as 0. Nullopt with `why` when it holds no 32-bit
// whole number.
template <typename Row>
std::optional<int32_t> ReadCount(const Row& row, int column, const char*& why) {
    if (row.columnType(column) == SQLITE_NULL) return 0;
    int64_t value = 0;
    const WholeNumber whole = ReadWhole(row, column, value);
    if (whole == WholeNumber::NotWhole) {
        why = kCountNotInteger;
        return std::nullopt;
    }
    if (whole == WholeNumber::OutOfRange || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        why = kCountOutOfRange;
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// A scalar load in grams; null, or why it stays as stored. NULL reads as 0. A
// whole number however stored converts; anything else is left as it is rather
// than truncated to something.
template <typename Row>
const char* ReadScalarGrams(const Row& row, int column, Unit unit, int32_t& grams) {
    if (row.columnType(column) == SQLITE_NULL) {
        grams = 0;
        return nullptr;
    }
    int64_t value = 0;
    const WholeNumber whole = ReadWhole(row, column, value);
    if (whole == WholeNumber::NotWhole) return kLoadNotInteger;
    std::optional<int32_t> converted;
    if (whole == WholeNumber::Yes && value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) {
        converted = CheckedLoadToGrams(static_cast<int32_t>(value), unit);
    }
    if (!converted) return kLoadTooLarge;
    grams = *converted;
    return nullptr;
}

// Each load on its own: one that cannot convert keeps its stored value while
// the others become grams (a set's weight loss out of range must not leave
// its start weight in kilograms in a file marked "gram"). The row is left
// unchanged only when none of its loads converts.
template <typename Row, size_t N>
RowDecision ScalarRow(const Row& row, const std::array<int, N>& loadColumns, Unit unit,
                      RowValues& values) {
    static_assert(N <= kMaxRowLoads);
    RowDecision decision{RowAction::LeftUnchanged, nullptr};
    for (size_t i = 0; i < N; ++i) {
        decision.keptLoads[i] = ReadScalarGrams(row, loadColumns[i], unit, values.grams[i]);
        values.keep[i] = decision.keptLoads[i] != nullptr;
        if (!values.keep[i]) decision.action = RowAction::Write;
    }
    return decision;
}

// Where each pass's row rule finds its columns.
using passes::ColumnOf;
constexpr int kTrExercsSets = ColumnOf(passes::kTrExercsColumns, "NOfSets");
constexpr int kTrExercsData = ColumnOf(passes::kTrExercsColumns, "ExerciseData");
constexpr int kHiExercsSets = ColumnOf(passes::kHiExercsColumns, "NOfSets");
constexpr int kHiExercsData = ColumnOf(passes::kHiExercsColumns, "ExerciseData");
constexpr int kHiExercsPerfSets = ColumnOf(passes::kHiExercsColumns, "Perf_NOfSets");
constexpr int kHiExercsPerfData = ColumnOf(passes::kHiExercsColumns, "Perf_ExerciseData");
// The scalar passes' loads, in the order their kept reasons are named.
using passes::LoadColumnsOf;
constexpr auto kP_MaxTestLoads = LoadColumnsOf(passes::kP_MaxTestColumns, passes::kP_MaxTestLoads);
constexpr auto kSCTemplLoads = LoadColumnsOf(passes::kSCTemplColumns, passes::kSCTemplLoads);
constexpr auto kTrProgsLoads = LoadColumnsOf(passes::kTrProgsColumns, passes::kTrProgsLoads);
constexpr auto kSpSetLoads = LoadColumnsOf(passes::kSpSetColumns, passes::kSpSetLoads);

RowDecision Problem(BlobProblem problem) {
    return {RowAction::LeftUnchanged, DescribeBlobProblem(problem)};
}

template <typename Row>
RowDecision TrExercsDecision(const Row& row, Unit unit, RowValues& values) {
    values.keep[0] = false;
    const char* why = nullptr;
    const auto sets = ReadCount(row, kTrExercsSets, why);
    if (!sets) return {RowAction::LeftUnchanged, why};
    const auto data = row.columnBlob(kTrExercsData);
    if (*sets < 0) return Problem(BlobProblem::NegativeCount);
    if (*sets == 0 || data.empty()) return {};
    const BlobProblem problem = ConvertTrExercsSetDataInto(data, *sets, unit, values.blobs[0]);
    if (problem != BlobProblem::None) return Problem(problem);
    return {RowAction::Write, nullptr};
}

// One blob of a HiExercs row: converted, nothing to convert, or left as it is
// for `why`.
enum class Side { Converted, Nothing, Problem };

// Planned sets: converted when the count is positive and there is set data.
template <typename Row>
Side PlannedSide(const Row& row, Unit unit, RowValues& values, const char*& why) {
    const auto sets = ReadCount(row, kHiExercsSets, why);
    if (!sets) {
        why = why == kCountNotInteger ? "NOfSets is not a whole number" : "NOfSets out of range";
        return Side::Problem;
    }
    if (*sets < 0) {
        why = "negative NOfSets";
        return Side::Problem;
    }
    const auto data = row.columnBlob(kHiExercsData);
    if (*sets == 0 || data.empty()) return Side::Nothing;
    if (ConvertHiExercsSetDataInto(data, *sets, unit, values.blobs[0]) != BlobProblem::None) {
        why = "ExerciseData shorter than NOfSets requires";
        return Side::Problem;
    }
    return Side::Converted;
}

// Performed sets: converted when the count is positive; their data must be
// there. With planned sets converted, none performed converts too (to the
// empty converted form, the trailing word), as it always has.
template <typename Row>
Side PerformedSide(const Row& row, Unit unit, bool plannedConverted, RowValues& values,
                   const char*& why) {
    const auto performed = ReadCount(row, kHiExercsPerfSets, why);
    if (!performed) {
        why = why == kCountNotInteger ? "Perf_NOfSets is not a whole number"
                                      : "Perf_NOfSets out of range";
        return Side::Problem;
    }
    if (*performed < 0) {
        why = "negative Perf_NOfSets";
        return Side::Problem;
    }
    if (*performed == 0 && !plannedConverted) return Side::Nothing;
    if (*performed > 0 && row.isNull(kHiExercsPerfData)) {
        why = kPerfDataMissing;
        return Side::Problem;
    }
    if (ConvertHiExercsPerfDataInto(row.columnBlob(kHiExercsPerfData), *performed, unit,
                                    values.blobs[1]) != BlobProblem::None) {
        why = "Perf_ExerciseData shorter than Perf_NOfSets requires";
        return Side::Problem;
    }
    return Side::Converted;
}

// Planned and performed sets are converted each on its own: a visit may have
// performed sets without planned ones.
template <typename Row>
RowDecision HiExercsDecision(const Row& row, Unit unit, RowValues& values) {
    const char* plannedWhy = nullptr;
    const char* performedWhy = nullptr;
    const Side planned = PlannedSide(row, unit, values, plannedWhy);
    const Side performed =
        PerformedSide(row, unit, planned == Side::Converted, values, performedWhy);
    values.keep[0] = planned != Side::Converted;
    values.keep[1] = performed != Side::Converted;
    const char* why = planned == Side::Problem     ? plannedWhy
                      : performed == Side::Problem ? performedWhy
                                                   : nullptr;
    if (planned == Side::Converted || performed == Side::Converted) return {RowAction::Write, why};
    if (why) return {RowAction::LeftUnchanged, why};
    return {};
}

}  // namespace

WholeNumber ReadWholeNumber(int type, int64_t integer, double real, std::string_view text,
                            int64_t& value) {
    if (type == SQLITE_INTEGER) {
        value = integer;
        return WholeNumber::Yes;
    }
    if (type == SQLITE_FLOAT) {
        if (!std::isfinite(real) || real != std::trunc(real)) return WholeNumber::NotWhole;
        // 2^63 is exact as a double; every whole double below it fits.
        constexpr double kLimit = 9223372036854775808.0;
        if (real >= kLimit || real < -kLimit) return WholeNumber::OutOfRange;
        value = static_cast<int64_t>(real);
        return WholeNumber::Yes;
    }
    if (type != SQLITE_TEXT) return WholeNumber::NotWhole;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return WholeNumber::NotWhole;
    // Accumulated below zero: the most negative value has no positive twin.
    int64_t result = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') return WholeNumber::NotWhole;
        const int digit = c - '0';
        if (result < (std::numeric_limits<int64_t>::min() + digit) / 10) overflow = true;
        if (!overflow) result = result * 10 - digit;
    }
    if (overflow || (!negative && result == std::numeric_limits<int64_t>::min()))
        return WholeNumber::OutOfRange;
    value = negative ? result : -result;
    return WholeNumber::Yes;
}

std::string ValueRow::columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(m_args[column]));
    const int size = sqlite3_value_bytes(m_args[column]);
    if (text == nullptr || size <= 0) return {};
    return std::string(text, static_cast<size_t>(size));
}

std::span<const uint8_t> ValueRow::columnBlob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(m_args[column]));
    const int size = sqlite3_value_bytes(m_args[column]);
    if (data == nullptr || size <= 0) return {};
    return {data, static_cast<size_t>(size)};
}

RowDecision ConvertTrExercsRow(const db::Statement& row, Unit unit, RowValues& values) {
    return TrExercsDecision(row, unit, values);
}
RowDecision ConvertTrExercsRow(const ValueRow& row, Unit unit, RowValues& values) {
    return TrExercsDecision(row, unit, values);
}
RowDecision ConvertHiExercsRow(const db::Statement& row, Unit unit, RowValues& values) {
    return HiExercsDecision(row, unit, values);
}
RowDecision ConvertHiExercsRow(const ValueRow& row, Unit unit, RowValues& values) {
    return HiExercsDecision(row, unit, values);
}
RowDecision ConvertP_MaxTestRow(const db::Statement& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kP_MaxTestLoads, unit, values);
}
RowDecision ConvertP_MaxTestRow(const ValueRow& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kP_MaxTestLoads, unit, values);
}
RowDecision ConvertSCTemplRow(const db::Statement& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kSCTemplLoads, unit, values);
}
RowDecision ConvertSCTemplRow(const ValueRow& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kSCTemplLoads, unit, values);
}
RowDecision ConvertTrProgsRow(const db::Statement& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kTrProgsLoads, unit, values);
}
RowDecision ConvertTrProgsRow(const ValueRow& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kTrProgsLoads, unit, values);
}
RowDecision ConvertSpSetRow(const db::Statement& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kSpSetLoads, unit, values);
}
RowDecision ConvertSpSetRow(const ValueRow& row, Unit unit, RowValues& values) {
    return ScalarRow(row, kSpSetLoads, unit, values);
}

}  // namespace gs
