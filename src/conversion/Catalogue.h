#pragma once
// Every SQL text the conversion and the preparation run, in one place.
//
// The passes address rows by rowid and read in rowid order: the product's text
// keys may be NULL or repeated, and a key-based write would then miss a row or
// hand it another row's values. P_MaxTest is read, written and counted for
// company type 1 only.

namespace sql {

// Conversion passes. Each SELECT leads with rowid; each UPDATE binds rowid last.
inline constexpr char kSelectTrExercs[] =
    "SELECT rowid, TrProgramID, ExerciseName, NOfSets, ExerciseData FROM TrExercs "
    "WHERE CompanyID = ? ORDER BY rowid;";
inline constexpr char kUpdateTrExercs[] = "UPDATE TrExercs SET ExerciseData = ? WHERE rowid = ?;";

inline constexpr char kSelectHiExercs[] =
    "SELECT rowid, VisitID, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData, "
    "ParametersData, ExerciseName FROM HiExercs WHERE CompanyID = ? ORDER BY rowid;";
inline constexpr char kUpdateHiExercs[] =
    "UPDATE HiExercs SET ExerciseData = ?, Perf_ExerciseData = ? WHERE rowid = ?;";

inline constexpr char kSelectP_MaxTest[] =
    "SELECT rowid, PersonID, Load, ExerciseName FROM P_MaxTest WHERE CompanyType = ? "
    "ORDER BY rowid;";
inline constexpr char kUpdateP_MaxTest[] = "UPDATE P_MaxTest SET Load = ? WHERE rowid = ?;";

inline constexpr char kSelectSCTempl[] =
    "SELECT rowid, Name, IncreaseLoad FROM SCTempl ORDER BY rowid;";
inline constexpr char kUpdateSCTempl[] = "UPDATE SCTempl SET IncreaseLoad = ? WHERE rowid = ?;";

inline constexpr char kSelectTrProgs[] =
    "SELECT rowid, ID, QelLoadUpdate FROM TrProgs ORDER BY rowid;";
inline constexpr char kUpdateTrProgs[] = "UPDATE TrProgs SET QelLoadUpdate = ? WHERE rowid = ?;";

inline constexpr char kSelectSpSet[] =
    "SELECT rowid, PersonID, WeightLoss, WeightStart, AULoad FROM SpSet ORDER BY rowid;";
inline constexpr char kUpdateSpSet[] =
    "UPDATE SpSet SET WeightLoss = ?, WeightStart = ?, AULoad = ? WHERE rowid = ?;";

// The company whose exercise rows are converted, and the P_MaxTest company type.
inline constexpr int kCompanyID = 1;
inline constexpr int kCompanyType = 1;

// Completion records.
inline constexpr char kLogTable[] = "Log";
inline constexpr char kInsertLog[] =
    "INSERT INTO Log (ID, OwnerID, OwnerName, Time, SubjectID,  SubjectType, SubjectName, "
    "TargetType, TargetID, TargetName, ActionID, ActionDescription) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
inline constexpr char kSelectUnitMarker[] = "SELECT SC_LoadUnit From QelDBSettings;";
inline constexpr char kCreateSettingsTable[] =
    "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );";
inline constexpr char kInsertUnitMarker[] = "INSERT INTO QelDBSettings (SC_LoadUnit) VALUES (?);";

// Preparation.
inline constexpr char kSelectSettingsFile[] =
    "SELECT FileName,FileData FROM SFiles WHERE FileName = ?;";
inline constexpr char kCountTrExercs[] =
    "SELECT COUNT(*) As amount FROM TrExercs WHERE CompanyID = ?;";
inline constexpr char kCountHiExercs[] =
    "SELECT COUNT(*) As amount FROM HiExercs WHERE CompanyID = ?;";
inline constexpr char kCountP_MaxTest[] =
    "SELECT COUNT(*) As 'amount' FROM P_MaxTest WHERE CompanyType = ?;";
inline constexpr char kCountSCTempl[] = "SELECT COUNT(*) As amount FROM SCTempl;";
inline constexpr char kCountTrProgs[] = "SELECT COUNT(*) As amount FROM TrProgs;";
inline constexpr char kCountSpSet[] = "SELECT COUNT(*) As amount FROM SpSet;";

}  // namespace sql
