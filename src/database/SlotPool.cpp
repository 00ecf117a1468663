#include "SlotPool.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gs::db {

namespace {

constexpr size_t kAlignment = 16;
constexpr size_t kSystemPage = 4096;

size_t RoundUpToPage(size_t bytes) {
    return (bytes + kSystemPage - 1) / kSystemPage * kSystemPage;
}

uintptr_t MappingBase(const void* p) {
    return reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{SlotPool::kMappingBytes} - 1);
}

}  // namespace

SlotPool::SlotPool(size_t slotSize)
    : m_slotSize((std::max(slotSize, sizeof(void*)) + kAlignment - 1) / kAlignment * kAlignment),
      m_slotsPerMapping(kMappingBytes / m_slotSize) {}

SlotPool::~SlotPool() {
    std::vector<Task> left;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;  // the helper ends after the task it is in
        left.swap(m_tasks);
    }
    m_changed.notify_all();
    if (m_helper.joinable()) m_helper.join();
#if defined(__linux__)
    for (const Task& task : left)
        if (task.unmap) munmap(task.from, task.bytes);
    for (const Mapping& mapping : m_mappings) munmap(mapping.base, kMappingBytes);
#endif
}

bool SlotPool::Supported() {
#if defined(__linux__)
    return true;
#else
    return false;
#endif
}

SlotPool::Mapping* SlotPool::Find(uintptr_t base) {
    for (Mapping& mapping : m_mappings)
        if (reinterpret_cast<uintptr_t>(mapping.base) == base) return &mapping;
    return nullptr;
}

const SlotPool::Mapping* SlotPool::Find(uintptr_t base) const {
    return const_cast<SlotPool*>(this)->Find(base);
}

SlotPool::Mapping* SlotPool::MapNew() {
#if defined(__linux__)
    // Twice the size, so an aligned mapping lies inside; the rest goes back.
    void* raw = mmap(nullptr, 2 * kMappingBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(raw);
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(start) % kMappingBytes;
    char* const base = start + (misalignment == 0 ? 0 : kMappingBytes - misalignment);
    char* const end = start + 2 * kMappingBytes;
    if (base > start) munmap(start, static_cast<size_t>(base - start));
    if (end > base + kMappingBytes)
        munmap(base + kMappingBytes, static_cast<size_t>(end - base) - kMappingBytes);
    Mapping mapping{base};
    // A pool that grows past a mapping is a large transaction: the next one is
    // faulted in from its first block, and in huge pages (only advice: without
    // them the blocks still work, a fault a page). The first mapping, which
    // every conversion uses, keeps small pages: a fresh huge page may be one a
    // virtual machine's system has handed back to its host, which backs it
    // again on first touch (here 32 MiB took 50 to 100 ms so, against 12 ms
    // in small pages), the whole of a small conversion's time.
    if (!m_mappings.empty()) {
        mapping.faultAheadFrom = 0;
        (void)madvise(base, kMappingBytes, MADV_HUGEPAGE);
    }
    m_mappings.push_back(mapping);
    return &m_mappings.back();
#else
    return nullptr;
#endif
}

void* SlotPool::Allocate() {
    const std::lock_guard lock(m_mutex);
    const auto hasRoom = [this](const Mapping& m) {
        return m.freed != nullptr || m.carved < m_slotsPerMapping;
    };
    Mapping* mapping = m_current < m_mappings.size() ? &m_mappings[m_current] : nullptr;
    if (mapping == nullptr || !hasRoom(*mapping)) {
        const auto found = std::find_if(m_mappings.begin(), m_mappings.end(), hasRoom);
        mapping = found != m_mappings.end() ? &*found : MapNew();
        if (mapping == nullptr) return nullptr;
        m_current = static_cast<size_t>(mapping - m_mappings.data());
    }
    void* block = mapping->freed;
    if (block != nullptr) {
        mapping->freed = *static_cast<void**>(block);
    } else {
        block = mapping->base + mapping->carved * m_slotSize;
        ++mapping->carved;
        FaultAhead(*mapping);
    }
    ++mapping->used;
    return block;
}

void SlotPool::FaultAhead(Mapping& mapping) {
    const size_t carvedTo = mapping.carved * m_slotSize;
    // Queued in steps of half the distance, so the helper stays ahead.
    if (!m_canFaultIn || carvedTo < mapping.faultAheadFrom || mapping.faultedTo >= kMappingBytes ||
        carvedTo + kFaultAheadBytes / 2 <= mapping.faultedTo)
        return;
    const size_t from = std::max(mapping.faultedTo, RoundUpToPage(carvedTo));
    const size_t to = std::min(kMappingBytes, RoundUpToPage(carvedTo) + kFaultAheadBytes);
    mapping.faultedTo = to;
    if (from >= to) return;
    m_tasks.push_back({mapping.base + from, to - from, false});
    if (m_helper.joinable()) {
        m_changed.notify_all();
        return;
    }
    try {
        m_helper = std::thread(&SlotPool::WorkQueued, this);
    } catch (const std::system_error&) {  // no thread: the conversion's own faults, as before
        m_tasks.clear();
        m_canFaultIn = false;
    }
}

void SlotPool::GiveBack(Mapping& mapping) {
    char* const base = mapping.base;
    m_mappings.erase(m_mappings.begin() + (&mapping - m_mappings.data()));
    m_current = 0;
    std::erase_if(m_tasks, [base](const Task& task) {
        return !task.unmap && MappingBase(task.from) == reinterpret_cast<uintptr_t>(base);
    });
    // Queued behind what the helper is doing: not under a fault-in of its own,
    // whose range could be another mapping's by then.
    if (m_helper.joinable()) {
        m_tasks.push_back({base, kMappingBytes, true});
        m_changed.notify_all();
        return;
    }
#if defined(__linux__)
    munmap(base, kMappingBytes);
#endif
}

void SlotPool::WorkQueued() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping) return;
        const Task task = m_tasks.front();
        m_tasks.erase(m_tasks.begin());
        lock.unlock();
        bool supported = true;
#if defined(__linux__)
        if (task.unmap) {
            munmap(task.from, task.bytes);
        } else {
#if defined(MADV_POPULATE_WRITE)
            // Faults the pages in as a write would, without writing: blocks in
            // the range that are in use already keep their bytes.
            supported = madvise(task.from, task.bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
            supported = false;
#endif
        }
#else
        (void)task;
        supported = false;
#endif
        lock.lock();
        if (!supported) {
            m_canFaultIn = false;
            std::erase_if(m_tasks, [](const Task& queued) { return !queued.unmap; });
        }
    }
}

bool SlotPool::Owns(const void* p) const {
    if (p == nullptr) return false;
    const std::lock_guard lock(m_mutex);
    return Find(MappingBase(p)) != nullptr;
}

bool SlotPool::Free(void* p) {
    if (p == nullptr) return false;
    const std::lock_guard lock(m_mutex);
    const uintptr_t base = MappingBase(p);
    Mapping* mapping = Find(base);
    if (mapping == nullptr) return false;
    if (--mapping->used == 0) {
        // Nothing in it is in use: the memory goes back to the system now, not
        // when the program ends (the window lives on after a conversion).
        GiveBack(*mapping);
        return true;
    }
    *static_cast<void**>(p) = mapping->freed;
    mapping->freed = p;
    return true;
}

size_t SlotPool::MappingCount() const {
    const std::lock_guard lock(m_mutex);
    return m_mappings.size();
}

size_t SlotPool::BlocksInUse() const {
    const std::lock_guard lock(m_mutex);
    size_t used = 0;
    for (const Mapping& mapping : m_mappings) used += mapping.used;
    return used;
}

}  // namespace gs::db
