#pragma once
// Fixed-size blocks carved from large mappings; past the first, the kernel is
// asked to back them with huge pages. A conversion holds every changed page
// of the database in memory until COMMIT, a few hundred megabytes made of
// small blocks; from the general heap each 4 KiB of it costs a page fault on
// first touch (and, on a thread's heap, a system call to grow it), which on a
// virtual machine adds a third to a large conversion. Served from here, the
// faults are taken ahead on another core, and past the first mapping one
// covers 2 MiB.
//
// Once a pool holds a few megabytes, a helper thread faults in the memory
// just ahead of the blocks handed out (MADV_POPULATE_WRITE, which leaves the
// bytes as they are), so the kernel zeroes fresh pages on another core
// instead of in the middle of the conversion; a quarter of a large run here.
//
// Linux only: Supported() is false elsewhere, and then Allocate() always
// returns null. Thread-safe. A mapping is given back as soon as none of its
// blocks is in use: by the helper when there is one, so that the caller goes
// on meanwhile (unmapping a large transaction's memory takes milliseconds),
// after whatever it was faulting in.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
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
    // How far ahead of the blocks carved the memory is faulted in, and how
    // much a pool holds before it begins: a connection that keeps a few
    // pages never starts the helper.
    static constexpr size_t kFaultAheadBytes = size_t{8} << 20;
    static constexpr size_t kFaultAheadFrom = size_t{4} << 20;

private:
    struct Mapping {
        char* base = nullptr;
        size_t used = 0;                          // blocks handed out and not freed
        size_t carved = 0;                        // blocks ever carved from the front
        void* freed = nullptr;                    // blocks freed, linked through their first bytes
        size_t faultAheadFrom = kFaultAheadFrom;  // carved bytes before faulting ahead
        size_t faultedTo = 0;                     // bytes from base faulted in, or queued for it
    };
    // The helper's work, in order: memory to fault in, or a mapping to unmap.
    struct Task {
        char* from;
        size_t bytes;
        bool unmap;
    };

    Mapping* Find(uintptr_t base);
    const Mapping* Find(uintptr_t base) const;
    Mapping* MapNew();
    // With the lock held, after a block was carved from `mapping`.
    void FaultAhead(Mapping& mapping);
    // With the lock held: `mapping` leaves the pool and its memory goes back.
    void GiveBack(Mapping& mapping);
    void WorkQueued();  // the helper thread, waiting for work until the pool goes

    const size_t m_slotSize;
    const size_t m_slotsPerMapping;
    mutable std::mutex m_mutex;
    std::vector<Mapping> m_mappings;
    size_t m_current = 0;  // the mapping new blocks come from

    bool m_canFaultIn = true;           // false on a kernel without MADV_POPULATE_WRITE
    std::vector<Task> m_tasks;          // for the helper, in order
    bool m_stopping = false;            // the pool is being destroyed
    std::condition_variable m_changed;  // work queued, or stopping
    std::thread m_helper;               // started by the first fault-in, ended with the pool
};

}  // namespace gs::db
