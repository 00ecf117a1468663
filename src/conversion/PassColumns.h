#pragma once
// The columns each pass reads after rowid, in order, and which of them hold
// loads. The pass's statements are written from these lists (PassTable.cpp)
// and its row rule finds its columns in them by name (ColumnOf), so a column
// is named once.

#include <array>
#include <cstddef>
#include <string_view>

#include "LoadUnits.h"

namespace gs {

struct LoadColumn {
    const char* name;
    LoadKind kind;
    const char* countColumn;  // the column holding the set count; null for scalars
};

namespace passes {

// Besides its loads and their set counts, a pass reads the columns that name
// its rows, as the product always has: a table without one is refused rather
// than half understood.
inline constexpr const char* kTrExercsColumns[] = {"TrProgramID", "ExerciseName", "NOfSets",
                                                   "ExerciseData"};
inline constexpr LoadColumn kTrExercsLoads[] = {
    {"ExerciseData", LoadKind::TrExercsSets, "NOfSets"}};

inline constexpr const char* kHiExercsColumns[] = {
    "VisitID",           "NOfSets",        "Perf_NOfSets", "ExerciseData",
    "Perf_ExerciseData", "ParametersData", "ExerciseName"};
inline constexpr LoadColumn kHiExercsLoads[] = {
    {"ExerciseData", LoadKind::HiExercsSets, "NOfSets"},
    {"Perf_ExerciseData", LoadKind::HiExercsPerfSets, "Perf_NOfSets"}};

inline constexpr const char* kP_MaxTestColumns[] = {"PersonID", "Load", "ExerciseName"};
inline constexpr LoadColumn kP_MaxTestLoads[] = {{"Load", LoadKind::Scalar, nullptr}};

inline constexpr const char* kSCTemplColumns[] = {"Name", "IncreaseLoad"};
inline constexpr LoadColumn kSCTemplLoads[] = {{"IncreaseLoad", LoadKind::Scalar, nullptr}};

inline constexpr const char* kTrProgsColumns[] = {"ID", "QelLoadUpdate"};
inline constexpr LoadColumn kTrProgsLoads[] = {{"QelLoadUpdate", LoadKind::Scalar, nullptr}};

inline constexpr const char* kSpSetColumns[] = {"PersonID", "WeightLoss", "WeightStart", "AULoad"};
inline constexpr LoadColumn kSpSetLoads[] = {{"WeightLoss", LoadKind::Scalar, nullptr},
                                             {"WeightStart", LoadKind::Scalar, nullptr},
                                             {"AULoad", LoadKind::Scalar, nullptr}};

// Where `name` is in a row of the pass: rowid is column 0, the pass's columns
// follow. A name that is not one of them stops the build.
template <size_t N>
consteval int ColumnOf(const char* const (&columns)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (name == columns[i]) return static_cast<int>(i) + 1;
    throw "not a column of the pass";
}

// Where each of a pass's loads is in its rows, in the order of `loads`.
template <size_t N, size_t L>
consteval std::array<int, L> LoadColumnsOf(const char* const (&columns)[N],
                                           const LoadColumn (&loads)[L]) {
    std::array<int, L> positions{};
    for (size_t i = 0; i < L; ++i) positions[i] = ColumnOf(columns, loads[i].name);
    return positions;
}

}  // namespace passes
}  // namespace gs
