#pragma once
// A small hand-made client database whose every converted value is known.

#include <string>

#include "support/DatabaseDigest.h"

namespace fixture {

inline const char kSchema[] = R"(
CREATE TABLE TrExercs (ID INTEGER PRIMARY KEY, TrProgramID INTEGER, ExerciseName TEXT,
                       NOfSets INTEGER, ExerciseData BLOB, CompanyID INTEGER);
CREATE TABLE HiExercs (ID INTEGER PRIMARY KEY, VisitID INTEGER, ExerciseName TEXT,
                       NOfSets INTEGER, Perf_NOfSets INTEGER, ExerciseData BLOB,
                       Perf_ExerciseData BLOB, ParametersData BLOB, CompanyID INTEGER);
CREATE TABLE P_MaxTest (PersonID INTEGER, ExerciseName TEXT, Load INTEGER, CompanyType INTEGER);
CREATE TABLE SCTempl (Name TEXT, IncreaseLoad INTEGER);
CREATE TABLE TrProgs (ID INTEGER PRIMARY KEY, Name TEXT, QelLoadUpdate INTEGER);
CREATE TABLE SpSet (PersonID INTEGER, WeightLoss INTEGER, WeightStart INTEGER, AULoad INTEGER);
CREATE TABLE Log (ID INTEGER, OwnerID INTEGER, OwnerName TEXT, Time REAL, SubjectID INTEGER,
                  SubjectType INTEGER, SubjectName TEXT, TargetType INTEGER, TargetID INTEGER,
                  TargetName TEXT, ActionID INTEGER, ActionDescription TEXT);
CREATE TABLE SFiles (FileName TEXT, FileData BLOB);
CREATE TABLE Persons (ID INTEGER PRIMARY KEY, Name TEXT);
)";

// Stored values (little-endian int16 fields) chosen from the worked examples:
//   TrExercs 1: header 7; sets (100, 10, -5), (433, 8, 0)
//   TrExercs 2: company 2, must stay as it is
//   TrExercs 3: NOfSets 0, not written
//   TrExercs 4, 5: the same program and a NULL / repeated name, each converted once
//   HiExercs 1: set (10, 3, -1); performed (220, 1, 2, 3, 4)
//   HiExercs 2: one set (1, 0, 0), no performed sets, NULL Perf_ExerciseData
//   HiExercs 3: NOfSets 0, one performed set: its planned blob stays, its performed converts
inline const char kRows[] = R"(
INSERT INTO TrExercs VALUES (1, 10, 'Squat', 2, X'070064000A00FBFFB10108000000', 1);
INSERT INTO TrExercs VALUES (2, 10, 'Squat', 1, X'0000640000000000', 2);
INSERT INTO TrExercs VALUES (3, 11, 'Bench', 0, X'0000', 1);
INSERT INTO TrExercs VALUES (4, 12, NULL, 1, X'00000A0000000000', 1);
INSERT INTO TrExercs VALUES (5, 12, NULL, 1, X'0000010000000000', 1);
INSERT INTO HiExercs VALUES (1, 20, 'Row', 1, 1, X'0A000300FFFF', X'DC00010002000300040000', X'AA', 1);
INSERT INTO HiExercs VALUES (2, 20, 'Row', 1, 0, X'010000000000', NULL, NULL, 1);
INSERT INTO HiExercs VALUES (3, 21, 'Dip', 0, 1, X'', X'0A000000000000000000', NULL, 1);
INSERT INTO P_MaxTest VALUES (1, 'Squat', 100, 1);
INSERT INTO P_MaxTest VALUES (1, 'Squat', 100, 2);
INSERT INTO P_MaxTest VALUES (2, NULL, 433, 1);
INSERT INTO SCTempl VALUES ('A', 10);
INSERT INTO SCTempl VALUES ('A', 1);
INSERT INTO SCTempl VALUES (NULL, 2);
INSERT INTO TrProgs VALUES (1, 'P1', 1000);
INSERT INTO TrProgs VALUES (2, 'P2', NULL);
INSERT INTO SpSet VALUES (5, 220, NULL, -1);
INSERT INTO SpSet VALUES (5, 20000, 2, 0);
INSERT INTO Log (ID, OwnerName) VALUES (41, 'earlier');
INSERT INTO Persons VALUES (1, 'Ann');
)";

// Rows the passes visit: TrExercs 4, HiExercs 3, P_MaxTest 2, SCTempl 3, TrProgs 2, SpSet 2.
inline constexpr int kVisitedRows = 16;

// Creates the fixture at `path`, with a smart.ini naming `unit` when it is not empty.
inline void Create(const std::string& path, const std::string& unit = "kg") {
    testsupport::ExecSql(path, std::string(kSchema) + kRows);
    if (!unit.empty()) {
        testsupport::ExecSql(path,
                             "INSERT INTO SFiles VALUES ('smart.ini', CAST('[Training Program]\r\n"
                             "QelLoadUnits=" +
                                 unit + "\r\n' AS BLOB));");
    }
}

}  // namespace fixture
