// The events a conversion waits on for its backup. A waiter already asleep,
// or just going to sleep, when the event is set must wake: std::latch, which
// this replaced, missed that under the Windows build's C++ library in two of
// three runs of these rounds, and its waiter slept for ever (the test's time
// limit ends such a round).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/OneShotEvent.h"

namespace {

TEST(OneShotEvent, AWaiterAlwaysWakesHoweverTheSetComes) {
    for (int round = 0; round < 3000; ++round) {
        gs::platform::OneShotEvent first, second;
        std::thread setter([&first, &second, round] {
            // From at once to a third of a millisecond: the waiter is about
            // to sleep, or asleep, when the first comes.
            std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 50));
            first.Set();
            second.Set();
        });
        first.Wait();
        second.Wait();
        setter.join();
        second.Wait();  // and it stays set
    }
}

}  // namespace
