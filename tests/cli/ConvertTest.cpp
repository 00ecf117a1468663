/*
 * Runs the convert command in process, with string streams in place of the terminal, and checks
 * its report, its printed output and the database file afterwards. Most tests follow one path:
 * write a database into a temporary folder, take its digest, run the command through FakeConsole,
 * then compare digests to see whether the file changed. The digest has to be taken after the last
 * preparation of the file, or the preparation itself would count as a change. Exit codes separate
 * the endings: 0 converted, 1 failed, 2 refused input, 3 already converted, 4 stopped by the user.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CliFixture.h"
#include "cli/Convert.h"
#include "conversion/LoadUnits.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

using gs::cli::ConvertOptions;
using gs::cli::ConvertReport;

// A console made of string streams.
struct FakeConsole {
    // The streams keep everything from one Run to the next, so a test that must tell two runs
    // apart uses a second console.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    bool inIsTerminal = false;
    // Counts how often the command called the hook that FakeConsole passes in, so that a test can
    // require exactly one call.
    int armed = 0;
    // Asked on each poll for a stop; left empty it means that no stop ever comes.
    std::function<bool()> stop;

    // The callbacks capture this, so the console has to outlive the run. Testing stop before
    // calling it matters because calling an empty std::function throws.
    ConvertReport Run(const ConvertOptions& options) {
        gs::cli::ConsoleIo io{in,
                              out,
                              err,
                              inIsTerminal,
                              false,
                              [this] { ++armed; },
                              [this] { return stop && stop(); },
                              nullptr};
        return gs::cli::RunConvert(options, io);
    }
};

// Answers the confirmation in advance. Tests of the question itself set yes back to false, since
// the default input is empty and not a terminal.
ConvertOptions Options(const std::string& path) {
    ConvertOptions options;
    options.path = path;
    options.yes = true;
    return options;
}

// Gives each test its own folder with a hand-made database in pounds. The digest in before is the
// reference for Unchanged, and a backup made by the run must have the same digest.
class ConvertCommand : public testing::Test {
protected:
    void SetUp() override {
        path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, "lb");
        before = testsupport::DigestDatabase(path);
    }
    // Compares digests taken through the support library, so it can be asked after the run as
    // often as needed.
    bool Unchanged() const { return testsupport::DigestDatabase(path) == before; }
    bool BackupExists() const {
        return std::filesystem::exists(dir.File("qel_db_backup_.qel.s3db"));
    }

    testsupport::TempDir dir;
    std::string path;
    std::string before;
    FakeConsole console;
};

// The full successful run: the backup equals the original, the marker says gram, and the report,
// the printed lines and the JSON agree with each other.
TEST_F(ConvertCommand, ConvertsWithBackupAndReportsEverything) {
    const ConvertReport report = console.Run(Options(path));
    EXPECT_EQ(report.exitCode, 0) << console.err.str();
    EXPECT_EQ(report.outcome, "completed");
    EXPECT_EQ(report.unit, gs::Unit::Pounds);
    // The 11 visited rows are 4 of TrExercs, 2 of HiExercs, 1 each of P_MaxTest, SCTempl and
    // TrProgs, and 2 of SpSet. Rows that are visited but cannot be converted count too, which is
    // why rowsDone reaches the same number.
    EXPECT_EQ(report.counts.total, clitest::kHandMadeVisitedRows);
    EXPECT_EQ(report.rowsDone, clitest::kHandMadeVisitedRows);
    ASSERT_TRUE(report.backupPath);
    EXPECT_EQ(*report.backupPath, dir.File("qel_db_backup_.qel.s3db"));
    EXPECT_EQ(testsupport::DigestDatabase(*report.backupPath), before);
    EXPECT_EQ(console.armed, 1);

    ASSERT_FALSE(report.actions.empty());
    // Stops the test here if there are fewer than two lines, because the checks below index
    // entries 0 and 1.
    ASSERT_GE(report.actions.size(), 2u);
    EXPECT_EQ(report.actions[0],
              "Making the backup " + dir.File("qel_db_backup_.qel.s3db") + "...");
    EXPECT_EQ(report.actions[1], "Starting to edit TrExercs table...");
    EXPECT_EQ(report.actions.back(), "Conversion finished successfully.");
    // Without a terminal the action lines are printed as they are, one per line.
    const std::string out = console.out.str();
    for (const std::string& line : report.actions)
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line;
    // A carriage return would mean that a progress line was redrawn in place, which makes no sense
    // in output sent to a file or pipe.
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_NE(out.find("Conversion finished successfully."), std::string::npos);

    EXPECT_EQ(testsupport::QueryColumn(path, "SELECT SC_LoadUnit FROM QelDBSettings"),
              std::vector<std::string>{"gram"});
    // 100 lb is 45359.237 g and is stored as 45359. The second row has company type 2, lies
    // outside the conversion and keeps its 100.
    EXPECT_EQ(testsupport::QueryColumn(path, "SELECT Load FROM P_MaxTest ORDER BY rowid"),
              (std::vector<std::string>{"45359", "100"}));

    const nlohmann::json json = ToJson(report);
    EXPECT_EQ(json["outcome"], "completed");
    EXPECT_EQ(json["exitCode"], 0);
    EXPECT_EQ(json["unit"], "lb");
    EXPECT_EQ(json["backup"], *report.backupPath);
    // Rowids 1, 3, 4 and 5 belong to company 1; rowid 2 belongs to company 2 and is not counted.
    EXPECT_EQ(json["rows"]["TrExercs"], 4);
    EXPECT_EQ(json["actions"].size(), report.actions.size());
}

// The stored settings say lb, so only the option can lead to these results: 10 read as kilograms
// becomes 10000 g, while 10 lb would be about 4536 g.
TEST_F(ConvertCommand, UnitOptionOverridesTheSettings) {
    ConvertOptions options = Options(path);
    options.unit = gs::Unit::Kilograms;
    const ConvertReport report = console.Run(options);
    EXPECT_EQ(report.exitCode, 0);
    EXPECT_EQ(testsupport::QueryColumn(path, "SELECT IncreaseLoad FROM SCTempl"),
              std::vector<std::string>{"10000"});
    // Rowid 1 of Log is the fixture's own entry, so the conversion's entry is rowid 2. If it were
    // missing, at(0) would throw and the test would fail rather than read past the end.
    EXPECT_NE(testsupport::QueryColumn(path, "SELECT ActionDescription FROM Log WHERE rowid = 2")
                  .at(0)
                  .find("changed kg to grams"),
              std::string::npos);
}

// Without a backup the report has no path, and the JSON still carries the key, with null as its
// value.
TEST_F(ConvertCommand, NoBackupSkipsTheBackupEntirely) {
    ConvertOptions options = Options(path);
    options.noBackup = true;
    const ConvertReport report = console.Run(options);
    EXPECT_EQ(report.exitCode, 0);
    EXPECT_FALSE(report.backupPath);
    EXPECT_FALSE(BackupExists());
    EXPECT_TRUE(ToJson(report)["backup"].is_null());
}

TEST_F(ConvertCommand, AFailedBackupEndsTheRunWithTheFileUnchanged) {
    // A directory where the backup file belongs cannot be replaced by it.
    std::filesystem::create_directory(dir.File("qel_db_backup_.qel.s3db"));
    const ConvertReport report = console.Run(Options(path));
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(report.outcome, "failed");
    EXPECT_NE(console.err.str().find("backup"), std::string::npos);
    EXPECT_TRUE(Unchanged());
}

// A disk too full for the backup, or for the journal after it, stops the
// command before the question and before anything is written.
TEST_F(ConvertCommand, TooLittleFreeSpaceStopsBeforeTheBackup) {
    // The freeSpace hook replaces the question to the real disk, so both shortages can be produced
    // on any machine.
    struct Case {
        const char* name;
        uintmax_t freeBeyondTheFile;  // added to the file's size; 0 also means less than it
        bool lessThanTheFile;
        const char* says;
    };
    const Case cases[] = {
        {"not even room for the backup", 0, true,
         "There is not enough free space beside the database for its backup"},
        {"room for the backup only", 1, false,
         "There is not enough free space beside the database for the conversion's rollback "
         "journal"},
    };
    const uintmax_t fileBytes = std::filesystem::file_size(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConsole run;
        ConvertOptions options = Options(path);
        // For a file of 100000 bytes the first case reports 50000 free, too little for the copy.
        // The second reports 100001: the copy fits and leaves one byte for the journal.
        const uintmax_t free = c.lessThanTheFile ? fileBytes / 2 : fileBytes + c.freeBeyondTheFile;
        options.preFlightSystem.freeSpace = [free](const std::string&, std::string&) {
            return std::optional<uintmax_t>(free);
        };
        const ConvertReport report = run.Run(options);
        EXPECT_EQ(report.exitCode, 1);
        EXPECT_EQ(report.outcome, "failed");
        // rfind with position 0 matches only at the start, so the message must begin with this
        // text and not merely contain it.
        EXPECT_EQ(report.message.rfind(c.says, 0), 0u) << report.message;
        EXPECT_NE(run.err.str().find(c.says), std::string::npos);
        EXPECT_TRUE(Unchanged());
        EXPECT_FALSE(BackupExists());
        const nlohmann::json json = ToJson(report);
        // The size is asserted first because the next line indexes the array. All four entries are
        // listed even though the run stopped on a shortage, with the backup's space first.
        ASSERT_EQ(json["preFlight"].size(), 4u);
        EXPECT_EQ(json["preFlight"][0]["check"], "backupSpace");
    }
}

// A real full disk: a small tmpfs in a user and mount namespace of the test's
// own, where mounting needs no root. Skipped where the system allows no such
// namespace.
TEST(ConvertCommandDisk, AFullDiskIsFoundBeforeTheBackupOrTheJournalNeedsIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "a small disk of the test's own is a tmpfs in Linux namespaces";
#endif
    testsupport::TempDir dir;
    const std::string sample = dir.File("sample.s3db");
    // The sample must be large enough that half its size is a meaningful shortage; the disk sizes
    // below are all derived from it rather than fixed.
    clitest::WriteSample(sample, 20000, gs::Unit::Kilograms, false);
    const uintmax_t file = std::filesystem::file_size(sample);
    const std::string mountPoint = dir.File("disk");
    std::filesystem::create_directory(mountPoint);
    // Tries the same mount once in a namespace that ends with the shell, so a system that forbids
    // it leads to a skip and not to a failure in the cases below.
    const testsupport::ProcessResult probe =
        testsupport::RunToEnd({"/usr/bin/unshare", "-Urm", "sh", "-c",
                               "mount -t tmpfs -o size=1m none '" + mountPoint + "'"});
    if (probe.exitCode != 0) GTEST_SKIP() << "no user and mount namespace here: " << probe.err;

    struct Case {
        const char* name;
        uintmax_t diskBytes;
        const char* says;
    };
    // The copied database itself takes one file size of the disk. With 1.5 sizes, half a size is
    // left and the backup does not fit; with 2.5 sizes, the backup fits and half a size remains,
    // which is too little for the journal.
    const Case cases[] = {
        {"no room for the backup", file + file / 2,
         "There is not enough free space beside the database for its backup"},
        {"room for the backup, not for the journal", 2 * file + file / 2,
         "There is not enough free space beside the database for the conversion's rollback "
         "journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = mountPoint + "/qel.s3db";
        // Everything happens in one shell because the mount exists only inside its namespace, so
        // the test could not look at the disk afterwards. set -e ends the script if the setup
        // fails; set +e then lets it go on after convert's expected nonzero exit. The size is
        // rounded up to the next KiB.
        const std::string script =
            "set -e; mount -t tmpfs -o size=" + std::to_string(c.diskBytes / 1024 + 1) +
            "k none '" + mountPoint + "'; cp '" + sample + "' '" + db + "'; set +e; '" +
            GRAMSHIFT_CLI_PATH + "' convert '" + db + "' --yes; echo \"exit $?\"; ls '" +
            mountPoint + "'; cmp -s '" + sample + "' '" + db + "' && echo unchanged";
        const testsupport::ProcessResult r =
            testsupport::RunToEnd({"/usr/bin/unshare", "-Urm", "sh", "-c", script});
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.out << r.err;
        // These three lines in a row show the exit code, a folder holding the database alone, with
        // neither backup nor journal, and a file equal to the sample byte for byte.
        EXPECT_NE(r.out.find("exit 1\nqel.s3db\nunchanged\n"), std::string::npos)
            << "only the database, as it was:\n"
            << r.out << r.err;
    }
}

// One way to be turned away. Either function may be null: arrange alters the database beforehand,
// options alters the options and the console. The message is looked for on standard error.
struct RefusalCase {
    const char* name;
    std::function<void(const std::string& path)> arrange;
    std::function<void(ConvertOptions&, FakeConsole&)> options;
    int exitCode;
    const char* message;
};

// Each case ends before the first action line, so besides the unchanged digest the list of actions
// must be empty.
TEST_F(ConvertCommand, RefusalsChangeNothing) {
    const RefusalCase cases[] = {
        {"no terminal, no --yes", nullptr, [](ConvertOptions& o, FakeConsole&) { o.yes = false; },
         2, "--yes"},
        {"answered no", nullptr,
         [](ConvertOptions& o, FakeConsole& c) {
             o.yes = false;
             c.inIsTerminal = true;
             c.in.str("n\n");
         },
         4, "nothing was changed"},
        {"no answer at all", nullptr,
         [](ConvertOptions& o, FakeConsole& c) {
             // The input stays empty, so reading the answer meets the end of input at once; that
             // counts as a no, not as consent.
             o.yes = false;
             c.inIsTerminal = true;
         },
         4, "nothing was changed"},
        {"already converted",
         [](const std::string& p) {
             // The converted marker is planted by hand, in a file whose loads are still in pounds:
             // the marker alone decides the refusal.
             testsupport::ExecSql(p,
                                  "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT);"
                                  "INSERT INTO QelDBSettings VALUES ('gram');");
         },
         nullptr, 3, "Database has already been converted!"},
        {"no rows",
         [](const std::string& p) {
             // Log, SFiles and Persons keep their rows, since they hold no loads and so give the
             // command nothing to convert.
             testsupport::ExecSql(p,
                                  "DELETE FROM TrExercs; DELETE FROM HiExercs; "
                                  "DELETE FROM P_MaxTest; DELETE FROM SCTempl; "
                                  "DELETE FROM TrProgs; DELETE FROM SpSet;");
         },
         nullptr, 2, "Nothing to convert"},
        {"rows only outside the conversion",
         [](const std::string& p) {
             // What remains is TrExercs rowid 2, HiExercs rowid 3 and P_MaxTest rowid 2, so the
             // tables are not empty but nothing in them is to be converted. The message has to
             // explain that, not just report zero rows.
             testsupport::ExecSql(p,
                                  "DELETE FROM TrExercs WHERE CompanyID = 1; "
                                  "DELETE FROM HiExercs WHERE CompanyID = 1; "
                                  "DELETE FROM P_MaxTest WHERE CompanyType = 1; "
                                  "DELETE FROM SCTempl; DELETE FROM TrProgs; DELETE FROM SpSet;");
         },
         nullptr, 2, "only exercise rows of company 1 and P_MaxTest rows of company type 1"},
        {"Ctrl-C at the question", nullptr,
         [](ConvertOptions& o, FakeConsole& c) {
             o.yes = false;
             c.inIsTerminal = true;
             c.in.str("y\n");  // typed ahead, but the stop came first
             c.stop = [] { return true; };
         },
         4, "Not converted; nothing was changed."},
        {"stopped before the worker started", nullptr,
         [](ConvertOptions&, FakeConsole& c) { c.stop = [] { return true; }; }, 4, "not changed"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir caseDir;
        const std::string casePath = caseDir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(casePath, "lb");
        if (c.arrange) c.arrange(casePath);
        // Taken after arrange has run, so that the case's own preparation is part of the
        // reference.
        const std::string caseBefore = testsupport::DigestDatabase(casePath);
        FakeConsole caseConsole;
        ConvertOptions options = Options(casePath);
        if (c.options) c.options(options, caseConsole);
        const ConvertReport report = caseConsole.Run(options);
        EXPECT_EQ(report.exitCode, c.exitCode);
        EXPECT_NE(caseConsole.err.str().find(c.message), std::string::npos)
            << caseConsole.err.str();
        EXPECT_EQ(testsupport::DigestDatabase(casePath), caseBefore);
        EXPECT_TRUE(report.actions.empty());
    }
}

// The settings' unit in any of its spellings; one Gramshift does not know
// stops the command before anything is written, unless --unit says it.
TEST(ConvertCommandUnits, TheSettingsSpellingDecidesOrTheCommandNeedsTheOption) {
    // The unit is compared only when the exit code is 0; in the refused cases its value merely
    // fills the field.
    struct Case {
        const char* stored;  // empty: no smart.ini
        std::optional<gs::Unit> option;
        int exitCode;
        gs::Unit unit;
        const char* said;  // on standard output (exit 0) or standard error
    };
    // The spellings show that case and outer spaces do not matter, but an inner space does: "
    // POUNDS " is accepted and "k g" is not. The last case pairs an unknown stored unit with the
    // option, which then decides.
    const Case cases[] = {
        {"Lb", std::nullopt, 0, gs::Unit::Pounds, "Loads stored in lb"},
        {" POUNDS ", std::nullopt, 0, gs::Unit::Pounds, "Loads stored in lb"},
        {"Kilograms", std::nullopt, 0, gs::Unit::Kilograms, "Loads stored in kg"},
        {"", std::nullopt, 0, gs::Unit::Kilograms,
         "The site's settings give no unit; kilograms are assumed."},
        {"stone", std::nullopt, 2, gs::Unit::Unknown,
         "The site's settings give the unit \"stone\", which Gramshift does not know; pass "
         "--unit kg or --unit lb."},
        {"k g", std::nullopt, 2, gs::Unit::Unknown, "the unit \"k g\""},
        {"stone", gs::Unit::Pounds, 0, gs::Unit::Pounds, "Loads stored in lb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.stored + "'");
        testsupport::TempDir dir;
        const std::string path = dir.File("qel.s3db");
        clitest::WriteHandMadeDatabase(path, c.stored);
        const std::string before = testsupport::DigestDatabase(path);
        FakeConsole console;
        ConvertOptions options = Options(path);
        options.unit = c.option;

        const ConvertReport report = console.Run(options);

        EXPECT_EQ(report.exitCode, c.exitCode) << console.err.str();
        const std::string said = c.exitCode == 0 ? console.out.str() : console.err.str();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.exitCode == 0) {
            EXPECT_EQ(report.unit, c.unit);
        } else {
            // A refusal over the unit has to come before the backup step, so neither the database
            // nor its folder may show any trace of the run.
            EXPECT_EQ(testsupport::DigestDatabase(path), before);
            EXPECT_FALSE(std::filesystem::exists(dir.File("qel_db_backup_.qel.s3db")));
        }
    }
}

TEST_F(ConvertCommand, AConfirmedQuestionConverts) {
    ConvertOptions options = Options(path);
    options.yes = false;
    console.inIsTerminal = true;
    console.in.str("y\n");
    const ConvertReport report = console.Run(options);
    EXPECT_EQ(report.exitCode, 0);
    // The question is expected on standard error, which leaves standard output to the results.
    EXPECT_NE(console.err.str().find("Are you sure you want to convert the load values?"),
              std::string::npos);
}

TEST_F(ConvertCommand, AStopDuringTheConversionRollsBack) {
    // The stop arrives once the worker is running: the loop turns it into Terminate.
    int polls = 0;
    // The first poll says no, so the run gets past the check made before the worker starts; the
    // second and later ones say stop. With a stop on the first poll this would repeat the refusal
    // case above.
    console.stop = [&polls] { return ++polls > 1; };
    const ConvertReport report = console.Run(Options(path));
    EXPECT_EQ(report.exitCode, 4);
    EXPECT_EQ(report.outcome, "aborted");
    EXPECT_TRUE(Unchanged());
    // What is said at the stop is only that it was asked for; what became of
    // the file is said once the run has ended.
    const std::string err = console.err.str();
    const size_t stopping = err.find("Stopping the conversion...");
    const size_t aborted = err.find("Aborted by the user; the database was not changed.");
    // Both positions are checked before they are compared, because npos is the largest size_t and
    // a missing second message would otherwise satisfy the comparison.
    EXPECT_NE(stopping, std::string::npos) << err;
    EXPECT_NE(aborted, std::string::npos) << err;
    EXPECT_LT(stopping, aborted) << err;
}

// A missing path must not come into being either: SQLite by default creates a file that it is
// asked to open and does not find.
TEST(ConvertCommandFiles, MissingAndUnreadableFilesGiveTwo) {
    testsupport::TempDir dir;
    FakeConsole console;
    const std::string missing = dir.File("missing.s3db");
    EXPECT_EQ(console.Run(Options(missing)).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_NE(console.err.str().find("No such database file"), std::string::npos);

    // The file is closed at the end of the block, so its text is on disk before the command reads
    // it.
    const std::string text = dir.File("text.s3db");
    {
        FILE* f = std::fopen(text.c_str(), "wb");
        std::fputs("plain text, certainly not an SQLite database file at all.........", f);
        std::fclose(f);
    }
    FakeConsole second;
    const ConvertReport report = second.Run(Options(text));
    EXPECT_EQ(report.exitCode, 2);
    EXPECT_NE(second.err.str().find("Wrong password"), std::string::npos);
}

// Two tables are dropped, the one with the stored settings among them. The conversion still
// completes; the engine's three messages go to standard error and into the report, and do not mix
// with the action lines on standard output.
TEST(ConvertCommandFiles, EngineMessagesGoToStandardError) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    testsupport::ExecSql(path, "DROP TABLE SFiles; DROP TABLE TrProgs;");
    FakeConsole console;
    const ConvertReport report = console.Run(Options(path));
    EXPECT_EQ(report.exitCode, 0);
    const std::string err = console.err.str();
    EXPECT_NE(err.find("MainForm:194 "), std::string::npos);
    EXPECT_NE(err.find("MainForm:366 "), std::string::npos);
    EXPECT_NE(err.find("ConvertThread:874 "), std::string::npos);
    EXPECT_EQ(console.out.str().find("ConvertThread:874"), std::string::npos);
    EXPECT_EQ(report.engineMessages.size(), 3u);
}

// Covers the files that cannot be a client database, or cannot be opened as one. Some texts must
// appear and others must not, so that a specific explanation is not buried under a general one
// that does not apply.
TEST(ConvertCommandFiles, WhatIsWrongWithAFileIsSaid) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> make;
        std::vector<std::string> said;  // each found on standard error
        std::vector<std::string> notSaid;
    };
    // Returns a maker for a file with the given content. The inner lambda copies the bytes, so it
    // may outlive the temporary string passed in, and a std::string with an explicit length can
    // carry zero bytes. The stream is a temporary, closed and flushed before the path is returned.
    const auto file = [](const char* name, const std::string& bytes) {
        return [=](const std::string& dir) {
            const std::string path = dir + "/" + name;
            std::ofstream(path, std::ios::binary) << bytes;
            return path;
        };
    };
    const Case cases[] = {
        // What was found comes first, said as a person would; the engine's
        // lines about missing tables are not said for a file that is no client database.
        {"a text file",
         file("text.s3db", std::string(200, 'x')),
         {"Not converted: ", "text.s3db holds text, not an SQLite database. Wrong password."},
         {"MainForm:", "file is not a database"}},
        {"random bytes",
         file("random.s3db", std::string("\x8f\x00\x13\xfe\x02\x7f\x01", 7)),
         {"random.s3db is not an SQLite database, or it is encrypted", "Wrong password."},
         {"MainForm:"}},
        {"an empty file",
         file("empty.s3db", ""),
         {"empty.s3db is empty (0 bytes): it is not a QEL client database."},
         {"MainForm:", "Nothing to convert", "Wrong password"}},
        {"another program's database",
         [](const std::string& dir) {
             // A valid SQLite file without any of the six tables: it opens without trouble, so
             // only the check of its tables can turn it away.
             const std::string path = dir + "/other.s3db";
             testsupport::ExecSql(
                 path, "CREATE TABLE Recipes(Name TEXT); INSERT INTO Recipes VALUES('x');");
             return path;
         },
         {"other.s3db is not a QEL client database (no table TrExercs, HiExercs, P_MaxTest, "
          "SCTempl, TrProgs or SpSet)."},
         {"MainForm:", "Nothing to convert", "Wrong password"}},
        {"a directory",
         [](const std::string& dir) {
             std::filesystem::create_directory(dir + "/folder.s3db");
             return dir + "/folder.s3db";
         },
         {"folder.s3db is a folder, not a database file"},
         {"No such database file", "Wrong password"}},
#if !defined(_WIN32)  // FIFOs and /dev/null are POSIX's; Windows' engine takes a path this long
        {"a FIFO",
         [](const std::string& dir) {
             // Opening a FIFO for reading waits until a writer appears, so the command has to
             // recognise it without opening it, or the test would hang.
             const std::string path = dir + "/fifo.s3db";
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         {"fifo.s3db is not a regular file"},
         {"No such database file", "Wrong password"}},
        {"a device",
         [](const std::string&) { return std::string("/dev/null"); },
         {"/dev/null is not a regular file"},
         {"No such database file"}},
        {"an over-long path",
         [](const std::string& dir) {
             // Three folder names of 200 characters make a path of more than 600 while each name
             // stays within the usual limit of 255. The database is written under a short path and
             // then moved, as the engine could not create it in place.
             std::string folder = dir;
             for (int i = 0; i < 3; ++i) folder += "/" + std::string(200, 'd');
             std::filesystem::create_directories(folder);
             clitest::WriteHandMadeDatabase(dir + "/short.s3db", "kg");
             std::filesystem::rename(dir + "/short.s3db", folder + "/qel.s3db");
             return folder + "/qel.s3db";
         },
         {"Wrong password: cannot open ", "is longer than the database engine accepts"},
         {}},
#endif
        {"the backup's own name",
         [](const std::string& dir) {
             // The capitals differ from the name the command itself uses, so the comparison has to
             // ignore case.
             const std::string path = dir + "/QEL_db_backup_.qel.s3db";
             clitest::WriteHandMadeDatabase(path, "kg");
             return path;
         },
         {"has the name of the backup file"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = c.make(dir.Path());
        const auto bytes = [](const std::string& target) {
            std::ifstream in(target, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        };
        // Only regular files are read, since reading the FIFO would block. An empty string means
        // that there is no content to compare, which also holds for the empty file.
        const std::string before = std::filesystem::is_regular_file(path) ? bytes(path) : "";
        FakeConsole console;
        ConvertOptions options = Options(path);
        const ConvertReport report = console.Run(options);
        EXPECT_EQ(report.exitCode, 2);
        for (const std::string& text : c.said)
            EXPECT_NE(console.err.str().find(text), std::string::npos) << console.err.str();
        for (const std::string& text : c.notSaid)
            EXPECT_EQ(console.err.str().find(text), std::string::npos) << console.err.str();
        if (!before.empty()) {
            EXPECT_EQ(bytes(path), before);
        }
        // Nothing was made beside it: no backup, no journal.
        if (path.rfind(dir.Path(), 0) == 0) {
            EXPECT_EQ(dir.Names().size(), 1u);
        }
    }
}

// Both runs want the same backup name. The later one gets it, and the earlier backup must survive
// in the folder under another name with the same prefix.
TEST(ConvertCommandFiles, TwoDatabasesInOneFolderKeepBothBackups) {
    testsupport::TempDir dir;
    const std::string first = dir.File("first.s3db");
    const std::string second = dir.File("second.s3db");
    clitest::WriteHandMadeDatabase(first, "kg");
    clitest::WriteHandMadeDatabase(second, "lb");
    // Makes the two databases differ in their data as well as in their stored unit, so a digest
    // identifies which one a backup came from.
    testsupport::ExecSql(second, "UPDATE Persons SET Name = 'Bea';");
    const std::string firstBefore = testsupport::DigestDatabase(first);
    const std::string secondBefore = testsupport::DigestDatabase(second);

    FakeConsole one, two;
    ASSERT_EQ(one.Run(Options(first)).exitCode, 0) << one.err.str();
    ASSERT_EQ(two.Run(Options(second)).exitCode, 0) << two.err.str();

    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qel_db_backup_.qel.", 0) == 0) backups.push_back(entry.path().string());
    }
    ASSERT_EQ(backups.size(), 2u);
    std::vector<std::string> digests;
    for (const std::string& backup : backups)
        digests.push_back(testsupport::DigestDatabase(backup));
    // The first backup's new name is not fixed here, so it is found by content; the second must
    // hold the plain name.
    EXPECT_NE(std::find(digests.begin(), digests.end(), firstBefore), digests.end());
    EXPECT_EQ(testsupport::DigestDatabase(dir.File("qel_db_backup_.qel.s3db")), secondBefore);
}

// The trigger rejects the conversion's own Log entry. Although Log holds no loads, the failure has
// to undo the converted rows as well, and the trigger's text must reach the reported reason.
TEST(ConvertCommandFiles, ARefusedLogRowFailsTheConversionAndSaysWhy) {
    testsupport::TempDir dir;
    const std::string path = dir.File("qel.s3db");
    clitest::WriteHandMadeDatabase(path, "kg");
    testsupport::ExecSql(path,
                         "CREATE TRIGGER no_audit BEFORE INSERT ON Log "
                         "BEGIN SELECT RAISE(ABORT, 'audit rows are closed'); END;");
    const std::string before = testsupport::DigestDatabase(path);
    FakeConsole console;
    const ConvertReport report = console.Run(Options(path));
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(report.outcome, "failed");
    EXPECT_NE(report.failureReason.find("Log: audit rows are closed"), std::string::npos)
        << report.failureReason;
    EXPECT_NE(console.err.str().find("The database was not changed."), std::string::npos);
    EXPECT_EQ(testsupport::DigestDatabase(path), before);
}

}  // namespace
