#pragma once
// One write transaction as an object: it begins IMMEDIATE when made (so the
// write lock is waited for here, with the connection's lock wait), and rolls
// back when it goes out of scope unless Commit succeeded, whatever path leaves.

#include <sqlite3.h>

#include "Statement.h"

namespace gs::db {

class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // How BEGIN went; nothing else works when it failed.
    const Result& begun() const { return m_begun; }
    bool ok() const { return m_begun.ok(); }

    // True while the engine still holds this transaction open: an I/O error or
    // a full disk can make it roll back on its own.
    bool active() const;

    // COMMIT. On failure the transaction stays open (the destructor or
    // Rollback ends it).
    Result Commit();
    // ROLLBACK now, when the transaction is still open; true when nothing is left open.
    bool Rollback();

private:
    sqlite3* m_db;
    Result m_begun;
    bool m_bOpen = false;  // begun and neither committed nor rolled back
};

// One read transaction as an object: every read between its making and its
// end sees the same committed state, so facts read one after another (the
// marker, then the Log row) cannot straddle another program's commit. The
// shared lock is taken at the first read, with the connection's lock wait.
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3* db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    const Result& begun() const { return m_begun; }

private:
    sqlite3* m_db;
    Result m_begun;
};

}  // namespace gs::db
