#pragma once
// The six converted tables, each once: which rows a pass visits, which
// columns hold loads, what it says, and the statements and row rules it runs.
// The conversion, the preparation's counts, inspect and verify all read this
// table, so they agree on every row.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Catalogue.h"
#include "RowConverters.h"
#include "database/Statement.h"

namespace gs {

enum class LoadKind {
    Scalar,           // an int32 load in grams
    TrExercsSets,     // layout A: header, N x (load, value, value)
    HiExercsSets,     // layout B: N x (load, value, value), trailing word
    HiExercsPerfSets  // layout C: P x (load, four values), trailing word
};

struct LoadColumn {
    const char* name;
    LoadKind kind;
    const char* countColumn;  // the column holding the set count; null for scalars
};

struct ConversionPass {
    const char* table;
    // Rows whose `filterColumn` is `filter` are visited; 0 visits every row.
    // Each statement below that filters binds it to its first parameter.
    const char* filterColumn;
    int64_t filter;
    const char* scope;  // why rows outside the filter are skipped; null when none are
    std::span<const LoadColumn> loads;

    // The action lines; the product's line numbers go with its engine errors.
    const char* startText;
    const char* okText;
    const char* abortText;
    const char* errorPrefix;

    // Rowid first, in rowid order; the row rule reads its columns.
    const char* selectSql;
    int selectLine;
    // The values bound by `bind`, then the rowid.
    const char* updateSql;
    int updateLine;
    RowDecision (*convert)(const db::Statement&, Unit, RowValues&);
    int (*bind)(db::Statement&, const RowValues&, int);
    int boundValues;
    // The pass as one UPDATE, with the row rule for the values its functions see.
    const char* convertSql;
    RowDecision (*convertValues)(const ValueRow&, Unit, RowValues&);
    const char* countBeforeSql;  // rows visited before a rowid (bound last)
    const char* rowSql;          // one row by rowid, with the SELECT's columns
    const char* countSql;        // the rows the pass visits, for the preparation
};

namespace passes {
inline constexpr LoadColumn kTrExercsLoads[] = {
    {"ExerciseData", LoadKind::TrExercsSets, "NOfSets"}};
inline constexpr LoadColumn kHiExercsLoads[] = {
    {"ExerciseData", LoadKind::HiExercsSets, "NOfSets"},
    {"Perf_ExerciseData", LoadKind::HiExercsPerfSets, "Perf_NOfSets"}};
inline constexpr LoadColumn kP_MaxTestLoads[] = {{"Load", LoadKind::Scalar, nullptr}};
inline constexpr LoadColumn kSCTemplLoads[] = {{"IncreaseLoad", LoadKind::Scalar, nullptr}};
inline constexpr LoadColumn kTrProgsLoads[] = {{"QelLoadUpdate", LoadKind::Scalar, nullptr}};
inline constexpr LoadColumn kSpSetLoads[] = {{"WeightLoss", LoadKind::Scalar, nullptr},
                                             {"WeightStart", LoadKind::Scalar, nullptr},
                                             {"AULoad", LoadKind::Scalar, nullptr}};
}  // namespace passes

// In the order the conversion runs them.
inline constexpr std::array<ConversionPass, 6> kPasses = {{
    {.table = "TrExercs",
     .filterColumn = "CompanyID",
     .filter = sql::kCompanyID,
     .scope = "CompanyID is not 1",
     .loads = passes::kTrExercsLoads,
     .startText = "Starting to edit TrExercs table...",
     .okText = "Edited TrExercs ok. Rows affected = ",
     .abortText = "Converting TrExercs table aborted!",
     .errorPrefix = "Error in Editing TrExercs table. Error at Row  = ",
     .selectSql = sql::kSelectTrExercs,
     .selectLine = 291,
     .updateSql = sql::kUpdateTrExercs,
     .updateLine = 370,
     .convert = &ConvertTrExercsRow,
     .bind = &BindBlobs,
     .boundValues = 1,
     .convertSql = sql::kConvertTrExercs,
     .convertValues = &ConvertTrExercsRow,
     .countBeforeSql = sql::kCountTrExercsBefore,
     .rowSql = sql::kSelectTrExercsRow,
     .countSql = sql::kCountTrExercs},
    {.table = "HiExercs",
     .filterColumn = "CompanyID",
     .filter = sql::kCompanyID,
     .scope = "CompanyID is not 1",
     .loads = passes::kHiExercsLoads,
     .startText = "Starting to edit HiExercs table...",
     .okText = "Edited HiExercs ok. Rows affected = ",
     .abortText = "Converting HiExercs table aborted!",
     .errorPrefix = "Error in Editing HiExercs table. Error at Row  = ",
     .selectSql = sql::kSelectHiExercs,
     .selectLine = 452,
     .updateSql = sql::kUpdateHiExercs,
     .updateLine = 531,
     .convert = &ConvertHiExercsRow,
     .bind = &BindBlobs,
     .boundValues = 2,
     .convertSql = sql::kConvertHiExercs,
     .convertValues = &ConvertHiExercsRow,
     .countBeforeSql = sql::kCountHiExercsBefore,
     .rowSql = sql::kSelectHiExercsRow,
     .countSql = sql::kCountHiExercs},
    {.table = "P_MaxTest",
     .filterColumn = "CompanyType",
     .filter = sql::kCompanyType,
     .scope = "CompanyType is not 1",
     .loads = passes::kP_MaxTestLoads,
     .startText = "Starting to edit P_MaxTest table...",
     .okText = "Edited P_MaxTest ok. Rows affected = ",
     .abortText = "Converting P_MaxTest table aborted!",
     .errorPrefix = "Error in Editing P_MaxTest table. Error at Row  = ",
     .selectSql = sql::kSelectP_MaxTest,
     .selectLine = 649,
     .updateSql = sql::kUpdateP_MaxTest,
     .updateLine = 713,
     .convert = &ConvertP_MaxTestRow,
     .bind = &BindGrams,
     .boundValues = 1,
     .convertSql = sql::kConvertP_MaxTest,
     .convertValues = &ConvertP_MaxTestRow,
     .countBeforeSql = sql::kCountP_MaxTestBefore,
     .rowSql = sql::kSelectP_MaxTestRow,
     .countSql = sql::kCountP_MaxTest},
    {.table = "SCTempl",
     .filterColumn = nullptr,
     .filter = 0,
     .scope = nullptr,
     .loads = passes::kSCTemplLoads,
     .startText = "Starting to edit SCTempl table...",
     .okText = "Edited SCTempl ok. Rows affected = ",
     .abortText = "Converting SCTempl table aborted!",
     .errorPrefix = "Error in Editing SCTempl table. Error at Row  = ",
     .selectSql = sql::kSelectSCTempl,
     .selectLine = 765,
     .updateSql = sql::kUpdateSCTempl,
     .updateLine = 825,
     .convert = &ConvertSCTemplRow,
     .bind = &BindGrams,
     .boundValues = 1,
     .convertSql = sql::kConvertSCTempl,
     .convertValues = &ConvertSCTemplRow,
     .countBeforeSql = sql::kCountSCTemplBefore,
     .rowSql = sql::kSelectSCTemplRow,
     .countSql = sql::kCountSCTempl},
    {.table = "TrProgs",
     .filterColumn = nullptr,
     .filter = 0,
     .scope = nullptr,
     .loads = passes::kTrProgsLoads,
     .startText = "Starting to edit TrProgs table...",
     .okText = "Edited TrProgs ok. Rows affected = ",
     .abortText = "Converting TrProgs table aborted!",
     .errorPrefix = "Error in Editing TrProgs table. Error at Row  = ",
     .selectSql = sql::kSelectTrProgs,
     .selectLine = 874,
     .updateSql = sql::kUpdateTrProgs,
     .updateLine = 937,
     .convert = &ConvertTrProgsRow,
     .bind = &BindGrams,
     .boundValues = 1,
     .convertSql = sql::kConvertTrProgs,
     .convertValues = &ConvertTrProgsRow,
     .countBeforeSql = sql::kCountTrProgsBefore,
     .rowSql = sql::kSelectTrProgsRow,
     .countSql = sql::kCountTrProgs},
    {.table = "SpSet",
     .filterColumn = nullptr,
     .filter = 0,
     .scope = nullptr,
     .loads = passes::kSpSetLoads,
     .startText = "Starting to edit SpSet table...",
     .okText = "Edited SpSet ok. Rows affected = ",
     .abortText = "Converting SpSet table aborted!",
     .errorPrefix = "Error in Editing SpSet table. Error at Row  = ",
     .selectSql = sql::kSelectSpSet,
     .selectLine = 985,
     .updateSql = sql::kUpdateSpSet,
     .updateLine = 1058,
     .convert = &ConvertSpSetRow,
     .bind = &BindGrams,
     .boundValues = 3,
     .convertSql = sql::kConvertSpSet,
     .convertValues = &ConvertSpSetRow,
     .countBeforeSql = sql::kCountSpSetBefore,
     .rowSql = sql::kSelectSpSetRow,
     .countSql = sql::kCountSpSet},
}};

// The converted tables' names, in the passes' order.
inline constexpr std::array<const char*, kPasses.size()> kConvertedTables = [] {
    std::array<const char*, kPasses.size()> names{};
    for (size_t i = 0; i < kPasses.size(); ++i) names[i] = kPasses[i].table;
    return names;
}();

// Why a row is listed, as its line says it: the row's own reason, or each
// load it keeps by its column ("WeightLoss does not fit in 32 bits as grams,
// AULoad is not a whole number"). Empty when the row keeps nothing for a reason.
std::string KeptReason(const ConversionPass& pass, const RowDecision& decision);

// Binds the pass's filter to the statement's first parameter, when it has
// one. The next parameter to bind; 0 when the filter could not be bound.
int BindPassFilter(db::Statement& statement, const ConversionPass& pass);

// The pass's SELECT with its filter bound; !ok() when the table or a column
// is missing (the conversion skips such a table) or the filter would not bind.
db::Statement PreparePassSelect(sqlite3* db, const ConversionPass& pass);

// Whether a table or view of that name is there (names compare without
// regard to case, as the engine resolves them); nullopt when even that could
// not be asked.
std::optional<bool> FindTableOrView(sqlite3* db, const char* name);

}  // namespace gs
