#pragma once
// Opening a client database file for reading only, without ever creating it,
// and the unit the window would decide from the file's own settings.

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/Preparation.h"
#include "database/Statement.h"

namespace gs::cli {

// A read-only connection to an existing file that answers like a database;
// null with a reason for the user in `error` otherwise. Locks are waited for
// as `wait` says; `locked`, when given, tells whether that wait is what failed.
db::UniqueConnection OpenExistingReadOnly(const std::string& path, std::string& error,
                                          LockWait wait = {}, bool* locked = nullptr);

struct SettingsUnit {
    bool settingsFound = false;  // a smart.ini row was present
    std::string unitText;        // the "QelLoadUnits" value ("kg" when no file was found)
    int32_t unitCode = 1;        // what the window decides on its first preparation
};
// The window's decision at start-up (current code 0) from the stored smart.ini.
SettingsUnit DecideSettingsUnit(sqlite3* db, const MessageSink& report);

// "kg" -> 1, "lb" -> 2; nullopt for anything else.
std::optional<int32_t> ParseUnit(const std::string& text);

}  // namespace gs::cli
