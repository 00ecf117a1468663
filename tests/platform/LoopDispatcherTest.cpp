/*
 * Checks the queue that lets worker threads run calls on the main thread. In these tests the
 * thread that creates the dispatcher plays the main thread and empties the queue with
 * ProcessPending or RunUntil. Invoke waits for its call to finish and passes on its exception,
 * while Post just queues.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/LoopDispatcher.h"

namespace {

using namespace std::chrono_literals;
using gs::platform::LoopDispatcher;

TEST(LoopDispatcher, InvokeOnTheMainThreadRunsAtOnce) {
    LoopDispatcher main;
    bool ran = false;
    main.Invoke([&] { ran = true; });
    EXPECT_TRUE(ran);
    // False means nothing was pending: the call ran directly and left no entry in the queue.
    EXPECT_FALSE(main.ProcessPending(0ms));
}

TEST(LoopDispatcher, InvokeFromAnotherThreadWaitsForTheMainLoop) {
    LoopDispatcher main;
    std::thread::id ranOn;
    std::atomic<bool> invokeReturned{false};
    std::thread worker([&] {
        main.Invoke([&] { ranOn = std::this_thread::get_id(); });
        invokeReturned = true;
    });
    // The call cannot have run before the main thread processes the queue.
    EXPECT_FALSE(invokeReturned);
    // Must come before join: the worker stays inside Invoke until this loop runs its call.
    main.RunUntil([&] { return invokeReturned.load(); });
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LoopDispatcher, InvokeRethrowsOnTheCallingThread) {
    LoopDispatcher main;
    std::atomic<bool> caught{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            main.Invoke([] { throw std::runtime_error("main-thread failure"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        // Set outside the try block, so the loop below ends even if Invoke returns without
        // throwing. The check on caught then reports it.
        finished = true;
    });
    main.RunUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(LoopDispatcher, PostedCallsRunInOrderOnTheMainThreadOnly) {
    LoopDispatcher main;
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) main.Post([&order, i] { order.push_back(i); });
    });
    // Joining before the queue is processed works only because Post doesn't wait. It also fixes
    // the order: 0 to 99 are queued before 100.
    worker.join();
    main.Post([&] { order.push_back(100); });  // from the main thread: queued too
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(main.ProcessPending(0ms));
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_FALSE(main.ProcessPending(0ms));
}

TEST(LoopDispatcher, CallsQueuedWhileProcessingRunInTheSameRound) {
    LoopDispatcher main;
    int ran = 0;
    main.Post([&] {
        ++ran;
        main.Post([&] { ++ran; });
    });
    // One round runs both calls, although the second is queued while the first is still running.
    EXPECT_TRUE(main.ProcessPending(0ms));
    EXPECT_EQ(ran, 2);
}

TEST(LoopDispatcher, APostedExceptionLeavesTheRestQueued) {
    LoopDispatcher main;
    bool secondRan = false;
    main.Post([] { throw std::runtime_error("posted failure"); });
    main.Post([&] { secondRan = true; });
    // The throwing call has left the queue by now, so the next round starts with the second call
    // instead of throwing again.
    EXPECT_THROW(main.ProcessPending(0ms), std::runtime_error);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(main.ProcessPending(0ms));
    EXPECT_TRUE(secondRan);
}

TEST(LoopDispatcher, ManyWorkersInvokingConcurrentlyAllGetServed) {
    LoopDispatcher main;
    int total = 0;  // main thread only
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) main.Invoke([&] { ++total; });
            ++finished;
        });
    // Each of the 4 workers makes 200 calls that wait for this thread, so joining first would
    // hang. The total is 4 x 200 = 800.
    main.RunUntil([&] { return finished.load() == 4; });
    for (auto& t : workers) t.join();
    EXPECT_EQ(total, 800);
}

TEST(LoopDispatcher, RunUntilNoticesStateChangedWithoutAQueuedCall) {
    LoopDispatcher main;
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    // The setter queues nothing that could wake the loop, so RunUntil has to look at its condition
    // again by itself.
    main.RunUntil([&] { return flag.load(); }, 1ms);
    setter.join();
    EXPECT_TRUE(flag);
}

}  // namespace
