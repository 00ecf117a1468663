/*
 * Queues calls on a loop from the test's own thread and from workers, then drains them on the
 * test's thread, by a single round or until a condition holds. Order, nesting, exceptions and
 * concurrent posting are each checked through plain variables the queued calls write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cli/MainLoop.h"

namespace {

using namespace std::chrono_literals;
using gs::cli::MainLoop;

TEST(MainLoop, PostedCallsRunInOrderOnTheMainThreadOnly) {
    MainLoop main;
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) main.Post([&order, i] { order.push_back(i); });
    });
    // Joining first puts the worker's 0 to 99 in the queue ahead of 100, so the expected order is
    // fixed.
    worker.join();
    main.Post([&] { order.push_back(100); });  // from the main thread: queued too
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(main.ProcessPending(0ms));
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_FALSE(main.ProcessPending(0ms));
}

TEST(MainLoop, CallsQueuedWhileProcessingRunInTheSameRound) {
    MainLoop main;
    int ran = 0;
    main.Post([&] {
        ++ran;
        // Posted from inside a running call, so the queue must accept it without deadlock.
        main.Post([&] { ++ran; });
    });
    EXPECT_TRUE(main.ProcessPending(0ms));
    EXPECT_EQ(ran, 2);
}

TEST(MainLoop, APostedExceptionLeavesTheRestQueued) {
    MainLoop main;
    bool secondRan = false;
    main.Post([] { throw std::runtime_error("posted failure"); });
    main.Post([&] { secondRan = true; });
    EXPECT_THROW(main.ProcessPending(0ms), std::runtime_error);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(main.ProcessPending(0ms));
    EXPECT_TRUE(secondRan);
}

TEST(MainLoop, ManyWorkersPostingConcurrentlyAllGetServed) {
    MainLoop main;
    int total = 0;  // main thread only
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) main.Post([&] { ++total; });
            ++finished;
        });
    for (auto& t : workers) t.join();
    // The condition holds once all 4 * 200 calls have run here, so `total` needs no lock.
    main.RunUntil([&] { return total == 800; });
    EXPECT_EQ(total, 800);
}

TEST(MainLoop, RunUntilNoticesStateChangedWithoutAQueuedCall) {
    MainLoop main;
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    // Nothing is posted, so a loop waking only for queued calls could hang.
    main.RunUntil([&] { return flag.load(); }, 1ms);
    setter.join();
    EXPECT_TRUE(flag);
}

}  // namespace
