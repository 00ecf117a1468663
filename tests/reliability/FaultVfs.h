#pragma once
// A test VFS that wraps the platform's default one and fails chosen file
// operations: the k-th write, sync or truncate (counted together, over every
// file the connection opens) answers with an I/O error or "disk full". It can
// also make one database file look write-protected, as a read-only medium
// would. Test-only: the state lives in the one registered instance.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace reliability {

enum class FaultKind { IoError, DiskFull };

struct FaultPlan {
    int64_t failAt = 0;  // 1-based index of the write/sync/truncate to fail; 0: none
    FaultKind kind = FaultKind::IoError;
    bool sticky = false;  // every later operation fails too (a dead or full disk)
};

class FaultVfs {
public:
    static constexpr char kName[] = "gramshift-faulty";

    // Registers the wrapper (not as the default) on first use.
    static FaultVfs& Instance();

    // Starts counting from zero under `plan`.
    void Arm(const FaultPlan& plan);
    // No further faults; the count and Fired stay readable.
    void Disarm() { m_failAt = 0; }

    // Write, sync and truncate calls seen since Arm, and whether the fault fired.
    int64_t Operations() const { return m_operations.load(); }
    bool Fired() const { return m_fired.load(); }

    // Opens of this exact path get a read-only handle, as on a write-protected file.
    void SetReadOnlyPath(const std::string& path);

    // Called by the wrapped file methods; the SQLite error to answer, or SQLITE_OK.
    int CountOperation(int ioErrorCode);
    bool IsReadOnlyPath(const char* path) const;

    sqlite3_vfs* Base() const { return m_base; }

private:
    FaultVfs();

    sqlite3_vfs m_vfs{};
    sqlite3_vfs* m_base = nullptr;
    std::atomic<int64_t> m_operations{0};
    std::atomic<int64_t> m_failAt{0};
    std::atomic<bool> m_sticky{false};
    std::atomic<bool> m_fired{false};
    std::atomic<int> m_kind{0};
    std::string m_readOnlyPath;
};

// While alive, the fault VFS is SQLite's default, so code that opens with
// sqlite3_open (the database layer) goes through it; the previous default
// comes back at the end.
class FaultVfsAsDefault {
public:
    FaultVfsAsDefault();
    ~FaultVfsAsDefault();
    FaultVfsAsDefault(const FaultVfsAsDefault&) = delete;
    FaultVfsAsDefault& operator=(const FaultVfsAsDefault&) = delete;

private:
    sqlite3_vfs* m_previous;
};

}  // namespace reliability
