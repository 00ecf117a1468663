// The connection's lifecycle, its plain queries, pragmas and transactions.
#include "database/QelDatabase.h"

#include "database/EngineHooks.h"

#include <algorithm>
#include <chrono>

#include "database/Statement.h"
#include "database/StreamingVfs.h"

CQelDatabase_SQLite::CQelDatabase_SQLite(const char* name) : CaQelDatabase(name) {}

CQelDatabase_SQLite::~CQelDatabase_SQLite() {
    // Closing must not keep the program for another lock wait, nor announce
    // one, once another program is known to hold the file; and the front
    // end's callbacks may be gone by now.
    constexpr std::chrono::milliseconds kClosingWait{1000};
    const auto closingWait = LockWaitsGivenUp() > 0
                                 ? std::chrono::milliseconds(0)
                                 : std::min(m_lockWaiter.Get().limit, kClosingWait);
    m_lockWaiter.Set({closingWait, {}, {}});
    // Called from the destructor, so this class's own version runs.
    if (m_bCounterTableCreated) (void)DropCounterTable();
    Close();
    delete[] m_pKey;
}

bool CQelDatabase_SQLite::Open(const char* path) {
    return OpenFile(path).ok();
}

gs::db::Result CQelDatabase_SQLite::OpenFile(const char* path) {
    constexpr int kCannotOpen = SQLITE_CANTOPEN;
    gs::db::g_nChangeCounter = 0;
    Close();
    m_strFileName = path != nullptr ? path : "";
    if (std::string problem = gs::db::SideFileProblem(m_strFileName); !problem.empty())
        return {kCannotOpen, std::move(problem)};

    sqlite3* db = nullptr;
    // sqlite3_open's flags; the VFS only adds read-ahead a scan can ask for.
    if (const int code =
            // One thread at a time uses a connection: no mutex around each call.
        sqlite3_open_v2(m_strFileName.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        gs::db::StreamingVfsName());
        code != SQLITE_OK) {
        gs::db::Result failed{code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
        sqlite3_close(db);
        return failed;
    }
    m_pDB = db;

    // Our engine build has no page-encryption codec: with a key stored, the file
    // is meant to be encrypted, and opening it as plain would be wrong.
    if (HasKey()) {
        Close();
        return {kCannotOpen, "a key is stored for it: it is meant to be encrypted"};
    }

    sqlite3_update_hook(m_pDB, gs::db::UpdateHook, nullptr);
    gs::db::InstallLockWaiter(m_pDB, &m_lockWaiter);
    (void)IsUnchanged();
    return {};
}

bool CQelDatabase_SQLite::Open(std::string& path) {
    return Open(path.c_str());
}

void CQelDatabase_SQLite::Close() {
    m_bCounterTableCreated = false;
    if (m_pDB == nullptr) return;
    sqlite3_close(m_pDB);
    m_pDB = nullptr;
}

std::string CQelDatabase_SQLite::GetFileName() {
    return m_strFileName;
}

std::string CQelDatabase_SQLite::GetEngineName() {
    return "SQLite";
}

sqlite3* CQelDatabase_SQLite::GetHandle() {
    return m_pDB;
}

const char* CQelDatabase_SQLite::GetEngineVersion() {
    return m_pDB != nullptr ? sqlite3_libversion() : nullptr;
}

int CQelDatabase_SQLite::TableMissing(const char* name) {
    if (m_pDB == nullptr) return -1;
    gs::db::Statement stmt(m_pDB, "select * from sqlite_master where type='table' and name=?");
    if (!stmt) return -1;
    const bool bound = name != nullptr ? stmt.bindText(1, name) : stmt.bindNull(1);
    if (!bound) return -1;
    return stmt.step() == SQLITE_ROW ? 0 : 1;
}

const char* CQelDatabase_SQLite::GetUserVersion() {
    if (m_pDB == nullptr) return nullptr;
    gs::db::Statement stmt(m_pDB, "PRAGMA user_version;");
    if (!stmt) {
        if (m_messageSink) m_messageSink(sqlite3_errmsg(m_pDB));
        return nullptr;
    }
    if (stmt.step() != SQLITE_ROW) return nullptr;
    // Kept in the object so the statement can be finalised now: a read left in
    // progress would make a later COMMIT fail.
    m_strUserVersion = stmt.columnText(0);
    return m_strUserVersion.c_str();
}

bool CQelDatabase_SQLite::SetCacheSize(int pages) {
    if (m_pDB == nullptr) return false;
    const std::string sql = "PRAGMA cache_size = " + std::to_string(pages) + ";";
    return gs::db::Exec(m_pDB, sql).ok();
}

bool CQelDatabase_SQLite::BeginTransaction() {
    return gs::db::Exec(m_pDB, "BEGIN TRANSACTION;").ok();
}

bool CQelDatabase_SQLite::BeginExclusiveTransaction() {
    return gs::db::Exec(m_pDB, "BEGIN EXCLUSIVE TRANSACTION;").ok();
}

bool CQelDatabase_SQLite::Commit() {
    return gs::db::Exec(m_pDB, "COMMIT;").ok();
}

bool CQelDatabase_SQLite::Rollback() {
    return gs::db::Exec(m_pDB, "ROLLBACK;").ok();
}

bool CQelDatabase_SQLite::IsReadable() {
    return ReadCatalogue().ok();
}

gs::db::Result CQelDatabase_SQLite::ReadCatalogue() {
    if (m_pDB == nullptr) return {SQLITE_CANTOPEN, "the file could not be opened"};
    return gs::db::Exec(m_pDB, "select * from sqlite_master;");
}
