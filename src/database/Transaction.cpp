#include "Transaction.h"

namespace gs::db {

Transaction::Transaction(sqlite3* db) : m_db(db) {
    m_begun = Exec(m_db, "BEGIN IMMEDIATE TRANSACTION;");
    m_bOpen = m_begun.ok();
}

Transaction::~Transaction() {
    (void)Rollback();
}

bool Transaction::active() const {
    return m_bOpen && sqlite3_get_autocommit(m_db) == 0;
}

Result Transaction::Commit() {
    if (!m_bOpen) return {SQLITE_MISUSE, "no transaction to commit"};
    if (sqlite3_get_autocommit(m_db) != 0) {
        m_bOpen = false;
        return {SQLITE_ABORT, "the database engine abandoned the transaction"};
    }
    Result result = Exec(m_db, "COMMIT;");
    if (result.ok()) m_bOpen = false;
    return result;
}

bool Transaction::Rollback() {
    if (!m_bOpen) return true;
    // The engine may have rolled back on its own already; ROLLBACK then fails
    // harmlessly, and there is nothing left to end.
    if (sqlite3_get_autocommit(m_db) == 0 && !Exec(m_db, "ROLLBACK;").ok()) {
        return sqlite3_get_autocommit(m_db) != 0;
    }
    m_bOpen = false;
    return true;
}

ReadSnapshot::ReadSnapshot(sqlite3* db) : m_db(db) {
    m_begun = Exec(m_db, "BEGIN DEFERRED TRANSACTION;");
}

ReadSnapshot::~ReadSnapshot() {
    // Nothing was written, so ending it either way changes nothing.
    if (m_begun.ok() && sqlite3_get_autocommit(m_db) == 0) (void)Exec(m_db, "ROLLBACK;");
}

}  // namespace gs::db
