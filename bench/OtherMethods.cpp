// The steps around the conversion: backup copy, preparation and verify.

#include <chrono>
#include <string>

#include "Methods.h"
#include "cli/Verify.h"
#include "conversion/LoadUnits.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"

namespace gs::bench {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Timing BackupCopy(const std::string& path, const std::string& backupPath) {
    Timing timing;
    std::string error;
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY, &error);
    if (!db) {
        SetError(timing, "cannot open " + path + ": " + error);
        return timing;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!gs::MakeBackup(db.get(), backupPath, error)) {
        SetError(timing, "backup: " + error);
        return timing;
    }
    timing.seconds = SecondsSince(start);
    timing.sqlitePeak = SqlitePeakBytes();
    timing.ok = true;
    return timing;
}

Timing Preparation(const std::string& path) {
    Timing timing;
    const auto start = std::chrono::steady_clock::now();
    const gs::PreparedDatabase prepared = gs::PrepareDatabase(path, gs::kUnitKilograms, nullptr);
    timing.seconds = SecondsSince(start);
    timing.sqlitePeak = SqlitePeakBytes();
    timing.rows = prepared.counts.total;
    if (!prepared.readable || prepared.alreadyConverted) {
        SetError(timing, "preparation: the file is unreadable or converted already");
        return timing;
    }
    timing.ok = true;
    return timing;
}

Timing VerifyConverted(const std::string& path, const std::string& original, int32_t unitCode) {
    Timing timing;
    const auto start = std::chrono::steady_clock::now();
    const gs::cli::VerifyReport report = gs::cli::Verify(path, original, unitCode, 5);
    timing.seconds = SecondsSince(start);
    timing.sqlitePeak = SqlitePeakBytes();
    for (const auto& table : report.tables) timing.rows += table.rows;
    if (!report.Proven()) {
        std::string why = report.error;
        for (const auto& d : report.differences) why += " " + d.table + ": " + d.what + ";";
        SetError(timing, "verify found " + std::to_string(report.differenceCount) +
                             " differences:" + why);
        return timing;
    }
    timing.ok = true;
    return timing;
}

}  // namespace gs::bench
