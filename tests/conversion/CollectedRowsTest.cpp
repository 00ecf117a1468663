// Triggers on a converted table make SQLite collect a pass's rows before it
// writes them; the conversion must then write, abort and fail exactly as it
// does when each row is written right after it is read.

#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::QueryColumn;
using testsupport::RunConversion;
using Values = std::vector<std::string>;

namespace {

// Harmless triggers on every converted table.
const char kWatchingTriggers[] = R"(
CREATE TABLE Seen (TableName TEXT);
CREATE TRIGGER w1 AFTER UPDATE ON TrExercs BEGIN INSERT INTO Seen VALUES ('TrExercs'); END;
CREATE TRIGGER w2 AFTER UPDATE ON HiExercs BEGIN INSERT INTO Seen VALUES ('HiExercs'); END;
CREATE TRIGGER w3 AFTER UPDATE ON P_MaxTest BEGIN INSERT INTO Seen VALUES ('P_MaxTest'); END;
CREATE TRIGGER w4 AFTER UPDATE ON SCTempl BEGIN INSERT INTO Seen VALUES ('SCTempl'); END;
CREATE TRIGGER w5 AFTER UPDATE ON TrProgs BEGIN INSERT INTO Seen VALUES ('TrProgs'); END;
CREATE TRIGGER w6 AFTER UPDATE ON SpSet BEGIN INSERT INTO Seen VALUES ('SpSet'); END;
)";

// Every converted column of the fixture, as text.
Values ConvertedColumns(const std::string& db) {
    // The columns are strung together in a fixed order, so two databases with the same rows can be
    // compared with one EXPECT_EQ. The SpSet values can be joined with || because the conversion
    // turns a NULL weight into 0; a NULL left there would make the whole joined text NULL.
    Values all;
    for (const char* sql : {"SELECT hex(ExerciseData) FROM TrExercs ORDER BY rowid",
                            "SELECT hex(ExerciseData) FROM HiExercs ORDER BY rowid",
                            "SELECT hex(Perf_ExerciseData) FROM HiExercs ORDER BY rowid",
                            "SELECT Load FROM P_MaxTest ORDER BY rowid",
                            "SELECT IncreaseLoad FROM SCTempl ORDER BY rowid",
                            "SELECT QelLoadUpdate FROM TrProgs ORDER BY rowid",
                            "SELECT WeightLoss || ',' || WeightStart || ',' || AULoad FROM SpSet "
                            "ORDER BY rowid"}) {
        const Values column = QueryColumn(db, sql);
        all.insert(all.end(), column.begin(), column.end());
    }
    return all;
}

class CollectedRows : public ::testing::TestWithParam<gs::Unit> {};

}  // namespace

// Runs the same fixture with and without the watching triggers and requires the same lines, row
// count and converted values. The plain run's outcome needs no check of its own: its lines must
// equal those of a run that completed.
TEST_P(CollectedRows, ConvertEveryRowAsWithoutTriggers) {
    testsupport::TempDir dir;
    const std::string plain = dir.File("plain.s3db");
    const std::string watched = dir.File("watched.s3db");
    fixture::Create(plain);
    fixture::Create(watched);
    testsupport::ExecSql(watched, kWatchingTriggers);

    const auto expected = RunConversion(plain, {.unit = GetParam()});
    const auto result = RunConversion(watched, {.unit = GetParam()});

    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(result.lines, expected.lines);
    EXPECT_EQ(result.rowsDone, expected.rowsDone);
    EXPECT_EQ(ConvertedColumns(watched), ConvertedColumns(plain));
    // Each row that needs writing was written once: 3 + 3 + 2 + 3 + 2 + 2.
    EXPECT_EQ(QueryColumn(watched, "SELECT COUNT(*) FROM Seen"), Values{"15"});
}

// An instantiation covers each TEST_P of its suite, including the one defined below it, so both
// tests run for kg and for lb.
INSTANTIATE_TEST_SUITE_P(KilogramsAndPounds, CollectedRows,
                         ::testing::Values(gs::Unit::Kilograms, gs::Unit::Pounds));

// Where a pass cannot run as one statement it runs row by row, with the same result.
TEST_P(CollectedRows, RowByRowConvertsEveryRowAsOneStatementDoes) {
    testsupport::TempDir dir;
    const std::string oneStatement = dir.File("one.s3db");
    const std::string rowByRow = dir.File("rows.s3db");
    fixture::Create(oneStatement);
    fixture::Create(rowByRow);

    const auto expected = RunConversion(oneStatement, {.unit = GetParam()});
    // The fixture and the unit are the same in both runs, so a difference in the results can only
    // come from how the rows are written.
    const auto result = RunConversion(rowByRow, {.unit = GetParam(), .rowByRow = true});

    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(result.lines, expected.lines);
    EXPECT_EQ(result.rowsDone, expected.rowsDone);
    EXPECT_EQ(ConvertedColumns(rowByRow), ConvertedColumns(oneStatement));
}

namespace {

// One way for a run to end early in the HiExercs pass, with the last action lines it has to leave
// behind.
struct StopCase {
    const char* name;
    const char* trigger;     // besides the watching ones (with any rows it needs)
    int32_t abortAfterRows;  // -1: no abort
    Values tail;
};

// The row in the error line counts the finished rows of the current pass, not of the whole run.
// With an abort after 5 rows, TrExercs accounts for 4 of them, so HiExercs reports row 1. A
// refused row is not counted either: a refusal at ID 2 also gives 1.
const StopCase kStopCases[] = {
    {"AWriteFailsAfterAnotherRow",
     "CREATE TRIGGER refuse BEFORE UPDATE ON HiExercs WHEN OLD.ID = 2 "
     "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;",
     -1,
     {"Starting to edit HiExercs table...", "Error in Editing HiExercs table. Error at Row  = 1",
      "refused by trigger", "Canceling changes."}},
    // Row 4 is read again after every row was visited; the count of rows
    // before it is HiExercs's own (3), not TrExercs's (rows 1 and 3 there).
    {"AWriteFailsOnALaterRow",
     "INSERT INTO HiExercs VALUES (4, 22, 'Row', 1, 0, X'020000000000', NULL, NULL, 1);"
     "INSERT INTO HiExercs VALUES (5, 22, 'Row', 1, 0, X'030000000000', NULL, NULL, 1);"
     "CREATE TRIGGER refuse BEFORE UPDATE ON HiExercs WHEN OLD.ID = 4 "
     "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;",
     -1,
     {"Starting to edit HiExercs table...", "Error in Editing HiExercs table. Error at Row  = 3",
      "refused by trigger", "Canceling changes."}},
    {"AbortInsideTheBlobPass",
     "",
     5,
     {"Starting to edit HiExercs table...", "Aborted by user",
      "Error in Editing HiExercs table. Error at Row  = 1", "Canceling changes."}},
};

class CollectedRowsStop : public ::testing::TestWithParam<StopCase> {};

}  // namespace

// The watching triggers are in place in each case, so the rows are collected first; the stop must
// still be reported as if each row were written as it is read, and nothing may stay changed.
TEST_P(CollectedRowsStop, RollsBackAndSaysWhereAsWithoutTriggers) {
    const StopCase& stop = GetParam();
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    testsupport::ExecSql(db, std::string(kWatchingTriggers) + stop.trigger);
    // Taken after the triggers and extra rows are added, so they belong to the state the rollback
    // must restore.
    const std::string before = testsupport::DigestDatabase(db);

    const auto result =
        RunConversion(db, {.unit = gs::Unit::Pounds, .abortAfterRows = stop.abortAfterRows});

    // An abort count of 0 is a real abort before the first row, so the test is for >= 0; only -1
    // means that the run is expected to fail by itself.
    EXPECT_EQ(result.outcome,
              stop.abortAfterRows >= 0 ? ConversionOutcome::Aborted : ConversionOutcome::Failed);
    // Guards the next line: with fewer lines than the tail has, the iterator would point before
    // the first element.
    ASSERT_GE(result.lines.size(), stop.tail.size());
    const Values tail(result.lines.end() - static_cast<long>(stop.tail.size()), result.lines.end());
    EXPECT_EQ(tail, stop.tail);
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}

INSTANTIATE_TEST_SUITE_P(Stops, CollectedRowsStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& each) { return std::string(each.param.name); });
