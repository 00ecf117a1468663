/*
 * Runs whole conversions on the fixture database and checks what they leave behind: the converted
 * bytes and numbers, the action lines, the progress counter, the messages and the outcome. The
 * tests of failures and aborts share one pattern: they take a digest after the setup, run the
 * conversion, then require the same digest, so that a stop in one pass also undoes the passes
 * before it. The later tests hook into the run through its options, with an observer that throws
 * or a check that decides on the commit while the transaction is still open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "ClientFixture.h"
#include "conversion/proof/ProofBeforeCommit.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::QueryColumn;
using testsupport::RunConversion;
using testsupport::RunOptions;
using Values = std::vector<std::string>;

namespace {

// The expected content after a run in one unit. Each list has one entry per stored row in table
// order, except spSet, which has three per row.
struct UnitCase {
    gs::Unit unit;
    // Sixteen-bit fields grow to 32 bits and only the load is multiplied. In kg the set (100, 10,
    // -5) becomes A0860100 0A000000 FBFFFFFF: 100000 little-endian, then 10 and -5 with the sign
    // extended. TrExercs keeps its header in front, 0700 becoming 07000000. A single planned
    // HiExercs set of 6 bytes becomes 16, its three fields and four zero bytes; a performed set
    // has five fields before the zeros.
    Values trExercs, hiPlanned, hiPerformed, maxTest, scTempl, trProgs, spSet;
};

// Expected bytes and grams worked out by hand from the fixture's stored values.
const UnitCase kUnitCases[] = {
    {gs::Unit::Kilograms,
     {"07000000A08601000A000000FBFFFFFF689B06000800000000000000", "0000640000000000", "0000",
      "00000000102700000000000000000000", "00000000E80300000000000000000000"},
     {"1027000003000000FFFFFFFF00000000", "E8030000000000000000000000000000", ""},
     {"605B03000100000002000000030000000400000000000000", "00000000",
      "102700000000000000000000000000000000000000000000"},
     {"100000", "100", "433000"},
     {"10000", "1000", "2000"},
     {"1000000", "0"},
     {"220000", "0", "-1000", "20000000", "2000", "0"}},
    {gs::Unit::Pounds,
     {"070000002FB100000A000000FBFFFFFF36FF02000800000000000000", "0000640000000000", "0000",
      "00000000B81100000000000000000000", "00000000C60100000000000000000000"},
     {"B811000003000000FFFFFFFF00000000", "C6010000000000000000000000000000", ""},
     {"CE8501000100000002000000030000000400000000000000", "00000000",
      "B81100000000000000000000000000000000000000000000"},
     {"45359", "100", "196406"},
     {"4536", "454", "907"},
     {"453592", "0"},
     {"99790", "0", "-453", "9071848", "907", "0"}},
};

class ConvertUnits : public ::testing::TestWithParam<UnitCase> {};

}  // namespace

// The rows that must not change matter as much as the others: company 2 in TrExercs, CompanyType 2
// in P_MaxTest and a count of 0 all keep their stored values. The repeated names and programs
// would expose a row that is converted twice.
TEST_P(ConvertUnits, ConvertsEveryLoadExactlyOnceByItsOwnValues) {
    const UnitCase& expected = GetParam();
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);

    const auto result = RunConversion(db, {.unit = expected.unit});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    // Visited rows are counted, not written ones: TrExercs row 3 has no sets and is left as it is,
    // but still counts towards the 16.
    EXPECT_EQ(result.rowsDone, fixture::kVisitedRows);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(QueryColumn(db, "SELECT hex(ExerciseData) FROM TrExercs ORDER BY ID"),
              expected.trExercs);
    EXPECT_EQ(QueryColumn(db, "SELECT hex(ExerciseData) FROM HiExercs ORDER BY ID"),
              expected.hiPlanned);
    // Row 2 has a NULL blob and a performed count of 0; it is not skipped but written as four zero
    // bytes.
    EXPECT_EQ(QueryColumn(db, "SELECT hex(Perf_ExerciseData) FROM HiExercs ORDER BY ID"),
              expected.hiPerformed);
    EXPECT_EQ(QueryColumn(db, "SELECT Load FROM P_MaxTest ORDER BY rowid"), expected.maxTest);
    // Pounds are rounded to whole grams: 10 lb is about 4535.92 and gives 4536, 1 lb gives 454 and
    // 2 lb give 907.
    EXPECT_EQ(QueryColumn(db, "SELECT IncreaseLoad FROM SCTempl ORDER BY rowid"), expected.scTempl);
    // A NULL load becomes 0 here, as does the NULL WeightStart in SpSet.
    EXPECT_EQ(QueryColumn(db, "SELECT QelLoadUpdate FROM TrProgs ORDER BY rowid"),
              expected.trProgs);
    // Each SpSet row arrives as one text such as "220000,0,-1000" and is cut at its commas into
    // three entries. In pounds AULoad -1 becomes -453, while +1 elsewhere becomes 454: the
    // expected values fit adding 0.5 and cutting off the fraction, since -453.59 + 0.5 is -453.09.
    Values spSet;
    for (const auto& row :
         QueryColumn(db,
                     "SELECT WeightLoss || ',' || IFNULL(WeightStart,'NULL') || ',' || AULoad "
                     "FROM SpSet ORDER BY rowid")) {
        size_t start = 0;
        // Stops when no comma is left, so the last part still has to be added after the loop.
        for (size_t comma; (comma = row.find(',', start)) != std::string::npos; start = comma + 1)
            spSet.push_back(row.substr(start, comma - start));
        spSet.push_back(row.substr(start));
    }
    EXPECT_EQ(spSet, expected.spSet);
    // The untouched bytes of a HiExercs row stay as they were.
    EXPECT_EQ(QueryColumn(db, "SELECT hex(ParametersData) FROM HiExercs WHERE ID = 1"),
              Values{"AA"});
}

INSTANTIATE_TEST_SUITE_P(KilogramsAndPounds, ConvertUnits, ::testing::ValuesIn(kUnitCases));

// The expected list is the complete one, so an extra line, such as a note on an unchanged row,
// would fail the test too.
TEST(ConversionRun, PostsThePassLinesInOrderAndCountsEveryVisitedRow) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);

    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

    const Values expected = {
        "Starting to edit TrExercs table...",  "Edited TrExercs ok. Rows affected = 4",
        "Starting to edit HiExercs table...",  "Edited HiExercs ok. Rows affected = 3",
        "Starting to edit P_MaxTest table...", "Edited P_MaxTest ok. Rows affected = 2",
        "Starting to edit SCTempl table...",   "Edited SCTempl ok. Rows affected = 3",
        "Starting to edit TrProgs table...",   "Edited TrProgs ok. Rows affected = 2",
        "Starting to edit SpSet table...",     "Edited SpSet ok. Rows affected = 2",
        "Conversion finished successfully."};
    // TrExercs reports 4 although 3 of its rows are written, because "Rows affected" counts the
    // visited ones.
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.counter, "16 / 16");
}

// The window hands progress over at most every 50 ms; however long the
// interval, a line must never appear ahead of the rows it reports.
TEST(ConversionRun, AThrottledCounterIsCurrentWheneverALineAppears) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);

    // An hour never runs out during the test, so the throttle alone would hold back each later
    // update. What the counter shows next to a line must have been brought up to date for that
    // line.
    const auto result =
        RunConversion(db, {.unit = gs::Unit::Kilograms, .progressInterval = std::chrono::hours(1)});

    Values edited;
    for (size_t i = 0; i < result.lines.size(); ++i) {
        // countersAtLines has the counter as it stood when the line with the same index appeared.
        if (result.lines[i].rfind("Edited ", 0) == 0) edited.push_back(result.countersAtLines[i]);
    }
    // Running sums of the passes: 4, then 4 + 3 = 7, + 2 = 9, + 3 = 12, + 2 = 14 and + 2 = 16.
    const Values expected = {"4 / 16", "7 / 16", "9 / 16", "12 / 16", "14 / 16", "16 / 16"};
    EXPECT_EQ(edited, expected);
    EXPECT_EQ(result.counter, "16 / 16");
}

namespace {

// An abort at a given point of the run and the action lines that must close it.
struct AbortCase {
    const char* name;
    int32_t abortAfterRows;  // rows done over all passes when Abort is clicked
    Values tail;             // the last lines of the action list
};

// The abort point counts over the whole run, the reported row within its pass. After 5 rows
// TrExercs has used up 4, so HiExercs stops at row 1. After 10 rows the first three passes account
// for 4 + 3 + 2 = 9, so SCTempl stops at row 1.
const AbortCase kAbortCases[] = {
    {"BeforeTheFirstRow",
     0,
     {"Starting to edit TrExercs table...", "Aborted by user",
      "Error in Editing TrExercs table. Error at Row  = 0", "Canceling changes."}},
    {"InsideTheBlobPass",
     5,
     {"Starting to edit HiExercs table...", "Aborted by user",
      "Error in Editing HiExercs table. Error at Row  = 1", "Canceling changes."}},
    {"InsideAScalarPass",
     10,
     {"Starting to edit SCTempl table...", "Aborted by user",
      "Error in Editing SCTempl table. Error at Row  = 1", "Canceling changes."}},
};

class AbortAtRow : public ::testing::TestWithParam<AbortCase> {};

}  // namespace

// An abort in a later pass must also take back the passes that had already finished, which the
// digest of the whole database shows.
TEST_P(AbortAtRow, RollsEverythingBackAndSaysWhere) {
    const AbortCase& abort = GetParam();
    // As one statement per pass, and row by row where that cannot be prepared.
    for (const bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow ? "row by row" : "one statement");
        // A new folder and database for each way of running, so the second run does not depend on
        // what the first one left.
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        const std::string before = testsupport::DigestDatabase(db);

        const auto result = RunConversion(db, {.unit = gs::Unit::Pounds,
                                               .abortAfterRows = abort.abortAfterRows,
                                               .rowByRow = rowByRow});

        EXPECT_EQ(result.outcome, ConversionOutcome::Aborted);
        // Ends the test here if there are too few lines, since the tail below would otherwise
        // start before the first one.
        ASSERT_GE(result.lines.size(), abort.tail.size());
        const Values tail(result.lines.end() - static_cast<long>(abort.tail.size()),
                          result.lines.end());
        EXPECT_EQ(tail, abort.tail);
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Abort, AbortAtRow, ::testing::ValuesIn(kAbortCases),
                         [](const auto& each) { return std::string(each.param.name); });

TEST(ConversionRun, AStopRequestedBeforeTheStartConvertsNothing) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    const std::string before = testsupport::DigestDatabase(db);

    // No unit is given, so the run uses the default of its options; the stop has to win before a
    // row is touched.
    const auto result = RunConversion(db, {.stopBeforeStart = true});

    EXPECT_EQ(result.outcome, ConversionOutcome::Aborted);
    EXPECT_EQ(result.rowsDone, 0);
    // Only finished passes are ruled out. A "Starting to edit" line would not fail this check.
    EXPECT_EQ(std::count_if(result.lines.begin(), result.lines.end(),
                            [](const std::string& line) { return line.rfind("Edited ", 0) == 0; }),
              0);
    // The connection must not be left inside an open transaction, even though there was nothing to
    // undo.
    EXPECT_FALSE(result.leftInTransaction);
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}

TEST(ConversionRun, AWriteThatFailsRollsBackEverythingAndReportsIt) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // The fifth write of the conversion (HiExercs row 1) is refused.
    testsupport::ExecSql(db,
                         "CREATE TRIGGER refuse BEFORE UPDATE ON HiExercs WHEN OLD.ID = 1 "
                         "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");
    const std::string before = testsupport::DigestDatabase(db);

    // TrExercs has been converted by the time HiExercs is refused, so an unchanged digest proves
    // that an earlier pass is undone as well.
    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_NE(result.failureReason.find("refused by trigger"), std::string::npos);
    const Values tail(result.lines.end() - 4, result.lines.end());
    // Row 0 although the first row had been reached: the number says how many rows of the pass
    // were finished before the failure.
    EXPECT_EQ(tail, (Values{"Starting to edit HiExercs table...",
                            "Error in Editing HiExercs table. Error at Row  = 0",
                            "refused by trigger", "Canceling changes."}));
    EXPECT_EQ(
        std::count(result.lines.begin(), result.lines.end(), "Conversion finished successfully."),
        0);
    EXPECT_EQ(testsupport::DigestDatabase(db), before);  // no Log row, no marker either
}

// Without triggers the engine writes each row right after visiting it; the
// row that fails has been counted already, and must not count as done.
TEST(ConversionRun, AWriteRefusedOnALaterRowSaysHowManyRowsCameBefore) {
    // Both ways of running must name the same row, although they notice the refused write at
    // different points.
    for (const bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow ? "row by row" : "one statement");
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        // Row 3's 3000 kg is refused as grams; rows 1 and 2 are written before it.
        testsupport::ExecSql(db,
                             "DROP TABLE TrProgs;"
                             "CREATE TABLE TrProgs (ID INTEGER PRIMARY KEY, Name TEXT, "
                             "QelLoadUpdate INTEGER CHECK (QelLoadUpdate < 2000000));"
                             "INSERT INTO TrProgs VALUES (1, 'P1', 1000), (2, 'P2', NULL), "
                             "(3, 'P3', 3000), (4, 'P4', 1);");
        const std::string before = testsupport::DigestDatabase(db);

        // Row 1 becomes 1000000 and row 2, a NULL, becomes 0; both pass the check on the column.
        // Row 3 becomes 3000000, which is not below 2000000, so two rows came before the failure.
        const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms, .rowByRow = rowByRow});

        EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
        ASSERT_GE(result.lines.size(), 4u);
        const Values tail(result.lines.end() - 4, result.lines.end());
        EXPECT_EQ(tail, (Values{"Starting to edit TrProgs table...",
                                "Error in Editing TrProgs table. Error at Row  = 2",
                                "CHECK constraint failed: QelLoadUpdate < 2000000",
                                "Canceling changes."}));
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    }
}

// A NULL count is read as 0. The missing performed blob is then no contradiction and earns no
// line, unlike a NULL blob whose count is above 0.
TEST(ConversionRun, ANullSetCountMeansNoSets) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // Planned set (10, 3, -1); no performed sets, their count NULL.
    testsupport::ExecSql(db,
                         "INSERT INTO HiExercs VALUES "
                         "(4, 22, 'Row', 1, NULL, X'0A000300FFFF', NULL, NULL, 1);");

    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    // The planned set still converts: 10 kg gives 10000, stored as 10270000, then 3, then -1 with
    // its sign extended, then four zero bytes.
    EXPECT_EQ(QueryColumn(db, "SELECT hex(ExerciseData) FROM HiExercs WHERE ID = 4"),
              Values{"1027000003000000FFFFFFFF00000000"});
    for (const auto& line : result.lines)
        EXPECT_EQ(line.find("left unchanged"), std::string::npos) << line;
}

// Any code but kg and lb would go through the pound rule: the worker refuses it.
TEST(ConversionRun, AnUnknownUnitChangesNothing) {
    for (const gs::Unit unit :
         {gs::Unit::Unknown, static_cast<gs::Unit>(3), static_cast<gs::Unit>(-1)}) {
        // The last two values have no name of their own, so the trace shows the number.
        SCOPED_TRACE(gs::UnitNumber(unit));
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        const std::string before = testsupport::DigestDatabase(db);

        const auto result = RunConversion(db, {.unit = unit});

        EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
        EXPECT_NE(result.failureReason.find("kg or lb"), std::string::npos) << result.failureReason;
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    }
}

// A table that is absent is skipped with one message, and the run still completes. A table that
// exists but cannot be read or written stops it, as a later test shows.
TEST(ConversionRun, AMissingTableShowsOneEngineErrorAndTheRestConverts) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    testsupport::ExecSql(db, "DROP TABLE TrProgs;");

    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(result.messages, Values{"ConvertThread:874 no such table: TrProgs"});
    // The next pass has to be announced right behind the missing one: TrProgs gets neither an
    // "Edited" line nor an error line.
    const auto start =
        std::find(result.lines.begin(), result.lines.end(), "Starting to edit TrProgs table...");
    ASSERT_NE(start, result.lines.end());
    EXPECT_EQ(*(start + 1), "Starting to edit SpSet table...");
    EXPECT_EQ(QueryColumn(db, "SELECT AULoad FROM SpSet ORDER BY rowid"), (Values{"-1000", "0"}));
    // The file is marked as converted in spite of the missing table.
    EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings"), Values{"gram"});
}

// Covers the reasons for leaving a row alone. Such a row gets a line with its ID and its reason,
// still counts as visited, and does not keep the run from completing.
TEST(ConversionRun, RowsThatCannotBeConvertedSoundlyAreListedAndLeftUnchanged) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    testsupport::ExecSql(db, R"(
        INSERT INTO TrExercs VALUES (6, 13, 'Short', 2, X'0000640000000000', 1);
        INSERT INTO TrExercs VALUES (7, 13, 'Negative', -1, X'00006400', 1);
        INSERT INTO HiExercs VALUES (4, 22, 'NoPerf', 1, 2, X'010000000000', NULL, NULL, 1);
        INSERT INTO TrProgs VALUES (3, 'Huge', 3000000);
        INSERT INTO TrProgs VALUES (4, 'Text', 'eighty');
        INSERT INTO TrProgs VALUES (5, 'Real', 80.5);
        INSERT INTO TrProgs VALUES (6, 'Wide', 5000000000);)");

    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    // Two TrExercs sets need 2 + 2 * 6 = 14 bytes, but row 6 has 8. In TrProgs, 3000000 kg would
    // be 3000000000 g, above the 32-bit limit of 2147483647, and 5000000000 is too large even
    // before the conversion. Both tables report 6 rows, which includes the unchanged ones: 4 + 2
    // and 2 + 4.
    for (const char* line :
         {"Row 6 of TrExercs left unchanged: blob shorter than its count.",
          "Row 7 of TrExercs left unchanged: negative count.",
          "Row 4 of HiExercs partly left unchanged: Perf_ExerciseData is NULL but "
          "Perf_NOfSets > 0.",
          "Row 3 of TrProgs left unchanged: QelLoadUpdate does not fit in 32 bits as grams.",
          "Row 4 of TrProgs left unchanged: QelLoadUpdate is not a whole number.",
          "Row 5 of TrProgs left unchanged: QelLoadUpdate is not a whole number.",
          "Row 6 of TrProgs left unchanged: QelLoadUpdate does not fit in 32 bits as grams.",
          "Edited TrExercs ok. Rows affected = 6", "Edited TrProgs ok. Rows affected = 6"}) {
        EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), line), result.lines.end())
            << line;
    }
    // A refused blob stays in its 16-bit form, byte for byte; no part of it is converted.
    EXPECT_EQ(
        QueryColumn(db, "SELECT hex(ExerciseData) FROM TrExercs WHERE ID IN (6, 7) ORDER BY ID"),
        (Values{"0000640000000000", "00006400"}));
    // Its planned sets convert; the performed ones it cannot have stay as stored.
    EXPECT_EQ(QueryColumn(db,
                          "SELECT hex(ExerciseData) || ',' || IFNULL(Perf_ExerciseData, "
                          "'NULL') FROM HiExercs WHERE ID = 4"),
              Values{"E8030000000000000000000000000000,NULL"});
    // 80.500000 is the stored 80.5 as QueryColumn prints a real number. An INTEGER column in
    // SQLite keeps text and fractions that it cannot turn into whole numbers, which is how such
    // values get there.
    EXPECT_EQ(QueryColumn(db, "SELECT QelLoadUpdate FROM TrProgs WHERE ID >= 3 ORDER BY ID"),
              (Values{"3000000", "eighty", "80.500000", "5000000000"}));
}

TEST(ConversionRun, ListsAtMostTwentyRowsPerPassThenSumsUpTheRest) {
    struct Case {
        int unchangedRows;
        const char* summary;  // null: no summary line
    };
    // The cases sit around the limit: 20 rows are all listed without a summary, 21 leave one over
    // and need the singular, and 25 leave five.
    const Case cases[] = {
        {20, nullptr},
        {21, "1 more row of SCTempl left unchanged."},
        {25, "5 more rows of SCTempl left unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unchangedRows) + " rows left unchanged");
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        std::string inserts;
        // "x" is not a whole number, so each of these rows is left unchanged.
        for (int i = 0; i < c.unchangedRows; ++i)
            inserts += "INSERT INTO SCTempl VALUES ('T', 'x');";
        testsupport::ExecSql(db, inserts);

        const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

        // Counts the lines that contain the given text.
        const auto having = [&](const char* part) {
            return std::count_if(result.lines.begin(), result.lines.end(), [&](const auto& line) {
                return line.find(part) != std::string::npos;
            });
        };
        // The colon belongs to the lines for single rows, which go on with a reason. The summary
        // ends in a full stop instead and is not counted here.
        EXPECT_EQ(having("of SCTempl left unchanged:"), 20);
        // Matches "1 more row" as well as "5 more rows".
        EXPECT_EQ(having(" more row"), c.summary != nullptr ? 1 : 0);
        if (c.summary != nullptr) {
            EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), c.summary),
                      result.lines.end());
        }
    }
}

TEST(ConversionRun, ProgressRunsOnPastATotalThatWasTooSmall) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);

    // The total is given as 10 while the passes visit 16 rows. It only serves the display: the
    // counter is neither capped at it nor is the run ended there.
    const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms, .totalRows = 10});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed);
    EXPECT_EQ(result.counter, "16 / 10");
}

// These tables exist in a form the pass cannot use. Skipping them like a missing table would mark
// a file as converted whose loads were not, so the run must fail and roll back.
TEST(ConversionRun, ATableThatIsThereButCannotBeReadStopsTheConversion) {
    struct Case {
        const char* name;
        const char* replacement;
    };
    // A WITHOUT ROWID table has no rowid, the second case has no IncreaseLoad column, and a view
    // can be read but not updated. The last case is an empty table in lower case: SQLite ignores
    // case in table names, so it counts as present, and the wrong column is reported even without
    // rows.
    const Case cases[] = {
        {"WithoutRowid",
         "CREATE TABLE SCTempl (Name TEXT PRIMARY KEY, IncreaseLoad INTEGER) WITHOUT ROWID;"
         "INSERT INTO SCTempl VALUES ('A', 5);"},
        {"OtherColumns",
         "CREATE TABLE SCTempl (Name TEXT, Increase INTEGER);"
         "INSERT INTO SCTempl VALUES ('A', 5);"},
        {"View",
         "CREATE TABLE Templates (Name TEXT, IncreaseLoad INTEGER);"
         "INSERT INTO Templates VALUES ('A', 5);"
         "CREATE VIEW SCTempl AS SELECT * FROM Templates;"},
        {"LowerCaseName", "CREATE TABLE sctempl (Name TEXT, Increase INTEGER);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        testsupport::ExecSql(db, std::string("DROP TABLE SCTempl;") + c.replacement);
        const std::string before = testsupport::DigestDatabase(db);

        const auto result = RunConversion(db, {.unit = gs::Unit::Kilograms});

        EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
        // The failure is reported once, not again for each step that follows from it.
        ASSERT_EQ(result.messages.size(), 1u);
        // The read's line, or for a view, which can be read, the write's.
        const std::string& message = result.messages[0];
        EXPECT_TRUE(message.rfind("ConvertThread:765 ", 0) == 0 ||
                    message.rfind("ConvertThread:825 ", 0) == 0)
            << message;
        // No row of the pass was finished, whether the read or the write was refused.
        EXPECT_NE(std::find(result.lines.begin(), result.lines.end(),
                            "Error in Editing SCTempl table. Error at Row  = 0"),
                  result.lines.end());
        EXPECT_EQ(result.lines.back(), "Canceling changes.");
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    }
}

namespace {

// A point in the run at which the observer throws, and the outcome that must follow.
struct ThrowingObserverCase {
    const char* name;
    const char* throwAtLine;  // the action line whose hand-over throws, by its start
    ConversionOutcome outcome;
};

// An observer that throws when it is handed a line: the conversion is outside
// the row loop then, between passes or after them.
const ThrowingObserverCase kThrowingObserverCases[] = {
    {"AtTheFirstPass", "Starting to edit TrExercs table...", ConversionOutcome::Failed},
    {"BetweenPasses", "Starting to edit P_MaxTest table...", ConversionOutcome::Failed},
    {"AfterTheLastPass", "Edited SpSet ok.", ConversionOutcome::Failed},
    // The commit has succeeded by then; it stays the outcome.
    {"AfterTheCommit", "Conversion finished successfully.", ConversionOutcome::Completed},
};

// The parameter picks the line at which the observer throws.
class ThrowingObserver : public ::testing::TestWithParam<ThrowingObserverCase> {};

}  // namespace

// An exception from the observer must neither escape the run nor leave its transaction open.
// Before the commit it becomes a failure that carries the exception's text and changes nothing.
TEST_P(ThrowingObserver, EndsWithAnHonestOutcomeAndNothingLeftOpen) {
    const ThrowingObserverCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    const std::string before = testsupport::DigestDatabase(db);

    RunOptions options{.unit = gs::Unit::Kilograms};
    options.onLine = [&c](const std::string& line) {
        // Compares only the beginning of the line, so "Edited SpSet ok." also matches the full
        // line with its row count.
        if (line.rfind(c.throwAtLine, 0) == 0) throw std::runtime_error("the screen went away");
    };
    const auto result = RunConversion(db, options);

    EXPECT_EQ(result.outcome, c.outcome) << result.failureReason;
    EXPECT_FALSE(result.leftInTransaction);
    if (c.outcome == ConversionOutcome::Failed) {
        EXPECT_NE(result.failureReason.find("the screen went away"), std::string::npos)
            << result.failureReason;
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    } else {
        // The data is already committed in this case, so the marker must be there; calling the run
        // failed would contradict the file.
        EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings"), Values{"gram"});
    }
}

INSTANTIATE_TEST_SUITE_P(HandOver, ThrowingObserver, ::testing::ValuesIn(kThrowingObserverCases),
                         [](const auto& each) { return std::string(each.param.name); });

// The check for the marker is repeated inside the transaction. Without it a second run would take
// grams for kilograms and multiply the loads by 1000 again.
TEST(ConversionRun, AFileConvertedSincePreparationIsLeftAloneInsideTheTransaction) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // What another run left, after this one was prepared.
    ASSERT_EQ(RunConversion(db, {.unit = gs::Unit::Kilograms}).outcome,
              ConversionOutcome::Completed);
    const std::string converted = testsupport::DigestDatabase(db);

    // The total is the one that applied before the first run, as a preparation made at that time
    // would have counted it.
    const auto again =
        RunConversion(db, {.unit = gs::Unit::Kilograms, .totalRows = fixture::kVisitedRows});

    EXPECT_EQ(again.outcome, ConversionOutcome::Failed);
    // This refusal has a kind of its own, so a caller can tell it from an engine failure without
    // reading the text.
    EXPECT_EQ(again.failure, FailureKind::AlreadyConverted);
    EXPECT_EQ(again.failureReason, "Database has already been converted!");
    // There is no "Starting to edit" line between the two, so the run was refused before its first
    // pass.
    EXPECT_EQ(again.lines, (Values{"Database has already been converted!", "Canceling changes."}));
    EXPECT_FALSE(again.leftInTransaction);
    EXPECT_EQ(testsupport::DigestDatabase(db), converted);
}

namespace {

// What the check before the commit does: let it go ahead, return a reason against it, or throw.
enum class CheckAnswer { Pass, Refuse, Throw };

// Pairs an answer of the check with the outcome it must lead to.
struct BeforeCommitCase {
    const char* name;
    CheckAnswer answer;
    ConversionOutcome outcome;
    const char* reason;  // part of the failure reason; null when it commits
};

// A returned reason and a thrown exception must end alike: a failed run that carries the text and
// leaves the file as it was.
const BeforeCommitCase kBeforeCommitCases[] = {
    {"PassesAndCommits", CheckAnswer::Pass, ConversionOutcome::Completed, nullptr},
    {"RefusesWithItsReason", CheckAnswer::Refuse, ConversionOutcome::Failed,
     "the loads do not match the backup"},
    {"ThrowsAndRollsBack", CheckAnswer::Throw, ConversionOutcome::Failed, "the proof broke"},
};

class BeforeCommit : public ::testing::TestWithParam<BeforeCommitCase> {};

}  // namespace

// The check gets the connection of the run itself, so it can see changes that are not committed
// yet. It records what it finds, and the test compares that after the run.
TEST_P(BeforeCommit, RunsOnTheOpenTransactionAfterTheRecordsAndDecidesTheCommit) {
    const BeforeCommitCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    const std::string before = testsupport::DigestDatabase(db);

    std::string markerSeen;
    bool inTransaction = false;
    RunOptions options{.unit = gs::Unit::Kilograms};
    options.beforeCommit = [&](sqlite3* handle,
                               gs::ConversionObserver&) -> std::optional<std::string> {
        // SQLite reports autocommit as 0 while a transaction is open.
        inTransaction = sqlite3_get_autocommit(handle) == 0;
        // Reads through the same handle; another connection would not see the marker before the
        // commit. Finding "gram" here shows that the check comes after the records are written.
        gs::db::Statement marker(handle, "SELECT SC_LoadUnit FROM QelDBSettings;");
        if (marker && marker.step() == SQLITE_ROW) markerSeen = marker.columnText(0);
        // Both ways of refusing come after the marker was read, so markerSeen is set in each case.
        if (c.answer == CheckAnswer::Throw) throw std::runtime_error(c.reason);
        if (c.answer == CheckAnswer::Refuse) return std::string(c.reason);
        // An empty optional means no objection, and the commit goes ahead.
        return std::nullopt;
    };
    const auto result = RunConversion(db, options);

    EXPECT_TRUE(inTransaction);
    EXPECT_EQ(markerSeen, "gram");
    EXPECT_EQ(result.outcome, c.outcome) << result.failureReason;
    EXPECT_FALSE(result.leftInTransaction);
    if (c.reason != nullptr) {
        EXPECT_NE(result.failureReason.find(c.reason), std::string::npos) << result.failureReason;
        // Whether the check returned a reason or threw, the failure is of the general kind and not
        // AlreadyConverted.
        EXPECT_EQ(result.failure, FailureKind::Engine);
        EXPECT_EQ(result.lines.back(), "Canceling changes.");
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    } else {
        EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings"), Values{"gram"});
    }
}

INSTANTIATE_TEST_SUITE_P(Check, BeforeCommit, ::testing::ValuesIn(kBeforeCommitCases),
                         [](const auto& each) { return std::string(each.param.name); });

// Abort pressed while the result is being proven against the backup: the
// proof ends early and the conversion is the user's abort, rolled back.
TEST(ProofBeforeCommit, AStopWhileProvingIsTheUsersAbort) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    const std::string backup = dir.File("backup.s3db");
    fixture::Create(db);
    // Copied before the run, so the backup still has the loads in kilograms for the proof to
    // compare with.
    std::filesystem::copy_file(db, backup);
    const std::string before = testsupport::DigestDatabase(db);

    RunOptions options{.unit = gs::Unit::Kilograms};
    options.beforeCommit = gs::proof::ProofStep(backup, gs::Unit::Kilograms);
    // The abort is triggered by the line that announces the proof. By then the passes are done,
    // but nothing is committed.
    options.abortAtLine = gs::proof::kProvingLine;
    const auto result = RunConversion(db, options);

    // Must not come out as Failed: a proof that was cut short by the user says nothing against the
    // converted loads.
    EXPECT_EQ(result.outcome, ConversionOutcome::Aborted) << result.failureReason;
    // Shows that the run got as far as the proof, so the abort did not come from an earlier step.
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), gs::proof::kProvingLine),
              result.lines.end());
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "Aborted by user"),
              result.lines.end());
    EXPECT_EQ(result.lines.back(), "Canceling changes.");
    EXPECT_FALSE(result.leftInTransaction);
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}
