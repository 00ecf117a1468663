#include "database/QelDatabase.h"

#include "database/EngineHooks.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace gs::db {

std::atomic<int> g_nChangeCounter{0};

int BusyHandler(void* arg, int count) {
    if (arg != nullptr) return static_cast<LockWaiter*>(arg)->KeepWaiting(count) ? 1 : 0;
    // No waiter to ask: the default limit, counted in retries 1 ms apart.
    if (count >= gs::kDefaultLockWait.count()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void UpdateHook(void* /*arg*/, int /*operation*/, const char* /*database*/, const char* table,
                sqlite3_int64 /*rowid*/) {
    // Called for every row a conversion writes: the first letter settles
    // almost every table without a comparison.
    if (table == nullptr || (table[0] != 'G' && table[0] != 'P')) return;
    if (std::strcmp(table, "Groups") == 0 || std::strcmp(table, "Persons") == 0) {
        ++g_nChangeCounter;
    }
}

}  // namespace gs::db

// Defaults for implementations that support only part of the interface: each
// answers as if the engine had refused.

CaQelDatabase::CaQelDatabase(const char* name) : m_strName(name != nullptr ? name : "") {}

CaQelDatabase::~CaQelDatabase() = default;

std::string CaQelDatabase::GetFileName() {
    return {};
}
bool CaQelDatabase::Open(std::string& /*path*/) {
    return false;
}
int CaQelDatabase::TableMissing(const char* /*name*/) {
    return 0;
}
sqlite3* CaQelDatabase::GetHandle() {
    return nullptr;
}
int CaQelDatabase::GetNextID(const char* /*table*/) {
    return 0;
}
int CaQelDatabase::GetNextColumnID(const char* /*table*/, const char* /*column*/) {
    return 0;
}
int CaQelDatabase::CreateCounterTriggers(const char* /*table*/) {
    return 0;
}
int CaQelDatabase::DropCounterTable() {
    return 0;
}
bool CaQelDatabase::CreateChangeLog(const char* /*table*/) {
    return false;
}
int CaQelDatabase::ReadCounter(int* /*value*/) {
    return 0;
}
bool CaQelDatabase::IsUnchanged() {
    return false;
}
const char* CaQelDatabase::GetEngineVersion() {
    return nullptr;
}
bool CaQelDatabase::CheckIntegrity(std::string& /*report*/) {
    return false;
}
bool CaQelDatabase::Vacuum() {
    return false;
}
const char* CaQelDatabase::GetUserVersion() {
    return nullptr;
}
bool CaQelDatabase::Attach(const char* /*path*/, const char* /*name*/) {
    return false;
}
bool CaQelDatabase::Detach(const char* /*name*/) {
    return false;
}
bool CaQelDatabase::SetCacheSize(int /*pages*/) {
    return false;
}
