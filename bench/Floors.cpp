// The two floors the conversion is measured against. Both run in the
// conversion's transaction mode (BEGIN IMMEDIATE, the rollback journal, the
// default synchronous setting) with the same cache size, so they pay the same I/O.

#include <limits>
#include <string>

#include "FloorFunctions.h"
#include "Methods.h"
#include "conversion/Catalogue.h"
#include "conversion/RowConverters.h"
#include "database/Statement.h"

namespace gs::bench {

namespace {

constexpr int kCacheSize = 20000;  // as the conversion sets it

struct LoopTable {
    const char* selectSql;
    int64_t filter;
    const char* updateSql;
    gs::RowDecision (*convert)(const gs::db::Statement&, Unit, gs::RowValues&);
    int (*bind)(gs::db::Statement&, const gs::RowValues&, int);
    int boundValues;
};

constexpr LoopTable kLoopTables[] = {
    {sql::kSelectTrExercs, sql::kCompanyID, sql::kUpdateTrExercs, &gs::ConvertTrExercsRow,
     &gs::BindBlobs, 1},
    {sql::kSelectHiExercs, sql::kCompanyID, sql::kUpdateHiExercs, &gs::ConvertHiExercsRow,
     &gs::BindBlobs, 2},
    {sql::kSelectP_MaxTest, sql::kCompanyType, sql::kUpdateP_MaxTest, &gs::ConvertP_MaxTestRow,
     &gs::BindGrams, 1},
    {sql::kSelectSCTempl, 0, sql::kUpdateSCTempl, &gs::ConvertSCTemplRow, &gs::BindGrams, 1},
    {sql::kSelectTrProgs, 0, sql::kUpdateTrProgs, &gs::ConvertTrProgsRow, &gs::BindGrams, 1},
    {sql::kSelectSpSet, 0, sql::kUpdateSpSet, &gs::ConvertSpSetRow, &gs::BindGrams, 3},
};

// The set-based statements: the same rows as the passes (company and company
// type filters included), each column through its floor function.
constexpr const char* kSetBasedUpdates[] = {
    "UPDATE TrExercs SET ExerciseData = floor_set_data_a(NOfSets, ExerciseData) "
    "WHERE CompanyID = 1;",
    "UPDATE HiExercs SET ExerciseData = floor_set_data_b(NOfSets, ExerciseData), "
    "Perf_ExerciseData = floor_perf_data(Perf_NOfSets, Perf_ExerciseData) WHERE CompanyID = 1;",
    "UPDATE P_MaxTest SET Load = floor_grams(Load) WHERE CompanyType = 1;",
    "UPDATE SCTempl SET IncreaseLoad = floor_grams(IncreaseLoad);",
    "UPDATE TrProgs SET QelLoadUpdate = floor_grams(QelLoadUpdate);",
    "UPDATE SpSet SET WeightLoss = floor_grams(WeightLoss), "
    "WeightStart = floor_grams(WeightStart), AULoad = floor_grams(AULoad);",
};

gs::db::UniqueConnection OpenForWriting(const std::string& path, Timing& timing) {
    std::string error;
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE, &error);
    if (!db) SetError(timing, "cannot open " + path + ": " + error);
    return db;
}

bool Fail(Timing& timing, sqlite3* db, const char* what) {
    SetError(timing, std::string(what) + ": " + sqlite3_errmsg(db));
    return false;
}

bool RunLoopTable(sqlite3* db, const LoopTable& table, Unit unit, Timing& timing) {
    gs::db::Statement select(db, table.selectSql);
    gs::db::Statement update(db, table.updateSql);
    if (!select || !update) return Fail(timing, db, "prepare");
    if (table.filter != 0 && !select.bindInt64(1, table.filter)) return Fail(timing, db, "bind");
    gs::RowValues values;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        ++timing.rows;
        const int64_t rowid = select.columnInt64(0);
        if (table.convert(select, unit, values).action != gs::RowAction::Write) continue;
        const int rowidParam = table.bind(update, values, table.boundValues);
        if (rowidParam == 0 || !update.bindInt64(rowidParam, rowid) || update.step() != SQLITE_DONE)
            return Fail(timing, db, "update");
        update.reset();
    }
    return rc == SQLITE_DONE || Fail(timing, db, "select");
}

template <typename Body>
Timing InOneTransaction(const std::string& path, Body body) {
    Timing timing;
    auto db = OpenForWriting(path, timing);
    if (!db) return timing;
    const Stopwatch stopwatch;
    const std::string cache = "PRAGMA cache_size = " + std::to_string(kCacheSize) + ";";
    if (!gs::db::Exec(db.get(), cache) || !gs::db::Exec(db.get(), "BEGIN IMMEDIATE TRANSACTION;")) {
        Fail(timing, db.get(), "begin");
        return timing;
    }
    if (!body(db.get(), timing)) {
        gs::db::Exec(db.get(), "ROLLBACK;");
        return timing;
    }
    if (!gs::db::Exec(db.get(), "COMMIT;")) {
        Fail(timing, db.get(), "commit");
        return timing;
    }
    stopwatch.Stop(timing);
    timing.sqlitePeak = SqlitePeakBytes();
    timing.ok = true;
    return timing;
}

}  // namespace

Timing RowLoopFloor(const std::string& path, Unit unit) {
    return InOneTransaction(path, [unit](sqlite3* db, Timing& timing) {
        for (const LoopTable& table : kLoopTables) {
            if (!RunLoopTable(db, table, unit, timing)) return false;
        }
        return true;
    });
}

Timing SetBasedFloor(const std::string& path, Unit unit) {
    return InOneTransaction(path, [&unit](sqlite3* db, Timing& timing) {
        if (!RegisterFloorFunctions(db, &unit)) return Fail(timing, db, "functions");
        for (const char* update : kSetBasedUpdates) {
            gs::db::Statement statement(db, update);
            if (!statement || statement.step() != SQLITE_DONE) return Fail(timing, db, update);
            timing.rows += sqlite3_changes64(db);
        }
        return true;
    });
}

int64_t SqlitePeakBytes() {
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
    return peak;
}

}  // namespace gs::bench
