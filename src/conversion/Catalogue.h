#pragma once
// The SQL texts and fixed values of the conversion and the preparation, apart
// from the passes' statements, which are written from the pass table
// (PassTable.cpp).

namespace sql {

// The functions the one-statement passes call (PassTable.cpp writes them,
// SetBasedPass.cpp registers them for the pass that runs).
inline constexpr char kRowFunction[] = "gramshift_row";
inline constexpr char kValueFunction[] = "gramshift_value";

// Whether a pass's table is there at all (names compare without regard to case,
// as the engine resolves them).
inline constexpr char kFindTableOrView[] =
    "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE;";

// The company whose exercise rows are converted, and the P_MaxTest company type.
inline constexpr int kCompanyID = 1;
inline constexpr int kCompanyType = 1;

// Completion records.
inline constexpr char kLogTable[] = "Log";
inline constexpr char kInsertLog[] =
    "INSERT INTO Log (ID, OwnerID, OwnerName, Time, SubjectID,  SubjectType, SubjectName, "
    "TargetType, TargetID, TargetName, ActionID, ActionDescription) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
// The Log row's fixed values, in the statement's order of columns.
inline constexpr int kLogOwnerID = 1;
inline constexpr int kLogSubjectID = 0;
inline constexpr int kLogSubjectType = 5;
inline constexpr int kLogTargetType = 5;
inline constexpr int kLogTargetID = 5;
inline constexpr int kLogActionID = 2;
inline constexpr char kSettingsTable[] = "QelDBSettings";
inline constexpr char kSelectUnitMarker[] = "SELECT SC_LoadUnit From QelDBSettings;";
inline constexpr char kCreateSettingsTable[] =
    "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );";
inline constexpr char kInsertUnitMarker[] = "INSERT INTO QelDBSettings (SC_LoadUnit) VALUES (?);";

// Preparation.
inline constexpr char kSelectSettingsFile[] =
    "SELECT FileName,FileData FROM SFiles WHERE FileName = ?;";

}  // namespace sql
