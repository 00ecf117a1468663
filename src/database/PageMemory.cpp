#include "PageMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "SlotPool.h"

namespace gs::db {

namespace {

// The page size the pool serves: the one SQLite and our files use by default.
constexpr int kPageBytes = 4096;

// SQLite's allocator functions carry no context, so the pool and the
// allocator it stands in front of live here, set once by the installation
// and never destroyed (blocks may be freed until the process ends).
sqlite3_mem_methods g_sqliteOwn{};
SlotPool* g_pool = nullptr;
int g_slotBytes = 0;

bool IsPageBuffer(int bytes) {
    return bytes > kPageBytes && bytes <= g_slotBytes;
}

void* Malloc(int bytes) {
    if (IsPageBuffer(bytes))
        if (void* block = g_pool->Allocate()) return block;
    return g_sqliteOwn.xMalloc(bytes);
}

void Free(void* p) {
    if (!g_pool->Free(p)) g_sqliteOwn.xFree(p);
}

int Size(void* p) {
    return g_pool->Owns(p) ? g_slotBytes : g_sqliteOwn.xSize(p);
}

void* Realloc(void* p, int bytes) {
    const bool pooled = g_pool->Owns(p);
    if (pooled && IsPageBuffer(bytes)) return p;
    if (!pooled && !IsPageBuffer(bytes)) return g_sqliteOwn.xRealloc(p, bytes);
    // Between the pool and the allocator: a new block, the bytes kept, the old one freed.
    void* moved = Malloc(bytes);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, p, static_cast<size_t>(std::min(Size(p), bytes)));
    Free(p);
    return moved;
}

int Roundup(int bytes) {
    return IsPageBuffer(bytes) ? g_slotBytes : g_sqliteOwn.xRoundup(bytes);
}

int Init(void*) {
    return g_sqliteOwn.xInit(g_sqliteOwn.pAppData);
}

void Shutdown(void*) {
    g_sqliteOwn.xShutdown(g_sqliteOwn.pAppData);
}

}  // namespace

bool InstallPageMemory() {
    if (g_pool != nullptr) return true;
    if (!SlotPool::Supported()) return false;
    int pageExtra = 0;
    sqlite3_mem_methods own{};
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &pageExtra) != SQLITE_OK ||
        sqlite3_config(SQLITE_CONFIG_GETMALLOC, &own) != SQLITE_OK || own.xMalloc == nullptr)
        return false;
    g_sqliteOwn = own;
    // The page cache asks for the page and its headers in one block.
    auto* pool = new SlotPool(static_cast<size_t>(kPageBytes + pageExtra));
    g_slotBytes = static_cast<int>(pool->SlotSize());
    g_pool = pool;
    sqlite3_mem_methods methods{&Malloc,  &Free, &Realloc,  &Size,
                                &Roundup, &Init, &Shutdown, nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) {
        g_pool = nullptr;
        delete pool;
        return false;
    }
    return true;
}

void ConfigureEngineMemory() {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)InstallPageMemory();
}

size_t PageBuffersInUse() {
    return g_pool != nullptr ? g_pool->BlocksInUse() : 0;
}

}  // namespace gs::db
