#include "DatabaseFile.h"

#include <filesystem>
#include <system_error>

#include "LockNotices.h"
#include "conversion/LoadUnits.h"

namespace gs::cli {

db::UniqueConnection OpenExistingReadOnly(const std::string& path, std::string& error,
                                          LockWait wait, bool* locked) {
    if (locked != nullptr) *locked = false;
    std::error_code ec;
    // sqlite3_open_v2 would report a missing file only vaguely; a directory
    // would open and fail later.
    if (!std::filesystem::exists(path, ec)) {
        error = "no such file: " + path;
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "not a regular file: " + path;
        return nullptr;
    }
    std::string engineError;
    db::UniqueConnection db = db::OpenConnection(path, SQLITE_OPEN_READONLY, &engineError);
    if (!db) {
        error = "cannot open " + path + ": " + engineError;
        return nullptr;
    }
    db::SetLockWait(db, std::move(wait));
    // The same readability test as the database object's: the catalogue must read.
    int rc = SQLITE_ERROR;
    std::string engineMessage;
    {
        db::Statement probe(db.get(), "select * from sqlite_master;");
        rc = probe ? probe.step() : sqlite3_errcode(db.get());
        while (rc == SQLITE_ROW) rc = probe.step();
        engineMessage = sqlite3_errmsg(db.get());
    }
    if (db::LockWaitsGivenUp(db) > 0 || (rc & 0xff) == SQLITE_BUSY) {
        if (locked != nullptr) *locked = true;
        error = kInUseText;
        return nullptr;
    }
    if (rc != SQLITE_DONE) {
        error = path + " cannot be read as a database: " + engineMessage;
        return nullptr;
    }
    return db;
}

SettingsUnit DecideSettingsUnit(sqlite3* db, const MessageSink& report) {
    SettingsUnit unit;
    int32_t current = 0;
    unit.settingsFound = ReadLoadUnitSetting(db, unit.unitText, report);
    if (!unit.settingsFound) {
        unit.unitText = "kg";
        current = kUnitKilograms;
    }
    unit.unitCode = DecideUnitCode(unit.unitText, current);
    return unit;
}

std::optional<int32_t> ParseUnit(const std::string& text) {
    if (text == "kg") return kUnitKilograms;
    if (text == "lb") return kUnitPounds;
    return std::nullopt;
}

}  // namespace gs::cli
