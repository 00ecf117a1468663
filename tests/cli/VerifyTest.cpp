/*
 * Converts small databases in process, then checks that Verify proves the result against its
 * backup and reports whatever does not fit. The fixtures write a hand-made database, run extra SQL
 * on it and convert it, leaving `path` and `backup` for the test. The tampering tests change one
 * thing in a copy and look for it in the report. Exit code 0 stands for proven, 1 for differences,
 * 2 for a comparison that could not be made, such as a missing file or an unknown unit. Verify's
 * last argument limits how many differences are listed, not how many are counted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

#include "CliFixture.h"
#include "cli/Convert.h"
#include "cli/Verify.h"
#include "conversion/LoadUnits.h"
#include "support/DatabaseDigest.h"

namespace {

using gs::cli::Verify;
using gs::cli::VerifyReport;

// Converts `path` in process; the backup lands beside it.
std::string Convert(const std::string& path, std::optional<gs::Unit> unit = std::nullopt) {
    std::istringstream in;
    std::ostringstream out, err;
    gs::cli::ConsoleIo io{in, out, err, false, false, nullptr, nullptr, nullptr};
    gs::cli::ConvertOptions options;
    options.path = path;
    // The input stream is empty, so nobody could answer a confirmation; the consent has to be
    // given here.
    options.yes = true;
    options.unit = unit;
    const gs::cli::ConvertReport report = gs::cli::RunConvert(options, io);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
    // failed run therefore still returns, with an empty string when there is no backup, and
    // callers have to cope with that.
    EXPECT_EQ(report.exitCode, 0) << err.str();
    return report.backupPath.value_or("");
}

std::string Differences(const VerifyReport& report) {
    std::ostringstream text;
    PrintVerify(report, text);
    return text.str();
}

// Content and schema, to make sure a case really changes something.
std::string Snapshot(const std::string& path) {
    std::string text = testsupport::DigestDatabase(path);
    // The schema text makes a case like DROP INDEX, which touches no table row, show up as a
    // change whatever the digest covers.
    for (const std::string& sql : testsupport::QueryColumn(path, "SELECT sql FROM sqlite_master"))
        text += sql + "\n";
    return text;
}

// Without a rowid, any difference in the table counts; with one, that very row has to be listed.
// Only listed differences are searched, so a caller must give Verify a limit high enough for its
// row not to be cut off.
bool Mentions(const VerifyReport& report, const std::string& table, std::optional<int64_t> rowid) {
    for (const auto& d : report.differences)
        if (d.table == table && (!rowid || d.rowid == rowid)) return true;
    return false;
}

// The hand-made database in `unitText`, changed by `extraSql`, then converted.
class ConvertedHandMade : public testing::Test {
protected:
    ConvertedHandMade(std::string unitText, std::string extraSql)
        : m_unitText(std::move(unitText)), m_extraSql(std::move(extraSql)) {}
    void SetUp() override {
        path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, m_unitText);
        // Has to run before the conversion: the backup then holds the same extra rows and tables,
        // and Verify sees them as part of the original. Run afterwards, they would count as
        // differences.
        if (!m_extraSql.empty()) testsupport::ExecSql(path, m_extraSql);
        backup = Convert(path);
        // A fatal failure in SetUp keeps the test body from running, so no test compares against a
        // backup that was never made.
        ASSERT_FALSE(backup.empty());
    }
    testsupport::TempDir dir;
    std::string path;
    std::string backup;

private:
    std::string m_unitText;
    std::string m_extraSql;
};

// TEST_F builds its fixture without arguments, so this class supplies them: a database in pounds
// with no extra SQL.
class VerifyCommand : public ConvertedHandMade {
protected:
    VerifyCommand() : ConvertedHandMade("lb", "") {}
};

TEST_F(VerifyCommand, ProvesAFreshConversion) {
    // With no unit given, Verify takes it from the backup's settings, here "lb", which the check
    // of report.unit below confirms.
    const VerifyReport report = Verify(path, backup, std::nullopt, 50);
    EXPECT_TRUE(report.Proven()) << Differences(report);
    EXPECT_EQ(VerifyExitCode(report), 0);
    EXPECT_EQ(report.unit, gs::Unit::Pounds);
    EXPECT_TRUE(report.logRowFound);
    EXPECT_TRUE(report.markerFound);
    // The checks below index up to tables[5], so a shorter report has to end the test here. The
    // tables come in a fixed order: TrExercs, HiExercs, P_MaxTest, SCTempl, TrProgs, SpSet.
    ASSERT_GE(report.tables.size(), 6u);
    // Every converted row was checked as converted, every other row as identical.
    EXPECT_EQ(report.tables[0].table, "TrExercs");
    EXPECT_EQ(report.tables[0].rows, 5);
    EXPECT_EQ(report.tables[0].converted, 1);
    // A row counts as converted even if only some of its loads were.
    EXPECT_EQ(report.tables[1].converted, 2);  // row 2: its planned sets only
    EXPECT_EQ(report.tables[2].converted, 1);
    EXPECT_EQ(report.tables[5].converted, 2);  // row 2: all but its weight loss
    EXPECT_EQ(report.tables[5].unchanged, 0);
    const nlohmann::json json = ToJson(report);
    EXPECT_TRUE(json["proven"].get<bool>());
    EXPECT_EQ(json["differenceCount"], 0);
}

TEST_F(VerifyCommand, TheWrongUnitIsNotProven) {
    // The same two files that are proven as pounds; only the unit is forced, and it overrides the
    // backup's settings. A load of 5 is now expected as 5000, while the conversion from pounds
    // made it about 2268.
    const VerifyReport report = Verify(path, backup, gs::Unit::Kilograms, 50);
    EXPECT_FALSE(report.Proven());
    EXPECT_EQ(VerifyExitCode(report), 1);
    EXPECT_TRUE(Mentions(report, "SCTempl", 1));
    EXPECT_TRUE(Mentions(report, "Log", std::nullopt));  // "lb" in the description, not "kg"
}

// One change to a converted copy and the difference Verify has to list for it. `rowid` is empty
// where any difference in `table` will do, as for a deleted marker or a changed schema.
struct Tamper {
    const char* sql;
    const char* table;
    std::optional<int64_t> rowid;
};

TEST_F(VerifyCommand, FindsEveryKindOfTampering) {
    const Tamper cases[] = {
        // Converted loads that are wrong.
        {"UPDATE SpSet SET WeightLoss = WeightLoss + 1 WHERE rowid = 1", "SpSet", 1},
        {"UPDATE SpSet SET AULoad = -453.5 WHERE rowid = 1", "SpSet", 1},
        {"UPDATE TrProgs SET QelLoadUpdate = 1000", "TrProgs", 1},
        {"UPDATE TrExercs SET ExerciseData = zeroblob(28) WHERE rowid = 1", "TrExercs", 1},
        {"UPDATE TrExercs SET ExerciseData = zeroblob(32) WHERE rowid = 1", "TrExercs", 1},
        {"UPDATE HiExercs SET Perf_ExerciseData = zeroblob(24) WHERE rowid = 1", "HiExercs", 1},
        {"UPDATE HiExercs SET ExerciseData = X'B811000003000000FFFFFFFF01000000' WHERE rowid = 1",
         "HiExercs", 1},
        // A field after the load: set 2's second value, a planned set's third,
        // a performed set's fourth.
        {"UPDATE TrExercs SET ExerciseData = "
         "X'070000002FB100000A000000FBFFFFFF36FF02000900000000000000' WHERE rowid = 1",
         "TrExercs", 1},
        {"UPDATE HiExercs SET ExerciseData = X'B811000003000000FEFFFFFF00000000' WHERE rowid = 1",
         "HiExercs", 1},
        {"UPDATE HiExercs SET Perf_ExerciseData = "
         "X'CE8501000100000002000000090000000400000000000000' WHERE rowid = 1",
         "HiExercs", 1},
        // Other columns of converted rows, rows left unchanged, rows outside.
        {"UPDATE TrExercs SET ExerciseName = 'Lunge' WHERE rowid = 1", "TrExercs", 1},
        {"UPDATE HiExercs SET ParametersData = X'AB' WHERE rowid = 1", "HiExercs", 1},
        // The performed blob a converted row keeps as stored (NULL).
        {"UPDATE HiExercs SET Perf_ExerciseData = X'00000000' WHERE rowid = 2", "HiExercs", 2},
        {"UPDATE TrExercs SET NOfSets = 9 WHERE rowid = 4", "TrExercs", 4},
        {"UPDATE TrExercs SET ExerciseData = X'00' WHERE rowid = 2", "TrExercs", 2},
        {"UPDATE P_MaxTest SET Load = 45359 WHERE rowid = 2", "P_MaxTest", 2},
        {"UPDATE SpSet SET WeightLoss = 0 WHERE rowid = 2", "SpSet", 2},
        // Rows gone or added.
        {"DELETE FROM SCTempl", "SCTempl", 1},
        {"INSERT INTO TrProgs VALUES (9, 0)", "TrProgs", 9},
        // Other tables, the records, the schema.
        {"INSERT INTO Persons VALUES (2, 'Bob', 80.0)", "Persons", 2},
        {"UPDATE Persons SET Weight = 62.5", "Persons", 1},
        {"DELETE FROM Log WHERE rowid = 1", "Log", 1},
        {"DELETE FROM Log WHERE rowid = 2", "Log", std::nullopt},
        {"INSERT INTO Log (ID) VALUES (99)", "Log", std::nullopt},
        {"UPDATE Log SET ID = 7 WHERE rowid = 2", "Log", 2},
        {"DELETE FROM QelDBSettings", "QelDBSettings", std::nullopt},
        {"INSERT INTO QelDBSettings VALUES ('kg')", "QelDBSettings", std::nullopt},
        {"DROP INDEX PersonsByName", "sqlite_master", std::nullopt},
        {"CREATE TABLE Extra (x)", "Extra", std::nullopt},
    };
    const std::string converted = Snapshot(path);
    for (const Tamper& t : cases) {
        SCOPED_TRACE(t.sql);
        // A new directory and copy for each case, so that changes do not add up and every report
        // is about one statement alone.
        testsupport::TempDir caseDir;
        const std::string copy = caseDir.File("qel.s3db");
        std::filesystem::copy_file(path, copy);
        testsupport::ExecSql(copy, t.sql);
        // A statement that matches no row would leave a proven file, and the exit code check below
        // would then seem to blame Verify. Stopping here names the real cause.
        ASSERT_NE(Snapshot(copy), converted) << "the case changes nothing";
        const VerifyReport report = Verify(copy, backup, std::nullopt, 50);
        EXPECT_EQ(VerifyExitCode(report), 1);
        // Other differences may be listed as well; the test asks only that the tampered place is
        // among them.
        EXPECT_TRUE(Mentions(report, t.table, t.rowid)) << Differences(report);
    }
}

TEST_F(VerifyCommand, AnUnconvertedFileIsNotProven) {
    // The backup against itself: nothing converted, no Log row, no marker.
    const VerifyReport report = Verify(backup, backup, std::nullopt, 3);
    EXPECT_FALSE(report.Proven());
    EXPECT_FALSE(report.logRowFound);
    EXPECT_FALSE(report.markerFound);
    EXPECT_EQ(report.differences.size(), 3u);
    EXPECT_GT(report.differenceCount, 3);
    EXPECT_NE(Differences(report).find("more differences"), std::string::npos);
}

TEST_F(VerifyCommand, MissingFilesGiveTwo) {
    const VerifyReport noBackup = Verify(path, dir.File("nope.s3db"), std::nullopt, 50);
    EXPECT_FALSE(noBackup.readable);
    EXPECT_EQ(VerifyExitCode(noBackup), 2);
    // Opening a database can create it when it is missing; Verify must not leave an empty file
    // where it was told to look for a backup. The next call also relies on this name still not
    // existing.
    EXPECT_FALSE(std::filesystem::exists(dir.File("nope.s3db")));
    const VerifyReport noFile = Verify(dir.File("nope.s3db"), backup, std::nullopt, 50);
    EXPECT_EQ(VerifyExitCode(noFile), 2);
}

// Rows whose loads or counts are stored in the less usual forms, and
// HiExercs rows with performed sets but no planned ones: verify must agree
// with what convert did, and see it when a row keeps its old unit.
const char kUnusualRows[] = R"(
DROP TABLE HiExercs;
CREATE TABLE HiExercs (VisitID, NOfSets, Perf_NOfSets, ExerciseData, Perf_ExerciseData,
                       ParametersData, ExerciseName, CompanyID);
INSERT INTO HiExercs VALUES (30, 0, 1, X'', X'0A000100020003000400', NULL, 'A', 1);
INSERT INTO HiExercs VALUES (31, NULL, 1, NULL, X'0A000100020003000400', NULL, 'B', 1);
INSERT INTO HiExercs VALUES (32, 2, 1, X'0A000300FFFF', X'0A000100020003000400', NULL, 'C', 1);
INSERT INTO HiExercs VALUES (33, '1', 1.0, X'0A000300FFFF', X'0A000100020003000400', NULL, 'D', 1);
INSERT INTO HiExercs VALUES (34, 0, 0, X'0A000300FFFF', X'0A000100020003000400', NULL, 'E', 1);
INSERT INTO HiExercs VALUES (35, 1, 1, X'0A000300FFFF', X'0A00010002000300040009', NULL, 'F', 1);
DROP TABLE P_MaxTest;
CREATE TABLE P_MaxTest (PersonID INTEGER, Load TEXT, ExerciseName TEXT, CompanyType INTEGER);
INSERT INTO P_MaxTest VALUES (1, '5', 'Squat', 1), (2, ' 7 ', 'Squat', 1), (3, '5kg', 'Squat', 1);
DROP TABLE SCTempl;
CREATE TABLE SCTempl (Name TEXT, IncreaseLoad);
INSERT INTO SCTempl VALUES ('A', 5.0), ('B', '-3'), ('C', 2.5), ('D', ''), ('E', 10);
DROP TABLE TrProgs;
CREATE TABLE TrProgs (ID INTEGER PRIMARY KEY, QelLoadUpdate REAL);
INSERT INTO TrProgs VALUES (1, 1000), (2, 0.5);
)";

// Kilograms make the expected values easy to read, since a converted load is the old one times
// 1000.
class VerifyUnusualRows : public ConvertedHandMade {
protected:
    VerifyUnusualRows() : ConvertedHandMade("kg", kUnusualRows) {}
};

TEST_F(VerifyUnusualRows, ProvesWhatConvertDid) {
    const VerifyReport report = Verify(path, backup, std::nullopt, 50);
    EXPECT_TRUE(report.Proven()) << Differences(report);
    // HiExercs 30 to 33 and 35 convert; 34 has no counted sets. P_MaxTest 1
    // and 2, SCTempl A, B and E.
    EXPECT_EQ(report.tables[1].converted, 5);
    // '5' and ' 7 ' are read as numbers, the second without its spaces; '5kg' is not a number and
    // stays.
    EXPECT_EQ(report.tables[2].converted, 2);
    // 5.0, '-3' and 10 convert, while 2.5 is among the rows left as they were.
    EXPECT_EQ(report.tables[3].converted, 3);
    // 1000 converts and 0.5 stays.
    EXPECT_EQ(report.tables[4].converted, 1);
    // The column is declared TEXT, so SQLite stores the converted numbers as text, and Verify has
    // to accept that form.
    EXPECT_EQ(testsupport::QueryColumn(path, "SELECT typeof(Load) || ':' || Load FROM P_MaxTest"),
              (std::vector<std::string>{"text:5000", "text:7000", "text:5kg"}));
}

// Each case puts back what a conversion that missed the row would have left.
TEST_F(VerifyUnusualRows, SeesRowsLeftInTheirOldUnit) {
    // Rowids follow the order of insertion, so rowid 4 of HiExercs is visit 33. A few cases go
    // beyond an old value: '5000 ' differs from the right text by one space, '-3000' is text where
    // the conversion stored something else, and 2500 converts a row that should have kept its 2.5.
    const Tamper cases[] = {
        {"UPDATE HiExercs SET Perf_ExerciseData = X'0A000100020003000400' WHERE rowid = 1",
         "HiExercs", 1},
        {"UPDATE HiExercs SET Perf_ExerciseData = X'0A000100020003000400' WHERE rowid = 2",
         "HiExercs", 2},
        {"UPDATE HiExercs SET ExerciseData = X'' WHERE rowid = 2", "HiExercs", 2},
        {"UPDATE HiExercs SET ExerciseData = NULL WHERE rowid = 1", "HiExercs", 1},
        {"UPDATE HiExercs SET Perf_ExerciseData = X'0A000100020003000400' WHERE rowid = 4",
         "HiExercs", 4},
        {"UPDATE P_MaxTest SET Load = '5' WHERE rowid = 1", "P_MaxTest", 1},
        {"UPDATE P_MaxTest SET Load = '5000 ' WHERE rowid = 1", "P_MaxTest", 1},
        {"UPDATE SCTempl SET IncreaseLoad = 5.0 WHERE rowid = 1", "SCTempl", 1},
        {"UPDATE SCTempl SET IncreaseLoad = '-3000' WHERE rowid = 2", "SCTempl", 2},
        {"UPDATE SCTempl SET IncreaseLoad = 2500 WHERE rowid = 3", "SCTempl", 3},
        {"UPDATE TrProgs SET QelLoadUpdate = 1000 WHERE rowid = 1", "TrProgs", 1},
    };
    for (const Tamper& t : cases) {
        SCOPED_TRACE(t.sql);
        testsupport::TempDir caseDir;
        const std::string copy = caseDir.File("qel.s3db");
        std::filesystem::copy_file(path, copy);
        testsupport::ExecSql(copy, t.sql);
        ASSERT_NE(Snapshot(copy), Snapshot(path)) << "the case changes nothing";
        const VerifyReport report = Verify(copy, backup, std::nullopt, 50);
        EXPECT_EQ(VerifyExitCode(report), 1);
        EXPECT_TRUE(Mentions(report, t.table, t.rowid)) << Differences(report);
    }
}

// A backup whose settings name no known unit proves nothing without --unit.
TEST(VerifyUnit, AnUnknownUnitNeedsTheOption) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "stone");
    // The settings say "stone", so the conversion needs the unit passed in as well.
    const std::string backup = Convert(path, gs::Unit::Pounds);

    const VerifyReport guessed = Verify(path, backup, std::nullopt, 50);
    // 2 and not 1: without a unit there is nothing to compare with, which is not the same as
    // having found a difference.
    EXPECT_EQ(VerifyExitCode(guessed), 2);
    EXPECT_FALSE(guessed.Proven());
    EXPECT_NE(Differences(guessed).find("The backup's settings give the unit \"stone\", which "
                                        "Gramshift does not know; pass --unit kg or --unit lb."),
              std::string::npos)
        << Differences(guessed);
    EXPECT_EQ(ToJson(guessed)["proven"], false);

    // The same files with the unit given are proven, so the unit was all that the first call
    // lacked.
    const VerifyReport told = Verify(path, backup, gs::Unit::Pounds, 50);
    EXPECT_TRUE(told.Proven()) << Differences(told);
}

TEST(VerifySamples, ProvesGeneratedSamplesInBothUnits) {
    for (gs::Unit unit : {gs::Unit::Kilograms, gs::Unit::Pounds}) {
        SCOPED_TRACE(gs::UnitName(unit));
        // Both units use the same file name, so each gets its own directory, and the backup of one
        // cannot meet the other's.
        testsupport::TempDir dir;
        const std::string path = dir.File("sample.s3db");
        clitest::WriteSample(path, 2000, unit, true,
                             static_cast<uint64_t>(11 + gs::UnitNumber(unit)));
        // Neither this call nor Verify is told the unit, so both have to find it in the sample;
        // the last check confirms that Verify found the one the sample was written in.
        const std::string backup = Convert(path);
        const VerifyReport report = Verify(path, backup, std::nullopt, 20);
        EXPECT_TRUE(report.Proven()) << Differences(report);
        EXPECT_EQ(report.unit, unit);
    }
}

}  // namespace
