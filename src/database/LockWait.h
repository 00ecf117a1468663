#pragma once
// Waiting for another program's lock: how long, who may end the wait, and who
// is told that it began. One LockWaiter per connection is what its busy
// handler consults.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

struct sqlite3;

namespace gs {

inline constexpr std::chrono::milliseconds kDefaultLockWait{30000};

// How long a statement waits for another program's lock, and who may end the wait.
struct LockWait {
    std::chrono::milliseconds limit{kDefaultLockWait};
    std::function<bool()> stopRequested;  // polled while waiting: true ends the wait at once
    std::function<void()> onWaiting;  // called once per wait, when it begins, on the waiting thread
    // When set, no wait goes on past this moment, however many waits there
    // are: a run's waits before its first write share one limit.
    std::optional<std::chrono::steady_clock::time_point> deadline{};
};

}  // namespace gs

namespace gs::db {

class LockWaiter {
public:
    LockWaiter() = default;
    explicit LockWaiter(LockWait wait) : m_wait(std::move(wait)) {}
    LockWaiter(const LockWaiter&) = delete;
    LockWaiter& operator=(const LockWaiter&) = delete;

    // Not while a statement of the connection is waiting.
    void Set(LockWait wait) { m_wait = std::move(wait); }
    const LockWait& Get() const { return m_wait; }

    // The busy handler's answer for the `count`-th call of one wait (0 when it
    // begins): true after a short sleep (retry), false to give up.
    bool KeepWaiting(int count);

    // How many waits ended without the lock (limit reached or stop requested).
    int GiveUps() const { return m_giveUps.load(); }

private:
    LockWait m_wait;
    std::chrono::steady_clock::time_point m_began{};
    std::atomic<int> m_giveUps{0};
};

// Makes `db` wait for locks as `waiter` says; the waiter must outlive the
// connection (or the next call).
void InstallLockWaiter(sqlite3* db, LockWaiter* waiter);

}  // namespace gs::db
