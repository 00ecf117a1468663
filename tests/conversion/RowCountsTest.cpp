// The row counts are cut into rowid ranges that other connections count at
// the same time: the sum must be the whole count whatever the rowids, must
// never mix two states of a file that another program changes meanwhile,
// and must not depend on the other connections at all.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "ClientFixture.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "database/Transaction.h"

using testsupport::ExecSql;

namespace {

constexpr int kRows = 40000;  // per big table: a few ranges each

// The fixture with kRows more rows in each filtered table, a third of them
// of another company.
void CreateBig(const std::string& path, const char* journalMode) {
    fixture::Create(path);
    ExecSql(path, std::string("PRAGMA journal_mode = ") + journalMode + ";");
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < " +
        std::to_string(100 + kRows - 1) + ") ";
    ExecSql(path, rows +
                      "INSERT INTO TrExercs SELECT i, i % 50, 'Squat', 1, X'0000640000000000', "
                      "1 + (i % 3 = 0) FROM n;" +
                      rows +
                      "INSERT INTO HiExercs SELECT i, i % 50, 'Row', 1, 0, X'010000000000', NULL, "
                      "NULL, 1 + (i % 3 = 1) FROM n;");
}

// The passes' counts as plain statements would give them.
std::array<int32_t, 6> PlainCounts(const std::string& path) {
    const char* sql[] = {"SELECT COUNT(*) FROM TrExercs WHERE CompanyID = 1",
                         "SELECT COUNT(*) FROM HiExercs WHERE CompanyID = 1",
                         "SELECT COUNT(*) FROM P_MaxTest WHERE CompanyType = 1",
                         "SELECT COUNT(*) FROM SCTempl",
                         "SELECT COUNT(*) FROM TrProgs",
                         "SELECT COUNT(*) FROM SpSet"};
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
    std::array<int32_t, 6> counts{};
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = gs::db::QueryLastInt(db.get(), sql[i], -1);
    return counts;
}

// As the preparation counts: inside one read transaction.
gs::RowCounts CountInSnapshot(sqlite3* db) {
    const gs::db::ReadSnapshot snapshot(db);
    EXPECT_TRUE(snapshot.begun()) << snapshot.begun().message;
    return gs::CountRows(db, nullptr);
}

TEST(RowCounts, TheRangesAddUpToTheWholeTableWhateverTheRowids) {
    const struct {
        const char* name;
        const char* journalMode;
        const char* change;
    } cases[] = {
        {"as made", "DELETE", ""},
        {"WAL", "WAL", ""},
        {"gaps", "DELETE", "DELETE FROM TrExercs WHERE ID % 7 < 3 OR ID BETWEEN 9000 AND 30000;"},
        {"rowids at both ends", "DELETE",
         "UPDATE HiExercs SET ID = 9223372036854775807 WHERE ID = 500;"
         "UPDATE HiExercs SET ID = -9223372036854775807 - 1 WHERE ID = 501;"
         "UPDATE TrExercs SET ID = -5 WHERE ID = 700;"},
        {"one big table empty", "DELETE", "DELETE FROM HiExercs;"},
        {"a table with one row far out", "DELETE",
         "DELETE FROM TrExercs; INSERT INTO TrExercs VALUES (4611686018427387904, 1, 'x', 1, "
         "X'00', 1);"},
    };
    for (const auto& c : cases) {
        const testsupport::TempDir dir;
        const std::string path = dir.File("client.s3db");
        CreateBig(path, c.journalMode);
        if (*c.change != '\0') ExecSql(path, c.change);
        const std::array<int32_t, 6> expected = PlainCounts(path);

        auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db) << c.name;
        const gs::RowCounts inSnapshot = CountInSnapshot(db.get());
        EXPECT_EQ(inSnapshot.perTable, expected) << c.name;
        int32_t total = 0;
        for (const int32_t n : expected) total += n;
        EXPECT_EQ(inSnapshot.total, total) << c.name;
        // Outside a transaction nothing is shared out, and nothing differs.
        EXPECT_EQ(gs::CountRows(db.get(), nullptr).perTable, expected) << c.name;
    }
}

// Another program flips a quarter of the rows between two companies and
// commits, over and over. Every count must be one of the file's two states:
// a range counted in another state than the rest would give a third number.
TEST(RowCounts, AWriterCommittingMeanwhileNeverMixesTwoStates) {
    for (const char* journalMode : {"DELETE", "WAL"}) {
        const testsupport::TempDir dir;
        const std::string path = dir.File("client.s3db");
        CreateBig(path, journalMode);
        ExecSql(path, "UPDATE TrExercs SET CompanyID = 1;");
        const int32_t all = PlainCounts(path)[0];
        int32_t flipped = 0;
        {
            auto reader = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
            flipped = gs::db::QueryLastInt(reader.get(),
                                           "SELECT COUNT(*) FROM TrExercs WHERE ID % 4 = 0;", -1);
        }

        std::atomic<bool> done{false};
        std::atomic<int> commits{0};
        std::thread writer([&] {
            auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
            gs::LockWait wait;
            wait.limit = std::chrono::milliseconds(60000);
            gs::db::SetLockWait(db, wait);
            while (!done) {
                if (!gs::db::Exec(
                        db.get(),
                        "UPDATE TrExercs SET CompanyID = 3 - CompanyID WHERE ID % 4 = 0;"))
                    break;
                ++commits;
            }
        });
        std::set<int32_t> seen;
        auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
        gs::LockWait wait;
        wait.limit = std::chrono::milliseconds(60000);
        gs::db::SetLockWait(db, wait);
        for (int i = 0; i < 150 && seen.size() <= 2; ++i)
            seen.insert(CountInSnapshot(db.get()).perTable[0]);
        done = true;
        writer.join();

        EXPECT_GT(commits.load(), 0) << journalMode;
        for (const int32_t count : seen) {
            EXPECT_TRUE(count == all || count == all - flipped)
                << journalMode << ": " << count << " rows of company 1, not " << all << " or "
                << all - flipped;
        }
    }
}

// Moved away while open, and another file put in its place: the other
// connections open that by the name and can count nothing there, or cannot
// open anything at all. The counts are this connection's, whole all the same.
TEST(RowCounts, WhatOtherConnectionsCannotCountIsCountedHere) {
    for (const bool replaced : {false, true}) {
        const testsupport::TempDir dir;
        const std::string path = dir.File("client.s3db");
        CreateBig(path, "DELETE");
        const std::array<int32_t, 6> expected = PlainCounts(path);
        auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
        ASSERT_TRUE(db);
        std::error_code ec;
        std::filesystem::rename(path, dir.File("moved.s3db"), ec);
        if (ec) GTEST_SKIP() << "an open file cannot be moved here: " << ec.message();
        if (replaced) ExecSql(path, "CREATE TABLE Other(x);");
        EXPECT_EQ(CountInSnapshot(db.get()).perTable, expected)
            << (replaced ? "replaced" : "moved");
    }
}

}  // namespace
