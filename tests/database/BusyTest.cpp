// The busy handler: retry a lock 1 ms apart up to the connection's limit.
#include <chrono>
#include <thread>

#include "DbTestSupport.h"

namespace gs::db::test {
namespace {

TEST(BusyHandlerTest, GivesUpOnlyPastTheLimit) {
    int five = 5;
    int zero = 0;
    const struct {
        int* limit;
        int count;
        int expected;
    } cases[] = {
        {&five, 0, 1},      {&five, 5, 1},      {&five, 6, 0},      {&zero, 0, 1},
        {&zero, 1, 0},      {nullptr, 120000, 1}, {nullptr, 120001, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BusyHandler(c.limit, c.count), c.expected)
            << (c.limit ? *c.limit : -1) << " / " << c.count;
    }
}

TEST(BusyHandlerTest, DefaultLimit) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    EXPECT_EQ(db.BusyLimit(), 120000);
    db.SetBusyLimit(20);
    EXPECT_EQ(db.BusyLimit(), 20);
}

class BusyLockTest : public DbTest {
protected:
    void SetUp() override {
        path = file("qel.s3db");
        RunOnFile(path, "CREATE TABLE Log(ID INTEGER);");
        ASSERT_TRUE(holder.Open(path.c_str()));
    }
    std::string path;
    CQelDatabase_SQLite holder{"holder"};
};

TEST_F(BusyLockTest, SmallLimitGivesUpWithBusy) {
    CQelDatabase_SQLite waiter("waiter", 20);
    ASSERT_TRUE(waiter.Open(path.c_str()));
    ASSERT_EQ(waiter.TableMissing("Log"), 0);

    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    EXPECT_FALSE(waiter.BeginExclusiveTransaction());
    EXPECT_EQ(sqlite3_errcode(waiter.GetHandle()), SQLITE_BUSY);
    EXPECT_EQ(waiter.TableMissing("Log"), 1) << "a lock the handler gave up on reads as missing";

    ASSERT_TRUE(holder.Rollback());
    EXPECT_TRUE(waiter.BeginExclusiveTransaction());
    EXPECT_TRUE(waiter.Rollback());
}

TEST_F(BusyLockTest, WaiterRetriesUntilTheLockIsReleased) {
    CQelDatabase_SQLite waiter("waiter");
    ASSERT_TRUE(waiter.Open(path.c_str()));
    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    // Released from another thread while the waiter is (most likely) retrying;
    // without a handler the waiter would fail at once.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(holder.Rollback());
    });
    EXPECT_TRUE(waiter.BeginExclusiveTransaction());
    release.join();
    EXPECT_TRUE(waiter.Commit());
}

}  // namespace
}  // namespace gs::db::test
