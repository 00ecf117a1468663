#pragma once
// Fixed-size blocks carved from large mappings that the kernel is asked to
// back with huge pages. A conversion holds every changed page of the database
// in memory until COMMIT, a few hundred megabytes made of small blocks; from
// the general heap each 4 KiB of it costs a page fault on first touch (and,
// on a thread's heap, a system call to grow it), which on a virtual machine
// adds a third to a large conversion. Served from here, one fault covers
// 2 MiB.
//
// Linux only: Supported() is false elsewhere, and then Allocate() always
// returns null. Thread-safe. A mapping is given back as soon as none of its
// blocks is in use.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace gs::db {

class SlotPool {
public:
    // Blocks of `slotSize` bytes, rounded up to 16.
    explicit SlotPool(size_t slotSize);
    ~SlotPool();
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    static bool Supported();

    size_t SlotSize() const { return m_slotSize; }
    // Null when the system gives no more memory (or on other platforms).
    void* Allocate();
    // Whether `p` is a block of this pool (or points into one).
    bool Owns(const void* p) const;
    // Gives back a block Allocate() returned; false, and nothing done, when
    // `p` is not one of this pool's.
    bool Free(void* p);

    size_t MappingCount() const;
    size_t BlocksInUse() const;

    // Each mapping's size, and its alignment, so a block finds its mapping
    // by masking its address.
    static constexpr size_t kMappingBytes = size_t{32} << 20;

private:
    struct Mapping {
        char* base = nullptr;
        size_t used = 0;        // blocks handed out and not freed
        size_t carved = 0;      // blocks ever carved from the front
        void* freed = nullptr;  // blocks freed, linked through their first bytes
    };

    Mapping* Find(uintptr_t base);
    const Mapping* Find(uintptr_t base) const;
    Mapping* MapNew();

    const size_t m_slotSize;
    const size_t m_slotsPerMapping;
    mutable std::mutex m_mutex;
    std::vector<Mapping> m_mappings;
    size_t m_current = 0;  // the mapping new blocks come from
};

}  // namespace gs::db
