// The pool behind SQLite's page buffers: blocks never overlap, freed blocks
// serve again before new memory is mapped, a mapping goes back to the
// system once nothing in it is used, from one thread or two at once, and a
// growing pool has its memory faulted in ahead without a block losing a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "database/SlotPool.h"

namespace gs::db::test {
namespace {

constexpr size_t kSlot = 4096 + 280;  // a page with its cache headers

// Marks a block as `owner`'s through its whole length.
void Mark(void* block, uint64_t owner) {
    auto* words = static_cast<uint64_t*>(block);
    std::fill(words, words + kSlot / sizeof(uint64_t), owner);
}

bool Marked(const void* block, uint64_t owner) {
    const auto* words = static_cast<const uint64_t*>(block);
    return std::all_of(words, words + kSlot / sizeof(uint64_t),
                       [owner](uint64_t w) { return w == owner; });
}

class SlotPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SlotPool::Supported()) GTEST_SKIP() << "no pool on this platform";
    }
};

TEST_F(SlotPoolTest, BlocksNeverOverlapAndEveryMappingGoesBackWhenFreed) {
    SlotPool pool(kSlot);
    ASSERT_GE(pool.SlotSize(), kSlot);
    EXPECT_EQ(pool.SlotSize() % 16, 0u);
    // More than one mapping holds.
    const size_t count = SlotPool::kMappingBytes / pool.SlotSize() + 100;
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        Mark(block, i);
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.MappingCount(), 2u);
    EXPECT_EQ(pool.BlocksInUse(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(Marked(blocks[i], i)) << "block " << i << " was written through another";
        EXPECT_TRUE(pool.Owns(blocks[i]));
    }

    void* foreign = std::malloc(kSlot);
    EXPECT_FALSE(pool.Owns(foreign));
    EXPECT_FALSE(pool.Free(foreign));  // and left alone
    std::free(foreign);

    for (void* block : blocks) EXPECT_TRUE(pool.Free(block));
    EXPECT_EQ(pool.BlocksInUse(), 0u);
    EXPECT_EQ(pool.MappingCount(), 0u);
    EXPECT_FALSE(pool.Owns(blocks.front()));
}

TEST_F(SlotPoolTest, FreedBlocksServeAgainBeforeNewMemory) {
    SlotPool pool(kSlot);
    void* anchor = pool.Allocate();  // keeps the mapping across the turns
    // A cache's life: a working set taken and given back many times over,
    // far more blocks in all than one mapping holds.
    std::vector<void*> held(500);
    for (int turn = 0; turn < 100; ++turn) {
        for (size_t i = 0; i < held.size(); ++i) {
            held[i] = pool.Allocate();
            ASSERT_NE(held[i], nullptr);
            Mark(held[i], i);
        }
        for (size_t i = 0; i < held.size(); ++i) {
            ASSERT_TRUE(Marked(held[i], i));
            pool.Free(held[i]);
        }
        ASSERT_EQ(pool.MappingCount(), 1u) << "turn " << turn;
    }
    pool.Free(anchor);
    EXPECT_EQ(pool.BlocksInUse(), 0u);
    EXPECT_EQ(pool.MappingCount(), 0u);
}

TEST_F(SlotPoolTest, TwoThreadsTakeAndGiveBackWithoutSharingABlock) {
    SlotPool pool(kSlot);
    void* anchor = pool.Allocate();  // the mappings come and go under both threads too
    const auto work = [&pool](uint64_t owner, bool* ok) {
        std::vector<void*> mine;
        for (int step = 0; step < 40000; ++step) {
            if (mine.size() < 3000 && (step % 7 != 0 || mine.empty())) {
                void* block = pool.Allocate();
                if (block == nullptr) return;
                Mark(block, owner);
                mine.push_back(block);
            } else {
                if (!Marked(mine.back(), owner)) return;
                pool.Free(mine.back());
                mine.pop_back();
            }
        }
        for (void* block : mine) {
            if (!Marked(block, owner)) return;
            pool.Free(block);
        }
        *ok = true;
    };
    bool firstOk = false, secondOk = false;
    std::thread first(work, 1, &firstOk), second(work, 2, &secondOk);
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(pool.BlocksInUse(), 1u);
    pool.Free(anchor);
    EXPECT_EQ(pool.MappingCount(), 0u);
}

#if defined(__linux__)
bool Resident(const char* at) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(at) & ~uintptr_t{4095};
    unsigned char state = 0;
    return mincore(reinterpret_cast<void*>(page), 4096, &state) == 0 && (state & 1) != 0;
}

// Polls, as the helper works on its own time.
bool BecomesResident(const char* at) {
    for (int i = 0; i < 500; ++i) {
        if (Resident(at)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(SlotPoolTest, APoolThatGrowsHasTheMemoryAheadFaultedInAndEveryBlockKeepsItsBytes) {
    SlotPool pool(kSlot);
    std::vector<void*> blocks;
    const auto take = [&](size_t bytes) {
        while (blocks.size() * pool.SlotSize() < bytes) {
            blocks.push_back(pool.Allocate());
            ASSERT_NE(blocks.back(), nullptr);
            Mark(blocks.back(), blocks.size());
        }
    };
    // A connection's few pages: nothing is faulted in ahead of them.
    take(size_t{1} << 20);
    const char* first = static_cast<const char*>(blocks.front());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(Resident(first + (size_t{3} << 20)));

    // A large transaction: the memory just ahead of its blocks comes in by itself,
    // in this mapping and in the next one, while the blocks are being written.
    take(SlotPool::kFaultAheadFrom + (size_t{1} << 20));
    EXPECT_TRUE(BecomesResident(static_cast<const char*>(blocks.back()) + (size_t{4} << 20)));
    take(SlotPool::kMappingBytes + (size_t{1} << 20));
    EXPECT_EQ(pool.MappingCount(), 2u);
    EXPECT_TRUE(BecomesResident(static_cast<const char*>(blocks.back()) + (size_t{4} << 20)));
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_TRUE(Marked(blocks[i], i + 1)) << "block " << i << " lost its bytes";

    // Given back while the helper may still be at work: every mapping goes.
    for (void* block : blocks) EXPECT_TRUE(pool.Free(block));
    EXPECT_EQ(pool.MappingCount(), 0u);
}

// A block freed in the middle of a mapping was written (the free list runs
// through it), so its page stays resident while the mapping is there. Once
// unmapped, the range may be mapped afresh by someone else (a thread's new
// malloc arena, say), but not with that page in memory.
TEST_F(SlotPoolTest, AMappingGivenBackGoesBackToTheSystem) {
    SlotPool pool(kSlot);
    // Past the fault-ahead point, so the helper runs and the unmapping is its.
    std::vector<void*> blocks;
    while (blocks.size() * pool.SlotSize() < SlotPool::kFaultAheadFrom + (size_t{1} << 20))
        blocks.push_back(pool.Allocate());
    const char* middle = static_cast<const char*>(blocks[blocks.size() / 2]);
    for (void* block : blocks) ASSERT_TRUE(pool.Free(block));
    EXPECT_EQ(pool.MappingCount(), 0u);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !Resident(middle);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the emptied mapping is still there";
}

TEST_F(SlotPoolTest, MappingsGoBackAtOnceWhateverTheHelperIsDoing) {
    // Each turn grows the pool past its fault-ahead point and gives everything
    // back at once, so the helper is often inside a mapping being unmapped;
    // the pool then goes at once too, and nothing of it may stay mapped.
    for (size_t turn = 0; turn < 20; ++turn) {
        const char* middle = nullptr;
        {
            SlotPool pool(kSlot);
            std::vector<void*> blocks;
            const size_t count =
                (SlotPool::kFaultAheadFrom + ((turn % 5) << 20)) / pool.SlotSize() + 1;
            for (size_t i = 0; i < count; ++i) blocks.push_back(pool.Allocate());
            middle = static_cast<const char*>(blocks[count / 2]);
            for (void* block : blocks) ASSERT_TRUE(pool.Free(block));
            ASSERT_EQ(pool.MappingCount(), 0u) << "turn " << turn;
        }
        ASSERT_FALSE(Resident(middle)) << "turn " << turn;
    }
}
#endif

}  // namespace
}  // namespace gs::db::test
