// One conversion as a whole, through the real command line in child
// processes: two runs that overlap, another program's locks and readers, a
// stop at any moment, and files that must stay exactly as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "CliFixture.h"
#include "conversion/LoadUnits.h"
#include "database/Statement.h"
#include "support/ChildProcess.h"
#include "support/DatabaseDigest.h"

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessResult;
using Clock = std::chrono::steady_clock;

// GRAMSHIFT_TEST_CLI runs the same cases against another build of the program.
const std::string kCli = std::getenv("GRAMSHIFT_TEST_CLI") != nullptr
                             ? std::getenv("GRAMSHIFT_TEST_CLI")
                             : GRAMSHIFT_CLI_PATH;
constexpr char kBackupName[] = "qel_db_backup_.qel.s3db";
constexpr char kWaiting[] = "The database is in use by another program; waiting up to ";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

ProcessResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunToEnd(argv);
}

// Another program's connection, holding what `take` took until it goes.
class OtherProgram {
public:
    OtherProgram(const std::string& path, const std::string& take)
        : m_db(gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE)) {
        EXPECT_TRUE(m_db && gs::db::Exec(m_db.get(), take)) << take;
        if (take.find("SELECT") != std::string::npos) {
            // A read holds its lock only while the statement is stepped.
            m_read = std::make_unique<gs::db::Statement>(m_db.get(), "SELECT rowid FROM TrExercs;");
            EXPECT_EQ(m_read->step(), SQLITE_ROW);
        }
    }
    ~OtherProgram() {
        m_read.reset();
        if (m_db && sqlite3_get_autocommit(m_db.get()) == 0)
            (void)gs::db::Exec(m_db.get(), "ROLLBACK;");
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

private:
    gs::db::UniqueConnection m_db;
    std::unique_ptr<gs::db::Statement> m_read;
};

// Digests are compared with ==: a failing EXPECT_EQ on two texts this long
// would have the test framework compute their difference, which takes gigabytes.
class Session : public testing::Test {
protected:
    // One sample for the whole suite, copied fresh for each run.
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir;
        s_sample = s_dir->File("sample.s3db");
        clitest::WriteSample(s_sample, 150000, gs::Unit::Pounds, true, 11);
        s_digest = testsupport::DigestDatabase(s_sample);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { Fresh(); }
    void Fresh() {
        for (const std::string& name : dir.Names()) std::filesystem::remove(dir.File(name));
        testsupport::CopyFileReplacing(s_sample, path);
    }
    bool Unchanged() const { return testsupport::DigestDatabase(path) == s_digest; }
    // What lies beside the database, the conversion's reports apart.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const std::string& name : dir.Names())
            if (name.find(".gramshift-") == std::string::npos) names.push_back(name);
        return names;
    }
    size_t Reports() const { return dir.Names().size() - Names().size(); }

    testsupport::TempDir dir;
    std::string path = dir.File("qel.s3db");
    std::string backup = dir.File(kBackupName);
    static testsupport::TempDir* s_dir;
    static std::string s_sample;
    static std::string s_digest;
};

testsupport::TempDir* Session::s_dir = nullptr;
std::string Session::s_sample;
std::string Session::s_digest;

// Two runs on one file, started together or one a moment after the other:
// one converts, the other finds the file converted; the backup is the file
// as it was, under its own name, and nothing else is left beside it.
TEST_F(Session, OverlappingRunsConvertOnceAndKeepTheTrueBackup) {
    for (const int delayMs : {0, 0, 40, 120, 300, 600}) {
        SCOPED_TRACE("second run after " + std::to_string(delayMs) + " ms");
        Fresh();
        ChildProcess first({kCli, "convert", path, "--yes"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ChildProcess second({kCli, "convert", path, "--yes"});
        const ProcessResult a = first.Finish();
        const ProcessResult b = second.Finish();
        std::vector<int> codes{a.exitCode, b.exitCode};
        std::sort(codes.begin(), codes.end());
        ASSERT_EQ(codes, (std::vector<int>{0, 3}))
            << testsupport::Describe(a) << testsupport::Describe(b);
        const ProcessResult& refused = a.exitCode == 3 ? a : b;
        EXPECT_TRUE(Contains(refused.err, "Database has already been converted!")) << refused.err;
        EXPECT_FALSE(Contains(a.err + b.err, "disk I/O error"));
        EXPECT_EQ(Names(), (std::vector<std::string>{"qel.s3db", kBackupName}));
        EXPECT_EQ(Reports(), 2u) << "one conversion, one report (HTML and JSON)";
        EXPECT_TRUE(testsupport::DigestDatabase(backup) == s_digest);
        const ProcessResult verified = Cli({"verify", path, backup});
        EXPECT_EQ(verified.exitCode, 0) << testsupport::Describe(verified);
    }
}

// A reader that never lets go holds off COMMIT, which waits once, at most
// --wait, and gives up with nothing changed: never a stall, never a wait per
// page the conversion writes.
TEST_F(Session, AReaderHeldThroughTheConversionEndsInOneBoundedWait) {
    ProcessResult result;
    {
        OtherProgram reader(path, "BEGIN; SELECT count(*) FROM TrExercs;");
        result = Cli({"convert", path, "--yes", "--wait", "1"});
    }
    EXPECT_EQ(result.exitCode, 1) << testsupport::Describe(result);
    EXPECT_TRUE(
        Contains(result.err, "The database is in use by another program. Nothing was changed."))
        << result.err;
    EXPECT_EQ(Count(result.err, kWaiting), 1u) << result.err;
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(Names(), std::vector<std::string>{"qel.s3db"})
        << "a run that changed nothing leaves no backup";
    EXPECT_EQ(Reports(), 0u) << "and no report";
}

// A lock held before the run starts: every wait before the first write
// shares one limit, announced once.
TEST_F(Session, ALockHeldAtTheStartIsWaitedForOnce) {
    for (const char* take : {"BEGIN IMMEDIATE;", "BEGIN EXCLUSIVE;"}) {
        SCOPED_TRACE(take);
        ProcessResult result;
        const auto began = Clock::now();
        {
            OtherProgram writer(path, take);
            result = Cli({"convert", path, "--yes", "--wait", "1"});
        }
        const auto waited = std::chrono::duration<double>(Clock::now() - began).count();
        RecordProperty(std::string("seconds with ") + take, std::to_string(waited));
        EXPECT_EQ(result.exitCode, 1) << testsupport::Describe(result);
        EXPECT_EQ(Count(result.err, kWaiting), 1u) << result.err;
        EXPECT_TRUE(Unchanged());
        EXPECT_EQ(Names(), std::vector<std::string>{"qel.s3db"});
    }
}

// A stop at any moment from the start to the passes: rolled back, and the
// backup it made is gone while the earlier backup keeps its name and bytes.
TEST_F(Session, AStopAtAnyMomentLeavesTheFileAndTheEarlierBackupAsTheyWere) {
    for (const int afterMs : {50, 150, 400, 900}) {
        SCOPED_TRACE("stopped after " + std::to_string(afterMs) + " ms");
        Fresh();
        testsupport::CopyFileReplacing(s_sample, backup);
        testsupport::ExecSql(backup, "CREATE TABLE Earlier(n INTEGER);");
        const std::string earlier = testsupport::DigestDatabase(backup);
        ChildProcess run({kCli, "convert", path, "--yes"});
        ASSERT_TRUE(run.WaitUntilItHandlesStop(std::chrono::seconds(30)));
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        if (!run.Stop()) GTEST_SKIP() << "a stop cannot be sent to a child here";
        const ProcessResult result = run.Finish();
        if (result.exitCode == 0) continue;  // it had committed before the stop came
        EXPECT_EQ(result.exitCode, 4) << testsupport::Describe(result);
        EXPECT_TRUE(Unchanged());
        EXPECT_EQ(Names(), (std::vector<std::string>{"qel.s3db", kBackupName}));
        EXPECT_TRUE(testsupport::DigestDatabase(backup) == earlier);
    }
}

// Opening, refusing and converting leave a table of another program's alone.
TEST_F(Session, ACounterTableOfAnotherProgramStays) {
    testsupport::ExecSql(
        path, "CREATE TABLE counter_table(n INTEGER); INSERT INTO counter_table VALUES(7);");
    const std::string before = testsupport::DigestDatabase(path);
    EXPECT_EQ(Cli({"inspect", path}).exitCode, 0);
    EXPECT_TRUE(testsupport::DigestDatabase(path) == before) << "inspected";
    EXPECT_EQ(Cli({"convert", path}).exitCode, 2) << "no terminal to confirm on";
    EXPECT_TRUE(testsupport::DigestDatabase(path) == before) << "refused";
    const ProcessResult converted = Cli({"convert", path, "--yes"});
    ASSERT_EQ(converted.exitCode, 0) << testsupport::Describe(converted);
    EXPECT_EQ(testsupport::QueryColumn(path, "SELECT n FROM counter_table;"),
              std::vector<std::string>{"7"});
    const ProcessResult verified = Cli({"verify", path, backup});
    EXPECT_EQ(verified.exitCode, 0) << testsupport::Describe(verified);
}

// A converted file whose marker was deleted still has the conversion's Log
// row: it is not converted again unless the person says so.
TEST_F(Session, AFileWhoseMarkerWasDeletedIsNotConvertedTwiceUnlessAsked) {
    ASSERT_EQ(Cli({"convert", path, "--yes", "--no-backup"}).exitCode, 0);
    testsupport::ExecSql(path, "DELETE FROM QelDBSettings;");
    const std::string converted = testsupport::DigestDatabase(path);

    const ProcessResult again = Cli({"convert", path, "--yes", "--no-backup"});
    EXPECT_EQ(again.exitCode, 3) << testsupport::Describe(again);
    EXPECT_TRUE(Contains(again.err, "converted it before")) << again.err;
    EXPECT_TRUE(Contains(again.err, "--convert-again")) << again.err;
    EXPECT_TRUE(testsupport::DigestDatabase(path) == converted);

    const ProcessResult asked = Cli({"convert", path, "--yes", "--no-backup", "--convert-again"});
    EXPECT_EQ(asked.exitCode, 0) << testsupport::Describe(asked);
}

// A file whose Log cannot take the conversion's row is refused before any pass runs.
TEST_F(Session, AFileWithoutLogIsRefusedBeforeAnythingIsDone) {
    testsupport::ExecSql(path, "DROP TABLE Log;");
    const std::string before = testsupport::DigestDatabase(path);
    const ProcessResult result = Cli({"convert", path, "--yes"});
    EXPECT_EQ(result.exitCode, 2) << testsupport::Describe(result);
    EXPECT_TRUE(Contains(result.err, "there is no Log table")) << result.err;
    EXPECT_FALSE(Contains(result.out, "Starting to edit")) << result.out;
    EXPECT_TRUE(testsupport::DigestDatabase(path) == before);
    EXPECT_EQ(Names(), std::vector<std::string>{"qel.s3db"});
}

#if !defined(_WIN32)
// A FIFO where the engine looks for the journal or the WAL would block its
// open for ever: both commands refuse at once.
TEST_F(Session, AFifoInPlaceOfTheJournalIsRefusedAtOnce) {
    for (const char* suffix : {"-journal", "-wal"}) {
        SCOPED_TRACE(suffix);
        Fresh();
        const std::string fifo = path + suffix;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{kCli, "inspect", path}, {kCli, "convert", path, "--yes"}}) {
            const std::string& command = args[1];
            ChildProcess child(args);
            std::atomic<bool> done{false};
            std::thread watchdog([&] {
                for (int i = 0; i < 200 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!done) child.Kill();
            });
            const ProcessResult result = child.Finish();
            done = true;
            watchdog.join();
            EXPECT_EQ(result.endedBy, testsupport::EndedBy::Exit) << command << " hung";
            EXPECT_EQ(result.exitCode, 2) << testsupport::Describe(result);
            EXPECT_TRUE(Contains(result.out + result.err, "is not a regular file")) << result.err;
        }
        std::filesystem::remove(fifo);
        EXPECT_TRUE(Unchanged());
    }
}
#endif

}  // namespace
