/*
 * Exercises the read-only inspection of a client database: how it classifies rows, which unit it
 * settles on, and what it says about files it cannot or should not convert. Each test works in a
 * temporary directory, usually writes a small database there, alters it with SQL, runs Inspect on
 * the path and checks the returned InspectReport. Some pass that report on to PrintInspect, ToJson
 * or InspectExitCode, so the text, the JSON and the exit code are checked against the same scan.
 * Tables are addressed by position in the report: TrExercs, HiExercs, P_MaxTest, SCTempl, TrProgs,
 * SpSet. Changing that order breaks the indexes used throughout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "CliFixture.h"
#include "cli/Inspect.h"
#include "conversion/LoadUnits.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

namespace {

using gs::cli::Inspect;
using gs::cli::InspectReport;
using gs::cli::TableScan;

// Keys the listed anomalies by rowid so that a test can compare them whatever order the scan found
// them in. Two notes for one rowid would collapse into the later one, so a check that must notice
// duplicates also has to look at the list's size.
std::map<int64_t, std::string> AnomalyRows(const TableScan& scan) {
    std::map<int64_t, std::string> rows;
    for (const auto& note : scan.anomalyRows) rows[note.rowid] = note.reason;
    return rows;
}

TEST(Inspect, ReportsEveryRowsFateInTheHandMadeDatabase) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "lb");

    // The second argument bounds the row lists. Zero does not mean empty lists: the checks below
    // expect rowids to be listed with it.
    const InspectReport report = Inspect(path, 0);
    ASSERT_TRUE(report.readable) << report.error;
    EXPECT_TRUE(report.settings.settingsFound);
    EXPECT_EQ(report.settings.unitText, "lb");
    EXPECT_EQ(report.settings.unit, gs::Unit::Pounds);
    EXPECT_FALSE(report.alreadyConverted);
    EXPECT_EQ(report.counts.total, clitest::kHandMadeVisitedRows);
    // The backup is planned beside the database, with the database's own file name appended to the
    // prefix. Inspect only reports this path and does not create the file.
    EXPECT_EQ(report.backupPath, dir.File("qel_db_backup_.qel.s3db"));
    ASSERT_EQ(report.tables.size(), 6u);

    const TableScan& tr = report.tables[0];
    EXPECT_EQ(tr.table, "TrExercs");
    // The visited rows split without remainder: 1 to convert, 1 without loads and 2 anomalies make
    // 4. Row 2 is out of scope and is not among them.
    EXPECT_EQ(tr.visited, 4);
    EXPECT_EQ(tr.toConvert, 1);
    EXPECT_EQ(tr.withoutLoads, 1);
    EXPECT_EQ(AnomalyRows(tr), (std::map<int64_t, std::string>{
                                   {4, gs::DescribeBlobProblem(gs::BlobProblem::ShortBlob)},
                                   {5, gs::DescribeBlobProblem(gs::BlobProblem::NegativeCount)}}));
    EXPECT_EQ(tr.outOfScopeRowids, std::vector<int64_t>{2});

    const TableScan& hi = report.tables[1];
    EXPECT_EQ(hi.visited, 2);
    // Row 2's planned sets convert; its performed ones, without data, stay.
    EXPECT_EQ(hi.toConvert, 2);
    // A partly converted row counts in toConvert as well as in partly, so 2 rows to convert with 1
    // partly means one full and one partial conversion, not three rows.
    EXPECT_EQ(hi.partly, 1);
    ASSERT_EQ(hi.anomalyRows.size(), 1u);
    EXPECT_EQ(hi.anomalyRows[0].rowid, 2);
    // The "partly: " prefix tells a row that still converts in part from an anomaly such as those
    // in TrExercs, where the row is left out of toConvert.
    EXPECT_EQ(hi.anomalyRows[0].reason, "partly: Perf_ExerciseData is NULL but Perf_NOfSets > 0");
    EXPECT_EQ(hi.outOfScopeRowids, std::vector<int64_t>{3});

    const TableScan& maxTest = report.tables[2];
    EXPECT_EQ(maxTest.toConvert, 1);
    EXPECT_EQ(maxTest.outOfScope, 1);
    EXPECT_EQ(maxTest.outOfScopeRowids, std::vector<int64_t>{2});

    // SCTempl and TrProgs have no scope condition, so no row of theirs can be out of scope and the
    // scope text stays empty.
    for (size_t i : {3u, 4u}) {
        EXPECT_EQ(report.tables[i].toConvert, 1) << report.tables[i].table;
        EXPECT_EQ(report.tables[i].outOfScope, 0) << report.tables[i].table;
        EXPECT_TRUE(report.tables[i].scope.empty());
    }
    // Row 2 converts but for its weight loss, which has no 32-bit gram value.
    const TableScan& spSet = report.tables[5];
    EXPECT_EQ(spSet.toConvert, 2);
    EXPECT_EQ(spSet.partly, 1);
    ASSERT_EQ(spSet.anomalyRows.size(), 1u);
    EXPECT_EQ(spSet.anomalyRows[0].rowid, 2);
    EXPECT_EQ(spSet.anomalyRows[0].reason, "partly: WeightLoss does not fit in 32 bits as grams");

    // The total takes in partly converted rows: 2 from TrExercs, 1 from HiExercs and 1 from SpSet.
    // The out-of-scope total of 3 is one row each from TrExercs, HiExercs and P_MaxTest.
    EXPECT_EQ(report.AnomalyCount(), 4);
    EXPECT_EQ(report.OutOfScopeCount(), 3);
    EXPECT_TRUE(report.engineMessages.empty());
}

TEST(Inspect, ListsAreBoundedButCountsAreNot) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    // The hand-made rows end at rowid 5, so these get 6 to 11. Rows 6 and 7 have negative counts,
    // row 8 claims 4 sets with a single byte of data, and rows 9 to 11 are outside the scope.
    testsupport::ExecSql(path,
                         "INSERT INTO TrExercs (NOfSets, ExerciseData, CompanyID) VALUES "
                         "(-2, NULL, 1), (-3, NULL, 1), (4, X'00', 1);"
                         "INSERT INTO TrExercs (CompanyID) VALUES (5), (6), (NULL);");
    const InspectReport report = Inspect(path, 2);
    const TableScan& tr = report.tables[0];
    // Two hand-made anomalies plus three new ones give 5, while the list stops at the limit of 2.
    // The tallies by reason are not cut either: 1 + 2 negative counts and 1 + 1 short blobs.
    EXPECT_EQ(tr.anomalies, 5);
    EXPECT_EQ(tr.anomalyRows.size(), 2u);
    EXPECT_EQ(tr.anomalyReasons.at(gs::DescribeBlobProblem(gs::BlobProblem::NegativeCount)), 3);
    EXPECT_EQ(tr.anomalyReasons.at(gs::DescribeBlobProblem(gs::BlobProblem::ShortBlob)), 2);
    // A NULL company is outside the conversion too.
    EXPECT_EQ(tr.outOfScope, 4);
    // Out-of-scope rows are 2, 9, 10 and 11. With a limit of 2 the list keeps the lowest rowids,
    // so this also pins the order of the scan.
    EXPECT_EQ(tr.outOfScopeRowids, (std::vector<int64_t>{2, 9}));
}

// One spelling of the unit as stored, the unit it must be read as, and whether the settings count
// as found. The last two are independent: "stone" is found yet Unknown, while a database without
// settings is not found yet falls back to Kilograms.
struct UnitCase {
    const char* stored;  // empty: no smart.ini
    gs::Unit expected;
    bool given;
};

// Matching ignores case and leading blanks, as "LB" and " Pounds" show. A spelling that is not
// recognised must come out as Unknown and not as the kilogram default, which is kept for settings
// that are absent; otherwise loads would be scaled by the wrong factor.
TEST(Inspect, DecidesTheUnitFromItsSpelling) {
    for (const UnitCase& c :
         {UnitCase{"lb", gs::Unit::Pounds, true}, UnitCase{"kg", gs::Unit::Kilograms, true},
          UnitCase{"LB", gs::Unit::Pounds, true}, UnitCase{" Pounds", gs::Unit::Pounds, true},
          UnitCase{"N", gs::Unit::Unknown, true}, UnitCase{"stone", gs::Unit::Unknown, true},
          UnitCase{"", gs::Unit::Kilograms, false}}) {
        testsupport::TempDir dir;
        const std::string path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, c.stored);
        const InspectReport report = Inspect(path, 10);
        EXPECT_EQ(report.settings.unit, c.expected) << "stored: " << c.stored;
        EXPECT_EQ(report.settings.settingsFound, c.given) << "stored: " << c.stored;
        // An unknown unit does not make the inspection itself fail: the exit code stays 0 even for
        // "N" and "stone".
        EXPECT_EQ(InspectExitCode(report), 0) << "stored: " << c.stored;
    }
}

// Covers the three wordings for the unit: unknown, absent and recognised. The recognised case
// stores "Lbs" and expects "lb", so the printout shows the normalised unit and not the stored
// text.
TEST(Inspect, SaysWhatTheSettingsGiveAndWhatTheyLack) {
    struct Case {
        const char* stored;  // empty: no smart.ini
        const char* said;
    };
    for (const Case& c :
         {Case{"stone",
               "The site's settings give the unit \"stone\", which Gramshift does not "
               "know; pass --unit kg or --unit lb."},
          Case{"", "The site's settings give no unit; kilograms are assumed."},
          Case{"Lbs", "Unit of the stored loads: lb"}}) {
        testsupport::TempDir dir;
        const std::string path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, c.stored);
        const InspectReport report = Inspect(path, 10);
        std::ostringstream text;
        // PrintInspect needs no using declaration, because the compiler also searches the
        // namespace of its report argument.
        PrintInspect(report, text);
        EXPECT_NE(text.str().find(c.said), std::string::npos) << text.str();
    }
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "stone");
    const nlohmann::json json = ToJson(Inspect(path, 10));
    // A null unit lets a JSON reader tell "not recognised" from a real unit, while unitText still
    // carries the stored spelling for a message.
    EXPECT_TRUE(json["unit"].is_null());
    EXPECT_EQ(json["unitText"], "stone");
    EXPECT_EQ(json["unitCode"], gs::Unit::Unknown);
}

// Set data a count does not account for converts (or not) as the count says,
// and is listed so that someone can look at it.
TEST(Inspect, ListsSetDataTheCountDoesNotUse) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    // The first value in these rows is not the rowid: TrExercs 14 and 15 become rowids 6 and 7,
    // and HiExercs 23 to 25 become 4 to 6. The expectations below use the rowids.
    testsupport::ExecSql(path, R"(
        INSERT INTO TrExercs VALUES (14, 'Extra', 1, X'0000640000000000AABBCCDD', 1);
        INSERT INTO TrExercs VALUES (15, 'NoSets', 0, X'0000640000000000', 1);
        INSERT INTO HiExercs VALUES (23, 0, 1, X'010000000000', X'0A000100020003000400', NULL,
                                     'R', 1);
        INSERT INTO HiExercs VALUES (24, 1, 0, X'010000000000', X'0A000100020003000400', NULL,
                                     'R', 1);
        INSERT INTO HiExercs VALUES (25, 1, 1, X'01000000000000', X'0A000100020003000400', NULL,
                                     'R', 1);)");

    const InspectReport report = Inspect(path, 0);

    // Collects the reasons in a vector for each rowid, so a row noted twice would show both notes
    // and fail the comparison instead of hiding one.
    const auto notes = [](const TableScan& scan) {
        std::map<int64_t, std::vector<std::string>> rows;
        for (const auto& note : scan.unusedDataRows) rows[note.rowid].push_back(note.reason);
        return rows;
    };
    using Notes = std::map<int64_t, std::vector<std::string>>;
    // A set takes 8 bytes in TrExercs. Row 6 holds 12 bytes for a count of 1, which leaves 4 over;
    // row 7 holds 8 bytes for a count of 0, so the whole blob is unused.
    EXPECT_EQ(notes(report.tables[0]),
              (Notes{{6, {"ExerciseData holds 4 bytes beyond the count"}},
                     {7, {"ExerciseData holds 8 bytes but NOfSets is 0"}}}));
    // In HiExercs a planned set takes 6 bytes and a performed one 10. Row 6 holds 7 planned bytes
    // for one set, hence 1 over, which also checks the singular "byte".
    EXPECT_EQ(notes(report.tables[1]),
              (Notes{{4, {"ExerciseData holds 6 bytes but NOfSets is 0"}},
                     {5, {"Perf_ExerciseData holds 10 bytes but Perf_NOfSets is 0"}},
                     {6, {"ExerciseData holds 1 byte beyond the count"}}}));
    EXPECT_EQ(report.tables[1].unusedData, 3);
    // They convert as their counts say; nothing about them is an anomaly.
    EXPECT_EQ(report.tables[0].toConvert, 2);
    // The two hand-made rows plus the three new ones: each new row has at least one count of 1
    // with enough data behind it. In TrExercs only the row with a count of 1 is added, giving 1 +
    // 1 = 2.
    EXPECT_EQ(report.tables[1].toConvert, 5);
    std::ostringstream text;
    PrintInspect(report, text);
    EXPECT_NE(text.str().find("rowid 5: Perf_ExerciseData holds 10 bytes but Perf_NOfSets is 0"),
              std::string::npos)
        << text.str();
}

TEST(Inspect, UnitDecidesWhichScalarLoadsFit) {
    // 3,000,000 fits as grams for pounds (1.36e9) but not for kilograms (3e9).
    for (const auto& [unit, anomalies] : {std::pair{"kg", 2}, std::pair{"lb", 1}}) {
        testsupport::TempDir dir;
        const std::string path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, unit);
        testsupport::ExecSql(path, "INSERT INTO SpSet VALUES (7, 3000000, 0, 0);");
        EXPECT_EQ(Inspect(path, 10).tables[5].anomalies, anomalies) << unit;
    }
}

// A missing table is recorded on its own TableScan, with readable false and an error naming it,
// while the report as a whole stays readable. The table keeps its slot, so later positions do not
// shift.
TEST(Inspect, MissingTablesAreReportedNotFatal) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    testsupport::ExecSql(path, "DROP TABLE TrProgs; DROP TABLE SFiles;");
    const InspectReport report = Inspect(path, 10);
    ASSERT_TRUE(report.readable);
    EXPECT_FALSE(report.tables[4].readable);
    EXPECT_NE(report.tables[4].error.find("TrProgs"), std::string::npos);
    // The dropped TrProgs contributed one visited row, so the total falls by exactly one and the
    // other tables are still counted.
    EXPECT_EQ(report.counts.total, clitest::kHandMadeVisitedRows - 1);
    // The window's messages: one for the settings, one for the count.
    ASSERT_EQ(report.engineMessages.size(), 2u);
    // Calling rfind with position 0 can match only at the start of the string, so this is a prefix
    // test and the message's remaining text is left open.
    EXPECT_EQ(report.engineMessages[0].rfind("MainForm:194 ", 0), 0u);
    EXPECT_EQ(report.engineMessages[1].rfind("MainForm:366 ", 0), 0u);
}

TEST(Inspect, AConvertedDatabaseIsRecognisedAndNotScanned) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    // The conversion is recognised by this settings table holding the unit 'gram'. The load tables
    // are unchanged, so nothing in the rows themselves gives it away.
    testsupport::ExecSql(path,
                         "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT(50) PRIMARY KEY);"
                         "INSERT INTO QelDBSettings VALUES ('gram');");
    const InspectReport report = Inspect(path, 10);
    EXPECT_TRUE(report.alreadyConverted);
    // Scanning rows already in grams as if they were in the old unit would give meaningless
    // results, so the table list stays empty. The row count is still taken.
    EXPECT_TRUE(report.tables.empty());
    EXPECT_EQ(report.counts.total, clitest::kHandMadeVisitedRows);
    EXPECT_TRUE(ToJson(report)["alreadyConverted"].get<bool>());
}

TEST(Inspect, UnreadableFilesAreRefusedAndNeverCreated) {
    testsupport::TempDir dir;
    const std::string missing = dir.File("missing.s3db");
    InspectReport report = Inspect(missing, 10);
    EXPECT_FALSE(report.readable);
    EXPECT_NE(report.error.find("no such file"), std::string::npos);
    // SQLite can create a file when it opens a path that does not exist. This check holds Inspect
    // to opening existing files only, so a mistyped path leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(InspectExitCode(report), 2);

    const std::string text = dir.File("text.s3db");
    {
        // The file has to be closed before Inspect runs, because the text may sit in the stream's
        // buffer until then and Inspect would see an empty file.
        FILE* f = std::fopen(text.c_str(), "wb");
        std::fputs("this is not a database, just some text long enough to be a header.....", f);
        std::fclose(f);
    }
    report = Inspect(text, 10);
    EXPECT_FALSE(report.readable);
    EXPECT_NE(report.error.find("text.s3db holds text, not an SQLite database"), std::string::npos)
        << report.error;
    EXPECT_EQ(InspectExitCode(report), 2);

    report = Inspect(dir.Path(), 10);
    EXPECT_FALSE(report.readable);
    EXPECT_NE(report.error.find("is a folder, not a database file"), std::string::npos);
}

// Another program's database reads, and is said to be no client database:
// no unit, counts or engine lines that would describe it as one.
TEST(Inspect, AnotherProgramsDatabaseIsSaidToBeNoClientDatabase) {
    testsupport::TempDir dir;
    const std::string path = dir.File("other.s3db");
    testsupport::ExecSql(path, "CREATE TABLE Recipes(Name TEXT);");
    const InspectReport report = Inspect(path, 10);
    // Readable and usable are separate answers here: the file opens as SQLite, so readable is
    // true, but the exit code is 2 just as for a file that cannot be read.
    EXPECT_TRUE(report.readable);
    EXPECT_TRUE(report.otherProgramsDatabase);
    EXPECT_EQ(InspectExitCode(report), 2);
    std::ostringstream printed;
    PrintInspect(report, printed);
    // The whole output is compared, not searched, so any additional line about units, counts or
    // backups fails the test.
    EXPECT_EQ(printed.str(), "Database: " + path +
                                 "\nReadable: yes\n"
                                 "It is not a QEL client database (no table TrExercs, HiExercs, "
                                 "P_MaxTest, SCTempl, TrProgs or SpSet).\n");
    EXPECT_FALSE(ToJson(report)["clientDatabase"].get<bool>());
}

TEST(Inspect, NeverWritesToTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteSample(path, 500, gs::Unit::Pounds, true);
    const std::string before = testsupport::DigestDatabase(path);
    const auto size = std::filesystem::file_size(path);
    const auto time = std::filesystem::last_write_time(path);
    // Taking away write permission makes an attempt to write fail outright. Accounts that bypass
    // file permissions are not stopped by it, which is why size, time and digest are compared as
    // well.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);

    const InspectReport report = Inspect(path, 10);
    EXPECT_TRUE(report.readable) << report.error;
    EXPECT_GT(report.AnomalyCount(), 0);

    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    // The modification time catches a rewrite that leaves the same bytes, which neither the size
    // nor the digest would show. Changing permissions does not alter this time.
    EXPECT_EQ(std::filesystem::last_write_time(path), time);
    EXPECT_EQ(testsupport::DigestDatabase(path), before);
    // Only the database itself: no journal, no backup.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"qel.s3db"});
}

TEST(Inspect, JsonCarriesTheReport) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "lb");
    const nlohmann::json json = ToJson(Inspect(path, 10));
    EXPECT_EQ(json["unit"], "lb");
    EXPECT_EQ(json["totalRows"], clitest::kHandMadeVisitedRows);
    EXPECT_EQ(json["anomalies"], 4);
    EXPECT_EQ(json["outOfScope"], 3);
    ASSERT_EQ(json["tables"].size(), 6u);
    const nlohmann::json& trExercs = json["tables"][0];
    // The reference is const, so at() is used: it throws on a missing key, whereas operator[] on a
    // const JSON object requires the key to exist.
    EXPECT_EQ(trExercs.at("table"), "TrExercs");
    ASSERT_FALSE(trExercs.at("anomalyRows").empty());
    EXPECT_EQ(trExercs.at("anomalyRows").at(0).at("rowid"), 4);
    // Inside a table outOfScope is an object with a rowids list, while at the top level the same
    // key is a plain number. Tables without a scope leave the key out altogether.
    EXPECT_EQ(trExercs.at("outOfScope").at("rowids"), nlohmann::json::array({2}));
    EXPECT_FALSE(json["tables"][3].contains("outOfScope"));
    // The pre-flight a conversion would run now.
    ASSERT_EQ(json["preFlight"].size(), 4u);
    // These checks look at the real surroundings, such as free disk space, so they can also fail
    // on a machine whose temporary directory is full.
    for (const nlohmann::json& check : json["preFlight"]) EXPECT_TRUE(check["ok"]) << check;
    std::ostringstream text;
    PrintInspect(Inspect(path, 10), text);
    EXPECT_NE(text.str().find("Before a conversion:\n  ok: There is room for the backup"),
              std::string::npos)
        << text.str();
}

// Warnings concern only the Log table and do not make the database unreadable. Each case changes
// Log, then expects the same number of warnings in the report and in the JSON, and each warning in
// the printed text.
TEST(Inspect, WarnsWhenTheLogTableWouldRefuseTheConversionsRow) {
    struct Case {
        const char* name;
        const char* setup;
        std::vector<std::string> warnings;  // each found in one warning, in order
    };
    const Case cases[] = {
        {"a usable Log", "ALTER TABLE Log ADD COLUMN Note TEXT NOT NULL DEFAULT '';", {}},
        {"no Log", "DROP TABLE Log;", {"no Log table"}},
        {"missing columns",
         "ALTER TABLE Log DROP COLUMN TargetName; "
         "ALTER TABLE Log DROP COLUMN actiondescription;",
         {"no column TargetName", "no column ActionDescription"}},
        {"a NOT NULL column without a default",
         "CREATE TABLE Log2 (ID INTEGER PRIMARY KEY, OwnerID INTEGER, OwnerName TEXT, Time REAL, "
         "SubjectID INTEGER, SubjectType INTEGER, SubjectName TEXT, TargetType INTEGER, "
         "TargetID INTEGER, TargetName TEXT, ActionID INTEGER, ActionDescription TEXT, "
         "Site TEXT NOT NULL); DROP TABLE Log; ALTER TABLE Log2 RENAME TO Log;",
         {"Log column Site must not be empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, "kg");
        testsupport::ExecSql(path, c.setup);
        const InspectReport report = Inspect(path, 10);
        ASSERT_TRUE(report.readable) << report.error;
        // The sizes must match before the loop below indexes both lists. For the usable table this
        // is also the check that no warning appears.
        ASSERT_EQ(report.warnings.size(), c.warnings.size());
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_NE(report.warnings[i].find(c.warnings[i]), std::string::npos)
                << report.warnings[i];
        EXPECT_EQ(ToJson(report)["warnings"].size(), c.warnings.size());
        std::ostringstream out;
        gs::cli::PrintInspect(report, out);
        for (const std::string& warning : report.warnings)
            EXPECT_NE(out.str().find("Warning: " + warning), std::string::npos);
    }
}

TEST(Inspect, LeavesNoWalFilesBehindAndKeepsThoseOfOthers) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    testsupport::ExecSql(path, "PRAGMA journal_mode = WAL;");
    // WAL mode is stored in the database, but SQLite removes the -wal file when the last
    // connection closes cleanly. Starting without one means that any file found after Inspect was
    // left by it.
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    const std::string before = testsupport::DigestDatabase(path);

    const InspectReport report = Inspect(path, 10);
    ASSERT_TRUE(report.readable) << report.error;
    EXPECT_EQ(report.counts.total, clitest::kHandMadeVisitedRows);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    EXPECT_EQ(testsupport::DigestDatabase(path), before);

    // Another program's open connection keeps its files, and sees its change.
    auto other = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(gs::db::Exec(other.get(), "UPDATE SCTempl SET IncreaseLoad = 11;"));
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    EXPECT_TRUE(Inspect(path, 10).readable);
    EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
    // The update was committed through the WAL, so reading 11 here shows that Inspect did not
    // discard the log the other connection depends on.
    EXPECT_EQ(gs::db::QueryLastInt(other.get(), "SELECT IncreaseLoad FROM SCTempl;", 0), 11);
}

TEST(Inspect, AFileLeftInTheMiddleOfAChangeIsNamedAsSuch) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteSample(path, 3000, gs::Unit::Kilograms, false);
    const std::string crashed = dir.File("crashed.s3db");
    {
        // A change large enough to reach the file, copied with its journal
        // as a machine that stopped here would leave them.
        auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
        // With a cache of 2 pages, SQLite must write changed pages to the file before the
        // transaction ends. Without that, the changes could stay in memory and the copied file
        // would not be half changed.
        ASSERT_TRUE(gs::db::Exec(db.get(),
                                 "PRAGMA cache_size = 2; BEGIN; "
                                 "UPDATE TrExercs SET ExerciseData = ExerciseData || x'00';"));
        ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
        std::filesystem::copy_file(path, crashed);
        // The journal's name has to follow the copied database's name, since SQLite looks for it
        // at the database path plus "-journal". Both copies must be made before the rollback,
        // which restores the original and ends its journal.
        std::filesystem::copy_file(path + "-journal", crashed + "-journal");
        ASSERT_TRUE(gs::db::Exec(db.get(), "ROLLBACK;"));
    }
    const InspectReport report = Inspect(crashed, 10);
    EXPECT_FALSE(report.readable);
    // A read-only connection cannot roll the journal back, and SQLite reports that as a readonly
    // error. The report must explain the state of the file instead of passing on that wording.
    EXPECT_EQ(report.error.find("readonly"), std::string::npos) << report.error;
    EXPECT_NE(report.error.find("in the middle of a change"), std::string::npos) << report.error;
    EXPECT_NE(report.error.find("read-write repairs it"), std::string::npos) << report.error;
    // The journal is what makes a repair possible, so Inspect must leave it in place.
    EXPECT_TRUE(std::filesystem::exists(crashed + "-journal"));
}

}  // namespace
