#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::ExecSql;
using testsupport::QueryColumn;
using Values = std::vector<std::string>;

namespace {

struct MarkerCase {
    const char* name;
    const char* setup;  // run on the fixture before converting
    Values markerRowsAfter;
};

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
    if (*GetParam().setup) ExecSql(db, GetParam().setup);

    const auto result = testsupport::RunConversion(db, {.unitCode = 1});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings ORDER BY rowid"),
              GetParam().markerRowsAfter);
}

INSTANTIATE_TEST_SUITE_P(Marker, UnitMarker, ::testing::ValuesIn(kMarkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogRecord, IsNumberedAfterTheLargestIdAndNamesTheUnit) {
    struct Case {
        int32_t unitCode;
        const char* priorRows;
        const char* expectedId;
        const char* description;
    };
    const Case cases[] = {
        {1, "", "1", "QEL Gramshift changed kg to grams to database."},
        {2, "INSERT INTO Log (ID) VALUES (41); INSERT INTO Log (ID) VALUES (7);", "42",
         "QEL Gramshift changed lb to grams to database."},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string db = dir.File("client.s3db");
        fixture::Create(db);
        ExecSql(db, std::string("DELETE FROM Log;") + c.priorRows);

        testsupport::RunConversion(db, {.unitCode = c.unitCode});

        const Values row = QueryColumn(
            db, "SELECT ID || '|' || OwnerID || '|' || OwnerName || '|' || typeof(Time) || '|' || "
                "SubjectID || '|' || SubjectType || '|' || SubjectName || '|' || TargetType || "
                "'|' || TargetID || '|' || TargetName || '|' || ActionID || '|' || "
                "ActionDescription FROM Log WHERE OwnerName = 'QEL Gramshift'");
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

    testsupport::RunConversion(db, {.unitCode = 1});

    // The day count since 1899-12-30 equals the local Julian day minus 2415018.5.
    const Values delta = QueryColumn(
        db, "SELECT abs(Time - (julianday('now', 'localtime') - 2415018.5)) < 0.01 FROM Log "
            "WHERE OwnerName = 'QEL Gramshift'");
    EXPECT_EQ(delta, Values{"1"});
}

TEST(LogRecord, AMissingLogTableIsReportedAndTheMarkerIsStillWritten) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    ExecSql(db, "DROP TABLE Log;");

    const auto result = testsupport::RunConversion(db, {.unitCode = 1});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed);
    EXPECT_EQ(result.messages, Values{"ConvertThread:1104 no such table: Log"});
    EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings"), Values{"gram"});
}

TEST(UnitMarker, AMarkerThatCannotBeWrittenFailsTheWholeConversion) {
    // "gram" is there but not last: the insert is refused, and a file that
    // would read as unconverted must not keep converted loads.
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    ExecSql(db, "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );"
                "INSERT INTO QelDBSettings VALUES ('gram'); INSERT INTO QelDBSettings VALUES ('kg');");
    const std::string before = testsupport::DigestDatabase(db);

    const auto result = testsupport::RunConversion(db, {.unitCode = 1});

    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.lines.back(), "Canceling changes.");
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}

TEST(UnitMarker, AMarkerThatDoesNotReadBackAsGramFailsTheWholeConversion) {
    // The insert succeeds, but the file would read as "kg" and be converted again.
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    ExecSql(db, "CREATE TABLE QelDBSettings ( SC_LoadUnit TEXT(50) PRIMARY KEY );"
                "CREATE TRIGGER back_to_kg AFTER INSERT ON QelDBSettings BEGIN "
                "UPDATE QelDBSettings SET SC_LoadUnit = 'kg' WHERE rowid = NEW.rowid; END;");
    const std::string before = testsupport::DigestDatabase(db);

    const auto result = testsupport::RunConversion(db, {.unitCode = 1});

    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.lines.back(), "Canceling changes.");
    EXPECT_EQ(testsupport::DigestDatabase(db), before);
}

TEST(LogRecord, ARowTheLogTableRefusesDoesNotCostTheConversion) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    ExecSql(db, "CREATE TRIGGER no_audit BEFORE INSERT ON Log "
                "BEGIN SELECT RAISE(ABORT, 'audit rows are closed'); END;");

    const auto result = testsupport::RunConversion(db, {.unitCode = 1});

    EXPECT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(QueryColumn(db, "SELECT count(*) FROM Log WHERE OwnerName = 'QEL Gramshift'"),
              Values{"0"});
    EXPECT_EQ(QueryColumn(db, "SELECT SC_LoadUnit FROM QelDBSettings"), Values{"gram"});
    EXPECT_EQ(QueryColumn(db, "SELECT Load FROM P_MaxTest ORDER BY rowid"),
              (Values{"100000", "100", "433000"}));
}
