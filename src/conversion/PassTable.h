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
#include <string_view>

#include "Catalogue.h"
#include "PassColumns.h"
#include "RowConverters.h"
#include "database/Statement.h"

namespace gs {

struct ConversionPass {
    const char* table;
    // Rows whose `filterColumn` is `filter` are visited; every row when it is null.
    // Each statement that filters binds it to its first parameter.
    const char* filterColumn;
    int64_t filter;
    const char* scope;  // why rows outside the filter are skipped; null when none are
    std::span<const char* const> columns;  // read after rowid (PassColumns.h)
    std::span<const LoadColumn> loads;

    // The action lines; the product's line numbers go with its engine errors.
    const char* startText;
    const char* okText;
    const char* errorPrefix;
    int selectLine;  // reading the rows
    int updateLine;  // writing one

    // The row rule, for a row of the pass's SELECT and for the same columns
    // as the one-statement pass hands them to its functions.
    RowDecision (*convert)(const db::Statement&, Unit, RowValues&);
    RowDecision (*convertValues)(const ValueRow&, Unit, RowValues&);
};

// In the order the conversion runs them.
inline constexpr std::array<ConversionPass, 6> kPasses = {{
    {.table = "TrExercs",
     .filterColumn = "CompanyID",
     .filter = sql::kCompanyID,
     .scope = "CompanyID is not 1",
     .columns = passes::kTrExercsColumns,
     .loads = passes::kTrExercsLoads,
     .startText = "Starting to edit TrExercs table...",
     .okText = "Edited TrExercs ok. Rows affected = ",
     .errorPrefix = "Error in Editing TrExercs table. Error at Row  = ",
     .selectLine = 291,
     .updateLine = 370,
     .convert = &ConvertTrExercsRow,
     .convertValues = &ConvertTrExercsRow},
    {.table = "HiExercs",
     .filterColumn = "CompanyID",
     .filter = sql::kCompanyID,
     .scope = "CompanyID is not 1",
     .columns = passes::kHiExercsColumns,
     .loads = passes::kHiExercsLoads,
     .startText = "Starting to edit HiExercs table...",
     .okText = "Edited HiExercs ok. Rows affected = ",
     .errorPrefix = "Error in Editing HiExercs table. Error at Row  = ",
     .selectLine = 452,
     .updateLine = 531,
     .convert = &ConvertHiExercsRow,
     .convertValues = &ConvertHiExercsRow},
    {.table = "P_MaxTest",
     .filterColumn = "CompanyType",
     .filter = sql::kCompanyType,
     .scope = "CompanyType is not 1",
     .columns = passes::kP_MaxTestColumns,
     .loads = passes::kP_MaxTestLoads,
     .startText = "Starting to edit P_MaxTest table...",
     .okText = "Edited P_MaxTest ok. Rows affected = ",
     .errorPrefix = "Error in Editing P_MaxTest table. Error at Row  = ",
     .selectLine = 649,
     .updateLine = 713,
     .convert = &ConvertP_MaxTestRow,
     .convertValues = &ConvertP_MaxTestRow},
    {.table = "SCTempl",
     .filterColumn = nullptr,
     .filter = 0,
     .scope = nullptr,
     .columns = passes::kSCTemplColumns,
     .loads = passes::kSCTemplLoads,
     .startText = "Starting to edit SCTempl table...",
     .okText = "Edited SCTempl ok. Rows affected = ",
     .errorPrefix = "Error in Editing SCTempl table. Error at Row  = ",
     .selectLine = 765,
     .updateLine = 825,
     .convert = &ConvertSCTemplRow,
     .convertValues = &ConvertSCTemplRow},
    {.table = "TrProgs",
     .filterColumn = nullptr,
     .filter = 0,
     .scope = nullptr,
     .columns = passes::kTrProgsColumns,
     .loads = passes::kTrProgsLoads,
     .startText = "Starting to edit TrProgs table...",
     .okText = "Edited TrProgs ok. Rows affected = ",
     .errorPrefix = "Error in Editing TrProgs table. Error at Row  = ",
     .selectLine = 874,
     .updateLine = 937,
     .convert = &ConvertTrProgsRow,
     .convertValues = &ConvertTrProgsRow},
    {.table = "SpSet",
     .filterColumn = nullptr,
     .filter = 0,
     .scope = nullptr,
     .columns = passes::kSpSetColumns,
     .loads = passes::kSpSetLoads,
     .startText = "Starting to edit SpSet table...",
     .okText = "Edited SpSet ok. Rows affected = ",
     .errorPrefix = "Error in Editing SpSet table. Error at Row  = ",
     .selectLine = 985,
     .updateLine = 1058,
     .convert = &ConvertSpSetRow,
     .convertValues = &ConvertSpSetRow},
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

// The statements a pass runs, written once from its description.
struct PassStatements {
    std::string select;       // rowid and the columns, in rowid order
    std::string update;       // one row's loads by rowid: the loads in order, then the rowid
    std::string convert;      // the pass as one UPDATE (SetBasedPass.cpp)
    std::string row;          // one row by rowid, with the SELECT's columns
    std::string countBefore;  // rows visited before a rowid (bound last)
    std::string count;        // the rows the pass visits
    std::string countRange;   // the rows it visits of a range of rowids (both bound last)
};

// `pass` is one of kPasses.
const PassStatements& StatementsOf(const ConversionPass& pass);

// The pass's SELECT on the database `schema` of the connection (an attached
// backup, say), whose names would otherwise find the main database's tables.
std::string SelectOn(const ConversionPass& pass, const std::string& schema);

// Where the column `name` is in a row of the pass's SELECT (rowid is 0);
// -1 when the pass does not read it.
int ColumnIndex(const ConversionPass& pass, std::string_view name);

// Binds the pass's filter to the statement's first parameter, when it has
// one. The next parameter to bind; 0 when the filter could not be bound.
int BindPassFilter(db::Statement& statement, const ConversionPass& pass);

// Binds the row's values to the leading parameters of the pass's update (a
// kept one as NULL, which the statement reads as "keep"). The index of the
// rowid parameter that follows them; 0 when a binding failed.
int BindLoads(db::Statement& update, const ConversionPass& pass, const RowValues& values);

// A prepared SELECT of the pass with its filter bound; !ok() when the table
// or a column is missing (the conversion skips such a table) or the filter
// would not bind. The pass's own, or the same on the database `schema`.
db::Statement PreparePassSelect(sqlite3* db, const ConversionPass& pass);
db::Statement PreparePassSelect(sqlite3* db, const ConversionPass& pass, const std::string& schema);

// Whether a table or view of that name is there (names compare without
// regard to case, as the engine resolves them); nullopt when even that could
// not be asked.
std::optional<bool> FindTableOrView(sqlite3* db, const char* name);

// Quotes a table or column name for SQL.
std::string QuoteName(std::string_view name);

}  // namespace gs
