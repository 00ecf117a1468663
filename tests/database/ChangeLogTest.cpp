// The Change_Log triggers and the next-identifier queries.
#include <cmath>

#include "DbTestSupport.h"

namespace gs::db::test {
namespace {

// Tests how row changes in a table are recorded in Change_Log, and how the next free number for a
// column is worked out. The fixture opens one database with an Items table; CreateChangeLog adds
// the log table and its triggers, after which ordinary SQL on Items fills the log. CreateChangeLog
// returns true on failure, so the tests expect false where it works. The next-number tests need no
// log and run a table of cases, each on a connection of its own.
class ChangeLogTest : public DbTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.Open(file("qel.s3db").c_str()));
        h = db.GetHandle();
        ExecOk(h, "CREATE TABLE Items(ID INTEGER, Name TEXT);");
    }
    int LogRows() { return QueryInt(h, "SELECT COUNT(*) FROM Change_Log"); }

    CQelDatabase_SQLite db{"Qel Database v.3.0"};
    // Borrowed from db, which owns and closes the connection; valid only while db stays open.
    sqlite3* h = nullptr;
};

TEST_F(ChangeLogTest, RecordsInsertUpdateDeleteInOrder) {
    ASSERT_FALSE(db.CreateChangeLog("Items"));
    ExecOk(h,
           "INSERT INTO Items VALUES(7, 'seven');"
           "UPDATE Items SET Name = 'sieben' WHERE ID = 7;"
           "DELETE FROM Items WHERE ID = 7;");

    // The fourth column is the stamp's distance from now in days, so the limit of 1.0 / 24 allows
    // one hour. A stamp in local time would miss it wherever the offset from UTC is larger.
    Statement stmt(h,
                   "SELECT TableName, TableID, Event, TimeStamp - julianday('now') "
                   "FROM Change_Log ORDER BY ID");
    ASSERT_TRUE(stmt);
    std::string events;
    while (stmt.step() == SQLITE_ROW) {
        EXPECT_EQ(stmt.columnText(0), "Items");
        EXPECT_EQ(stmt.columnInt(1), 7);
        EXPECT_LE(std::abs(stmt.columnDouble(3)), 1.0 / 24) << "stamped now, in UTC";
        events += stmt.columnText(2);
    }
    EXPECT_EQ(events, "IUD");
}

TEST_F(ChangeLogTest, SecondCallSucceedsAndAddsNothing) {
    ASSERT_FALSE(db.CreateChangeLog("Items"));
    EXPECT_FALSE(db.CreateChangeLog("Items"));
    // Still 4 after the second call. sqlite_master lists what is stored in the file, so these
    // triggers act for other connections too. A doubled insert trigger would log the row below
    // twice.
    EXPECT_EQ(QueryInt(h, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 4);
    ExecOk(h, "INSERT INTO Items VALUES(1, 'one');");
    EXPECT_EQ(LogRows(), 1);
}

TEST_F(ChangeLogTest, RowsOlderThanADayGoAtTheNextInsert) {
    ASSERT_FALSE(db.CreateChangeLog("Items"));
    ExecOk(h, "INSERT INTO Items VALUES(1, 'old'), (2, 'recent');");
    // Aged afterwards: an insert with an old stamp would clean itself away at once.
    ExecOk(h,
           "UPDATE Change_Log SET TimeStamp = julianday('now', '-2 days') WHERE TableID = 1;"
           "UPDATE Change_Log SET TimeStamp = julianday('now', '-12 hours') WHERE TableID = 2;");
    ASSERT_EQ(LogRows(), 2);

    // This insert sets off the cleaning: the row aged two days goes, the one aged twelve hours is
    // within the day and stays.
    ExecOk(h, "INSERT INTO Items VALUES(3, 'new');");
    EXPECT_EQ(QueryInt(h, "SELECT COUNT(*) FROM Change_Log WHERE TableID = 1"), 0);
    EXPECT_EQ(QueryInt(h, "SELECT COUNT(*) FROM Change_Log WHERE TableID = 2"), 1);
    EXPECT_EQ(QueryInt(h, "SELECT COUNT(*) FROM Change_Log WHERE TableID = 3"), 1);
}

TEST_F(ChangeLogTest, FailureFlagWhenAStatementIsRejected) {
    // True means failure here. The log table is made before the triggers that need the missing
    // table, and it is not rolled back.
    EXPECT_TRUE(db.CreateChangeLog("NoSuchTable"));
    EXPECT_EQ(db.TableMissing("Change_Log"), 0) << "earlier steps stay done";

    CQelDatabase_SQLite closed("closed");
    EXPECT_TRUE(closed.CreateChangeLog("Items"));
}

struct NextIdCase {
    const char* label;
    const char* rows;  // SQL run before asking, or empty
    const char* table;
    const char* column;  // null: GetNextID
    int expected;
};

TEST(NextIdTest, OneMoreThanTheLargestValue) {
    // The result is the column's largest value plus one: 41 gives 42, and 500 in Seq gives 501. An
    // empty table gives 1, a missing table or column 0, and -1 means that no valid next number
    // exists. For 4294967297, cutting to 32 bits would leave 1 and wrongly offer 2.
    const NextIdCase cases[] = {
        {"empty table", "", "Log", nullptr, 1},
        {"largest ID 41", "INSERT INTO Log VALUES(3, 500), (41, 2), (7, 99);", "Log", nullptr, 42},
        {"missing table", "", "NoSuchTable", nullptr, 0},
        {"other column", "INSERT INTO Log VALUES(3, 500), (41, 2);", "Log", "Seq", 501},
        {"other column empty", "", "Log", "Seq", 1},
        {"missing column", "", "Log", "NoSuchColumn", 0},
        {"largest an int can follow", "INSERT INTO Log VALUES(2147483646, 0);", "Log", nullptr,
         2147483647},
        // No next value an int holds: said, never wrapped round or cut to 32 bits.
        {"largest int", "INSERT INTO Log VALUES(2147483647, 0);", "Log", nullptr, -1},
        {"beyond 32 bits", "INSERT INTO Log VALUES(4294967297, 0);", "Log", nullptr, -1},
        {"negative", "INSERT INTO Log VALUES(-5, 0);", "Log", nullptr, -1},
    };
    for (const NextIdCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new connection per case keeps rows from carrying over; CREATE TABLE Log would fail if
        // an earlier case's table were still there.
        CQelDatabase_SQLite db("Qel Database v.3.0");
        ASSERT_TRUE(db.Open(""));
        ExecOk(db.GetHandle(), "CREATE TABLE Log(ID INTEGER, Seq INTEGER);");
        if (*c.rows != '\0') ExecOk(db.GetHandle(), c.rows);
        const int next = c.column ? db.GetNextColumnID(c.table, c.column) : db.GetNextID(c.table);
        EXPECT_EQ(next, c.expected);
    }
    CQelDatabase_SQLite closed("closed");
    // Without a connection the answer is 0, the same as for a missing table, so callers cannot
    // tell the two apart by the number.
    EXPECT_EQ(closed.GetNextID("Log"), 0);
    EXPECT_EQ(closed.GetNextColumnID("Log", "ID"), 0);
}

}  // namespace
}  // namespace gs::db::test
