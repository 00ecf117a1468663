#pragma once
// A VFS over the platform's default one that streams a database file: it can
// read the file ahead in runs of pages, and start writing a file and its
// rollback journal to the disk while a transaction still runs.
//
// Reading ahead: a scan that visits every page once (the row counts) would
// otherwise make one system call per page, and on small pages the calls cost
// as much as the scan itself. Off unless a ReadAheadScope switches it on; then
// only reads that continue the previous one are read ahead, and nothing read
// ahead outlives a lock change, a write or any other call on the file, so the
// engine never sees bytes it would not have read itself.
//
// Writing out: off unless a WriteOutScope switches it on (platform/WriteOut.h
// says what it is and why it changes nothing the engine relies on).
//
// Gathering writes: within a WriteOutScope, consecutive writes to the file or
// its journal are gathered and reach the file in one call of up to 64 KiB,
// at the next call that needs them: before any other call on that file, and
// before any change to the other of the two, so each file sees its writes in
// the engine's order and the pair their changes in it too. A commit writes a
// call a page and the journal three a record; in a virtual machine those
// calls cost more than the conversion's passes over the same pages. A failed
// gathered write answers the call that wrote it out and every later write,
// sync and truncate of the file, so the engine never commits over it; a
// connection that never syncs gathers nothing (see WriteOutScope).

#include <sqlite3.h>

namespace gs::db {

// The VFS's name for sqlite3_open_v2, registered on first use; null (the
// default VFS) when it could not be registered.
const char* StreamingVfsName();

// Reads `db`'s main file ahead while alive. Does nothing for a connection
// opened without StreamingVfsName(). Must end before the connection closes, and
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

// While alive, what `db` writes to its main file and its rollback journal
// starts on its way to the disk every few megabytes, on a thread of the
// file's own, and consecutive writes are gathered (above) unless the
// connection's synchronous setting is OFF as the scope begins (read with a
// pragma, which reads the schema first if the connection has not); the
// scope's end writes what is gathered and waits for the main file's thread.
// Same rules as ReadAheadScope.
class WriteOutScope {
public:
    explicit WriteOutScope(sqlite3* db);
    ~WriteOutScope();
    WriteOutScope(const WriteOutScope&) = delete;
    WriteOutScope& operator=(const WriteOutScope&) = delete;

    bool active() const { return m_file != nullptr; }

    // Write-outs started so far, of the main file and of journals closed
    // since the scope began.
    struct Started {
        int database = 0;
        int journal = 0;
    };
    Started started() const;

private:
    sqlite3_file* m_file = nullptr;
};

}  // namespace gs::db
