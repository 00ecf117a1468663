// The busy handler: waits for another connection's lock as the connection's
// LockWait says: bounded, ended by a stop request, announced when it begins.
#include <atomic>
#include <chrono>
#include <thread>

#include "DbTestSupport.h"
#include "database/EngineHooks.h"
#include "database/Transaction.h"

namespace gs::db::test {
namespace {

using std::chrono::milliseconds;

TEST(LockWaiterTest, AnnouncesEachWaitOnceAndGivesUpOnLimitOrStop) {
    struct Case {
        const char* name;
        milliseconds limit;
        bool stop;
        // The expected answer of each KeepWaiting call, which also decides how many give-ups are
        // counted.
        bool keepsWaiting;
    };
    const Case cases[] = {
        {"patient", milliseconds(60000), false, true},
        {"no time at all", milliseconds(0), false, false},
        {"stopped", milliseconds(60000), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int announced = 0;
        LockWaiter waiter(
            gs::LockWait{c.limit, [&c] { return c.stop; }, [&announced] { ++announced; }});
        // Two separate waits, each retried a few times.
        for (int wait = 1; wait <= 2; ++wait) {
            // SQLite passes the number of earlier calls for the same lock, so a count of 0 marks
            // the start of a new wait. That is what allows a second announcement.
            for (int count = 0; count < 3; ++count) {
                const bool kept = waiter.KeepWaiting(count);
                EXPECT_EQ(kept, c.keepsWaiting) << "wait " << wait << ", call " << count;
                // After a refusal SQLite stops asking for this lock, so the test does too.
                if (!kept) break;
            }
            // A wait is announced even if it is given up in its first call, as with no time at all
            // or a stop already requested.
            EXPECT_EQ(announced, wait);
        }
        EXPECT_EQ(waiter.GiveUps(), c.keepsWaiting ? 0 : 2);
    }
}

TEST(LockWaiterTest, WithoutAWaiterTheDefaultLimitCountsRetries) {
    // To SQLite, 1 means try again and 0 means give up with SQLITE_BUSY. With no waiter the retry
    // count itself is held against the default limit: one below it still waits, the limit itself
    // ends the wait.
    EXPECT_EQ(gs::db::BusyHandler(nullptr, 0), 1);
    EXPECT_EQ(gs::db::BusyHandler(nullptr, static_cast<int>(gs::kDefaultLockWait.count()) - 1), 1);
    EXPECT_EQ(gs::db::BusyHandler(nullptr, static_cast<int>(gs::kDefaultLockWait.count())), 0);
}

TEST(LockWaiterTest, DefaultWaitIsThirtySeconds) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    EXPECT_EQ(db.GetLockWait().limit, milliseconds(30000));
    EXPECT_FALSE(db.GetLockWait().stopRequested);
}

class BusyLockTest : public DbTest {
protected:
    void SetUp() override {
        path = file("qel.s3db");
        RunOnFile(path, "CREATE TABLE Log(ID INTEGER);");
        // Opening takes no lasting lock; each test decides when the holder begins its exclusive
        // transaction.
        ASSERT_TRUE(holder.Open(path.c_str()));
    }
    std::string path;
    CQelDatabase_SQLite holder{"holder"};
};

TEST_F(BusyLockTest, AShortLimitGivesUpWithBusyAndCountsIt) {
    CQelDatabase_SQLite waiter("waiter");
    int announced = 0;
    waiter.SetLockWait({milliseconds(20), {}, [&announced] { ++announced; }});
    ASSERT_TRUE(waiter.Open(path.c_str()));
    // Uses the file while it is still unlocked, before any wait is counted.
    ASSERT_EQ(waiter.TableMissing("Log"), 0);

    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    EXPECT_FALSE(waiter.BeginExclusiveTransaction());
    EXPECT_EQ(sqlite3_errcode(waiter.GetHandle()), SQLITE_BUSY);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(waiter.LockWaitsGivenUp(), 1);

    // The second attempt goes through Transaction, which begins in its constructor and reports the
    // refusal through begun(). It is a new wait, so it is announced again.
    const Transaction write(waiter.GetHandle());
    EXPECT_FALSE(write.ok());
    EXPECT_TRUE(write.begun().busy()) << write.begun().message;
    EXPECT_EQ(announced, 2);

    ASSERT_TRUE(holder.Rollback());
    EXPECT_TRUE(waiter.BeginExclusiveTransaction());
    EXPECT_TRUE(waiter.Rollback());
    // The refused connection works again once the lock is gone, and the successful begin adds
    // nothing to the two give-ups.
    EXPECT_EQ(waiter.LockWaitsGivenUp(), 2);
}

TEST_F(BusyLockTest, WaiterRetriesUntilTheLockIsReleased) {
    CQelDatabase_SQLite waiter("waiter");
    ASSERT_TRUE(waiter.Open(path.c_str()));
    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    // Released from another thread while the waiter is (most likely) retrying;
    // without a handler the waiter would fail at once.
    std::thread release([this] {
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_TRUE(holder.Rollback());
    });
    EXPECT_TRUE(waiter.BeginExclusiveTransaction());
    // The thread uses the fixture's holder, so it must have finished before the test ends.
    release.join();
    EXPECT_TRUE(waiter.Commit());
    // A wait that ends with the lock obtained is not a give-up.
    EXPECT_EQ(waiter.LockWaitsGivenUp(), 0);
}

TEST_F(BusyLockTest, AStopRequestEndsTheWaitLongBeforeTheLimit) {
    CQelDatabase_SQLite waiter("waiter");
    // Written by the stopper thread while the busy handler reads it on this one, hence atomic.
    std::atomic<bool> stop{false};
    waiter.SetLockWait({milliseconds(60000), [&stop] { return stop.load(); }, {}});
    ASSERT_TRUE(waiter.Open(path.c_str()));
    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(milliseconds(100));
        stop = true;
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiter.BeginExclusiveTransaction());
    // The request comes after 100 ms and the limit is 60 seconds, so the 30-second bound below
    // tells the two apart even on a slow machine.
    stopper.join();
    // Ended by the request, not by the minute's limit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_EQ(sqlite3_errcode(waiter.GetHandle()), SQLITE_BUSY);
    ASSERT_TRUE(holder.Rollback());
}

TEST_F(BusyLockTest, OwnConnectionsWaitTooAndTakeTheirOwnLockWait) {
    auto other = OpenConnection(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(other);
    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    std::thread release([this] {
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_TRUE(holder.Rollback());
    });
    // The exclusive lock keeps readers out as well. The last argument is the fallback for a failed
    // query, so 0 is the real count of an empty table and -1 would mean that the wait failed.
    EXPECT_EQ(QueryLastInt(other.get(), "SELECT count(*) FROM Log", -1), 0)
        << "a connection of its own waits for the lock by default";
    release.join();

    SetLockWait(other, {milliseconds(20), {}, {}});
    ASSERT_TRUE(holder.BeginExclusiveTransaction());
    // With 20 ms and nobody releasing the lock, the same query now falls back to -1.
    EXPECT_EQ(QueryLastInt(other.get(), "SELECT count(*) FROM Log", -1), -1);
    EXPECT_EQ(LockWaitsGivenUp(other), 1);
    ASSERT_TRUE(holder.Rollback());
}

}  // namespace
}  // namespace gs::db::test
