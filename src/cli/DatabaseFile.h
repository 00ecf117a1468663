#pragma once
// Opening a client database file for reading only, without ever creating it,
// and the unit the window would decide from the file's own settings.

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/Preparation.h"
#include "database/Statement.h"

namespace gs::cli {

// Why `path` cannot be a database file (missing, a directory, a device...);
// empty when it is a regular file.
std::string FileProblem(const std::string& path);

// A read-only connection to an existing file that answers like a database;
// null with a reason for the user in `error` otherwise.
db::UniqueConnection OpenExistingReadOnly(const std::string& path, std::string& error);

// Declared before a read-only connection to `path`: when it goes (after the
// connection closed), it removes the -wal and -shm files that connection
// left behind, leaving any that were there before alone.
class WalFilesGuard {
public:
    explicit WalFilesGuard(std::string path);
    ~WalFilesGuard();
    WalFilesGuard(const WalFilesGuard&) = delete;
    WalFilesGuard& operator=(const WalFilesGuard&) = delete;

private:
    std::string m_path;
    bool m_hadWal;
    bool m_hadShm;
};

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
