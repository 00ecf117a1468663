/*
 * Checks the two records a conversion leaves beside the converted loads: a last row "gram" in
 * QelDBSettings, which marks the file as converted, and one row in Log that names the old unit.
 * The tests build the fixture database in a temporary folder, change it with SQL where a case
 * needs it, run the conversion and read the tables back. Where a record cannot be written, kept or
 * read, the test takes a digest after its setup and compares it after the run, because such a
 * failure must undo the loads as well.
 */
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::ExecSql;
using testsupport::QueryColumn;
using Values = std::vector<std::string>;

namespace {

// A state of the marker table before the run, and the rows it must hold afterwards in the order
// they were inserted.
struct MarkerCase {
    const char* name;
    const char* setup;  // run on the fixture before converting
    Values markerRowsAfter;
};

// Existing rows are kept and "gram" is added behind them. The comparison heeds case: "GRAM" does
// not count as the marker, and since a TEXT key compares byte by byte by default, "gram" can be
// stored next to it.
const MarkerCase kMarkerCases[] = {
    {"NoTable", "", {"gram"}},
    {"EmptyTable", "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );", {"gram"}},
    {"OtherUnit",
     "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );"
     "INSERT INTO QelDBSettings VALUES ('kg');",
     {"kg", "gram"}},
    {"DiffersOnlyInCase",
     "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );"
     "INSERT INTO QelDBSettings VALUES ('GRAM');",
     {"GRAM", "gram"}},
};

class UnitMarker : public ::testing::TestWithParam<MarkerCase> {};

}  // namespace

TEST_P(UnitMarker, EndsWithGramAsTheLastRow) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // The empty setup leaves QelDBSettings out altogether, so the conversion has to create the
    // table itself.
    if (*GetParam().setup) ExecSql(db, GetParam().setup);

    const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    // The key is a TEXT column, so the rowid is separate from it and grows with each insert here;
    // ordering by it shows which row came last.
    EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings ORDER BY rowid"),
              GetParam().markerRowsAfter);
}

// The prefix makes these tests run as Marker/UnitMarker, a different suite from the plain
// TEST(UnitMarker, ...) tests below. Without it the two kinds would clash, as they use different
// fixture classes.
INSTANTIATE_TEST_SUITE_P(Marker, UnitMarker, ::testing::ValuesIn(kMarkerCases),
                         [](const auto& each) { return std::string(each.param.name); });

TEST(LogRecord, IsNumberedAfterTheLargestIdAndNamesTheUnit) {
    struct Case {
        gs::Unit unit;
        const char* priorRows;
        const char* expectedId;
        const char* description;
    };
    // With IDs 41 and 7 the next one is 42. The 7 is inserted last on purpose: numbering after the
    // newest row instead of the largest ID would give 8. An empty table starts at 1.
    const Case cases[] = {
        {gs::Unit::Kilograms, "", "1", "QEL Gramshift changed kg to grams to database."},
        {gs::Unit::Pounds, "INSERT INTO Log (ID) VALUES (41); INSERT INTO Log (ID) VALUES (7);",
         "42", "QEL Gramshift changed lb to grams to database."},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        // The fixture brings its own Log row with ID 41, which would decide the number in both
        // cases.
        ExecSql(db, std::string("DELETE FROM Log;") + c.priorRows);

        testsupport::RunConversion(db, {.unit = c.unit});

        // Joining with || gives NULL as soon as one part is NULL, so a match also shows that all
        // twelve columns are filled. Time is compared by its type only, because its value changes
        // with each run; the next test checks the value.
        const Values row = QueryColumn(
            db,
            "SELECT ID || '|' || OwnerID || '|' || OwnerName || '|' || typeof(Time) || '|' || "
            "SubjectID || '|' || SubjectType || '|' || SubjectName || '|' || TargetType || "
            "'|' || TargetID || '|' || TargetName || '|' || ActionID || '|' || "
            "ActionDescription FROM Log WHERE OwnerName = 'QEL Gramshift'");
        // Also stands in for a check of the outcome: a run that was rolled back would leave no
        // such row.
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0], std::string(c.expectedId) +
                              "|1|QEL Gramshift|real|0|5|QEL Gramshift|5|5|QEL Gramshift|2|" +
                              c.description);
    }
}

TEST(LogRecord, TimeIsTodaysDayCount) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);

    testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    // The day count since 1899-12-30 equals the local Julian day minus 2415018.5.
    const Values delta = QueryColumn(
        db,
        "SELECT abs(Time - (julianday('now', 'localtime') - 2415018.5)) < 0.01 FROM Log "
        "WHERE OwnerName = 'QEL Gramshift'");
    // The query answers 1 when the two times are less than 0.01 day, or 14.4 minutes, apart. That
    // leaves room for the time between the run and this query, yet a time in UTC would be caught
    // wherever local time differs by an hour or more.
    EXPECT_EQ(delta, Values{"1"});
}

TEST(UnitMarker, AMarkerThatCannotBeWrittenFailsTheWholeConversion) {
    // "gram" is there but not last: the insert is refused, and a file that
    // would read as unconverted must not keep converted loads.
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // The primary key refuses a second "gram", while "kg" in the last row keeps the file from
    // reading as converted.
    ExecSql(db,
            "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );"
            "INSERT INTO QelDBSettings VALUES ('gram'); INSERT INTO QelDBSettings VALUES ('kg');");
    const std::string before = testsupport::DigestDatabase(db);

    const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.lines.back(), "Canceling changes.");
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}

// Whether the file is converted must be known before anything is written: a
// marker whose read fails (here a view that cannot be evaluated) is no answer,
// and certainly not "not converted".
TEST(UnitMarker, AMarkerThatCannotBeReadStopsTheRunBeforeTheFirstWrite) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // Creating the view succeeds because nothing is evaluated yet. Reading it fails: the smallest
    // 64-bit integer has no positive counterpart, so abs() raises "integer overflow".
    ExecSql(db,
            "CREATE VIEW QelDBSettings AS SELECT abs(-9223372036854775807 - 1) AS SC_LoadUnit;");
    const std::string before = testsupport::DigestDatabase(db);

    const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_NE(result.failureReason.find("settings could not be read (integer overflow)"),
              std::string::npos)
        << result.failureReason;
    // No pass may even have been announced, which shows that the run stopped ahead of the tables
    // and did not merely undo them.
    for (const std::string& line : result.lines)
        EXPECT_EQ(line.find("Starting to edit"), std::string::npos) << line;
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}

// The Log row is the conversion's record: a file converted without it, or
// with a row other than the one written, fails verification. Every such
// table makes the whole conversion fail, rolled back, with the table's reason.
TEST(LogRecord, ARowTheTableRefusesOrAltersFailsTheWholeConversion) {
    struct Case {
        const char* name;
        const char* setup;
        const char* reason;  // found in the failure reason, after its "Log"
    };
    // Success of the INSERT is not enough. RAISE(IGNORE) skips the row without an error, and the
    // echo trigger adds a second one, so the number of changes gives them away. A TEXT column
    // stores the number 42 as the text "42", which only reading the row back reveals. After
    // 2147483647, the largest signed 32-bit value, there is no next ID.
    const Case cases[] = {
        {"no Log table", "DROP TABLE Log;", "no such table: Log"},
        {"a column the row needs is missing", "ALTER TABLE Log DROP COLUMN TargetName;",
         "has no column named TargetName"},
        {"an extra NOT NULL column",
         "CREATE TABLE Log2 (ID INTEGER, OwnerID INTEGER, OwnerName TEXT, Time REAL, "
         "SubjectID INTEGER, SubjectType INTEGER, SubjectName TEXT, TargetType INTEGER, "
         "TargetID INTEGER, TargetName TEXT, ActionID INTEGER, ActionDescription TEXT, "
         "Site TEXT NOT NULL); DROP TABLE Log; ALTER TABLE Log2 RENAME TO Log;",
         "NOT NULL constraint failed: Log.Site"},
        {"a trigger that aborts",
         "CREATE TRIGGER no_audit BEFORE INSERT ON Log "
         "BEGIN SELECT RAISE(ABORT, 'audit rows are closed'); END;",
         "audit rows are closed"},
        {"a trigger that drops the row",
         "CREATE TRIGGER quiet BEFORE INSERT ON Log BEGIN SELECT RAISE(IGNORE); END;",
         "made other changes than writing the one row"},
        {"a trigger that writes a second row",
         "CREATE TRIGGER echo AFTER INSERT ON Log WHEN new.OwnerName = 'QEL Gramshift' "
         "BEGIN INSERT INTO Log (ID, OwnerName) VALUES (new.ID + 1, 'echo'); END;",
         "made other changes than writing the one row"},
        {"an ID column that keeps text",
         "CREATE TABLE Log2 (ID TEXT, OwnerID INTEGER, OwnerName TEXT, Time REAL, "
         "SubjectID INTEGER, SubjectType INTEGER, SubjectName TEXT, TargetType INTEGER, "
         "TargetID INTEGER, TargetName TEXT, ActionID INTEGER, ActionDescription TEXT); "
         "DROP TABLE Log; ALTER TABLE Log2 RENAME TO Log;",
         "does not keep the row as it was written"},
        {"the largest ID has no next one",
         "INSERT INTO Log (ID, OwnerName) VALUES (2147483647, 'x');",
         "no ID could be given to the row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        ExecSql(db, c.setup);
        // The digest follows the setup, so the altered Log table and its triggers are part of what
        // must come back unchanged.
        const std::string before = testsupport::DigestDatabase(db);

        const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

        EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
        // The reason has to name the table as well as the cause.
        EXPECT_NE(result.failureReason.find("Log: "), std::string::npos) << result.failureReason;
        EXPECT_NE(result.failureReason.find(c.reason), std::string::npos) << result.failureReason;
        EXPECT_EQ(result.lines.back(), "Canceling changes.");
        EXPECT_EQ(testsupport::DigestDatabase(db), before);
    }
}

TEST(LogRecord, ColumnsTheRowDoesNotNameAreNoObstacle) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // SQLite accepts a new NOT NULL column only with a default other than NULL, and the same
    // default then fills the column when the Log row is inserted without naming it. Contrast the
    // Site column without a default above, which stops the run.
    ExecSql(db,
            "ALTER TABLE Log ADD COLUMN Note TEXT; "
            "ALTER TABLE Log ADD COLUMN Site TEXT NOT NULL DEFAULT 'main';");

    const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(QueryColumn(db, "SELECT Site FROM Log WHERE OwnerName = 'QEL Gramshift'"),
              Values{"main"});
}

// A trigger that rewrites the marker: the file would read as "kg" and be
// converted again, so the insert's success is not enough.
TEST(UnitMarker, AMarkerAlteredAfterItWasWrittenIsAFailureWithARealReason) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // The trigger fires after the row is in, so the INSERT itself reports success and only reading
    // the marker back shows "kg".
    ExecSql(db,
            "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );"
            "CREATE TRIGGER keep_kg AFTER INSERT ON QelDBSettings "
            "BEGIN UPDATE QelDBSettings SET SC_LoadUnit = 'kg' WHERE rowid = new.rowid; END;");
    const std::string before = testsupport::DigestDatabase(db);

    const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    // "not an error" is SQLite's text for a connection whose last call succeeded. It would turn up
    // here if the reason were taken from the engine, which has nothing to report; the reason must
    // quote the value found instead.
    EXPECT_EQ(result.failureReason.find("not an error"), std::string::npos) << result.failureReason;
    EXPECT_NE(result.failureReason.find("\"kg\""), std::string::npos) << result.failureReason;
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}
