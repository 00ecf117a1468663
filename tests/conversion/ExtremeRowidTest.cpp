// Rowids at the ends of the 64-bit range are ordinary rows: the guard against
// a row seen twice must not mistake the smallest one for a repeat.

#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

using testsupport::QueryColumn;
using Values = std::vector<std::string>;

TEST(ExtremeRowids, RowsAtBothEndsOfTheRangeAreConvertedOnce) {
    testsupport::TempDir dir;
    const std::string db = dir.File("client.s3db");
    fixture::Create(db);
    // The smallest rowid alone in one table, first of several in others, and the largest.
    testsupport::ExecSql(db, R"(
DELETE FROM SCTempl;
INSERT INTO SCTempl (rowid, Name, IncreaseLoad) VALUES (-9223372036854775808, 'min', 7);
INSERT INTO P_MaxTest (rowid, PersonID, ExerciseName, Load, CompanyType)
    VALUES (-9223372036854775808, 3, 'Squat', 5, 1);
INSERT INTO P_MaxTest (rowid, PersonID, ExerciseName, Load, CompanyType)
    VALUES (9223372036854775807, 4, 'Squat', 6, 1);
INSERT INTO TrProgs VALUES (-9223372036854775808, 'P0', 3);
)");

    const auto result = testsupport::RunConversion(db, {.unit = gs::Unit::Kilograms});

    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.failureReason;
    EXPECT_EQ(result.rowsDone, fixture::kVisitedRows - 3 + 1 + 2 + 1);
    EXPECT_EQ(QueryColumn(db, "SELECT IncreaseLoad FROM SCTempl"), Values{"7000"});
    EXPECT_EQ(QueryColumn(db, "SELECT Load FROM P_MaxTest ORDER BY rowid"),
              (Values{"5000", "100000", "100", "433000", "6000"}));
    EXPECT_EQ(QueryColumn(db, "SELECT QelLoadUpdate FROM TrProgs ORDER BY rowid"),
              (Values{"3000", "1000000", "0"}));
}
