// The steps around the conversion: backup copy, preparation and verify.

#include <string>

#include "Methods.h"
#include "cli/Verify.h"
#include "conversion/LoadUnits.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"

namespace gs::bench {

Timing BackupCopy(const std::string& path, const std::string& backupPath) {
    Timing timing;
    std::string error;
    // Opened read-only and before the stopwatch starts, so the time is that of the copy alone.
    // `rows` stays 0 because a copy visits none, and the report shows a dash for its speed.
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY, &error);
    if (!db) {
        SetError(timing, "cannot open " + path + ": " + error);
        return timing;
    }
    const Stopwatch stopwatch;
    if (!gs::MakeBackup(db.get(), backupPath, error)) {
        SetError(timing, "backup: " + error);
        return timing;
    }
    stopwatch.Stop(timing);
    timing.sqlitePeak = SqlitePeakBytes();
    timing.ok = true;
    return timing;
}

Timing Preparation(const std::string& path) {
    Timing timing;
    // Here opening the file belongs to the measured work, so the stopwatch starts first.
    const Stopwatch stopwatch;
    const gs::PreparedDatabase prepared = gs::PrepareDatabase(path, nullptr);
    stopwatch.Stop(timing);
    timing.sqlitePeak = SqlitePeakBytes();
    timing.rows = prepared.counts.total;
    // A file that is converted already can be read without trouble, yet it counts as a failure:
    // there would be no conversion to prepare.
    if (!prepared.readable || prepared.alreadyConverted) {
        SetError(timing, "preparation: the file is unreadable or converted already");
        return timing;
    }
    timing.ok = true;
    return timing;
}

Timing VerifyConverted(const std::string& path, const std::string& original, Unit unit) {
    Timing timing;
    const Stopwatch stopwatch;
    const gs::cli::VerifyReport report = gs::cli::Verify(path, original, unit, 5);
    stopwatch.Stop(timing);
    timing.sqlitePeak = SqlitePeakBytes();
    // The rows of the separate tables are added up, so 600 and 400 give 1,000.
    for (const auto& table : report.tables) timing.rows += table.rows;
    if (!report.Proven()) {
        std::string why = report.error;
        for (const auto& d : report.differences) why += " " + d.table + ": " + d.what + ";";
        // The number of differences comes before their list, since SetError cuts the text at 199
        // bytes and would drop the end. The times stay in `timing`, but a failed run is left out
        // of the medians.
        SetError(timing,
                 "verify found " + std::to_string(report.differenceCount) + " differences:" + why);
        return timing;
    }
    timing.ok = true;
    return timing;
}

}  // namespace gs::bench
