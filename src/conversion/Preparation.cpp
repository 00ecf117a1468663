#include "Preparation.h"

#include "LogTable.h"

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "LoadUnits.h"
#include "PassTable.h"
#include "database/Statement.h"
#include "database/StreamingVfs.h"
#include "database/Transaction.h"
#include "platform/IniFile.h"
#include "platform/Utf8Path.h"

namespace gs {

static_assert(RowCounts{}.perTable.size() == kPasses.size(), "one count per pass");

void ReportEngineError(const MessageSink& report, int number, const db::Statement& failed) {
    if (report) report("MainForm:" + std::to_string(number) + " " + failed.error());
}

bool ReadLoadUnitSetting(sqlite3* db, std::string& unitText, const MessageSink& report) {
    unitText.clear();
    db::Statement select(db, sql::kSelectSettingsFile);
    if (!select) {
        ReportEngineError(report, 194, select);
        return false;
    }
    if (!select.bindText(1, kSettingsFileName)) return false;

    // Several rows: the last one is the file the client software sees.
    bool found = false;
    std::vector<uint8_t> settings;
    while (select.step() == SQLITE_ROW) {
        found = true;
        const auto bytes = select.columnBlob(1);
        settings.assign(bytes.begin(), bytes.end());
    }
    unitText = platform::ReadIniString(settings, kSettingsSection, kSettingsKey, "");
    return found && unitText.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
}

Unit DecideUnit(const std::string& unitText) {
    // The spelling rule trims the same blanks.
    if (unitText.find_first_not_of(" \t\r\n\v\f") == std::string::npos) return Unit::Kilograms;
    return UnitFromSpelling(unitText);
}

SettingsUnit DecideSettingsUnit(sqlite3* db, const MessageSink& report) {
    SettingsUnit unit;
    unit.settingsFound = ReadLoadUnitSetting(db, unit.unitText, report);
    unit.unit = DecideUnit(unit.unitText);
    return unit;
}

db::Result ReadUnitMarker(sqlite3* db, UnitMarker& marker) {
    marker = {};
    db::Statement find(db, sql::kFindTableOrView);
    if (!find) return {find.prepareResult(), find.error()};
    if (!find.bindText(1, sql::kSettingsTable)) return {SQLITE_MISUSE, find.error()};
    const int found = find.step();
    if (found == SQLITE_DONE) return {};
    if (found != SQLITE_ROW) return {found, find.error()};
    marker.tablePresent = true;
    db::Statement select(db, sql::kSelectUnitMarker);
    if (!select) return {select.prepareResult(), select.error()};
    int rc = SQLITE_ROW;
    while ((rc = select.step()) == SQLITE_ROW) marker.value = select.columnText(0);
    if (rc != SQLITE_DONE) return {rc, select.error()};
    return {};
}

bool IsAlreadyConverted(sqlite3* db) {
    UnitMarker marker;
    return ReadUnitMarker(db, marker).ok() && marker.IsGram();
}

PreparedDatabase PrepareDatabase(const std::string& path, const MessageSink& report,
                                 LockWait wait) {
    PreparedDatabase prepared;
    std::error_code ec;
    prepared.exists =
        !path.empty() && std::filesystem::is_regular_file(platform::PathFromUtf8(path), ec);
    if (!prepared.exists) return prepared;
    prepared.sideFileProblem = db::SideFileProblem(path);
    if (!prepared.sideFileProblem.empty()) return prepared;

    prepared.database = std::make_shared<CQelDatabase_SQLite>(kDatabaseObjectName);
    CQelDatabase_SQLite& database = *prepared.database;
    database.SetLockWait(std::move(wait));
    // Any step may meet another program's lock, opening included (it reads the
    // change counter); what was read then is not the file's content, so the
    // preparation stops at the first wait given up.
    const int givenUpBefore = database.LockWaitsGivenUp();
    const auto lockedOut = [&] {
        prepared.locked = database.LockWaitsGivenUp() != givenUpBefore;
        return prepared.locked;
    };
    database.Open(path.c_str());
    sqlite3* db = database.GetHandle();
    if (lockedOut()) return prepared;
    const db::Result catalogue = database.ReadCatalogue();
    prepared.readable = catalogue.ok();
    if (!prepared.readable) {
        prepared.unreadableReason = catalogue.message;
        // A lock the engine reports without waiting (another connection's
        // recovery, say) is still a lock, not a wrong password.
        if (!lockedOut() && catalogue.busy()) prepared.locked = true;
        // An unreadable file gets no further statements.
        return prepared;
    }

    // The unit, the counts and whether the file was converted are one state
    // of the file, even when another run commits its conversion meanwhile.
    const db::ReadSnapshot snapshot(db);
    prepared.settings = DecideSettingsUnit(db, report);
    if (lockedOut()) return prepared;
    prepared.counts = CountRows(db, report);
    if (lockedOut()) return prepared;
    prepared.alreadyConverted = IsAlreadyConverted(db);
    if (!prepared.alreadyConverted) {
        prepared.convertedBefore = HasConversionLogRow(db);
        prepared.logProblems = LogTableProblems(db);
    }
    lockedOut();
    return prepared;
}

}  // namespace gs
