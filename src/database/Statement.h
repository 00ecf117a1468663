#pragma once
// RAII wrapper for one compiled SQLite statement: it is finalised when the
// object goes out of scope, so no path can forget it.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "LockWait.h"
#include "Result.h"

namespace gs::db {

static_assert(Result::kOk == SQLITE_OK && Result::kBusy == SQLITE_BUSY);

class Statement {
public:
    Statement() = default;
    // Compiles `sql` on `db`. Check ok(); on failure error() says why.
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_pStmt != nullptr; }
    explicit operator bool() const { return ok(); }
    int prepareResult() const { return m_nPrepareResult; }
    sqlite3_stmt* get() const { return m_pStmt; }

    // The engine's message for the last failure of this statement (its
    // compiling, a binding or a step that failed); empty while none failed.
    const std::string& error() const { return m_strError; }

    // One step: SQLITE_ROW, SQLITE_DONE or an error code (error() says why).
    int step();
    // Makes the statement ready to run again; bindings are cleared too.
    bool reset();

    // Binding, parameters counted from 1. True when the engine accepted it.
    bool bindInt(int index, int32_t value);
    bool bindInt64(int index, int64_t value);
    bool bindDouble(int index, double value);
    // Bound as text up to the first zero byte; empty text is bound as empty, never NULL.
    bool bindText(int index, std::string_view text);
    // The bytes are copied by the engine; a zero-length blob is bound as an empty blob.
    bool bindBlob(int index, std::span<const uint8_t> bytes);
    // The bytes must stay alive until the statement is reset or finalised.
    bool bindBlobStatic(int index, std::span<const uint8_t> bytes);
    bool bindNull(int index);

    // Column reading, columns counted from 0.
    int columnType(int column) const;
    bool isNull(int column) const { return columnType(column) == SQLITE_NULL; }
    int32_t columnInt(int column) const;
    int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // The stored bytes up to the first zero byte; NULL reads as the empty string.
    std::string columnText(int column) const;
    // Valid until the next step, reset or finalise.
    std::span<const uint8_t> columnBlob(int column) const;

private:
    void finalize();
    // Keeps the engine's message when `rc` is a failure.
    bool Accepted(int rc);

    sqlite3_stmt* m_pStmt = nullptr;
    int m_nPrepareResult = SQLITE_MISUSE;
    std::string m_strError;
};

// An owned connection that closes itself; for connections outside the database
// object (backups, read-only inspection, verification). It keeps the
// connection's lock waiter alive for as long as the connection.
struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
    std::shared_ptr<LockWaiter> waiter;
};
using UniqueConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Opens `path` with sqlite3_open_v2 and `flags`. On failure returns null and,
// when `error` is given, the engine's message. The connection waits for other
// programs' locks as a default LockWait says (bounded, not cancellable).
// Refuses at once, with `error`, a file whose journal, WAL or shared-memory
// name is taken by something that is not a regular file (a FIFO would block
// the engine's open for ever).
UniqueConnection OpenConnection(const std::string& path, int flags, std::string* error = nullptr);

// For a connection that reads each page once (a copy, a scan of whole
// tables): a few recycled buffers serve it as well as SQLite's default
// cache, whose 2 MB each such connection would fill anew.
void KeepFewPages(sqlite3* db);

// Why the engine must not open the database at `path` (UTF-8): its journal,
// WAL or shared-memory name is a FIFO, a folder, a device...; empty when all is well.
std::string SideFileProblem(const std::string& path);

// Makes an open connection wait for locks as `wait` says; its waits that
// ended without the lock are counted from here on.
void SetLockWait(UniqueConnection& db, LockWait wait);
// Waits of the connection that ended without the lock (0 for a null one).
int LockWaitsGivenUp(const UniqueConnection& db);

// Runs a statement that yields one value per row to its end and returns the
// value of the last row (`fallback` when there is none or on failure).
int32_t QueryLastInt(sqlite3* db, std::string_view sql, int32_t fallback);

// Runs SQL without rows (one statement or several) through sqlite3_exec.
// The message is the engine's own for the statement that failed.
Result Exec(sqlite3* db, const std::string& sql);

// The engine's message for the connection's last failure. After a call that
// succeeded the engine says "not an error", which must never read as a reason.
std::string ErrorText(sqlite3* db);

}  // namespace gs::db
