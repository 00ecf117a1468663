// `restore` as a person runs it: the real command line in a child process,
// on real files converted by the real command line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "cli/Restore.h"
#include "conversion/LoadUnits.h"
#include "database/Statement.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::Describe;
using testsupport::ProcessResult;

// GRAMSHIFT_TEST_CLI runs the same cases against another build of the program.
const std::string kCli = std::getenv("GRAMSHIFT_TEST_CLI") != nullptr
                             ? std::getenv("GRAMSHIFT_TEST_CLI")
                             : GRAMSHIFT_CLI_PATH;
constexpr char kBackupName[] = "qel_db_backup_.qel.s3db";
constexpr char kWaiting[] = "The database is in use by another program; waiting up to ";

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
        sqlite3_exec(conn,
                     "PRAGMA cache_size = 1; BEGIN; UPDATE SpSet SET WeightLoss = -1; "
                     "UPDATE Persons SET Notes = zeroblob(2000);",
                     nullptr, nullptr, nullptr);
        std::_Exit(0);  // dies in the middle of the change
    }
    const int rc = sqlite3_exec(conn,
                                "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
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
    // A file that is no database at all gives no row: that is an answer too.
    const std::vector<std::string> rows = testsupport::QueryColumn(path, "PRAGMA integrity_check");
    return rows.empty() ? "not a database" : rows[0];
}

std::vector<std::string> Kept(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qel.s3db.before-restore-", 0) == 0) names.push_back(entry.path().string());
    }
    return names;
}

// A folder with a client database converted by the command line, its backup
// beside it. Digests are compared with ==: a failing EXPECT_EQ on two texts
// this long would have the test framework compute their difference.
struct Site {
    testsupport::TempDir dir;
    std::string db = dir.File("qel.s3db");
    std::string backup = dir.File(kBackupName);
    std::string original;          // before its conversion
    std::string converted;         // after it
    std::string beforeConversion;  // SQL that Make runs on the sample before converting it

    // `journalMode` is set before the conversion; `convertArgs` follow "--yes".
    void Make(int64_t rows, gs::Unit unit = gs::Unit::Kilograms, uint64_t seed = 3,
              const std::string& journalMode = "delete",
              const std::vector<std::string>& convertArgs = {}) {
        for (const std::string& name : dir.Names()) fs::remove_all(dir.File(name));
        clitest::WriteSample(db, rows, unit, true, seed);
        testsupport::ExecSql(db, "PRAGMA journal_mode = " + journalMode + ";" + beforeConversion);
        original = testsupport::DigestDatabase(db);
        ConvertAs(db, convertArgs);
        converted = testsupport::DigestDatabase(db);
        ASSERT_FALSE(converted == original);
    }
    static void ConvertAs(const std::string& path, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {kCli, "convert", path, "--yes"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult r = testsupport::RunToEnd(argv);
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
    }
    ProcessResult Restore(const std::vector<std::string>& args,
                          const std::string& path = {}) const {
        std::vector<std::string> argv = {kCli, "restore", path.empty() ? db : path};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunToEnd(argv);
    }
    bool Is(const std::string& digest) const { return testsupport::DigestDatabase(db) == digest; }
    // What lies beside the database, the conversions' reports apart.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const std::string& name : dir.Names())
            if (name.find(".gramshift-") == std::string::npos) names.push_back(name);
        return names;
    }
};

class RestoreCommand : public testing::Test {
protected:
    void SetUp() override { site.Make(2000); }
    Site site;
};

TEST_F(RestoreCommand, PutsTheBackupBackAfterAConversion) {
    const ProcessResult r = site.Restore({"--yes"});
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_TRUE(Contains(r.out, "The backup " + site.backup + " was restored: " + site.db +
                                    " is as it was before the conversion."))
        << Describe(r);
    EXPECT_TRUE(site.Is(site.original));
    EXPECT_EQ(Integrity(site.db), "ok");
    EXPECT_EQ(site.Files(), (std::vector<std::string>{"qel.s3db", kBackupName}))
        << "nothing to keep when nothing changed since, and nothing left beside it";

    // Once restored there is no conversion left to undo.
    const ProcessResult again = site.Restore({"--yes"});
    EXPECT_EQ(again.exitCode, 1) << Describe(again);
    EXPECT_TRUE(Contains(again.err, "not marked as converted")) << Describe(again);
    EXPECT_TRUE(site.Is(site.original));
}

TEST_F(RestoreCommand, AnEditSinceIsRefusedAndForceKeepsIt) {
    testsupport::ExecSql(site.db,
                         "UPDATE Persons SET LastName = 'Edited' WHERE rowid = 3;"
                         "INSERT INTO Groups (Name) VALUES ('New group');");
    const std::string edited = testsupport::DigestDatabase(site.db);

    const ProcessResult refused = site.Restore({"--yes", "--json"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    EXPECT_TRUE(site.Is(edited));
    EXPECT_TRUE(Kept(site.dir.Path()).empty());
    const nlohmann::json json = nlohmann::json::parse(refused.out);
    EXPECT_EQ(json["outcome"], "refused");
    EXPECT_EQ(json["changes"],
              nlohmann::json::array(
                  {"Groups: 1 row differs (" +
                       testsupport::QueryColumn(site.db, "SELECT count(*) FROM Groups")[0] +
                       " rows now, " +
                       testsupport::QueryColumn(site.backup, "SELECT count(*) FROM Groups")[0] +
                       " in the backup).",
                   "Persons: 1 row differs (100 rows now, 100 in the backup)."}))
        << json.dump(2);
    EXPECT_TRUE(Contains(refused.err, "was changed since its conversion")) << Describe(refused);
    EXPECT_TRUE(Contains(refused.err, "--force")) << Describe(refused);

    const ProcessResult forced = site.Restore({"--yes", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << Describe(forced);
    EXPECT_TRUE(site.Is(site.original));
    const std::vector<std::string> kept = Kept(site.dir.Path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(testsupport::DigestDatabase(kept[0]) == edited);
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
        options.path = site.db;
        const gs::cli::RestoreCommandReport report = gs::cli::RunRestore(options, io);
        EXPECT_EQ(report.exitCode, c.exitCode) << err.str();
        EXPECT_TRUE(Contains(
            err.str(),
            "Put its backup (found beside it, and checked first) back into " + site.db + "?"))
            << err.str();
        EXPECT_TRUE(site.Is(c.restored ? site.original : site.converted));
    }
}

// What the file is after a case: as converted, or as before its conversion.
enum class After { Converted, Restored };

// Each case: the converted site changed as `setUp` says, one restore, and
// what it must say and leave.
struct UnsafeCase {
    const char* name;
    std::function<void(Site&)> setUp;
    std::function<std::vector<std::string>(Site&)> args;  // after "restore"
    int exitCode;
    std::string says;        // on either stream
    std::string mustNotSay;  // on either stream; empty for nothing
    After after;
    std::function<void(Site&, const ProcessResult&)> check;  // anything more; may be empty
};

std::vector<std::string> Yes(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--yes"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Another database beside the site's, converted after it: its backup takes
// the backup's name, and the site's own moves aside.
std::string ConvertNeighbour(Site& site) {
    const std::string other = site.dir.File("other.s3db");
    clitest::WriteSample(other, 1500, gs::Unit::Kilograms, true, 21);
    Site::ConvertAs(other);
    return other;
}

std::string EarlierBackup(const Site& site) {
    for (const std::string& name : site.dir.Names())
        if (name.rfind("qel_db_backup_.qel.2", 0) == 0) return site.dir.File(name);
    return {};
}

// The newest conversion report of the site's database.
std::string NewestReport(const Site& site) {
    std::string newest;
    for (const std::string& name : site.dir.Names())
        if (name.rfind("qel.s3db.gramshift-", 0) == 0 && name.size() > 5 &&
            name.compare(name.size() - 5, 5, ".json") == 0 && name > newest)
            newest = name;
    return newest.empty() ? newest : site.dir.File(newest);
}

// The same tables and rows with other bytes: a schema change undone since.
void RewriteKeepingContent(const std::string& path) {
    testsupport::ExecSql(path, "CREATE TABLE Scratch (a); DROP TABLE Scratch;");
}

// One case a paragraph: name; what is done to the converted site; the
// arguments; the exit code; what is said and what must not be; the file after.
// clang-format off
const std::vector<UnsafeCase>& UnsafeCases() {
    static const std::vector<UnsafeCase> cases = {
        {"a text file in place of the backup",
         [](Site& s) { WriteText(s.backup, "hi\n"); },
         [](Site&) { return Yes(); }, 1, "is not a sound database", "changed since",
         After::Converted, {}},
        {"a text file in place of the backup, forced",
         [](Site& s) { WriteText(s.backup, "hi\n"); },
         [](Site&) { return Yes({"--force"}); }, 1, "is not a sound database", " was restored:",
         After::Converted, [](Site& s, const ProcessResult&) { EXPECT_EQ(Integrity(s.db), "ok"); }},
        {"a truncated backup, forced",
         [](Site& s) { fs::resize_file(s.backup, 20000); },
         [](Site&) { return Yes({"--force"}); }, 1, "is not a sound database", " was restored:",
         After::Converted, [](Site& s, const ProcessResult&) { EXPECT_EQ(Integrity(s.db), "ok"); }},
        {"a converted copy as the backup, forced",
         [](Site& s) { testsupport::CopyFileReplacing(s.db, s.backup); },
         [](Site&) { return Yes({"--force"}); }, 1, "is itself converted (marked \"gram\")",
         " was restored:", After::Converted, {}},
        {"the database itself named as the backup",
         {},
         [](Site& s) { return Yes({"--force", "--backup", s.db}); }, 1, "is the database itself",
         " was restored:", After::Converted, {}},
        {"a hard link of the database named as the backup",
         [](Site& s) { fs::create_hard_link(s.db, s.dir.File("same.s3db")); },
         [](Site& s) { return Yes({"--backup", s.dir.File("same.s3db")}); }, 1,
         "is the database itself", " was restored:", After::Converted, {}},
        {"two databases in one folder: each has its own backup",
         [](Site& s) { ConvertNeighbour(s); },
         [](Site&) { return Yes(); }, 0, "was restored", "", After::Restored,
         [](Site& s, const ProcessResult& r) {
             EXPECT_TRUE(Contains(r.out, "The backup " + EarlierBackup(s) + " was restored"))
                 << Describe(r);
             EXPECT_EQ(testsupport::QueryColumn(s.dir.File("other.s3db"),
                                                "SELECT SC_LoadUnit FROM QelDBSettings").back(),
                       "gram") << "the other database is left converted";
         }},
        {"only the other database's backup beside it, forced",
         [](Site& s) {
             ConvertNeighbour(s);
             fs::remove(EarlierBackup(s));
         },
         [](Site&) { return Yes({"--force"}); }, 1, "is not this database's backup",
         "changed since", After::Converted, {}},
        {"a backup of another database, neither Log holding a row before the conversion",
         [](Site& s) {
             s.beforeConversion = "DELETE FROM Log;";
             s.Make(2000);
             const std::string other = s.dir.File("other.s3db");
             clitest::WriteSample(other, 2000, gs::Unit::Kilograms, true, 31);
             testsupport::ExecSql(other, "DELETE FROM Log;");
             fs::rename(other, s.backup);
         },
         [](Site&) { return Yes({"--force"}); }, 1,
         "is not this database's backup: its Log holds no row to tell by", " was restored:",
         After::Converted, {}},
        {"its own backup, neither Log holding a row before the conversion, an edit since",
         [](Site& s) {
             s.beforeConversion = "DELETE FROM Log;";
             s.Make(2000);
             testsupport::ExecSql(s.db, "UPDATE Persons SET LastName = 'Edited' WHERE rowid = 3;");
             s.converted = testsupport::DigestDatabase(s.db);
         },
         [](Site&) { return Yes(); }, 1, "was changed since its conversion", "",
         After::Converted, {}},
        {"a pounds site converted as kilograms",
         [](Site& s) { s.Make(2000, gs::Unit::Pounds, 5, "delete", {"--unit", "kg"}); },
         [](Site&) { return Yes(); }, 0, "was restored", "", After::Restored, {}},
        {"a WAL database",
         [](Site& s) { s.Make(2000, gs::Unit::Kilograms, 6, "wal"); },
         [](Site&) { return Yes(); }, 0, "was restored", "", After::Restored,
         [](Site& s, const ProcessResult&) {
             EXPECT_EQ(s.Files(), (std::vector<std::string>{"qel.s3db", kBackupName}))
                 << "no -wal, -shm or journal beside the database or the backup";
             EXPECT_EQ(testsupport::QueryColumn(s.db, "PRAGMA journal_mode")[0], "wal");
         }},
        {"no terminal to ask on",
         {},
         [](Site&) { return std::vector<std::string>{}; }, 2, "Pass --yes", "",
         After::Converted, {}},
        {"no such backup",
         {},
         [](Site& s) { return Yes({"--backup", s.dir.File("none.s3db")}); }, 2,
         "There is no backup to restore", "", After::Converted, {}},
        {"a folder named as the backup",
         [](Site& s) { fs::create_directory(s.dir.File("folder.s3db")); },
         [](Site& s) { return Yes({"--backup", s.dir.File("folder.s3db")}); }, 2,
         "is a folder, not a backup file", "does not exist", After::Converted, {}},
        {"a wait that is not a number",
         {},
         [](Site&) { return Yes({"--wait", "nan"}); }, 2, "is not a number of seconds", "",
         After::Converted, {}},
        {"its backup renamed aside by another database's conversion: found through the report",
         [](Site& s) { ConvertNeighbour(s); },
         [](Site&) { return Yes(); }, 0, "was restored", "", After::Restored,
         [](Site& s, const ProcessResult& r) {
             EXPECT_TRUE(Contains(r.out, "The conversion report " + NewestReport(s) +
                                             " names the backup " + s.backup +
                                             ", found unchanged as " + EarlierBackup(s) + "."))
                 << Describe(r);
             EXPECT_FALSE(Contains(r.out, "Checking the backup " + s.backup + "..."))
                 << "the other database's backup is not tried first";
             EXPECT_TRUE(Contains(r.out, "The backup " + EarlierBackup(s) + " was restored"))
                 << Describe(r);
         }},
        {"the backup the report names, in place",
         {},
         [](Site&) { return Yes(); }, 0, "was restored", "", After::Restored,
         [](Site& s, const ProcessResult& r) {
             EXPECT_TRUE(Contains(r.out, "The conversion report " + NewestReport(s) +
                                             " names the backup " + s.backup + "."))
                 << Describe(r);
         }},
        {"the backup's bytes changed since the report: the backups beside it are tried",
         [](Site& s) { RewriteKeepingContent(s.backup); },
         [](Site&) { return Yes(); }, 0, "was restored", "", After::Restored,
         [](Site& s, const ProcessResult& r) {
             EXPECT_TRUE(Contains(r.out, "The conversion report " + NewestReport(s) +
                                             " names the backup " + s.backup +
                                             ", but it was not found or has changed;"))
                 << Describe(r);
         }},
        // The newest report decides: an older one may name the backup of an
        // earlier conversion, which a later one replaced.
        {"a newer report that is not JSON is not used, nor the older one",
         [](Site& s) { WriteText(s.db + ".gramshift-29991231-235959.json", "{\"backup\": "); },
         [](Site&) { return Yes(); }, 0, "was restored", "names the backup", After::Restored,
         [](Site& s, const ProcessResult& r) {
             EXPECT_TRUE(Contains(r.out, "The conversion report " + NewestReport(s) +
                                             " cannot be read"))
                 << Describe(r);
         }},
#if !defined(_WIN32)
        {"through a symbolic link: the file it leads to is restored in place",
         [](Site& s) { fs::create_symlink(s.db, s.dir.File("link.s3db")); },
         [](Site& s) { return std::vector<std::string>{s.dir.File("link.s3db"), "--yes"}; }, 0,
         "was restored", "", After::Restored,
         [](Site& s, const ProcessResult&) { EXPECT_TRUE(fs::is_symlink(s.dir.File("link.s3db"))); }},
        {"through a hard link: both names restored, the mode kept",
         [](Site& s) {
             fs::permissions(s.db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::create_hard_link(s.db, s.dir.File("other-name.s3db"));
         },
         [](Site& s) { return std::vector<std::string>{s.dir.File("other-name.s3db"), "--yes"}; }, 0,
         "was restored", "", After::Restored,
         [](Site& s, const ProcessResult&) {
             EXPECT_TRUE(fs::equivalent(s.db, s.dir.File("other-name.s3db")));
             EXPECT_EQ(fs::hard_link_count(s.db), 2u);
             EXPECT_EQ(fs::status(s.db).permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
        {"a named pipe named as the backup",
         [](Site& s) { ASSERT_EQ(mkfifo(s.dir.File("pipe.s3db").c_str(), 0600), 0); },
         [](Site& s) { return Yes({"--backup", s.dir.File("pipe.s3db")}); }, 2,
         "is a named pipe (FIFO), not a backup file", "does not exist", After::Converted, {}},
#endif
    };
    return cases;
}
// clang-format on

// Restore must never put back what is not this database's sound backup from
// before its conversion, must not blame the database for a bad backup, and
// must restore the file itself, wherever and however it is named.
TEST(RestoreCases, EachSaysWhatItFoundAndLeavesTheRightFile) {
    for (const UnsafeCase& c : UnsafeCases()) {
        SCOPED_TRACE(c.name);
        Site site;
        site.Make(2000);
        if (c.setUp) c.setUp(site);
        if (testing::Test::HasFatalFailure()) return;
        std::vector<std::string> args = c.args(site);
        // A case's arguments may start with the path to restore through.
        std::string path;
        if (!args.empty() && args.front().rfind("--", 0) != 0) {
            path = args.front();
            args.erase(args.begin());
        }
        const ProcessResult r = site.Restore(args, path);
        EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
        EXPECT_TRUE(Contains(r.out + r.err, c.says)) << Describe(r);
        if (!c.mustNotSay.empty()) {
            EXPECT_FALSE(Contains(r.out + r.err, c.mustNotSay)) << Describe(r);
        }
        EXPECT_TRUE(site.Is(c.after == After::Restored ? site.original : site.converted))
            << (c.after == After::Restored ? "not restored" : "not left as converted");
        EXPECT_TRUE(Kept(site.dir.Path()).empty());
        EXPECT_FALSE(fs::exists(site.db + ".restoring"));
        if (c.check) c.check(site, r);
    }
}

// The refusals above name the one file found; with several, each is named.
TEST(RestoreCases, NoBackupOfThisDatabaseAmongSeveralNamesEach) {
    Site site;
    site.Make(2000);
    ConvertNeighbour(site);
    const std::string own = EarlierBackup(site);
    ASSERT_FALSE(own.empty());
    WriteText(own, "not a database");
    const ProcessResult r = site.Restore(Yes({"--force"}));
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_TRUE(Contains(r.err, "None of the files beside the database is its backup."))
        << Describe(r);
    EXPECT_TRUE(Contains(r.err, "  The backup " + site.backup + " is not this database's backup"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "  The backup " + own + " is not a sound database")) << r.err;
    EXPECT_TRUE(site.Is(site.converted));
}

// A program that has the file open: the restore waits for it, bounded by
// --wait, in rollback mode (a reader's lock) and in WAL mode (a connection
// merely open), and says so once.
TEST(RestoreWaits, ForAnotherProgramAsLongAsItsWaitAndSaysSo) {
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        Site site;
        site.Make(2000, gs::Unit::Kilograms, 3, mode);
        ProcessResult r;
        {
            gs::db::UniqueConnection other = gs::db::OpenConnection(site.db, SQLITE_OPEN_READWRITE);
            ASSERT_TRUE(other && gs::db::Exec(other.get(), "BEGIN; SELECT count(*) FROM SpSet;"));
            r = site.Restore(Yes({"--wait", "1"}));
            (void)gs::db::Exec(other.get(), "ROLLBACK;");
        }
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_TRUE(Contains(r.err, std::string(kWaiting) + "1 s...")) << Describe(r);
        EXPECT_TRUE(
            Contains(r.err, "The database is in use by another program. Nothing was restored."))
            << Describe(r);
        EXPECT_TRUE(site.Is(site.converted));
    }
}

// Ctrl-C while the restore waits for another program ends it at once, as an abort.
TEST(RestoreWaits, ACtrlCInTheWaitIsAnAbort) {
    Site site;
    site.Make(2000);
    gs::db::UniqueConnection other = gs::db::OpenConnection(site.db, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(other && gs::db::Exec(other.get(), "BEGIN; SELECT count(*) FROM SpSet;"));
    ChildProcess restore({kCli, "restore", site.db, "--yes", "--wait", "600"});
    ASSERT_TRUE(restore.WaitForErrorLine(kWaiting));
    if (!restore.Stop()) GTEST_SKIP() << "a stop cannot be sent to a child here";
    const ProcessResult r = restore.Finish();
    (void)gs::db::Exec(other.get(), "ROLLBACK;");
    EXPECT_EQ(r.exitCode, 4) << Describe(r);
    EXPECT_TRUE(Contains(r.err,
                         "Restore aborted by the user; nothing was restored, and the database was "
                         "not changed."))
        << Describe(r);
    EXPECT_FALSE(Contains(r.err, "in use by another program.")) << Describe(r);
    EXPECT_TRUE(site.Is(site.converted));
}

// A program that died in the middle of a change to the converted file left
// its journal: the change is rolled back into the old file, and the journal
// never meets the restored one.
TEST_F(RestoreCommand, AJournalLeftByACrashIsNeverAppliedToTheRestoredFile) {
    const ProcessResult died = DieWriting("journal", site.db);
    ASSERT_EQ(died.exitCode, 0) << Describe(died);
    ASSERT_TRUE(fs::exists(site.db + "-journal")) << "the crash left no journal";

    const ProcessResult r = site.Restore({"--yes"});
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_FALSE(fs::exists(site.db + "-journal"));
    EXPECT_TRUE(site.Is(site.original));
    EXPECT_EQ(Integrity(site.db), "ok");
}

// A program in write-ahead-log mode that ended without folding its log into
// the file: its edit lives only in the -wal file. The restore must see it,
// keep it with --force, and leave no log behind to replay into the backup.
TEST_F(RestoreCommand, AnEditLeftInAWriteAheadLogIsSeenAndKept) {
    const ProcessResult died = DieWriting("wal", site.db);
    ASSERT_EQ(died.exitCode, 0) << Describe(died);
    ASSERT_TRUE(fs::exists(site.db + "-wal"));
    // What the file holds with its log, read from a copy of both.
    testsupport::TempDir copyDir;
    const std::string copy = copyDir.File("qel.s3db");
    fs::copy_file(site.db, copy);
    fs::copy_file(site.db + "-wal", copy + "-wal");
    const std::string edited = testsupport::DigestDatabase(copy);
    ASSERT_FALSE(edited == site.converted);

    const ProcessResult refused = site.Restore({"--yes"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    EXPECT_TRUE(Contains(refused.err, "Persons: 1 row differs")) << Describe(refused);
    // Refused, it changed nothing: not even the file's journal mode. (Its
    // last connection closing folds the log into the file, as any does.)
    EXPECT_EQ(testsupport::QueryColumn(site.db, "PRAGMA journal_mode")[0], "wal");
    EXPECT_TRUE(site.Is(edited));

    const ProcessResult forced = site.Restore({"--yes", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << Describe(forced);
    for (const char* suffix : {"-wal", "-journal"})
        EXPECT_FALSE(fs::exists(site.db + suffix)) << suffix;
    EXPECT_TRUE(site.Is(site.original));
    EXPECT_EQ(Integrity(site.db), "ok");
    EXPECT_EQ(testsupport::QueryColumn(site.db, "PRAGMA journal_mode")[0], "wal");
    const std::vector<std::string> kept = Kept(site.dir.Path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(testsupport::DigestDatabase(kept[0]) == edited);
}

#if defined(GRAMSHIFT_TEST_HOOKS)

// kill -9 at each moment of an in-place restore: the file is then whole,
// converted (before COMMIT) or restored (after it), with its integrity, its
// links and its mode; nothing is left under another name but a kept copy;
// and the next restore completes.
// One journal mode a test, so that each stays well inside its time limit in
// a sanitizer build.
class RestoreKilled : public testing::TestWithParam<const char*> {};

TEST_P(RestoreKilled, AtEachMomentLeavesTheConvertedOrTheRestoredFile) {
    struct Moment {
        const char* at;  // GRAMSHIFT_TEST_RESTORE_KILL_AT
        bool force;      // the database edited since, so only a forced restore goes on
        After after;
    };
    const Moment moments[] = {
        {"locked", false, After::Converted},      {"checked", false, After::Converted},
        {"copy-step:1", false, After::Converted}, {"copy-step:3", false, After::Converted},
        {"copy-step:5", false, After::Converted}, {"copied", false, After::Restored},
        {"kept", true, After::Converted},         {"copy-step:4", true, After::Converted},
        {"copied", true, After::Restored},
    };
    {
        const char* mode = GetParam();
        // Large enough for six steps of the copy, the cache spilling into the file.
        Site site;
        site.Make(60000, gs::Unit::Pounds, 8, mode);
        const std::string template_ = site.dir.File("template.s3db");
        for (const Moment& moment : moments) {
            SCOPED_TRACE(std::string(mode) + ", killed at " + moment.at +
                         (moment.force ? ", forced" : ""));
            fs::remove(template_);
            fs::copy_file(site.db, template_);
            std::string before = site.converted;
#if !defined(_WIN32)
            fs::permissions(
                site.db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
            fs::create_hard_link(site.db, site.dir.File("hard.s3db"));
            struct stat was {};
            ASSERT_EQ(stat(site.db.c_str(), &was), 0);
#endif
            if (moment.force) {
                testsupport::ExecSql(site.db,
                                     "UPDATE Persons SET LastName = 'Edited' WHERE rowid = 1;");
                before = testsupport::DigestDatabase(site.db);
            }
            ProcessResult r;
            {
                testsupport::ScopedEnvironment killAt("GRAMSHIFT_TEST_RESTORE_KILL_AT", moment.at);
                r = site.Restore(Yes(moment.force ? std::vector<std::string>{"--force"}
                                                  : std::vector<std::string>{}));
            }
            EXPECT_EQ(r.endedBy, testsupport::EndedBy::Killed) << Describe(r);
            EXPECT_TRUE(site.Is(moment.after == After::Restored ? site.original : before))
                << (moment.after == After::Restored ? "not restored" : "not as it was");
            EXPECT_EQ(Integrity(site.db), "ok");
#if !defined(_WIN32)
            struct stat now {};
            ASSERT_EQ(stat(site.db.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, was.st_ino);
            EXPECT_EQ(now.st_mode, was.st_mode);
            EXPECT_EQ(now.st_nlink, 2u);
            fs::remove(site.dir.File("hard.s3db"));
#endif
            // A write transaction killed before its journal held anything, or
            // after COMMIT invalidated it, leaves the journal file: the engine
            // ignores it, and the next write removes it.
            std::vector<std::string> names;
            for (const std::string& name : site.Files())
                if (name.find(".before-restore-") == std::string::npos &&
                    name != "qel.s3db-journal")
                    names.push_back(name);
            EXPECT_EQ(names, (std::vector<std::string>{"qel.s3db", kBackupName, "template.s3db"}));
            // A kept copy is made whole before the copy of the backup begins.
            EXPECT_EQ(Kept(site.dir.Path()).size(), moment.force ? 1u : 0u);

            // The next restore completes.
            if (moment.after == After::Converted) {
                const ProcessResult again = site.Restore(Yes({"--force"}));
                EXPECT_EQ(again.exitCode, 0) << Describe(again);
                EXPECT_TRUE(site.Is(site.original));
            }
            for (const std::string& kept : Kept(site.dir.Path())) fs::remove(kept);
            fs::remove(site.db);
            fs::rename(template_, site.db);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RestoreKilled, testing::Values("delete", "wal"));

#endif

}  // namespace
