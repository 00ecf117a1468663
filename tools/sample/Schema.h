#pragma once
// The client database schema as the sample generator writes it, and the
// settings file it stores inside. Tests use these to build small fixtures.

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gs::sample {

// Creates every product table a fresh client database has (no QelDBSettings:
// a database that was never converted carries no unit marker). False on the
// first statement the engine refuses; `error` then holds its message.
bool CreateSchema(sqlite3* db, std::string& error);
bool CreateSchema(sqlite3* db);

// A smart.ini with several sections; "Training Program" carries
// "QelLoadUnits=" followed by `unitText`. Windows line endings.
std::string SettingsIniText(std::string_view unitText);

// Adds one SFiles row holding `bytes` under `fileName`.
bool WriteStoredFile(sqlite3* db, std::string_view fileName, std::span<const uint8_t> bytes);

// Adds the smart.ini row of SettingsIniText(unitText).
bool WriteSettingsFile(sqlite3* db, std::string_view unitText);

}  // namespace gs::sample
