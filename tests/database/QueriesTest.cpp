// Transactions, table checks, pragmas and the user version on one connection.
#include <vector>

#include "DbTestSupport.h"

namespace gs::db::test {
namespace {

// Tests the everyday calls on one connection: starting and ending transactions, asking whether a
// table exists, setting the cache size and reading the user version. Results are checked through
// the raw handle, so a call must have changed the engine's state and not just returned success.
// Further tests make statements fail while compiling or while running, to pin down which failures
// reach the message sink.
class QueriesTest : public DbTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.Open(file("qel.s3db").c_str()));
        ExecOk(db.GetHandle(), "CREATE TABLE Log(ID INTEGER, Text TEXT);");
    }
    CQelDatabase_SQLite db{"Qel Database v.3.0"};
};

TEST_F(QueriesTest, SecondBeginFailsAndKeepsTheFirstTransaction) {
    ASSERT_TRUE(db.BeginTransaction());
    ExecOk(db.GetHandle(), "INSERT INTO Log VALUES(1, 'a');");
    // SQLite does not nest transactions. The failed begin must not end the first one, or the
    // Rollback below could not remove the inserted row.
    EXPECT_FALSE(db.BeginTransaction());
    EXPECT_FALSE(db.BeginExclusiveTransaction());
    EXPECT_EQ(sqlite3_get_autocommit(db.GetHandle()), 0) << "first transaction still open";
    EXPECT_TRUE(db.Rollback());
    EXPECT_EQ(QueryInt(db.GetHandle(), "SELECT COUNT(*) FROM Log"), 0);

    ASSERT_TRUE(db.BeginExclusiveTransaction());
    ExecOk(db.GetHandle(), "INSERT INTO Log VALUES(2, 'b');");
    EXPECT_TRUE(db.Commit());
    EXPECT_EQ(QueryInt(db.GetHandle(), "SELECT COUNT(*) FROM Log"), 1);
}

TEST_F(QueriesTest, CommitOrRollbackWithoutTransactionFails) {
    EXPECT_FALSE(db.Commit());
    EXPECT_FALSE(db.Rollback());
}

TEST_F(QueriesTest, TransactionSlotsFailWithoutConnection) {
    CQelDatabase_SQLite closed("closed");
    EXPECT_FALSE(closed.BeginTransaction());
    EXPECT_FALSE(closed.BeginExclusiveTransaction());
    EXPECT_FALSE(closed.Commit());
    EXPECT_FALSE(closed.Rollback());
    EXPECT_FALSE(closed.SetCacheSize(20000));
    EXPECT_EQ(closed.GetUserVersion(), nullptr);
}

// 0 means present, 1 missing and -1 that there is no connection to ask, so the result must not be
// used as a plain yes or no.
TEST_F(QueriesTest, TableMissingComparesStoredNamesExactly) {
    ExecOk(db.GetHandle(), "CREATE VIEW LogView AS SELECT * FROM Log;");
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"Log", 0},  {"log", 1},      // stored as "Log"
        {"Logs", 1}, {"LogView", 1},  // a view is not a table
        {"", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db.TableMissing(c.name), c.expected) << c.name;
    }
    CQelDatabase_SQLite closed("closed");
    EXPECT_EQ(closed.TableMissing("Log"), -1);
}

TEST_F(QueriesTest, SetCacheSizeWritesThePagesInDecimal) {
    // A negative size is valid: SQLite reads -2000 as 2000 KiB instead of a number of pages, so
    // the sign must survive.
    for (int pages : {20000, -2000, 0, 1}) {
        EXPECT_TRUE(db.SetCacheSize(pages)) << pages;
        EXPECT_EQ(QueryInt(db.GetHandle(), "PRAGMA cache_size;"), pages);
    }
}

TEST_F(QueriesTest, UserVersionLeavesNoStatementInProgress) {
    ExecOk(db.GetHandle(), "PRAGMA user_version = 30;");
    ASSERT_TRUE(db.BeginTransaction());
    ExecOk(db.GetHandle(), "INSERT INTO Log VALUES(1, 'a');");
    const char* version = db.GetUserVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "30");
    // No prepared statement may remain on the connection. Text fetched from a statement dies with
    // it, so the version must be held elsewhere to stay readable after the call.
    EXPECT_EQ(sqlite3_next_stmt(db.GetHandle(), nullptr), nullptr);
    EXPECT_TRUE(db.Commit());
    EXPECT_STREQ(version, "30") << "text stays readable after the call";
}

TEST_F(QueriesTest, UnreadableFileFailsWithTheEngineTextInTheSink) {
    const std::string path = file("not-a-db.s3db");
    WriteBytes(path, std::string(2048, 'z'));
    CQelDatabase_SQLite bad("bad");
    std::vector<std::string> messages;
    bad.SetMessageSink([&](const std::string& text) { messages.push_back(text); });
    // Open succeeds on 2048 bytes of 'z' because SQLite does not read the file until a statement
    // needs it.
    ASSERT_TRUE(bad.Open(path.c_str()));

    // The pragma compiles without reading the file; its step fails, silently.
    EXPECT_EQ(bad.GetUserVersion(), nullptr);
    EXPECT_TRUE(messages.empty());

    std::string report = "kept";
    EXPECT_FALSE(bad.CheckIntegrity(report));
    // A failed check leaves the caller's report as it was and sends the engine's text to the sink
    // instead.
    EXPECT_EQ(report, "kept");
    EXPECT_EQ(messages, std::vector<std::string>{"file is not a database"});
}

TEST_F(QueriesTest, StatementsThatCannotCompileReportThroughTheSink) {
    std::vector<std::string> messages;
    db.SetMessageSink([&](const std::string& text) { messages.push_back(text); });
    // Too short a length limit makes every statement fail to compile.
    sqlite3_limit(db.GetHandle(), SQLITE_LIMIT_SQL_LENGTH, 5);

    EXPECT_EQ(db.GetUserVersion(), nullptr);
    std::string report;
    EXPECT_FALSE(db.CheckIntegrity(report));
    EXPECT_EQ(report, "");
    // One message from each of the two calls: GetUserVersion does report a statement that fails to
    // compile, though it keeps quiet when the step fails.
    EXPECT_EQ(messages, (std::vector<std::string>{"statement too long", "statement too long"}));

    // Without a sink the text is dropped quietly.
    db.SetMessageSink(nullptr);
    EXPECT_EQ(db.GetUserVersion(), nullptr);
}

}  // namespace
}  // namespace gs::db::test
