// Read-ahead must never change what a query sees: not on files whose pages
// are out of order, not after another connection or the same one changed the
// file, in either journal mode. Write-out must never change what a
// transaction leaves, committed or rolled back, and must leave nothing open.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DbTestSupport.h"
#include "database/StreamingVfs.h"

namespace gs::db::test {
namespace {

constexpr char kTables[] =
    "CREATE TABLE A(id INTEGER PRIMARY KEY, k INTEGER, p BLOB, tail INTEGER);"
    "CREATE TABLE B(id INTEGER PRIMARY KEY, k INTEGER, p BLOB, tail INTEGER);";

// `rows` rows in each table, in batches of `batch` taking turns, so a small
// batch leaves each table's pages scattered through the file.
std::string FillSql(const char* table, int from, int count) {
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) +
           " UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(from + count - 1) +
           ") INSERT INTO " + table +
           "(k, p, tail) SELECT i % 7, randomblob(60 + i % 90), i FROM n;";
}

void MakeFile(const std::string& path, const char* journalMode, int rows, int batch) {
    RawConnection db = OpenRaw(path);
    ExecOk(db.get(), std::string("PRAGMA journal_mode = ") + journalMode + ";");
    ExecOk(db.get(), kTables);
    ExecOk(db.get(), "BEGIN;");
    for (int from = 1; from <= rows; from += batch) {
        ExecOk(db.get(), FillSql("A", from, batch));
        ExecOk(db.get(), FillSql("B", from, batch));
    }
    ExecOk(db.get(), "COMMIT;");
}

// Everything a scan of both tables decodes, as one text.
std::string Scan(sqlite3* db) {
    std::string result;
    for (const char* table : {"A", "B"}) {
        Statement stmt(db, std::string("SELECT COUNT(*), SUM(tail), SUM(k = 3), SUM(length(p)), "
                                       "SUM(unicode(substr(p, 40, 1))) FROM ") +
                               table);
        if (!stmt || stmt.step() != SQLITE_ROW) return std::string("failed: ") + sqlite3_errmsg(db);
        for (int column = 0; column < 5; ++column) result += stmt.columnText(column) + " ";
    }
    return result + QueryText(db, "PRAGMA integrity_check;");
}

std::string ScanOnFreshConnection(const std::string& path) {
    RawConnection db = OpenRaw(path);
    return Scan(db.get());
}

class StreamingVfsTest : public DbTest {};

TEST_F(StreamingVfsTest, ScansSeeWhatPlainReadsSee) {
    const struct {
        const char* journalMode;
        int batch;  // rows per turn: 20000 keeps each table together, 7 scatters them
    } cases[] = {{"DELETE", 20000}, {"DELETE", 7}, {"WAL", 20000}, {"WAL", 7}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = file("scan" + std::to_string(n++) + ".s3db");
        MakeFile(path, c.journalMode, 20000, c.batch);
        const std::string expected = ScanOnFreshConnection(path);
        ASSERT_NE(expected.find(" ok"), std::string::npos) << expected;

        auto db = OpenConnection(path, SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db);
        const ReadAheadScope readAhead(db.get());
        EXPECT_TRUE(readAhead.active());
        EXPECT_EQ(Scan(db.get()), expected) << c.journalMode << ", batches of " << c.batch;
    }
}

TEST_F(StreamingVfsTest, ChangesBetweenScansAreSeen) {
    const char* kChange =
        "DELETE FROM A WHERE id % 3 = 0;"
        "UPDATE B SET p = randomblob(200), tail = tail + 1 WHERE id % 5 = 0;"
        "INSERT INTO A(k, p, tail) SELECT k, p, tail FROM B WHERE id % 11 = 0;";
    const struct {
        const char* journalMode;
        bool sameConnection;
        const char* afterwards;  // run by the other connection after the change
        int rows;                // 40: the whole file fits in what one read ahead holds
    } cases[] = {
        {"DELETE", false, "", 15000},
        {"DELETE", false, "", 40},
        {"DELETE", true, "", 15000},
        {"DELETE", true, "", 40},
        {"WAL", false, "", 15000},
        {"WAL", false, "PRAGMA wal_checkpoint(TRUNCATE);", 15000},
        {"WAL", false, "PRAGMA wal_checkpoint(TRUNCATE);", 40},
        {"WAL", true, "", 15000},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = file("change" + std::to_string(n++) + ".s3db");
        MakeFile(path, c.journalMode, c.rows, 50);
        const std::string label =
            std::string(c.journalMode) +
            (c.sameConnection ? ", same connection " : ", other connection ") + c.afterwards + " " +
            std::to_string(c.rows) + " rows";

        auto db = OpenConnection(path, SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db);
        const ReadAheadScope readAhead(db.get());
        const std::string before = Scan(db.get());
        EXPECT_EQ(before, ScanOnFreshConnection(path)) << label;

        if (c.sameConnection) {
            ExecOk(db.get(), std::string("BEGIN;") + kChange);
            // Inside the transaction: its own changes, not yet on disk.
            const std::string inside = Scan(db.get());
            EXPECT_NE(inside, before) << label;
            ExecOk(db.get(), "COMMIT;");
            EXPECT_EQ(inside, ScanOnFreshConnection(path)) << label;
        } else {
            RawConnection other = OpenRaw(path);
            ExecOk(other.get(), kChange);
            ExecOk(other.get(), c.afterwards);
        }
        const std::string after = Scan(db.get());
        EXPECT_NE(after, before) << label;
        EXPECT_EQ(after, ScanOnFreshConnection(path)) << label;
    }
}

TEST_F(StreamingVfsTest, ConnectionsWithoutItAreLeftAlone) {
    const std::string path = file("plain.s3db");
    MakeFile(path, "DELETE", 2000, 2000);
    RawConnection raw = OpenRaw(path);
    {
        const ReadAheadScope readAhead(raw.get());
        EXPECT_FALSE(readAhead.active());
        EXPECT_EQ(Scan(raw.get()), ScanOnFreshConnection(path));
    }
    const ReadAheadScope none(nullptr);
    EXPECT_FALSE(none.active());

    // The window's connection opens through it.
    CQelDatabase_SQLite database("Qel Database v.3.0");
    ASSERT_TRUE(database.Open(path.c_str()));
    const ReadAheadScope readAhead(database.GetHandle());
    EXPECT_TRUE(readAhead.active());
    {
        const ReadAheadScope nested(database.GetHandle());  // the outer one keeps its run
        EXPECT_FALSE(nested.active());
    }
    EXPECT_EQ(Scan(database.GetHandle()), ScanOnFreshConnection(path));
}

// Descriptors this process has open, where the system shows them; -1 where
// it does not (under wine /proc/self/fd is the emulator's own, which opens
// and closes files of its own meanwhile).
int OpenDescriptors() {
#if defined(_WIN32)
    return -1;
#else
    std::error_code ec;
    const std::filesystem::directory_iterator fds("/proc/self/fd", ec);
    return ec ? -1 : static_cast<int>(std::distance(fds, std::filesystem::directory_iterator()));
#endif
}

TEST_F(StreamingVfsTest, WriteOutLeavesWhatThePlainEngineLeaves) {
    // Rewrites every row with a longer blob: some 10 MB of journal and of file.
    constexpr char kRewrite[] = "UPDATE A SET p = randomblob(300), tail = tail * 2;";
    const struct {
        const char* journalMode;
        int cachePages;  // 16: changed pages spill to the file mid-transaction
        bool commit;
    } cases[] = {
        {"DELETE", 20000, true}, {"DELETE", 20000, false}, {"DELETE", 16, true},
        {"DELETE", 16, false},   {"PERSIST", 20000, true}, {"TRUNCATE", 16, false},
        {"WAL", 20000, true},    {"WAL", 16, false},
    };
#if defined(__linux__)
    constexpr bool kSystemWritesOut = true;
#else
    constexpr bool kSystemWritesOut = false;
#endif
    int n = 0;
    for (const auto& c : cases) {
        const std::string label = std::string(c.journalMode) + ", " + std::to_string(c.cachePages) +
                                  " pages, " + (c.commit ? "commit" : "rollback");
        const std::string path = file("out" + std::to_string(n) + ".s3db");
        const std::string twin = file("twin" + std::to_string(n++) + ".s3db");
        MakeFile(path, c.journalMode, 30000, 30000);
        std::filesystem::copy_file(path, twin);
        const std::string setup = "PRAGMA cache_size = " + std::to_string(c.cachePages) + ";";
        const std::string end = c.commit ? "COMMIT;" : "ROLLBACK;";
        {
            // The same change by the plain engine.
            RawConnection plain = OpenRaw(twin);
            ExecOk(plain.get(), setup);
            ExecOk(plain.get(), std::string("BEGIN;") + kRewrite + end);
        }
        const int descriptorsBefore = OpenDescriptors();
        {
            auto db = OpenConnection(path, SQLITE_OPEN_READWRITE);
            ASSERT_TRUE(db);
            ExecOk(db.get(), setup);
            const WriteOutScope writeOut(db.get());
            ASSERT_TRUE(writeOut.active());
            ExecOk(db.get(), std::string("BEGIN;") + kRewrite + end);
            const WriteOutScope::Started started = writeOut.started();
            // A WAL file is the engine's own; the database file is written by
            // its checkpoints, after the commit.
            const bool wal = std::string(c.journalMode) == "WAL";
            EXPECT_EQ(started.journal > 0, kSystemWritesOut && !wal) << label;
            // The file is written at the commit, or mid-transaction by a spill.
            if (!wal) {
                EXPECT_EQ(started.database > 0,
                          kSystemWritesOut && (c.commit || c.cachePages == 16))
                    << label;
            }
        }
        if (descriptorsBefore >= 0) {
            EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << label;
        }
        // The random bytes differ; everything else must not.
        const auto shape = [](const std::string& of) {
            RawConnection db = OpenRaw(of);
            return QueryText(db.get(),
                             "SELECT COUNT(*) || ' ' || SUM(tail) || ' ' || SUM(length(p)) || ' ' "
                             "|| SUM(k) FROM A;") +
                   " " +
                   QueryText(db.get(),
                             "SELECT COUNT(*) || ' ' || SUM(tail) || ' ' || SUM(length(p)) || ' ' "
                             "|| SUM(unicode(substr(p, 40, 1))) FROM B;") +
                   " " + QueryText(db.get(), "PRAGMA integrity_check;");
        };
        EXPECT_EQ(shape(path), shape(twin)) << label;
        EXPECT_NE(shape(path).find(" ok"), std::string::npos) << label;
    }
}

#if defined(__linux__)
// The write system calls this process has made so far.
long WriteCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

TEST_F(StreamingVfsTest, WritesReachTheFileInRunsUnlessTheConnectionNeverSyncs) {
    // Gathered writes wait for the next call on the file; without syncs that
    // may be an unlock, whose failure the engine would never hear of.
    const struct {
        const char* synchronous;
        bool gathered;
    } cases[] = {{"FULL", true}, {"NORMAL", true}, {"OFF", false}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = file("runs" + std::to_string(n++) + ".s3db");
        MakeFile(path, "DELETE", 30000, 30000);
        auto db = OpenConnection(path, SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db);
        ExecOk(db.get(), std::string("PRAGMA synchronous = ") + c.synchronous +
                             "; PRAGMA cache_size = 20000;");
        long calls = 0;
        {
            const WriteOutScope writeOut(db.get());
            const long before = WriteCalls();
            ASSERT_GE(before, 0) << "no /proc/self/io";
            ExecOk(db.get(), "BEGIN; UPDATE A SET p = randomblob(300), tail = tail * 2; COMMIT;");
            calls = WriteCalls() - before;
        }
        const long pages = std::stol(QueryText(db.get(), "PRAGMA page_count;"));
        // Unbatched, the commit writes a page a call, and the journal took
        // three calls for each page's record before it.
        if (c.gathered) {
            EXPECT_LT(calls, pages / 4) << c.synchronous;
        } else {
            EXPECT_GE(calls, pages / 2) << c.synchronous;
        }
        EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check;"), "ok") << c.synchronous;
    }
}
#endif

TEST_F(StreamingVfsTest, WriteOutNeedsTheVfsAndEndsWithItsScope) {
    const std::string path = file("scoped.s3db");
    MakeFile(path, "DELETE", 2000, 2000);
    RawConnection raw = OpenRaw(path);
    EXPECT_FALSE(WriteOutScope(raw.get()).active());
    EXPECT_FALSE(WriteOutScope(nullptr).active());

    auto db = OpenConnection(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(db);
    {
        const WriteOutScope outer(db.get());
        EXPECT_TRUE(outer.active());
        const WriteOutScope nested(db.get());  // the outer one keeps it
        EXPECT_FALSE(nested.active());
    }
    // Out of scope, nothing is written out.
    const WriteOutScope::Started none = WriteOutScope(nullptr).started();
    EXPECT_EQ(none.database + none.journal, 0);
    ExecOk(db.get(), "UPDATE A SET p = randomblob(400);");
    const WriteOutScope after(db.get());
    EXPECT_EQ(after.started().journal, 0);
    EXPECT_EQ(after.started().database, 0);
}

}  // namespace
}  // namespace gs::db::test
