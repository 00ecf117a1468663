#pragma once
// What must be known about a client database before it is converted: its
// unit, the rows a conversion will visit, and whether it is converted already.
// Shared by the window and the command line.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoadUnits.h"
#include "database/QelDatabase.h"
#include "database/Result.h"

struct sqlite3_backup;

namespace gs::db {
class Statement;
}

namespace gs {

// Receives the engine-error messages ("MainForm:194 ..."); the window shows
// them in a box, the command line prints them on standard error.
using MessageSink = std::function<void(const std::string&)>;
// Says that `failed` failed, as "MainForm:<number> " and the engine's text.
void ReportEngineError(const MessageSink& report, int number, const db::Statement& failed);

inline constexpr char kDatabaseObjectName[] = "Qel Database v.3.0";
inline constexpr char kSettingsFileName[] = "smart.ini";
inline constexpr char kSettingsSection[] = "Training Program";
inline constexpr char kSettingsKey[] = "QelLoadUnits";
inline constexpr char kGramMarker[] = "gram";
inline constexpr char kBackupFileName[] = "qel_db_backup_.qel.s3db";

// Reads "QelLoadUnits" of "Training Program" from the smart.ini stored in
// SFiles, in memory. True when the settings give a value that is not blank;
// false when there is no smart.ini, no such value, or the query failed (the
// failure to compile is reported as "MainForm:194 " and the engine's text).
bool ReadLoadUnitSetting(sqlite3* db, std::string& unitText, const MessageSink& report);

// The unit of the stored loads as the site's settings give it: kilograms when
// they give none (a blank value included), else the unit the value spells
// (UnitFromSpelling), which may be Unit::Unknown: then no unit is chosen for
// the user.
Unit DecideUnit(const std::string& unitText);

// What the site's settings say of the unit, decided by the two rules above.
struct SettingsUnit {
    bool settingsFound = false;   // the settings give a unit; false: kilograms are assumed
    std::string unitText;         // the "QelLoadUnits" value; empty when none is given
    Unit unit = Unit::Kilograms;  // Unit::Unknown when the value names no known unit
};
SettingsUnit DecideSettingsUnit(sqlite3* db, const MessageSink& report);

struct ConversionPass;
// The rows one pass visits. A statement that cannot be compiled is reported
// as "MainForm:366 " and the engine's text, and counts 0.
int32_t CountTableRows(sqlite3* db, const ConversionPass& pass, const MessageSink& report);

struct RowCounts {
    std::array<int32_t, 6> perTable{};  // in the order of the passes (PassTable.h)
    int32_t total = 0;
};
RowCounts CountRows(sqlite3* db, const MessageSink& report);

// QelDBSettings' last row, which reads "gram" once the file is converted.
struct UnitMarker {
    bool tablePresent = false;
    std::string value;  // "" when there is no table or no row
    bool IsGram() const { return value == kGramMarker; }
};
// A read that fails says so: the marker is then unknown, never taken as absent.
db::Result ReadUnitMarker(sqlite3* db, UnitMarker& marker);

// True when the marker reads exactly "gram" (false when it could not be read).
bool IsAlreadyConverted(sqlite3* db);

// The whole preparation of one file, in the window's order. A missing file is
// never created.
struct PreparedDatabase {
    std::shared_ptr<CQelDatabase_SQLite> database;  // null when the file does not exist
    bool exists = false;                            // false: nothing was opened or created
    // Why the file must not be opened (db::SideFileProblem); nothing was run.
    std::string sideFileProblem;
    // The file is in use by another program (a lock wait ended without the
    // lock: its limit, or a stop request); nothing further was run. Checked
    // before `readable`, which is also false when the first read was locked out.
    bool locked = false;
    bool readable = false;         // false: stop ("Wrong password"); nothing else was run
    std::string unreadableReason;  // the engine's words, when not readable
    SettingsUnit settings;
    RowCounts counts;
    bool alreadyConverted = false;
    // Not marked, but Log names a conversion by this program (kConvertedBeforeText).
    bool convertedBefore = false;
    // Why the Log table would refuse the conversion's row (LogTableProblems).
    std::vector<std::string> logProblems;
};
// The unit comes from the file's settings alone, whatever unit was shown before.
// `wait` is how the database object waits for locks, then and later.
PreparedDatabase PrepareDatabase(const std::string& path, const MessageSink& report,
                                 LockWait wait = {});

// "qel_db_backup_.qel.s3db" in the database's directory.
std::string BackupPathFor(const std::string& databasePath);

// The files that may hold the backup of `databasePath`, in the order a
// restore tries them: "qel_db_backup_.qel.s3db" beside it, then the earlier
// backups renamed aside there (newest first); the same beside the file a
// link leads to, when that is in another folder. Only names that exist; each
// may still prove to be another database's backup, or no backup at all.
std::vector<std::string> BackupCandidates(const std::string& databasePath);

// True when the file name of `databasePath` is the backup's own name (without
// regard to case, as on Windows): its backup would replace the file itself,
// so such a database is refused before anything is done.
bool IsBackupName(const std::string& databasePath);

// Copies the open database into `backupPath` with SQLite's online backup API
// (consistent even with another writer). A backup already there is kept: it
// is first renamed after its modification time ("qel_db_backup_.qel.
// YYYYMMDD-HHMMSS.s3db", then "-2", "-3"... if that name is taken). False with
// a reason in `error` when the copy could not be made; no partial file remains
// and the earlier backup keeps its name. Another program's lock is waited for
// as `wait` says; `locked`, when given, tells whether that wait is what failed.
// A stop request through `wait` ends the copy within moments ("stopped").
// `earlierName`, when given, receives the name the earlier backup now has
// (empty when there was none).
bool MakeBackup(sqlite3* source, const std::string& backupPath, std::string& error,
                const LockWait& wait = {}, bool* locked = nullptr,
                std::string* earlierName = nullptr);

// Copies the open database `source` into a file of its own at `target`
// (whatever was there is removed first) with the online backup API; false
// with a reason in `error`, and no file left, when it could not. Waits and
// stops as MakeBackup does.
bool CopyDatabaseToFile(sqlite3* source, const std::string& target, std::string& error,
                        const LockWait& wait = {}, bool* locked = nullptr);

// Steps `backup` to its end `pagesPerStep` pages at a time: SQLITE_DONE, SQLITE_INTERRUPT
// when a stop was requested through `wait` (the copy is then left unfinished),
// or the code that ended it; `locked` tells whether another program's lock,
// waited for as `wait` says, is what ended it. `afterStep` runs after each
// step that did not end the copy.
int CopyPagesToEnd(sqlite3_backup* backup, const LockWait& wait, bool& locked,
                   const std::function<void()>& afterStep = {}, int pagesPerStep = 1024);

// Undoes a backup whose conversion changed nothing: removes it, and gives the
// earlier backup (`earlierName`, may be empty) its name back.
void WithdrawBackup(const std::string& backupPath, const std::string& earlierName);

}  // namespace gs
