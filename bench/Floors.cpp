// The two floors the conversion is measured against. Both run in the
// conversion's transaction mode (BEGIN IMMEDIATE, the rollback journal, the
// default synchronous setting) with the same cache size, so they pay the same I/O.

#include <limits>
#include <optional>
#include <string>

#include "FloorFunctions.h"
#include "Methods.h"
#include "conversion/PassTable.h"
#include "conversion/RowConverters.h"
#include "database/PageMemory.h"
#include "database/Statement.h"
#include "database/StreamingVfs.h"

namespace gs::bench {

namespace {

// A positive cache_size counts pages, not kilobytes. With pages of 4096 bytes, 20000 of them are
// about 78 MB.
constexpr int kCacheSize = 20000;  // as the conversion sets it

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

// On failure the result is null and `timing` already holds the message, so the caller can return
// it at once.
gs::db::UniqueConnection OpenForWriting(const std::string& path, Timing& timing) {
    std::string error;
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE, &error);
    if (!db) SetError(timing, "cannot open " + path + ": " + error);
    return db;
}

// Returns false so that a caller can report and leave in one statement. It reads the connection's
// latest error, so it has to run before another call on `db`, such as the ROLLBACK, replaces that.
bool Fail(Timing& timing, sqlite3* db, const char* what) {
    SetError(timing, std::string(what) + ": " + sqlite3_errmsg(db));
    return false;
}

// The conversion's own row loop, without its reporting: a SELECT in rowid
// order and one reused UPDATE by rowid.
bool RunLoopTable(sqlite3* db, const gs::ConversionPass& pass, Unit unit, Timing& timing) {
    gs::db::Statement select = gs::PreparePassSelect(db, pass);
    gs::db::Statement update(db, gs::StatementsOf(pass).update);
    if (!select || !update) return Fail(timing, db, "prepare");
    gs::RowValues values;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        // Counts rows visited, not rows written: a row that the converter leaves alone is
        // included.
        ++timing.rows;
        // The pass's SELECT delivers the rowid as its first column.
        const int64_t rowid = select.columnInt64(0);
        if (pass.convert(select, unit, values).action != gs::RowAction::Write) continue;
        // The loads are bound first, and the result is the position of the rowid parameter after
        // them. SQLite numbers parameters from 1, so 0 can stand for a failed bind.
        const int rowidParam = gs::BindLoads(update, pass, values);
        if (rowidParam == 0 || !update.bindInt64(rowidParam, rowid) || update.step() != SQLITE_DONE)
            return Fail(timing, db, "update");
        // A statement that has been stepped refuses new bindings until it is reset, so without
        // this the next row's loads could not be bound.
        update.reset();
    }
    // The loop ends on whatever is not a row. SQLITE_DONE means the table was read to its end;
    // another code is an error partway.
    return rc == SQLITE_DONE || Fail(timing, db, "select");
}

template <typename Body>
Timing InOneTransaction(const std::string& path, Body body, bool holdChanges = false) {
    Timing timing;
    // Held changes as the command line holds them: on its page pool.
    if (holdChanges && !RestartOnPagePool(timing)) return timing;
    auto db = OpenForWriting(path, timing);
    if (!db) return timing;
    const Stopwatch stopwatch;
    const std::string cache = "PRAGMA cache_size = " + std::to_string(kCacheSize) + ";" +
                              (holdChanges ? "PRAGMA cache_spill = OFF;" : "");
    // And its journal and file on their way to the disk as they are written,
    // as the conversion's are.
    std::optional<gs::db::WriteOutScope> writeOut;
    if (holdChanges) writeOut.emplace(db.get());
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
    // The passes share one transaction, so a failure in a later table also undoes the earlier
    // ones.
    return InOneTransaction(path, [unit](sqlite3* db, Timing& timing) {
        for (const gs::ConversionPass& pass : gs::kPasses) {
            if (!RunLoopTable(db, pass, unit, timing)) return false;
        }
        return true;
    });
}

Timing SetBasedFloor(const std::string& path, Unit unit, bool holdChanges) {
    return InOneTransaction(
        path,
        [&unit](sqlite3* db, Timing& timing) {
            if (!RegisterFloorFunctions(db, &unit)) return Fail(timing, db, "functions");
            for (const char* update : kSetBasedUpdates) {
                gs::db::Statement statement(db, update);
                if (!statement || statement.step() != SQLITE_DONE) return Fail(timing, db, update);
                // SQLite counts the rows an UPDATE matched, including those whose function
                // returned the old value, so this too is a count of visited rows.
                timing.rows += sqlite3_changes64(db);
            }
            return true;
        },
        holdChanges);
}

bool RestartOnPagePool(Timing& timing) {
    if (sqlite3_shutdown() == SQLITE_OK && gs::db::InstallPageMemory()) return true;
    SetError(timing, "the page pool could not be installed");
    return false;
}

int64_t SqlitePeakBytes() {
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    // The last argument 0 leaves the high-water mark as it is; the figure covers all connections
    // of the process.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
    return peak;
}

}  // namespace gs::bench
