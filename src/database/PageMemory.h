#pragma once
// SQLite's page buffers of 4 KiB pages served by a SlotPool (Linux only);
// every other allocation stays with SQLite's own allocator. A
// program installs it first thing in main(): SQLite takes an allocator only
// before its first use.

#include <cstddef>

namespace gs::db {

// False, and SQLite keeps its own allocator, where there is no pool (other
// than Linux) or when SQLite is in use already.
bool InstallPageMemory();

// What a program sets before SQLite's first use: the engine's memory
// statistics off (nothing reads them, and they cost a global lock and two
// size lookups per allocation), then the page pool where there is one.
void ConfigureEngineMemory();

// Page buffers the pool holds now (0 when it is not installed).
size_t PageBuffersInUse();

}  // namespace gs::db
