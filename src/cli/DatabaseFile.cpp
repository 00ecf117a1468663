#include "DatabaseFile.h"

#include <filesystem>
#include <system_error>

#include "conversion/LoadUnits.h"
#include "platform/Utf8Path.h"

namespace gs::cli {

db::UniqueConnection OpenExistingReadOnly(const std::string& path, std::string& error) {
    std::error_code ec;
    // sqlite3_open_v2 would report a missing file only vaguely; a directory
    // would open and fail later.
    if (!std::filesystem::exists(platform::PathFromUtf8(path), ec)) {
        error = "no such file: " + path;
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(platform::PathFromUtf8(path), ec)) {
        error = "not a regular file: " + path;
        return nullptr;
    }
    std::string engineError;
    db::UniqueConnection db = db::OpenConnection(path, SQLITE_OPEN_READONLY, &engineError);
    if (!db) {
        error = "cannot open " + path + ": " + engineError;
        return nullptr;
    }
    // The same readability test as the database object's: the catalogue must read.
    db::Statement probe(db.get(), "select * from sqlite_master;");
    int rc = probe ? probe.step() : SQLITE_ERROR;
    while (rc == SQLITE_ROW) rc = probe.step();
    if (rc != SQLITE_DONE) {
        error = path + " cannot be read as a database: " + sqlite3_errmsg(db.get());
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
