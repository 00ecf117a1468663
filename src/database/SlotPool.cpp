#include "SlotPool.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gs::db {

namespace {

constexpr size_t kAlignment = 16;

uintptr_t MappingBase(const void* p) {
    return reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{SlotPool::kMappingBytes} - 1);
}

}  // namespace

SlotPool::SlotPool(size_t slotSize)
    : m_slotSize((std::max(slotSize, sizeof(void*)) + kAlignment - 1) / kAlignment * kAlignment),
      m_slotsPerMapping(kMappingBytes / m_slotSize) {}

SlotPool::~SlotPool() {
#if defined(__linux__)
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
    // Only advice: without huge pages the blocks still work, a fault a page.
    (void)madvise(base, kMappingBytes, MADV_HUGEPAGE);
    m_mappings.push_back(Mapping{base});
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
    }
    ++mapping->used;
    return block;
}

bool SlotPool::Owns(const void* p) const {
    if (p == nullptr) return false;
    const std::lock_guard lock(m_mutex);
    return Find(MappingBase(p)) != nullptr;
}

bool SlotPool::Free(void* p) {
    if (p == nullptr) return false;
    const std::lock_guard lock(m_mutex);
    Mapping* mapping = Find(MappingBase(p));
    if (mapping == nullptr) return false;
    if (--mapping->used == 0) {
        // Nothing in it is in use: the memory goes back to the system now, not
        // when the program ends (the window lives on after a conversion).
#if defined(__linux__)
        munmap(mapping->base, kMappingBytes);
#endif
        m_mappings.erase(m_mappings.begin() + (mapping - m_mappings.data()));
        m_current = 0;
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
