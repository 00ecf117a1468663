/*
 * Gathers what a conversion of a file would meet and renders it as JSON or plain text. Inspect
 * opens the file read-only, ReadContent fills the report within one snapshot, and the pre-flight
 * checks are added for a file not yet converted. The exit code and both renderings work only from
 * the finished report and need no connection. They tell apart a locked or unreadable file, another
 * program's database, and a client database, and only the last gets the full content. Table scans
 * are matched to kConvertedTables by index and are absent for a converted file.
 */
#include "Inspect.h"

#include "ExitCodes.h"
#include "LockNotices.h"
#include "PreFlightText.h"
#include "conversion/FileKind.h"
#include "conversion/LoadUnits.h"
#include "conversion/LogTable.h"
#include "conversion/PassTable.h"
#include "database/Transaction.h"

namespace gs::cli {

// Adds up the full count of each scan, not the listed rows, which can be fewer. A converted file
// has no scans and gives 0, so both renderings leave the total out for it.
int64_t InspectReport::AnomalyCount() const {
    int64_t n = 0;
    for (const TableScan& t : tables) n += t.anomalies;
    return n;
}

int64_t InspectReport::OutOfScopeCount() const {
    int64_t n = 0;
    for (const TableScan& t : tables) n += t.outOfScope;
    return n;
}

// One state of the file throughout, even when a conversion commits meanwhile.
static void ReadContent(sqlite3* db, size_t listLimit, const MessageSink& collect,
                        InspectReport& report) {
    // Has to precede the first query and last until the return; otherwise the marker, the counts
    // and the scans could come from different states.
    const db::ReadSnapshot snapshot(db);
    report.settings = DecideSettingsUnit(db, collect);
    report.counts = CountRows(db, collect);
    report.alreadyConverted = IsAlreadyConverted(db);
    // A converted file's loads are grams; reading them as stored loads says nothing.
    // An unknown unit is checked as kilograms, whose grams are the larger.
    const Unit scanUnit =
        report.settings.unit == Unit::Unknown ? Unit::Kilograms : report.settings.unit;
    if (!report.alreadyConverted) report.tables = ScanTables(db, scanUnit, listLimit);
    report.backupPath = BackupPathFor(report.path);
    // Asked of a converted file as well, unlike the checks that follow, which concern only a
    // conversion still to come.
    if (IsBackupName(report.path)) {
        report.warnings.emplace_back(
            "the file has the backup's own name; a conversion refuses it "
            "(copy it under another name first)");
    }
    if (!report.alreadyConverted) {
        for (const std::string& problem : LogTableProblems(db))
            report.warnings.push_back("a conversion would fail: " + problem);
        report.triggerTables = proof::TablesFilledOnUpdate(db);
    }
}

InspectReport Inspect(const std::string& path, size_t listLimit, LockWait wait) {
    InspectReport report;
    report.path = path;
    // Declared before the connection so that it outlives it: locals are destroyed in reverse
    // order, so the connection closes first.
    const WalFilesGuard walFiles(path);
    // Copied because `wait` is moved into the open call below, while the pre-flight checks need
    // the same wait later.
    const LockWait preFlightWait = wait;
    db::UniqueConnection db =
        OpenExistingReadOnly(path, report.error, std::move(wait), &report.locked);
    if (!db) return report;
    report.readable = true;
    // Such a file stays marked readable, but nothing of its content is gathered, and
    // InspectExitCode gives 2 for it.
    if (IsOtherProgramsDatabase(db.get())) {
        report.otherProgramsDatabase = true;
        return report;
    }
    // Holds a reference to the local report, so it must not be kept beyond this call.
    const MessageSink collect = [&report](const std::string& message) {
        report.engineMessages.push_back(message);
    };
    ReadContent(db.get(), listLimit, collect, report);
    if (!report.alreadyConverted)
        report.preFlight = CheckBeforeConversion(path, {true, preFlightWait, {}}).checks;
    // Whatever was read after a lock wait gave up is not the file's content.
    if (db::LockWaitsGivenUp(db) > 0) {
        // The report is replaced whole, so no partial count, scan or warning remains. Only the
        // path, the lock flag and the reason are filled in again, and the exit code becomes 1.
        report = InspectReport{};
        report.path = path;
        report.locked = true;
        report.error = kInUseText;
    }
    return report;
}

// The lock is tested first because a locked file is not readable either and would otherwise give 2
// instead of 1. An already converted file gives 0, since reading it succeeded.
int InspectExitCode(const InspectReport& report) {
    if (report.locked) return kExitFailed;
    return report.readable && !report.otherProgramsDatabase ? kExitOk : kExitUsage;
}

// The set of keys depends on the state. An unreadable file ends after `error` and `locked`,
// another program's database after `clientDatabase` and `error`. A consumer has to look at
// `readable`, then `clientDatabase`, before relying on any other key.
nlohmann::json ToJson(const InspectReport& report) {
    using nlohmann::json;
    json out = {{"command", "inspect"}, {"database", report.path}, {"readable", report.readable}};
    if (!report.readable) {
        out["error"] = report.error;
        out["locked"] = report.locked;
        return out;
    }
    out["clientDatabase"] = !report.otherProgramsDatabase;
    if (report.otherProgramsDatabase) {
        out["error"] = NotClientDatabaseText("It");
        return out;
    }
    out["settingsFound"] = report.settings.settingsFound;
    out["unitText"] = report.settings.unitText;
    out["unitCode"] = UnitNumber(report.settings.unit);
    // An unknown unit has no name: null, not "".
    out["unit"] = report.settings.unit == Unit::Unknown
                      ? nlohmann::json(nullptr)
                      : nlohmann::json(UnitName(report.settings.unit));
    out["alreadyConverted"] = report.alreadyConverted;
    out["totalRows"] = report.counts.total;
    out["backupPath"] = report.backupPath;
    out["engineMessages"] = report.engineMessages;
    out["warnings"] = report.warnings;
    json triggerTables = json::array();
    for (const proof::TriggerFilledTable& t : report.triggerTables)
        triggerTables.push_back({{"table", t.table},
                                 {"updatedTables", t.updatedTables},
                                 {"cleanupTriggers", t.cleanupTriggers}});
    out["triggerTables"] = triggerTables;
    out["preFlight"] = PreFlightJson(report.preFlight);
    json tables = json::array();
    // Walks the fixed table list rather than the scans, so a converted file still gets an entry
    // with its row count for each table. Index i must mean the same table in kConvertedTables,
    // `perTable` and `tables`.
    for (size_t i = 0; i < kConvertedTables.size(); ++i) {
        json table = {{"table", kConvertedTables[i]}, {"rows", report.counts.perTable[i]}};
        if (i < report.tables.size()) {
            const TableScan& scan = report.tables[i];
            table["readable"] = scan.readable;
            // `error` is added only for a table that could not be read; the count keys below are
            // written in either case.
            if (!scan.readable) table["error"] = scan.error;
            table["toConvert"] = scan.toConvert;
            table["withoutLoads"] = scan.withoutLoads;
            table["anomalies"] = scan.anomalies;
            table["anomalyReasons"] = scan.anomalyReasons;
            json rows = json::array();
            for (const RowNote& note : scan.anomalyRows)
                rows.push_back({{"rowid", note.rowid}, {"reason", note.reason}});
            table["anomalyRows"] = rows;
            table["partly"] = scan.partly;
            json unused = json::array();
            for (const RowNote& note : scan.unusedDataRows)
                unused.push_back({{"rowid", note.rowid}, {"reason", note.reason}});
            table["unusedData"] = {{"blobs", scan.unusedData}, {"rows", unused}};
            // Present whenever the scan names a scope, even with 0 rows outside it; the text
            // output instead goes by the row count.
            if (!scan.scope.empty()) {
                table["outOfScope"] = {{"rows", scan.outOfScope},
                                       {"reason", scan.scope},
                                       {"rowids", scan.outOfScopeRowids}};
            }
        }
        tables.push_back(table);
    }
    out["tables"] = tables;
    // Left out for a converted file: nothing was scanned, and a 0 would look like a finding.
    if (!report.alreadyConverted) {
        out["anomalies"] = report.AnomalyCount();
        out["outOfScope"] = report.OutOfScopeCount();
    }
    return out;
}

namespace {

// `counted` comes from the separate row count, not from the scan, so it can be shown even for a
// table whose scan failed.
void PrintTableScan(const TableScan& scan, int32_t counted, std::ostream& out) {
    out << "  " << scan.table << ": " << counted << " rows";
    if (!scan.readable) {
        out << "; cannot be read, the conversion would skip it: " << scan.error << "\n";
        return;
    }
    out << " (" << scan.toConvert << " to convert, " << scan.withoutLoads << " without loads, "
        << scan.anomalies << " left unchanged";
    if (scan.partly > 0) out << ", " << scan.partly << " of them in part";
    out << ")\n";
    for (const auto& [reason, n] : scan.anomalyReasons)
        out << "      " << n << " x " << reason << "\n";
    for (const RowNote& note : scan.anomalyRows)
        out << "      rowid " << note.rowid << ": " << note.reason << "\n";
    // The list may be shorter than the count: 250 anomalies with 20 listed end in "and 230 more".
    // The size is cast to signed so that the comparison and the subtraction stay in int64_t.
    if (static_cast<int64_t>(scan.anomalyRows.size()) < scan.anomalies)
        out << "      ... and " << scan.anomalies - static_cast<int64_t>(scan.anomalyRows.size())
            << " more\n";
    if (scan.unusedData > 0) {
        out << "    set data the count does not use: " << scan.unusedData << " blobs\n";
        for (const RowNote& note : scan.unusedDataRows)
            out << "      rowid " << note.rowid << ": " << note.reason << "\n";
        if (static_cast<int64_t>(scan.unusedDataRows.size()) < scan.unusedData)
            out << "      ... and "
                << scan.unusedData - static_cast<int64_t>(scan.unusedDataRows.size()) << " more\n";
    }
    if (scan.outOfScope > 0) {
        out << "    outside the conversion (" << scan.scope << "): " << scan.outOfScope
            << " rows, rowids";
        for (int64_t rowid : scan.outOfScopeRowids) out << " " << rowid;
        // Dots alone mark a shortened list here, as the full count already stands earlier on the
        // line.
        if (static_cast<int64_t>(scan.outOfScopeRowids.size()) < scan.outOfScope) out << " ...";
        out << "\n";
    }
}

}  // namespace

void PrintInspect(const InspectReport& report, std::ostream& out) {
    out << "Database: " << report.path << "\n";
    // Tested before `readable`, so that a file in use gets its own sentence without the "Not
    // readable" prefix.
    if (report.locked) {
        out << report.error << "\n";
        return;
    }
    if (!report.readable) {
        out << "Not readable: " << report.error << "\n";
        return;
    }
    out << "Readable: yes\n";
    if (report.otherProgramsDatabase) {
        out << NotClientDatabaseText("It") << ".\n";
        return;
    }
    if (report.settings.settingsFound)
        out << "Unit setting (smart.ini QelLoadUnits): \"" << report.settings.unitText << "\"\n";
    else
        out << kNoUnitGiven << "\n";
    if (report.settings.unit == Unit::Unknown) {
        out << "Unit of the stored loads: unknown. "
            << UnknownUnitMessage("The site's", report.settings.unitText)
            << " The rows below are checked as kilograms.\n";
    } else {
        out << "Unit of the stored loads: " << UnitName(report.settings.unit) << " (code "
            << UnitNumber(report.settings.unit) << ")\n";
    }
    out << "Already converted: " << (report.alreadyConverted ? "yes" : "no") << "\n";
    out << "Rows a conversion visits: " << report.counts.total << "\n";
    // Without scans, as for a converted file, each table falls back to its bare row count.
    for (size_t i = 0; i < kConvertedTables.size(); ++i) {
        if (i < report.tables.size())
            PrintTableScan(report.tables[i], report.counts.perTable[i], out);
        else
            out << "  " << kConvertedTables[i] << ": " << report.counts.perTable[i] << " rows\n";
    }
    if (!report.alreadyConverted) {
        out << "Rows left unchanged by a conversion: " << report.AnomalyCount() << "\n";
        out << "Rows outside the conversion: " << report.OutOfScopeCount() << "\n";
    }
    for (const std::string& message : report.engineMessages) out << "Engine: " << message << "\n";
    for (const std::string& warning : report.warnings) out << "Warning: " << warning << "\n";
    for (const proof::TriggerFilledTable& t : report.triggerTables) {
        out << "Warning: the database's triggers will add rows to " << t.table
            << " when the loads are updated (update triggers on ";
        for (size_t i = 0; i < t.updatedTables.size(); ++i)
            out << (i == 0 ? "" : ", ") << t.updatedTables[i];
        // The first cleanup trigger opens a second bracket and the later ones follow after commas;
        // the bracket is closed only if there was one. Two triggers a and b give "(a, b)", none
        // gives no bracket at all.
        out << ")";
        for (size_t i = 0; i < t.cleanupTriggers.size(); ++i)
            out << (i == 0 ? " and may remove older rows from it (" : ", ") << t.cleanupTriggers[i];
        out << (t.cleanupTriggers.empty() ? "" : ")") << "; a conversion counts them\n";
    }
    // Empty for a converted file, which skips those checks, so the heading is dropped too.
    if (!report.preFlight.empty()) {
        out << "Before a conversion:\n";
        PrintPreFlight(report.preFlight, out);
    }
    out << "Backup path: " << report.backupPath << "\n";
}

}  // namespace gs::cli
