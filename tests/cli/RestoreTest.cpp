// `restore` as a person runs it: the real command line in a child process,
// on a file converted by the real command line.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "cli/Restore.h"
#include "CliFixture.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ProcessResult;

const std::string kCli = GRAMSHIFT_CLI_PATH;

using testsupport::Describe;

// A program that dies in the middle of a change: this test executable,
// started again with kDyingWriter set to "journal" or "wal" and kDyingWriterDb
// naming the file, does only that, before any test runs.
constexpr char kDyingWriter[] = "GRAMSHIFT_TEST_DYING_WRITER";
constexpr char kDyingWriterDb[] = "GRAMSHIFT_TEST_DYING_WRITER_DB";

[[maybe_unused]] const bool kDyingWriterRole = [] {
    const char* role = std::getenv(kDyingWriter);
    const char* path = std::getenv(kDyingWriterDb);
    if (role == nullptr || path == nullptr) return false;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(path, &conn, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::_Exit(2);
    if (std::string(role) == "journal") {
        // A tiny cache writes the changed pages into the file before the commit.
        sqlite3_exec(conn, "PRAGMA cache_size = 1; BEGIN; UPDATE SpSet SET WeightLoss = -1; "
                           "UPDATE Persons SET Notes = zeroblob(2000);", nullptr, nullptr, nullptr);
        std::_Exit(0);  // dies in the middle of the change
    }
    const int rc = sqlite3_exec(conn, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                      "UPDATE Persons SET LastName = 'Logged' WHERE rowid = 2;",
                                nullptr, nullptr, nullptr);
    std::_Exit(rc == SQLITE_OK ? 0 : 3);  // ends without closing: the log stays
}();

ProcessResult DieWriting(const std::string& role, const std::string& db) {
    testsupport::ScopedEnvironment setRole(kDyingWriter, role);
    testsupport::ScopedEnvironment setDb(kDyingWriterDb, db);
    return testsupport::RunToEnd({testsupport::SelfPath()});
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Integrity(const std::string& path) {
    return testsupport::QueryColumn(path, "PRAGMA integrity_check")[0];
}

std::vector<std::string> Kept(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qel.s3db.before-restore-", 0) == 0) names.push_back(entry.path().string());
    }
    return names;
}

// A sample converted by the command line, its backup beside it.
class RestoreCommand : public testing::Test {
protected:
    void SetUp() override { Make(2000); }
    void Make(int64_t rows) {
        clitest::WriteSample(db, rows, 2, true, 3);
        original = testsupport::DigestDatabase(db);
        const ProcessResult converted = testsupport::RunToEnd({kCli, "convert", db, "--yes"});
        ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
        ASSERT_TRUE(fs::exists(backup));
        converted_ = testsupport::DigestDatabase(db);
        ASSERT_NE(converted_, original);
    }
    ProcessResult Restore(std::vector<std::string> args) {
        std::vector<std::string> argv = {kCli, "restore", db};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunToEnd(argv);
    }

    testsupport::TempDir dir;
    std::string db = dir.File("qel.s3db");
    std::string backup = dir.File("qel_db_backup_.qel.s3db");
    std::string original;
    std::string converted_;
};

TEST_F(RestoreCommand, PutsTheBackupBackAfterAConversion) {
    const ProcessResult r = Restore({"--yes"});
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_TRUE(Contains(r.out, "The backup was restored")) << Describe(r);
    EXPECT_EQ(testsupport::DigestDatabase(db), original);
    EXPECT_EQ(Integrity(db), "ok");
    EXPECT_TRUE(Kept(dir.Path()).empty()) << "nothing to keep when nothing changed since";
    EXPECT_FALSE(fs::exists(db + ".restoring"));
    EXPECT_FALSE(fs::exists(db + "-journal"));

    // Once restored there is no conversion left to undo.
    const ProcessResult again = Restore({"--yes"});
    EXPECT_EQ(again.exitCode, 1) << Describe(again);
    EXPECT_TRUE(Contains(again.err, "not marked as converted")) << Describe(again);
    EXPECT_EQ(testsupport::DigestDatabase(db), original);
}

TEST_F(RestoreCommand, AnEditSinceIsRefusedAndForceKeepsIt) {
    testsupport::ExecSql(db, "UPDATE Persons SET LastName = 'Edited' WHERE rowid = 3;"
                             "INSERT INTO Groups (Name) VALUES ('New group');");
    const std::string edited = testsupport::DigestDatabase(db);

    const ProcessResult refused = Restore({"--yes", "--json"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    EXPECT_EQ(testsupport::DigestDatabase(db), edited);
    EXPECT_TRUE(Kept(dir.Path()).empty());
    const nlohmann::json json = nlohmann::json::parse(refused.out);
    EXPECT_EQ(json["outcome"], "refused");
    EXPECT_EQ(json["changes"], nlohmann::json::array({
        "Groups: 1 row differs (" +
            testsupport::QueryColumn(db, "SELECT count(*) FROM Groups")[0] + " rows now, " +
            testsupport::QueryColumn(backup, "SELECT count(*) FROM Groups")[0] + " in the backup).",
        "Persons: 1 row differs (100 rows now, 100 in the backup)."}))
        << json.dump(2);
    EXPECT_TRUE(Contains(refused.err, "--force")) << Describe(refused);

    const ProcessResult forced = Restore({"--yes", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << Describe(forced);
    EXPECT_EQ(testsupport::DigestDatabase(db), original);
    const std::vector<std::string> kept = Kept(dir.Path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::DigestDatabase(kept[0]), edited);
    EXPECT_EQ(Integrity(kept[0]), "ok");
    EXPECT_TRUE(Contains(forced.out, kept[0].substr(kept[0].rfind('/') + 1))) << Describe(forced);
}

// On a terminal the command asks first, as convert does; only yes restores.
TEST_F(RestoreCommand, TheQuestionOnATerminalDecides) {
    struct Case {
        const char* answer;
        int exitCode;
        bool restored;
    };
    const Case cases[] = {{"n\n", 4, false}, {"", 4, false}, {"y\n", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer '") + c.answer + "'");
        std::istringstream in(c.answer);
        std::ostringstream out, err;
        gs::cli::ConsoleIo io{in, out, err, true, false, nullptr, nullptr, nullptr};
        gs::cli::RestoreCommandOptions options;
        options.path = db;
        const gs::cli::RestoreCommandReport report = gs::cli::RunRestore(options, io);
        EXPECT_EQ(report.exitCode, c.exitCode) << err.str();
        EXPECT_TRUE(Contains(err.str(), "Put the backup " + backup + " back over " + db + "?"))
            << err.str();
        EXPECT_EQ(testsupport::DigestDatabase(db), c.restored ? original : converted_);
    }
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
};

TEST_F(RestoreCommand, RefusalsChangeNothing) {
    const RefusalCase cases[] = {
        {"no terminal to ask on", {}, 2, "Pass --yes"},
        {"no such backup", {"--yes", "--backup", dir.File("none.s3db")}, 2, "There is no backup"},
        {"a backup of another file", {"--yes", "--backup", dir.File("other.s3db")}, 1,
         "was changed since its conversion"},
    };
    clitest::WriteSample(dir.File("other.s3db"), 300, 2, false, 9);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = Restore(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
        EXPECT_TRUE(Contains(r.err, c.says)) << Describe(r);
        EXPECT_EQ(testsupport::DigestDatabase(db), converted_);
        EXPECT_TRUE(Kept(dir.Path()).empty());
    }
}

// Another program reading the file: the restore waits for it, says so, and
// ends either at its --wait (failed) or at once on Ctrl-C (aborted), the
// file as it was either way.
TEST_F(RestoreCommand, AWaitForAnotherProgramEndsAtItsLimitOrOnCtrlC) {
    struct Case {
        const char* name;
        const char* wait;
        bool ctrlC;
        int exitCode;
        const char* outcome;
    };
    const Case cases[] = {
        {"its --wait runs out", "1", false, 1, "failed"},
        {"Ctrl-C while it waits", "60", true, 4, "aborted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gs::db::UniqueConnection other = gs::db::OpenConnection(db, SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(other && gs::db::Exec(other.get(), "BEGIN; SELECT count(*) FROM SpSet;"));
        ChildProcess restore({kCli, "restore", db, "--yes", "--json", "--wait", c.wait});
        ASSERT_TRUE(restore.WaitForErrorLine(
            "The database is in use by another program; waiting up to " + std::string(c.wait) + " s..."));
        const auto stopped = std::chrono::steady_clock::now();
        if (c.ctrlC && !restore.Stop()) {
            GTEST_SKIP() << "this system cannot send Ctrl-C or Ctrl-Break to a process";
        }
        const ProcessResult r = restore.Finish();
        const auto took = std::chrono::steady_clock::now() - stopped;
        gs::db::Exec(other.get(), "ROLLBACK;");

        EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
        EXPECT_TRUE(Contains(r.err, "The database is in use by another program.")) << Describe(r);
        EXPECT_EQ(nlohmann::json::parse(r.out)["outcome"], c.outcome) << Describe(r);
        if (c.ctrlC) {
            EXPECT_LT(took, std::chrono::seconds(30)) << "ended by its 60 s wait, not by Ctrl-C";
        }
        EXPECT_EQ(testsupport::DigestDatabase(db), converted_);
        EXPECT_TRUE(Kept(dir.Path()).empty());
        EXPECT_FALSE(fs::exists(db + ".restoring"));
    }
}

// A program that died in the middle of a change to the converted file left
// its journal: the change is rolled back into the old file, and the journal
// never meets the restored one.
TEST_F(RestoreCommand, AJournalLeftByACrashIsNeverAppliedToTheRestoredFile) {
    const ProcessResult died = DieWriting("journal", db);
    ASSERT_EQ(died.exitCode, 0) << Describe(died);
    ASSERT_TRUE(fs::exists(db + "-journal")) << "the crash left no journal";

    const ProcessResult r = Restore({"--yes"});
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_FALSE(fs::exists(db + "-journal"));
    EXPECT_EQ(testsupport::DigestDatabase(db), original);
    EXPECT_EQ(Integrity(db), "ok");
}

// A program in write-ahead-log mode that ended without folding its log into
// the file: its edit lives only in the -wal file. The restore must see it,
// keep it with --force, and leave no log behind to replay into the backup.
TEST_F(RestoreCommand, AnEditLeftInAWriteAheadLogIsSeenAndKept) {
    const ProcessResult died = DieWriting("wal", db);
    ASSERT_EQ(died.exitCode, 0) << Describe(died);
    ASSERT_TRUE(fs::exists(db + "-wal"));
    // What the file holds with its log, read from a copy of both.
    testsupport::TempDir copyDir;
    const std::string copy = copyDir.File("qel.s3db");
    fs::copy_file(db, copy);
    fs::copy_file(db + "-wal", copy + "-wal");
    const std::string edited = testsupport::DigestDatabase(copy);
    ASSERT_NE(edited, converted_);

    const ProcessResult refused = Restore({"--yes"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    EXPECT_TRUE(Contains(refused.err, "Persons: 1 row differs")) << Describe(refused);
    // Refused, it changed nothing: not even the file's journal mode. (Its
    // last connection closing folds the log into the file, as any does.)
    EXPECT_EQ(testsupport::QueryColumn(db, "PRAGMA journal_mode")[0], "wal");
    EXPECT_EQ(testsupport::DigestDatabase(db), edited);

    const ProcessResult forced = Restore({"--yes", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << Describe(forced);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(db + suffix)) << suffix;
    EXPECT_EQ(testsupport::DigestDatabase(db), original);
    EXPECT_EQ(Integrity(db), "ok");
    const std::vector<std::string> kept = Kept(dir.Path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::DigestDatabase(kept[0]), edited);
}

// kill -9 at many moments of a restore (the proof, the kept copy, the copy
// of the backup, the rename) leaves the database either whole as it was or
// whole as the backup, and the backup itself untouched.
TEST_F(RestoreCommand, AKillAtAnyMomentLeavesOneWholeFile) {
    testsupport::TempDir big;
    const std::string bigDb = big.File("qel.s3db");
    const std::string bigBackup = big.File("qel_db_backup_.qel.s3db");
    clitest::WriteSample(bigDb, 60000, 1, true, 4);
    const std::string before = testsupport::DigestDatabase(bigDb);
    ASSERT_EQ(testsupport::RunToEnd({kCli, "convert", bigDb, "--yes"}).exitCode, 0);
    testsupport::ExecSql(bigDb, "UPDATE Persons SET LastName = 'Edited' WHERE rowid = 1;");
    const std::string edited = testsupport::DigestDatabase(bigDb);
    const std::string template_ = big.File("template.s3db");
    fs::copy_file(bigDb, template_);

    // Each chunk of a copy takes a little longer, so the kills spread over it.
    std::optional<testsupport::ScopedEnvironment> pause(std::in_place, "GRAMSHIFT_TEST_RESTORE_PAUSE_MS", "20");
    int whole = 0, restored = 0;
    for (int delay = 5; delay < 60000; delay = delay * 3 / 2 + 5) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        testsupport::CopyFileReplacing(template_, bigDb);
        for (const std::string& kept : Kept(big.Path())) fs::remove(kept);
        ChildProcess restore({kCli, "restore", bigDb, "--yes", "--force"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        restore.Kill();
        const ProcessResult r = restore.Finish();

        const std::string now = testsupport::DigestDatabase(bigDb);
        EXPECT_TRUE(now == edited || now == before) << "a mix of the two files";
        EXPECT_EQ(Integrity(bigDb), "ok");
        EXPECT_EQ(testsupport::DigestDatabase(bigBackup), before);
        for (const std::string& kept : Kept(big.Path())) {
            // A kept copy is whole or still under its partial name.
            if (kept.size() < 8 || kept.substr(kept.size() - 8) != ".partial") {
                EXPECT_EQ(testsupport::DigestDatabase(kept), edited);
            }
        }
        ++(now == before ? restored : whole);
        if (r.Exited()) break;  // finished before the kill: later moments add nothing
    }
    pause.reset();
    EXPECT_GT(whole, 0) << "no kill came before the replacement";
    EXPECT_GT(restored, 0) << "no run got as far as the replacement";

    // After all those kills a restore still completes.
    testsupport::CopyFileReplacing(template_, bigDb);
    const ProcessResult last = testsupport::RunToEnd({kCli, "restore", bigDb, "--yes", "--force"});
    EXPECT_EQ(last.exitCode, 0) << Describe(last);
    EXPECT_EQ(testsupport::DigestDatabase(bigDb), before);
}

}  // namespace
