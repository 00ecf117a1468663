#include "Statement.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "StreamingVfs.h"
#include "platform/Utf8Path.h"

namespace gs::db {

Statement::Statement(sqlite3* db, std::string_view sql) {
    if (db == nullptr) {
        m_strError = "no open database";
        return;
    }
    const char* tail = nullptr;
    // The length is passed because a view need not end in a zero byte.
    m_nPrepareResult =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_pStmt, &tail);
    if (m_nPrepareResult != SQLITE_OK) {
        m_strError = sqlite3_errmsg(db);
        sqlite3_finalize(m_pStmt);
        m_pStmt = nullptr;
    } else if (m_pStmt == nullptr) {
        // Only blanks or comments: nothing to run is as good as a failure here.
        m_nPrepareResult = SQLITE_MISUSE;
        m_strError = "no statement to run";
    }
}

Statement::~Statement() {
    finalize();
}

// The source is left without a statement, so just one object finalises it, and stepping the source
// returns SQLITE_MISUSE.
Statement::Statement(Statement&& other) noexcept
    : m_pStmt(std::exchange(other.m_pStmt, nullptr)),
      m_nPrepareResult(std::exchange(other.m_nPrepareResult, SQLITE_MISUSE)),
      m_strError(std::exchange(other.m_strError, {})) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Must come before the pointer is overwritten: a statement left unfinalised would leak and
        // make sqlite3_close refuse with SQLITE_BUSY.
        finalize();
        m_pStmt = std::exchange(other.m_pStmt, nullptr);
        m_nPrepareResult = std::exchange(other.m_nPrepareResult, SQLITE_MISUSE);
        m_strError = std::exchange(other.m_strError, {});
    }
    return *this;
}

void Statement::finalize() {
    if (m_pStmt != nullptr) {
        sqlite3_finalize(m_pStmt);
        m_pStmt = nullptr;
    }
}

// Callers check m_pStmt first, since the message is fetched through the statement's connection.
// Success leaves an earlier error text in place.
bool Statement::Accepted(int rc) {
    if (rc == SQLITE_OK) return true;
    m_strError = sqlite3_errmsg(sqlite3_db_handle(m_pStmt));
    return false;
}

int Statement::step() {
    if (!m_pStmt) return SQLITE_MISUSE;
    const int rc = sqlite3_step(m_pStmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_strError = sqlite3_errmsg(sqlite3_db_handle(m_pStmt));
    return rc;
}

// False can mean that the previous step failed, as sqlite3_reset repeats that error; the statement
// is rewound all the same. The bindings go too, so a parameter not bound again reads as NULL.
bool Statement::reset() {
    if (!m_pStmt) return false;
    const bool ok = sqlite3_reset(m_pStmt) == SQLITE_OK;
    sqlite3_clear_bindings(m_pStmt);
    return ok;
}

bool Statement::bindInt(int index, int32_t value) {
    return m_pStmt && Accepted(sqlite3_bind_int(m_pStmt, index, value));
}

bool Statement::bindInt64(int index, int64_t value) {
    return m_pStmt && Accepted(sqlite3_bind_int64(m_pStmt, index, value));
}

bool Statement::bindDouble(int index, double value) {
    return m_pStmt && Accepted(sqlite3_bind_double(m_pStmt, index, value));
}

bool Statement::bindText(int index, std::string_view text) {
    if (!m_pStmt) return false;
    const size_t zero = text.find('\0');
    // Text ends at its first zero byte: the five bytes "ab\0cd" are bound as the two bytes "ab".
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    // A null pointer would bind NULL; empty text must stay empty text.
    const char* data = text.empty() ? "" : text.data();
    return Accepted(
        sqlite3_bind_text(m_pStmt, index, data, static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

bool Statement::bindBlob(int index, std::span<const uint8_t> bytes) {
    if (!m_pStmt) return false;
    // An empty span may carry a null pointer, which would bind NULL; a zeroblob of length 0 stays
    // an empty blob.
    if (bytes.empty()) return Accepted(sqlite3_bind_zeroblob(m_pStmt, index, 0));
    return Accepted(sqlite3_bind_blob(m_pStmt, index, bytes.data(), static_cast<int>(bytes.size()),
                                      SQLITE_TRANSIENT));
}

// The engine keeps the pointer and makes no copy, so the bytes must stay alive and unchanged until
// the parameter is bound again, reset() clears it or the statement is finalised.
bool Statement::bindBlobStatic(int index, std::span<const uint8_t> bytes) {
    if (!m_pStmt) return false;
    if (bytes.empty()) return Accepted(sqlite3_bind_zeroblob(m_pStmt, index, 0));
    return Accepted(sqlite3_bind_blob(m_pStmt, index, bytes.data(), static_cast<int>(bytes.size()),
                                      SQLITE_STATIC));
}

bool Statement::bindNull(int index) {
    return m_pStmt && Accepted(sqlite3_bind_null(m_pStmt, index));
}

int Statement::columnType(int column) const {
    return m_pStmt ? sqlite3_column_type(m_pStmt, column) : SQLITE_NULL;
}

int32_t Statement::columnInt(int column) const {
    return m_pStmt ? sqlite3_column_int(m_pStmt, column) : 0;
}

int64_t Statement::columnInt64(int column) const {
    return m_pStmt ? sqlite3_column_int64(m_pStmt, column) : 0;
}

double Statement::columnDouble(int column) const {
    return m_pStmt ? sqlite3_column_double(m_pStmt, column) : 0.0;
}

// NULL and empty text both come back as an empty string; columnType tells them apart. The copy
// outlives the next step.
std::string Statement::columnText(int column) const {
    if (!m_pStmt) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, column));
    return text ? std::string(text) : std::string();
}

// The span points into the engine's memory and is good only until the next step, reset or
// finalise, or a read of the column as another type.
std::span<const uint8_t> Statement::columnBlob(int column) const {
    if (!m_pStmt) return {};
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_pStmt, column));
    const int size = sqlite3_column_bytes(m_pStmt, column);
    if (data == nullptr || size <= 0) return {};
    return {data, static_cast<size_t>(size)};
}

std::string SideFileProblem(const std::string& path) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string side = path + suffix;
        std::error_code ec;
        const std::filesystem::file_status status =
            std::filesystem::status(platform::PathFromUtf8(side), ec);
        // A side file that does not exist is fine; a directory named "a.db-wal" beside "a.db" is a
        // problem.
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return side + " is not a regular file, so the database cannot be opened safely";
    }
    return {};
}

UniqueConnection OpenConnection(const std::string& path, int flags, std::string* error) {
    if (std::string problem = SideFileProblem(path); !problem.empty()) {
        if (error) *error = std::move(problem);
        return UniqueConnection();
    }
    sqlite3* raw = nullptr;
    // Each connection is used by one thread at a time, so the engine's own
    // mutex around every call (a lock and unlock per column read) buys nothing.
    if ((flags & SQLITE_OPEN_FULLMUTEX) == 0) flags |= SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, StreamingVfsName());
    UniqueConnection db(raw);
    if (rc != SQLITE_OK) {
        if (error) *error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        db.reset();
        return db;
    }
    SetLockWait(db, LockWait{});
    return db;
}

void KeepFewPages(sqlite3* db) {
    if (db != nullptr) (void)Exec(db, "PRAGMA cache_size = 16;");
}

void SetLockWait(UniqueConnection& db, LockWait wait) {
    if (!db) return;
    auto waiter = std::make_shared<LockWaiter>(std::move(wait));
    InstallLockWaiter(db.get(), waiter.get());
    // The old waiter goes only after the new one is installed.
    db.get_deleter().waiter = std::move(waiter);
}

// The count belongs to the current waiter, so a call to SetLockWait leaves the earlier count
// behind.
int LockWaitsGivenUp(const UniqueConnection& db) {
    const auto& waiter = db.get_deleter().waiter;
    return db && waiter ? waiter->GiveUps() : 0;
}

// Rows holding 3 and then 7 give 7; no rows give the fallback. A NULL in the last row gives 0, and
// an error midway keeps the last value read.
int32_t QueryLastInt(sqlite3* db, std::string_view sql, int32_t fallback) {
    Statement stmt(db, sql);
    if (!stmt) return fallback;
    int32_t result = fallback;
    while (stmt.step() == SQLITE_ROW) result = stmt.columnInt(0);
    return result;
}

// Runs the statements in the text in order, stops at the first failure and discards any rows.
Result Exec(sqlite3* db, const std::string& sql) {
    if (db == nullptr) return {SQLITE_MISUSE, "no open database"};
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    Result result{rc, {}};
    if (rc != SQLITE_OK) result.message = error != nullptr ? error : sqlite3_errstr(rc);
    // The engine allocated this text, so it is freed here, after the copy; freeing null does
    // nothing.
    sqlite3_free(error);
    return result;
}

std::string ErrorText(sqlite3* db) {
    if (db == nullptr) return "no open database";
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return "the database engine reported no error";
    return sqlite3_errmsg(db);
}

}  // namespace gs::db
