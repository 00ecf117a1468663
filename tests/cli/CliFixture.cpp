/*
 * Builds small SQLite databases for the command-line tests. The hand-made one comes from two SQL
 * scripts, tables first and then rows, with a stored settings file added when a unit is given. In
 * tables without an integer primary key SQLite numbers the rows by insertion, so the order of the
 * INSERT lines ties each row to the fate the tests expect of it. Generated samples are passed on
 * to the shared support library.
 */
#include "CliFixture.h"

#include <gtest/gtest.h>

#include "support/SampleFixture.h"

namespace clitest {

namespace {

// Log.ID is a plain column, not a primary key, so it is separate from the rowid: the one row
// inserted below has ID 41 but rowid 1, and the next row added gets rowid 2.
const char kSchema[] = R"(
CREATE TABLE TrExercs (TrProgramID INTEGER, ExerciseName TEXT, NOfSets INTEGER,
                       ExerciseData BLOB, CompanyID INTEGER);
CREATE TABLE HiExercs (VisitID INTEGER, NOfSets INTEGER, Perf_NOfSets INTEGER,
                       ExerciseData BLOB, Perf_ExerciseData BLOB, ParametersData BLOB,
                       ExerciseName TEXT, CompanyID INTEGER);
CREATE TABLE P_MaxTest (PersonID INTEGER, Load INTEGER, ExerciseName TEXT, CompanyType INTEGER);
CREATE TABLE SCTempl (Name TEXT, IncreaseLoad INTEGER);
CREATE TABLE TrProgs (ID INTEGER PRIMARY KEY, QelLoadUpdate INTEGER);
CREATE TABLE SpSet (PersonID INTEGER, WeightLoss INTEGER, WeightStart INTEGER, AULoad INTEGER);
CREATE TABLE Log (ID INTEGER, OwnerID INTEGER, OwnerName TEXT, Time REAL, SubjectID INTEGER,
                  SubjectType INTEGER, SubjectName TEXT, TargetType INTEGER, TargetID INTEGER,
                  TargetName TEXT, ActionID INTEGER, ActionDescription TEXT);
CREATE TABLE SFiles (FileName TEXT, FileData BLOB);
CREATE TABLE Persons (ID INTEGER PRIMARY KEY, Name TEXT, Weight REAL);
CREATE INDEX PersonsByName ON Persons(Name);
)";

// Blob fields are little-endian int16: TrExercs 1 has header 7 and the sets
// (100, 10, -5) and (433, 8, 0).
const char kRows[] = R"(
INSERT INTO TrExercs VALUES (10, 'Squat', 2, X'070064000A00FBFFB10108000000', 1);
INSERT INTO TrExercs VALUES (10, 'Squat', 1, X'0000640000000000', 2);
INSERT INTO TrExercs VALUES (11, 'Bench', 0, X'0000', 1);
INSERT INTO TrExercs VALUES (12, 'Dip', 3, X'0000010000000000', 1);
INSERT INTO TrExercs VALUES (13, 'Curl', -1, X'0000', 1);
INSERT INTO HiExercs VALUES (20, 1, 1, X'0A000300FFFF', X'DC000100020003000400', X'AA', 'Row', 1);
INSERT INTO HiExercs VALUES (21, 1, 2, X'010000000000', NULL, NULL, 'Row', 1);
INSERT INTO HiExercs VALUES (22, 1, 0, X'010000000000', NULL, NULL, 'Row', 3);
INSERT INTO P_MaxTest VALUES (1, 100, 'Squat', 1);
INSERT INTO P_MaxTest VALUES (1, 100, 'Squat', 2);
INSERT INTO SCTempl VALUES ('A', 10);
INSERT INTO TrProgs VALUES (1, 1000);
INSERT INTO SpSet VALUES (5, 220, NULL, -1);
INSERT INTO SpSet VALUES (6, 5000000, 1, 1);
INSERT INTO Log (ID, OwnerName, Time) VALUES (41, 'earlier', 45000.25);
INSERT INTO Persons VALUES (1, 'Ann', 61.5);
)";

}  // namespace

// The unit is pasted into the SQL literal as it is, so it must not hold a single quote. The line
// breaks are real CR LF bytes by the time SQLite reads them, and the CAST stores the text as a
// blob.
void WriteHandMadeDatabase(const std::string& path, const std::string& unitText) {
    testsupport::ExecSql(path, kSchema);
    testsupport::ExecSql(path, kRows);
    if (!unitText.empty()) {
        testsupport::ExecSql(path,
                             "INSERT INTO SFiles VALUES ('smart.ini', CAST('[Training Program]\r\n"
                             "QelLoadUnits=" +
                                 unitText + "\r\n' AS BLOB));");
    }
}

void WriteSample(const std::string& path, int64_t rows, gs::Unit unit, bool anomalies,
                 uint64_t seed) {
    testsupport::WriteSample(path, rows, unit, anomalies, seed);
}

}  // namespace clitest
