/*
 * Opens a converted database and its backup read-only, settles which unit the backup's loads are
 * in, and hands both connections to the proof engine. The outcome collects in one VerifyReport,
 * which the exit code, the JSON form and the printed form then read without touching the files
 * again. A run that stops early leaves a reason in the report's error, and all three readers check
 * for that state before they use any proof results.
 */
#include "Verify.h"

#include "DatabaseFile.h"
#include "ExitCodes.h"
#include "conversion/LoadUnits.h"

namespace gs::cli {

VerifyReport Verify(const std::string& path, const std::string& backupPath,
                    std::optional<Unit> unit, size_t listLimit, const LockWait& wait) {
    VerifyReport report;
    report.path = path;
    report.backupPath = backupPath;
    // Declared before the connections, so on every return path the guards are destroyed after the
    // connections have closed.
    const WalFilesGuard convertedWal(path), backupWal(backupPath);
    db::UniqueConnection converted = OpenExistingReadOnly(path, report.error, wait);
    if (!converted) return report;
    db::UniqueConnection backup = OpenExistingReadOnly(backupPath, report.error, wait);
    if (!backup) return report;
    // Set only once both files are open; an early return above leaves it false with the reason in
    // error.
    report.readable = true;

    if (unit) {
        report.unit = *unit;
        report.unitSource = "--unit";
    } else {
        const SettingsUnit settings = DecideSettingsUnit(backup.get(), nullptr);
        if (settings.unit == Unit::Unknown) {
            // The report's unit still holds its default, kilograms, here, so readers must test
            // this flag before they show or use the unit.
            report.unitUnknown = true;
            report.error = UnknownUnitMessage("The backup's", settings.unitText);
            return report;
        }
        report.unit = settings.unit;
        report.unitSource = settings.settingsFound
                                ? "the backup's smart.ini (\"" + settings.unitText + "\")"
                                : "no unit in the backup's settings, kilograms assumed";
    }
    proof::ProofOptions options;
    options.listLimit = listLimit;
    // The backup read on another core beside the converted file, where a
    // second connection to it opens; else in turn.
    std::string unused;
    // A failed second open is no failure of the run: its message goes to a throwaway string, and
    // the proof receives a null reader.
    const db::UniqueConnection reader = OpenExistingReadOnly(backupPath, unused, wait);
    // Assigns only the ProofResult part of the report, so the paths, unit and flags set above
    // survive.
    static_cast<proof::ProofResult&>(report) = proof::Prove(
        {converted.get(), backup.get(), "main", "main", reader.get()}, report.unit, options);
    return report;
}

int VerifyExitCode(const VerifyReport& report) {
    // Both flags are needed: with an unknown unit the files did open, so readable alone would let
    // the run count as a failed proof.
    if (!report.readable || report.unitUnknown) return kExitUsage;
    return report.Proven() ? kExitOk : kExitFailed;
}

nlohmann::json ToJson(const VerifyReport& report) {
    using nlohmann::json;
    json out = {{"command", "verify"},
                {"database", report.path},
                {"backup", report.backupPath},
                {"readable", report.readable}};
    // The short form has no unit, tables or differences keys, so a consumer should look at
    // "proven" or "error" first.
    if (!report.readable || report.unitUnknown) {
        out["error"] = report.error;
        out["proven"] = false;
        return out;
    }
    out["unitCode"] = report.unit;
    out["unit"] = UnitName(report.unit);
    out["unitSource"] = report.unitSource;
    json tables = json::array();
    for (const TableCheck& t : report.tables) {
        tables.push_back({{"table", t.table},
                          {"rows", t.rows},
                          {"converted", t.converted},
                          {"unchanged", t.unchanged}});
    }
    out["tables"] = tables;
    out["logRowFound"] = report.logRowFound;
    out["markerFound"] = report.markerFound;
    out["differenceCount"] = report.differenceCount;
    json differences = json::array();
    for (const Difference& d : report.differences) {
        json entry = {{"table", d.table}, {"what", d.what}};
        // The key is present in each entry, as null where the difference has no rowid.
        entry["rowid"] = d.rowid ? json(*d.rowid) : json(nullptr);
        differences.push_back(entry);
    }
    out["differences"] = differences;
    out["triggerRows"] = report.triggerRows;
    out["triggerRemovedRows"] = report.triggerRemovedRows;
    out["proven"] = report.Proven();
    return out;
}

void PrintVerify(const VerifyReport& report, std::ostream& out) {
    out << "Converted file: " << report.path << "\n";
    out << "Backup: " << report.backupPath << "\n";
    if (!report.readable || report.unitUnknown) {
        out << "Cannot verify: " << report.error << "\n";
        return;
    }
    out << "Unit of the backup's loads: " << UnitName(report.unit) << ", from " << report.unitSource
        << "\n";
    int64_t rows = 0;
    for (const TableCheck& t : report.tables) {
        out << "  " << t.table << ": " << t.rows << " rows";
        if (t.converted > 0) out << " (" << t.converted << " converted)";
        out << "\n";
        rows += t.rows;
    }
    for (const std::string& line : report.TriggerSentences()) out << line << "\n";
    for (const Difference& d : report.differences) out << "DIFFERENCE " << d.Sentence() << "\n";
    // The list may be cut at the limit while differenceCount goes on counting: 50 listed of 80
    // prints "... and 30 more differences".
    if (static_cast<int64_t>(report.differences.size()) < report.differenceCount) {
        out << "... and "
            << report.differenceCount - static_cast<int64_t>(report.differences.size())
            << " more differences\n";
    }
    out << "Log record: " << (report.logRowFound ? "present" : "MISSING OR WRONG") << "\n";
    out << "\"gram\" marker: " << (report.markerFound ? "present" : "MISSING") << "\n";
    if (report.Proven()) {
        out << "Proven: " << rows << " rows in " << report.tables.size()
            << " tables match the backup and the gram rule.\n";
    } else {
        out << "NOT proven: " << report.differenceCount << " differences.\n";
    }
}

}  // namespace gs::cli
