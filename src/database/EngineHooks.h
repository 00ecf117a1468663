#pragma once
// The engine callbacks the database object installs on its connections.

#include <sqlite3.h>

namespace gs::db {

// Engine callbacks installed by Open. `arg` of BusyHandler points to the
// connection's LockWaiter; null waits the default time, uncancellable.
int BusyHandler(void* arg, int count);
void UpdateHook(void* arg, int operation, const char* database, const char* table,
                sqlite3_int64 rowid);

}  // namespace gs::db
