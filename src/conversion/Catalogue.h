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
// A blob bound as NULL is one the row keeps exactly as stored (its other one converts).
inline constexpr char kUpdateHiExercs[] =
    "UPDATE HiExercs SET ExerciseData = coalesce(?, ExerciseData), "
    "Perf_ExerciseData = coalesce(?, Perf_ExerciseData) WHERE rowid = ?;";

inline constexpr char kSelectP_MaxTest[] =
    "SELECT rowid, PersonID, Load, ExerciseName FROM P_MaxTest WHERE CompanyType = ? "
    "ORDER BY rowid;";
// Scalar loads too: a load bound as NULL is one that cannot convert while the
// row's others do, kept as stored.
inline constexpr char kUpdateP_MaxTest[] =
    "UPDATE P_MaxTest SET Load = coalesce(?, Load) WHERE rowid = ?;";

inline constexpr char kSelectSCTempl[] =
    "SELECT rowid, Name, IncreaseLoad FROM SCTempl ORDER BY rowid;";
inline constexpr char kUpdateSCTempl[] =
    "UPDATE SCTempl SET IncreaseLoad = coalesce(?, IncreaseLoad) WHERE rowid = ?;";

inline constexpr char kSelectTrProgs[] =
    "SELECT rowid, ID, QelLoadUpdate FROM TrProgs ORDER BY rowid;";
inline constexpr char kUpdateTrProgs[] =
    "UPDATE TrProgs SET QelLoadUpdate = coalesce(?, QelLoadUpdate) WHERE rowid = ?;";

inline constexpr char kSelectSpSet[] =
    "SELECT rowid, PersonID, WeightLoss, WeightStart, AULoad FROM SpSet ORDER BY rowid;";
inline constexpr char kUpdateSpSet[] =
    "UPDATE SpSet SET WeightLoss = coalesce(?, WeightLoss), WeightStart = coalesce(?, "
    "WeightStart), AULoad = coalesce(?, AULoad) WHERE rowid = ?;";

// The same passes as one UPDATE each. gramshift_row(...) stands for the pass's
// SELECT row (columns a pass does not read are NULL): it counts the row, reports
// progress, checks for abort and decides whether the row is written;
// gramshift_value(i, rowid) is the row's i-th converted value, NULL for one the
// row keeps as stored (hence coalesce where a row may keep one). NOT INDEXED
// keeps the rows in rowid order, as the SELECTs above read them; CASE makes
// sure the row function only ever sees rows of the pass's company.
inline constexpr char kConvertTrExercs[] =
    "UPDATE TrExercs NOT INDEXED "
    "SET ExerciseData = gramshift_value(0, rowid) "
    "WHERE CASE WHEN CompanyID = ? THEN gramshift_row(rowid, NULL, NULL, NOfSets, ExerciseData) "
    "ELSE 0 END;";
inline constexpr char kConvertHiExercs[] =
    "UPDATE HiExercs NOT INDEXED "
    "SET ExerciseData = coalesce(gramshift_value(0, rowid), ExerciseData), "
    "Perf_ExerciseData = coalesce(gramshift_value(1, rowid), Perf_ExerciseData) "
    "WHERE CASE WHEN CompanyID = ? THEN gramshift_row(rowid, NULL, NOfSets, Perf_NOfSets, "
    "ExerciseData, Perf_ExerciseData, NULL, NULL) ELSE 0 END;";
inline constexpr char kConvertP_MaxTest[] =
    "UPDATE P_MaxTest NOT INDEXED SET Load = coalesce(gramshift_value(0, rowid), Load) "
    "WHERE CASE WHEN CompanyType = ? THEN gramshift_row(rowid, NULL, Load, NULL) ELSE 0 END;";
inline constexpr char kConvertSCTempl[] =
    "UPDATE SCTempl NOT INDEXED "
    "SET IncreaseLoad = coalesce(gramshift_value(0, rowid), IncreaseLoad) "
    "WHERE gramshift_row(rowid, NULL, IncreaseLoad);";
inline constexpr char kConvertTrProgs[] =
    "UPDATE TrProgs NOT INDEXED "
    "SET QelLoadUpdate = coalesce(gramshift_value(0, rowid), QelLoadUpdate) "
    "WHERE gramshift_row(rowid, NULL, QelLoadUpdate);";
inline constexpr char kConvertSpSet[] =
    "UPDATE SpSet NOT INDEXED "
    "SET WeightLoss = coalesce(gramshift_value(0, rowid), WeightLoss), "
    "WeightStart = coalesce(gramshift_value(1, rowid), WeightStart), "
    "AULoad = coalesce(gramshift_value(2, rowid), AULoad) "
    "WHERE gramshift_row(rowid, NULL, WeightLoss, WeightStart, AULoad);";

// One row of a pass by rowid, with the pass's SELECT columns: for a value
// asked for when the engine collected the rows before writing them.
inline constexpr char kSelectTrExercsRow[] =
    "SELECT rowid, TrProgramID, ExerciseName, NOfSets, ExerciseData FROM TrExercs "
    "WHERE rowid = ?;";
inline constexpr char kSelectHiExercsRow[] =
    "SELECT rowid, VisitID, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData, "
    "ParametersData, ExerciseName FROM HiExercs WHERE rowid = ?;";
inline constexpr char kSelectP_MaxTestRow[] =
    "SELECT rowid, PersonID, Load, ExerciseName FROM P_MaxTest WHERE rowid = ?;";
inline constexpr char kSelectSCTemplRow[] =
    "SELECT rowid, Name, IncreaseLoad FROM SCTempl WHERE rowid = ?;";
inline constexpr char kSelectTrProgsRow[] =
    "SELECT rowid, ID, QelLoadUpdate FROM TrProgs WHERE rowid = ?;";
inline constexpr char kSelectSpSetRow[] =
    "SELECT rowid, PersonID, WeightLoss, WeightStart, AULoad FROM SpSet WHERE rowid = ?;";

// Rows a pass visits before a given rowid (the rowid is bound last): where a
// failed write leaves the count when the engine collected the rows first.
inline constexpr char kCountTrExercsBefore[] =
    "SELECT COUNT(*) FROM TrExercs WHERE CompanyID = ? AND rowid < ?;";
inline constexpr char kCountHiExercsBefore[] =
    "SELECT COUNT(*) FROM HiExercs WHERE CompanyID = ? AND rowid < ?;";
inline constexpr char kCountP_MaxTestBefore[] =
    "SELECT COUNT(*) FROM P_MaxTest WHERE CompanyType = ? AND rowid < ?;";
inline constexpr char kCountSCTemplBefore[] = "SELECT COUNT(*) FROM SCTempl WHERE rowid < ?;";
inline constexpr char kCountTrProgsBefore[] = "SELECT COUNT(*) FROM TrProgs WHERE rowid < ?;";
inline constexpr char kCountSpSetBefore[] = "SELECT COUNT(*) FROM SpSet WHERE rowid < ?;";

// The functions those statements call, registered for the pass that runs them.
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
