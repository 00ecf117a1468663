// Row-change counting: counter_table, its per-connection triggers, the
// process's last seen value and the row-change hook.
#include <fstream>
#include <iterator>
#include <string>

#include "DbTestSupport.h"
#include "database/EngineHooks.h"

namespace gs::db::test {
namespace {

// Checks two counts of row changes: the number stored in counter_table, raised by triggers that
// each connection sets up for itself, and g_nChangeCounter, raised by the update hook inside this
// process. SetUp prepares a file, the tests open it with CQelDatabase_SQLite, and
// CreateCounterTriggers then needs that open connection and one call per watched table. A change
// through the object's own connection moves both counts, so IsUnchanged stays true, while a change
// from elsewhere moves only the stored one. g_nChangeCounter outlives each test, so a test must
// not assume that it starts at zero.
class ChangeCounterTest : public DbTest {
protected:
    // The raw connection closes before the test opens the file, so these inserts pass no update
    // hook, and the file starts without a counter_table.
    void SetUp() override {
        path = file("qel.s3db");
        RunOnFile(path,
                  "CREATE TABLE Groups(ID INTEGER PRIMARY KEY, Name TEXT);"
                  "CREATE TABLE Persons(ID INTEGER PRIMARY KEY, Name TEXT);"
                  "CREATE TABLE Other(ID INTEGER PRIMARY KEY);"
                  "INSERT INTO Groups VALUES(1, 'g1');"
                  "INSERT INTO Persons VALUES(1, 'p1'), (2, 'p2');");
    }
    // Gives QueryInt's fallback of -999 when the table is absent or empty, so a lost counter
    // cannot pass for a count of zero.
    int Counter(sqlite3* db) { return QueryInt(db, "SELECT n FROM counter_table"); }

    std::string path;
};

TEST_F(ChangeCounterTest, TriggersCountEveryChangedRow) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.Open(path.c_str()));
    // TableMissing answers 1 for missing and 0 for present, the reverse of what a yes/no reading
    // suggests.
    ASSERT_EQ(db.TableMissing("counter_table"), 1);
    ASSERT_EQ(db.CreateCounterTriggers("Other"), 0);
    EXPECT_EQ(QueryInt(db.GetHandle(), "SELECT COUNT(*) FROM counter_table"), 1);
    EXPECT_EQ(Counter(db.GetHandle()), 0);

    sqlite3* h = db.GetHandle();
    ExecOk(h, "INSERT INTO Other VALUES(10), (11), (12);");
    EXPECT_EQ(Counter(h), 3);
    ExecOk(h,
           "INSERT INTO Other VALUES(13); INSERT INTO Other VALUES(14); INSERT INTO Other "
           "VALUES(15);");
    EXPECT_EQ(Counter(h), 6);
    // Only rows 10 and 11 match, so one statement adds two: the count goes from 6 to 8 because the
    // triggers fire per row, not per statement.
    ExecOk(h, "UPDATE Other SET ID = ID + 100 WHERE ID < 12;");
    EXPECT_EQ(Counter(h), 8);
    ExecOk(h, "DELETE FROM Other WHERE ID = 15;");
    EXPECT_EQ(Counter(h), 9);
    ExecOk(h, "INSERT INTO Persons VALUES(3, 'unwatched');");
    EXPECT_EQ(Counter(h), 9);
}

// The refused second call must not leave a second set of triggers behind; with two sets the single
// insert would count 2 instead of 1.
TEST_F(ChangeCounterTest, SecondCallFailsAndKeepsTheFirstTriggers) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.Open(path.c_str()));
    ASSERT_EQ(db.CreateCounterTriggers("Other"), 0);
    EXPECT_EQ(db.CreateCounterTriggers("Other"), -1);
    ExecOk(db.GetHandle(), "INSERT INTO Other VALUES(1);");
    EXPECT_EQ(Counter(db.GetHandle()), 1);
}

TEST_F(ChangeCounterTest, ExistingCounterIsKeptAndMissingTableFails) {
    RunOnFile(path, "CREATE TABLE counter_table(n INTEGER); INSERT INTO counter_table VALUES(40);");
    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.Open(path.c_str()));
    // Open itself takes over the stored 40 as the last seen value, before any triggers are set up.
    EXPECT_EQ(gs::db::g_nChangeCounter, 40);
    ASSERT_EQ(db.CreateCounterTriggers("Groups"), 0);
    // Groups holds the one row from SetUp, so the count continues from the stored 40 to 41 rather
    // than restarting at 0.
    ExecOk(db.GetHandle(), "DELETE FROM Groups;");
    EXPECT_EQ(Counter(db.GetHandle()), 41);

    EXPECT_EQ(db.CreateCounterTriggers("NoSuchTable"), -1);
    CQelDatabase_SQLite closed("closed");
    EXPECT_EQ(closed.CreateCounterTriggers("Groups"), -1);
}

TEST_F(ChangeCounterTest, ReadCounterDeliversTheLastRowOrZero) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.Open(path.c_str()));
    // 55 is a marker: finding 0 afterwards proves that ReadCounter wrote the value and did not
    // just leave it alone. Its return value is 0 with or without a table, so only the delivered
    // value tells the cases apart.
    int value = 55;
    EXPECT_EQ(db.ReadCounter(&value), 0);
    EXPECT_EQ(value, 0) << "no counter_table";

    ExecOk(db.GetHandle(), "CREATE TABLE counter_table(n INTEGER);");
    value = 55;
    EXPECT_EQ(db.ReadCounter(&value), 0);
    EXPECT_EQ(value, 0) << "no rows";

    // Two rows show which one counts: 8 comes last and is delivered, not the 3 and not the sum 11.
    ExecOk(db.GetHandle(), "INSERT INTO counter_table VALUES(3), (8);");
    EXPECT_EQ(db.ReadCounter(&value), 0);
    EXPECT_EQ(value, 8);

    CQelDatabase_SQLite closed("closed");
    value = 55;
    EXPECT_EQ(closed.ReadCounter(&value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(ChangeCounterTest, OnlyOtherConnectionsChangesAreReported) {
    CQelDatabase_SQLite mine("Qel Database v.3.0");
    ASSERT_TRUE(mine.Open(path.c_str()));
    ASSERT_EQ(mine.CreateCounterTriggers("Groups"), 0);
    ASSERT_EQ(mine.CreateCounterTriggers("Persons"), 0);

    CQelDatabase_SQLite other("other");
    ASSERT_TRUE(other.Open(path.c_str()));
    // Triggers belong to the connection that made them, so the second connection needs its own;
    // without them its update of Persons would leave the stored count alone and go unnoticed.
    ASSERT_EQ(other.CreateCounterTriggers("Groups"), 0);
    ASSERT_EQ(other.CreateCounterTriggers("Persons"), 0);
    // Stands for a connection in another process: its hook would advance that
    // process's own last seen value, not ours.
    sqlite3_update_hook(other.GetHandle(), nullptr, nullptr);

    EXPECT_TRUE(mine.IsUnchanged());
    // Each statement changes one row through the object's own connection, so its trigger and its
    // hook advance together and both counts reach 3.
    for (const char* sql : {"INSERT INTO Persons VALUES(3, 'p3');",
                            "UPDATE Groups SET Name = 'renamed' WHERE ID = 1;",
                            "DELETE FROM Persons WHERE ID = 1;"}) {
        ExecOk(mine.GetHandle(), sql);
        EXPECT_TRUE(mine.IsUnchanged()) << sql;
    }

    ExecOk(other.GetHandle(), "UPDATE Persons SET Name = 'changed elsewhere' WHERE ID = 2;");
    // The stored count is now 4 against a last seen 3. The call that reports the difference also
    // takes over the 4, which is why the next call says unchanged again.
    EXPECT_FALSE(mine.IsUnchanged());
    EXPECT_TRUE(mine.IsUnchanged());

    ExecOk(other.GetHandle(), "INSERT INTO Other VALUES(1);");
    EXPECT_TRUE(mine.IsUnchanged()) << "unwatched table";
    // Three own changes and one foreign change make 4; the insert into Other has no trigger and
    // adds nothing.
    EXPECT_EQ(Counter(mine.GetHandle()), 4);
}

TEST_F(ChangeCounterTest, DropCounterTable) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.Open(path.c_str()));
    EXPECT_EQ(db.DropCounterTable(), -1) << "no table yet";
    ASSERT_EQ(db.CreateCounterTriggers("Groups"), 0);
    EXPECT_EQ(db.DropCounterTable(), 0);
    EXPECT_EQ(db.TableMissing("counter_table"), 1);

    CQelDatabase_SQLite closed("closed");
    EXPECT_EQ(closed.DropCounterTable(), -1);
}

// The inner scope ends the object before the raw connection looks, so the query sees the file as
// the destructor left it.
TEST_F(ChangeCounterTest, DestructorDropsTheCounterTable) {
    {
        CQelDatabase_SQLite db("Qel Database v.3.0");
        ASSERT_TRUE(db.Open(path.c_str()));
        ASSERT_EQ(db.CreateCounterTriggers("Groups"), 0);
    }
    RawConnection raw = OpenRaw(path);
    EXPECT_EQ(QueryInt(raw.get(), "SELECT COUNT(*) FROM sqlite_master WHERE name='counter_table'"),
              0);
}

// A counter table someone else made, or that was there before, is not this
// object's to drop: opening, reading and closing leave the file byte for byte.
TEST_F(ChangeCounterTest, ClosingLeavesACounterTableItDidNotMake) {
    RunOnFile(path, "CREATE TABLE counter_table(n INTEGER); INSERT INTO counter_table VALUES(7);");
    // Reads the whole file in binary mode, so even a rewrite that leaves the same tables and rows
    // would show up as a difference.
    const auto bytes = [this] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    {
        CQelDatabase_SQLite db("Qel Database v.3.0");
        ASSERT_TRUE(db.Open(path.c_str()));
        EXPECT_TRUE(db.IsReadable());
        ASSERT_EQ(db.CreateCounterTriggers("Groups"), 0) << "the existing table is used";
    }
    // Equal bytes also show that CreateCounterTriggers stored no trigger in the file when the
    // table already existed.
    EXPECT_EQ(bytes(), before);
    {
        // A table it made on one file is not dropped from the next one it opens.
        const std::string other = path + ".other";
        RunOnFile(other, "CREATE TABLE Groups(ID INTEGER);");
        CQelDatabase_SQLite db("Qel Database v.3.0");
        ASSERT_TRUE(db.Open(other.c_str()));
        ASSERT_EQ(db.CreateCounterTriggers("Groups"), 0);
        // The same object moves from the file where it made a table to one whose table it only
        // found. Ownership must not carry over, or its destructor would drop the counter holding
        // 7.
        ASSERT_TRUE(db.Open(path.c_str()));
    }
    EXPECT_EQ(bytes(), before);
}

// Calls the hook directly, without a connection. Names must match in full and in case, so
// "persons" and "PersonsOld" leave the 10 as it is, while "Persons" makes it 11.
TEST(UpdateHookTest, CountsExactlyGroupsAndPersons) {
    const struct {
        const char* table;
        int counted;
    } cases[] = {
        {"Persons", 1}, {"Groups", 1},     {"persons", 0}, {"GROUPS", 0},
        {"Person", 0},  {"PersonsOld", 0}, {"Groups2", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        gs::db::g_nChangeCounter = 10;
        gs::db::UpdateHook(nullptr, SQLITE_UPDATE, "main", c.table, 1);
        EXPECT_EQ(gs::db::g_nChangeCounter, 10 + c.counted) << c.table;
    }
    // Neither the kind of operation nor the schema name matters: a Persons row in an attached
    // database counts as well.
    for (int operation : {SQLITE_INSERT, SQLITE_UPDATE, SQLITE_DELETE}) {
        gs::db::g_nChangeCounter = 0;
        gs::db::UpdateHook(nullptr, operation, "attached", "Persons", 7);
        EXPECT_EQ(gs::db::g_nChangeCounter, 1) << operation;
    }
}

TEST_F(ChangeCounterTest, HookCountsOwnRowChangesOfWatchedTables) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.Open(path.c_str()));
    // Only the difference is checked, as the starting value depends on what ran before. No
    // triggers are created here, so Open alone must have installed the hook.
    const int before = gs::db::g_nChangeCounter;
    ExecOk(db.GetHandle(),
           "INSERT INTO Persons VALUES(5, 'a'), (6, 'b');"
           "UPDATE Groups SET Name = 'x';"
           "INSERT INTO Other VALUES(9);");
    // Two inserted Persons rows and the one Groups row make 3; the row in Other is not counted.
    EXPECT_EQ(gs::db::g_nChangeCounter, before + 3);
}

}  // namespace
}  // namespace gs::db::test
