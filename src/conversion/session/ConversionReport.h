#pragma once
// The record of one completed conversion, written next to the database as
// JSON (for scripts) and as a self-contained HTML page a person can open and
// print: what was converted, from which unit, where the backup is and which
// exact file it is, and every row a person must still look at.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gs {

struct KeptRow {
    std::string table;
    int64_t rowid = 0;
    bool partly = false;  // some loads converted, the ones named kept
    std::string reason;
    std::optional<std::string> name;   // the exercise or programme; none when the table has no name
    std::vector<std::string> columns;  // the columns concerned, when the reason names none
};

struct ConversionRecord {
    std::string databasePath;
    std::string finishedAt;  // local time, "2026-12-17 00:41:07"
    std::string unit;        // "kg" or "lb"
    std::string unitSource;  // where the unit came from, in words
    std::optional<std::string> backupPath;
    // The backup's SHA-256 when it was taken already; "" to take it here.
    std::string backupSha256;
    bool proven = false;
    double seconds = 0.0;
    std::array<int32_t, 6> rowsPerTable{};  // in the order of the passes
    std::vector<KeptRow> keptRows;
    std::vector<std::string> actions;  // the action list as shown
};

struct WrittenReport {
    std::string htmlPath;
    std::string jsonPath;
};

// The report's JSON text (the HTML page carries the same object).
std::string ReportJson(const ConversionRecord& record, const std::string& backupSha256,
                       uintmax_t backupBytes);

// Writes "<database>.gramshift-YYYYMMDD-HHMMSS.json" and ".html" beside the
// database, each whole or not at all; nullopt with `error` when either could
// not be written.
std::optional<WrittenReport> WriteConversionReport(const ConversionRecord& record,
                                                   std::string& error);

// "2026-12-17 00:41:07" for now, in local time.
std::string LocalTimeText();

}  // namespace gs
