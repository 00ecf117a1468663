// Another program holding the client database, and two conversions of one
// file at once: the real command line in child processes, the lock held by a
// connection of this test's own process (another process to them).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CliFixture.h"
#include "database/Statement.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessResult;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kCli = GRAMSHIFT_CLI_PATH;
constexpr char kWaiting[] = "The database is in use by another program; waiting up to ";
constexpr char kInUse[] = "The database is in use by another program.";
constexpr char kAlreadyConverted[] = "Database has already been converted!";

using testsupport::Describe;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What another program does to the file: runs `take` and holds what it took
// until released.
class OtherProgram {
public:
    OtherProgram(const std::string& path, const std::string& take)
        : m_db(gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE)) {
        EXPECT_TRUE(m_db && gs::db::Exec(m_db.get(), take))
            << take << ": " << (m_db ? sqlite3_errmsg(m_db.get()) : "not opened");
    }
    ~OtherProgram() { Release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void Release() {
        if (m_db && sqlite3_get_autocommit(m_db.get()) == 0) {
            EXPECT_TRUE(gs::db::Exec(m_db.get(), "ROLLBACK;"));
        }
    }

private:
    gs::db::UniqueConnection m_db;
};

int LogRowsOfOurs(const std::string& path) {
    return std::stoi(testsupport::QueryColumn(
        path, "SELECT count(*) FROM Log WHERE ActionDescription LIKE 'QEL Gramshift%'")[0]);
}

class HeldByAnotherProgram : public testing::Test {
protected:
    void SetUp() override {
        clitest::WriteSample(db, 1000, gs::Unit::Kilograms, true);
        original = FileBytes(db);
    }
    void ExpectUntouched() {
        EXPECT_EQ(FileBytes(db), original);
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::exists(db + "-journal", ec));
    }

    testsupport::TempDir dir;
    std::string db = dir.File("qel.s3db");
    std::string original;
};

struct GiveUpCase {
    const char* name;
    const char* take;
    std::vector<std::string> args;  // after the program, before the file
    const char* waitArg;
};

// Each waits, says so at once with its limit, gives up at that limit (not
// the default 30 s) with the one message, and leaves the file as it was.
TEST_F(HeldByAnotherProgram, EveryWaitGivesUpAtItsLimitAndSaysWhy) {
    const GiveUpCase cases[] = {
        {"preparation, exclusive lock", "BEGIN EXCLUSIVE;", {"convert", "--yes"}, "2"},
        {"backup-free start, write lock",
         "BEGIN IMMEDIATE;",
         {"convert", "--yes", "--no-backup"},
         "2"},
        {"inspect, exclusive lock", "BEGIN EXCLUSIVE;", {"inspect"}, "1.5"},
        {"before the backup, write lock", "BEGIN IMMEDIATE;", {"convert", "--yes"}, "1"},
    };
    for (const GiveUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        OtherProgram other(db, c.take);
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {db, "--wait", c.waitArg});

        const auto began = Clock::now();
        const ProcessResult r = testsupport::RunToEnd(argv);
        const auto took = Clock::now() - began;
        other.Release();

        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_TRUE(Contains(r.err, kWaiting + std::string(c.waitArg) + " s...")) << Describe(r);
        EXPECT_TRUE(Contains(r.err, kInUse)) << Describe(r);
        EXPECT_FALSE(Contains(r.err, "Wrong password")) << Describe(r);
        EXPECT_FALSE(Contains(r.out, "Conversion finished")) << Describe(r);
        EXPECT_GE(took, milliseconds(static_cast<int>(std::stod(c.waitArg) * 1000) - 100));
        EXPECT_LT(took, std::chrono::seconds(20)) << "the default wait, not --wait";
        ExpectUntouched();
        EXPECT_FALSE(std::filesystem::exists(dir.File("qel_db_backup_.qel.s3db")))
            << "a backup made before the lock was known to be out of reach";
    }
}

struct StopCase {
    const char* name;
    const char* take;
    std::vector<std::string> args;
    bool commitWait;  // the passes are done: only the commit is waiting
};

// Ctrl-C during a wait ends it long before its 30 s and rolls back; at the
// commit it is never followed by a commit.
TEST_F(HeldByAnotherProgram, CtrlCEndsAnyWaitAndNothingIsCommitted) {
    const StopCase cases[] = {
        {"preparation", "BEGIN EXCLUSIVE;", {"convert", "--yes"}, false},
        {"begin", "BEGIN IMMEDIATE;", {"convert", "--yes", "--no-backup"}, false},
        {"commit, a reader open",
         "BEGIN; SELECT count(*) FROM TrExercs;",
         {"convert", "--yes", "--no-backup"},
         true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        OtherProgram other(db, c.take);
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(db);

        ChildProcess convert(argv);
        ASSERT_TRUE(convert.WaitForErrorLine(kWaiting + std::string("30 s...")));
        const auto stopped = Clock::now();
        if (!convert.Stop())
            GTEST_SKIP() << "this system cannot send Ctrl-C or Ctrl-Break to a process";
        const ProcessResult r = convert.Finish();
        const auto took = Clock::now() - stopped;
        other.Release();

        EXPECT_EQ(r.exitCode, 4) << Describe(r);
        EXPECT_LT(took, std::chrono::seconds(5)) << "ended by the wait's 30 s, not by Ctrl-C";
        EXPECT_FALSE(Contains(r.out, "Conversion finished successfully.")) << Describe(r);
        EXPECT_FALSE(Contains(r.err, "too late")) << Describe(r);
        EXPECT_TRUE(Contains(r.err, "not changed")) << Describe(r);
        if (c.commitWait) {
            EXPECT_TRUE(Contains(r.out, "Edited SpSet ok.")) << Describe(r);
            EXPECT_TRUE(Contains(r.err, "Stopping the conversion...")) << Describe(r);
        }
        ExpectUntouched();
    }
}

// Exactly one of two overlapping runs converts; the other says the file is
// converted. The loads are proven against the untouched copy: grams, not a
// thousand times grams.
void ExpectConvertedOnce(const std::string& db, const std::string& pristine,
                         const ProcessResult& first, const ProcessResult& second) {
    std::vector<int> codes = {first.exitCode, second.exitCode};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 3})) << Describe(first) << "\n" << Describe(second);
    const ProcessResult& refused = first.exitCode == 3 ? first : second;
    EXPECT_TRUE(Contains(refused.err, kAlreadyConverted)) << Describe(refused);
    EXPECT_EQ(LogRowsOfOurs(db), 1);
    const ProcessResult verified = testsupport::RunToEnd({kCli, "verify", db, pristine});
    EXPECT_EQ(verified.exitCode, 0) << Describe(verified);
}

TEST_F(HeldByAnotherProgram, TwoRunsWaitingForTheSameWriterConvertOnce) {
    const std::string pristine = dir.File("pristine.s3db");
    std::filesystem::copy_file(db, pristine);
    const std::vector<std::string> argv = {kCli, "convert", db, "--yes", "--no-backup"};

    OtherProgram other(db, "BEGIN IMMEDIATE;");
    const auto held = Clock::now();
    ChildProcess first(argv);
    std::this_thread::sleep_for(milliseconds(300));
    ChildProcess second(argv);
    // Both prepared (the file said "not converted") and wait for the write lock.
    ASSERT_TRUE(first.WaitForErrorLine(kWaiting));
    ASSERT_TRUE(second.WaitForErrorLine(kWaiting));
    std::this_thread::sleep_until(held + std::chrono::seconds(3));
    other.Release();

    ExpectConvertedOnce(db, pristine, first.Finish(), second.Finish());
}

TEST(OverlappingRuns, TwoRunsStartedMomentsApartConvertOnce) {
    testsupport::TempDir dir;
    const std::string pristine = dir.File("pristine.s3db");
    clitest::WriteSample(pristine, 50000, gs::Unit::Kilograms, true);
    const std::string db = dir.File("qel.s3db");
    const std::vector<std::string> argv = {kCli, "convert", db, "--yes", "--no-backup"};
    // From "both prepare together" to "the second prepares while the first converts".
    for (const int delay : {0, 20, 50, 80, 120, 160}) {
        SCOPED_TRACE("second run started " + std::to_string(delay) + " ms after the first");
        testsupport::CopyFileReplacing(pristine, db);
        ChildProcess first(argv);
        std::this_thread::sleep_for(milliseconds(delay));
        ChildProcess second(argv);
        ExpectConvertedOnce(db, pristine, first.Finish(), second.Finish());
    }
}

}  // namespace
