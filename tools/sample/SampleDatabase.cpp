/*
 * Builds a complete sample database and puts it in place only when it is finished. Generate checks
 * the target path, opens a temporary file beside it and passes the connection to Populate, which
 * checks the remaining options and wraps FillAll in one transaction. FillAll creates the tables
 * first, stores two files in them and then runs the table fillers, which share one FillContext and
 * its random generator. A failure at any stage returns false and leaves its reason in the caller's
 * error string.
 */
#include "SampleDatabase.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "SampleTables.h"
#include "conversion/LoadUnits.h"
#include "database/Statement.h"
#include "platform/Utf8Path.h"

namespace gs::sample {

namespace {

// Lets unique_ptr close the connection on every path; it skips the call for a null handle.
struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// Reads the connection's latest message, so call it before anything else runs on that connection.
std::string EngineError(sqlite3* db, const char* what) {
    return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection");
}

bool FillAll(sqlite3* db, const SampleOptions& options, std::string& error) {
    if (!CreateSchema(db, error)) {
        error = "cannot create the tables: " + error;
        return false;
    }
    if (!WriteSettingsFile(db, UnitName(options.unit))) {
        error = EngineError(db, "cannot store smart.ini");
        return false;
    }
    static constexpr char kReport[] = "{\\rtf1 Training report}";
    // sizeof counts the terminating zero, so 24 - 1 = 23 bytes are stored.
    if (!WriteStoredFile(db, "report.rtf",
                         std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kReport),
                                                  sizeof(kReport) - 1))) {
        error = EngineError(db, "cannot store report.rtf");
        return false;
    }

    SampleRandom rng(options.seed);
    // The default 1000 rows become 548 HiExercs, 298 TrExercs, 41 each for P_MaxTest, TrProgs and
    // SpSet, and 31 SCTempl.
    const RowPlan plan = PlanRows(options.rows);
    FillContext ctx;
    ctx.db = db;
    ctx.rng = &rng;
    ctx.unit = options.unit;
    ctx.anomalies = options.anomalies;
    // One person per 20 rows: 1000 rows give 50, 0 rows still give 2. The lower bound keeps
    // between(1, persons) valid in the fillers.
    ctx.persons = std::clamp<int64_t>(options.rows / 20, 2, 50000);

    struct Step {
        const char* table;
        bool (*fill)(FillContext&, int64_t);
        int64_t rows;
    };
    // Each filler takes up the shared generator where the earlier ones left it, so reordering
    // steps changes the rows a seed gives. The lambda drops the row count, which
    // FillPersonsAndGroups does not take.
    const Step steps[] = {
        {"Persons", [](FillContext& c, int64_t) { return FillPersonsAndGroups(c); }, 0},
        {"TrProgs", &FillTrProgs, plan.trProgs},
        {"TrExercs", &FillTrExercs, plan.trExercs},
        {"HiExercs", &FillHiExercs, plan.hiExercs},
        {"P_MaxTest", &FillPMaxTest, plan.pMaxTest},
        {"SCTempl", &FillSCTempl, plan.scTempl},
        {"SpSet", &FillSpSet, plan.spSet},
        {"Log", &FillLog, kLogRows},
    };
    for (const Step& step : steps) {
        if (!step.fill(ctx, step.rows)) {
            error = EngineError(db, (std::string("cannot fill ") + step.table).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool Populate(sqlite3* db, const SampleOptions& options, std::string& error) {
    if (options.rows < 0) {
        error = "the number of rows must not be negative";
        return false;
    }
    // An enum variable can hold a number that names no unit, and ScaledLoad would treat it as
    // pounds.
    if (options.unit != Unit::Kilograms && options.unit != Unit::Pounds) {
        error = "the unit code must be 1 (kg) or 2 (lb)";
        return false;
    }
    if (!db::Exec(db, "BEGIN TRANSACTION;")) {
        error = EngineError(db, "cannot begin a transaction");
        return false;
    }
    if (!FillAll(db, options, error)) {
        db::Exec(db, "ROLLBACK;");
        return false;
    }
    if (!db::Exec(db, "COMMIT;")) {
        // The message is taken before ROLLBACK, which would replace it.
        error = EngineError(db, "cannot commit");
        db::Exec(db, "ROLLBACK;");
        return false;
    }
    return true;
}

bool Generate(const SampleOptions& options, std::string& error) {
    namespace fs = std::filesystem;
    if (options.path.empty()) {
        error = "no output file given";
        return false;
    }
    const fs::path target = gs::platform::PathFromUtf8(options.path);
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (exists && !options.force) {
        error = "'" + options.path + "' exists already (use --force to replace it)";
        return false;
    }
    // Even force does not replace a directory.
    if (exists && fs::is_directory(target, ec)) {
        error = "'" + options.path + "' is a directory";
        return false;
    }

    // += adds to the file name itself: "a.db" becomes "a.db.partial" in the same directory, so the
    // later rename stays within one file system.
    fs::path temporary = target;
    temporary += ".partial";
    fs::remove(temporary, ec);  // left over from an interrupted run

    // The block below closes the connection before the file is renamed or removed; Windows refuses
    // both on a file SQLite still holds open.
    bool written = false;
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(gs::platform::Utf8FromPath(temporary).c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Owned before rc is checked, because a failed open usually still hands back a handle that
        // must be closed.
        Connection db(raw);
        if (rc != SQLITE_OK) {
            error = "cannot create '" + gs::platform::Utf8FromPath(temporary) +
                    "': " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        } else if (!db::Exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;")) {
            error = EngineError(db.get(), "cannot set up the new file");
        } else {
            written = Populate(db.get(), options, error);
        }
    }
    if (written) {
        // Replaces an existing target in one step. Until here the old file is untouched, so a
        // failed run with force keeps it.
        fs::rename(temporary, target, ec);
        if (ec) {
            error = "cannot rename '" + gs::platform::Utf8FromPath(temporary) + "' to '" +
                    options.path + "': " + ec.message();
            written = false;
        }
    }
    if (!written) fs::remove(temporary, ec);
    return written;
}

}  // namespace gs::sample
