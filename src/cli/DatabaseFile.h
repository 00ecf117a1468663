#pragma once
// Opening a client database file for reading only, without ever creating it,
// and what the command line says of the unit the file's settings give
// (gs::DecideSettingsUnit decides it).

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "database/WalFilesGuard.h"

namespace gs::cli {

// Why `path` cannot be a database file (missing, a directory, a device...);
// empty when it is a regular file.
std::string FileProblem(const std::string& path);

// A read-only connection to an existing file that answers like a database;
// null with a reason for the user in `error` otherwise. Locks are waited for
// as `wait` says; `locked`, when given, tells whether that wait is what failed.
db::UniqueConnection OpenExistingReadOnly(const std::string& path, std::string& error,
                                          LockWait wait = {}, bool* locked = nullptr);

using db::WalFilesGuard;

// Said when the settings give no unit (no smart.ini, or no value in it).
inline constexpr char kNoUnitGiven[] = "The site's settings give no unit; kilograms are assumed.";

// Why a command cannot go on without --unit: `whose` settings ("The site's",
// "The backup's") give a unit Gramshift does not know.
std::string UnknownUnitMessage(const std::string& whose, const std::string& unitText);

// "kg" -> 1, "lb" -> 2; nullopt for anything else.
std::optional<Unit> ParseUnit(const std::string& text);

}  // namespace gs::cli
