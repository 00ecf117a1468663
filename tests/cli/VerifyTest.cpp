#include <gtest/gtest.h>

#include <sstream>

#include "CliFixture.h"
#include "cli/Convert.h"
#include "cli/Verify.h"
#include "support/DatabaseDigest.h"

namespace {

using gs::cli::Verify;
using gs::cli::VerifyReport;

// Converts `path` in process; the backup lands beside it.
std::string Convert(const std::string& path, std::optional<int32_t> unit = std::nullopt) {
    std::istringstream in;
    std::ostringstream out, err;
    gs::cli::ConsoleIo io{in, out, err, false, false, nullptr, nullptr, nullptr};
    gs::cli::ConvertOptions options;
    options.path = path;
    options.yes = true;
    options.unitCode = unit;
    const gs::cli::ConvertReport report = gs::cli::RunConvert(options, io);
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
    for (const std::string& sql : testsupport::QueryColumn(path, "SELECT sql FROM sqlite_master"))
        text += sql + "\n";
    return text;
}

bool Mentions(const VerifyReport& report, const std::string& table, std::optional<int64_t> rowid) {
    for (const auto& d : report.differences)
        if (d.table == table && (!rowid || d.rowid == rowid)) return true;
    return false;
}

class VerifyCommand : public testing::Test {
protected:
    void SetUp() override {
        path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, "lb");
        backup = Convert(path);
        ASSERT_FALSE(backup.empty());
    }
    testsupport::TempDir dir;
    std::string path;
    std::string backup;
};

TEST_F(VerifyCommand, ProvesAFreshConversion) {
    const VerifyReport report = Verify(path, backup, std::nullopt, 50);
    EXPECT_TRUE(report.Proven()) << Differences(report);
    EXPECT_EQ(VerifyExitCode(report), 0);
    EXPECT_EQ(report.unitCode, 2);
    EXPECT_TRUE(report.logRowFound);
    EXPECT_TRUE(report.markerFound);
    ASSERT_GE(report.tables.size(), 6u);
    // Every converted row was checked as converted, every other row as identical.
    EXPECT_EQ(report.tables[0].table, "TrExercs");
    EXPECT_EQ(report.tables[0].rows, 5);
    EXPECT_EQ(report.tables[0].converted, 1);
    EXPECT_EQ(report.tables[1].converted, 1);
    EXPECT_EQ(report.tables[2].converted, 1);
    EXPECT_EQ(report.tables[5].converted, 1);
    EXPECT_EQ(report.tables[5].unchanged, 1);
    const nlohmann::json json = ToJson(report);
    EXPECT_TRUE(json["proven"].get<bool>());
    EXPECT_EQ(json["differenceCount"], 0);
}

TEST_F(VerifyCommand, TheWrongUnitIsNotProven) {
    const VerifyReport report = Verify(path, backup, 1, 50);
    EXPECT_FALSE(report.Proven());
    EXPECT_EQ(VerifyExitCode(report), 1);
    EXPECT_TRUE(Mentions(report, "SCTempl", 1));
    EXPECT_TRUE(Mentions(report, "Log", std::nullopt));  // "lb" in the description, not "kg"
}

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
        // Other columns of converted rows, rows left unchanged, rows outside.
        {"UPDATE TrExercs SET ExerciseName = 'Lunge' WHERE rowid = 1", "TrExercs", 1},
        {"UPDATE HiExercs SET ParametersData = X'AB' WHERE rowid = 1", "HiExercs", 1},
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
        testsupport::TempDir caseDir;
        const std::string copy = caseDir.File("qel.s3db");
        std::filesystem::copy_file(path, copy);
        testsupport::ExecSql(copy, t.sql);
        ASSERT_NE(Snapshot(copy), converted) << "the case changes nothing";
        const VerifyReport report = Verify(copy, backup, std::nullopt, 50);
        EXPECT_EQ(VerifyExitCode(report), 1);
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
    EXPECT_FALSE(std::filesystem::exists(dir.File("nope.s3db")));
    const VerifyReport noFile = Verify(dir.File("nope.s3db"), backup, std::nullopt, 50);
    EXPECT_EQ(VerifyExitCode(noFile), 2);
}

TEST(VerifySamples, ProvesGeneratedSamplesInBothUnits) {
    for (int32_t unit : {1, 2}) {
        SCOPED_TRACE(unit);
        testsupport::TempDir dir;
        const std::string path = dir.File("sample.s3db");
        clitest::WriteSample(path, 2000, unit, true, 11 + unit);
        const std::string backup = Convert(path);
        const VerifyReport report = Verify(path, backup, std::nullopt, 20);
        EXPECT_TRUE(report.Proven()) << Differences(report);
        EXPECT_EQ(report.unitCode, unit);
    }
}

}  // namespace
