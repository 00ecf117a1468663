#pragma once
// A VFS over the platform's default one that can read a database file ahead
// in runs of pages. A scan that visits every page once (the row counts) would
// otherwise make one system call per page, and on small pages the calls cost
// as much as the scan itself. Off unless a ReadAheadScope switches it on; then
// only reads that continue the previous one are read ahead, and nothing read
// ahead outlives a lock change, a write or any other call on the file, so the
// engine never sees bytes it would not have read itself.

#include <sqlite3.h>

namespace gs::db {

// The VFS's name for sqlite3_open_v2, registered on first use; null (the
// default VFS) when it could not be registered.
const char* ReadAheadVfsName();

// Reads `db`'s main file ahead while alive. Does nothing for a connection
// opened without ReadAheadVfsName(). Must end before the connection closes, and
// not be used while another thread steps statements on the same connection.
class ReadAheadScope {
public:
    explicit ReadAheadScope(sqlite3* db);
    ~ReadAheadScope();
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

    // Whether reads are being read ahead (false for a connection without the VFS).
    bool active() const { return m_file != nullptr; }

private:
    sqlite3_file* m_file = nullptr;
};

}  // namespace gs::db
