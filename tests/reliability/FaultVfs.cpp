/*
 * Wraps the platform's SQLite VFS, counts each write, truncate and sync made through it, and fails
 * the chosen one, or that one and all after it, before it reaches the disk. Opening a file puts a
 * wrapper object in front of the real one, and SQLite's calls pass through the wrapper's method
 * table to the real file. A single instance holds the plan and the counters, so the count runs
 * across all open files. Arm a plan before the work to be tested; connections that name no VFS
 * come here only while a FaultVfsAsDefault exists.
 */
#include "FaultVfs.h"

#include <filesystem>

namespace reliability {

namespace {

// Our file object, with the wrapped VFS's own file object right behind it.
struct FaultFile {
    // Must stay the first member: SQLite holds a pointer to this part, and Real() casts it back to
    // the whole object.
    sqlite3_file base;
    // Points into the same block of memory, which SQLite allocates and frees, so nothing here
    // releases it.
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<FaultFile*>(file)->real;
}

int FileClose(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    // Closing is not counted, so a plan cannot fail it. A real file without methods was never
    // opened and needs no close.
    return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}
// Reads are passed on uncounted: the numbers in a plan refer to writes, truncates and syncs only.
int FileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int FileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // Asked before forwarding, so a failed write leaves the file untouched. The code passed is
    // used for an I/O error plan; a full disk plan returns SQLITE_FULL instead.
    if (const int rc = FaultVfs::Instance().CountOperation(SQLITE_IOERR_WRITE); rc != SQLITE_OK)
        return rc;
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int FileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = FaultVfs::Instance().CountOperation(SQLITE_IOERR_TRUNCATE); rc != SQLITE_OK)
        return rc;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}
int FileSync(sqlite3_file* file, int flags) {
    if (const int rc = FaultVfs::Instance().CountOperation(SQLITE_IOERR_FSYNC); rc != SQLITE_OK)
        return rc;
    return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int FileLock(sqlite3_file* file, int lock) {
    return Real(file)->pMethods->xLock(Real(file), lock);
}
int FileUnlock(sqlite3_file* file, int lock) {
    return Real(file)->pMethods->xUnlock(Real(file), lock);
}
int FileCheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int FileSectorSize(sqlite3_file* file) {
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int FileDeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
// SQLite uses these shared memory methods for its WAL index. Changes made through the mapped
// memory do not pass through FileWrite and are not counted.
int FileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int FileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void FileShmBarrier(sqlite3_file* file) {
    Real(file)->pMethods->xShmBarrier(Real(file));
}
int FileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int FileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int FileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// Version 1 and 3 method tables: the wrapper offers what the wrapped file offers.
const sqlite3_io_methods kMethodsV3 = {3,
                                       FileClose,
                                       FileRead,
                                       FileWrite,
                                       FileTruncate,
                                       FileSync,
                                       FileSize,
                                       FileLock,
                                       FileUnlock,
                                       FileCheckReservedLock,
                                       FileControl,
                                       FileSectorSize,
                                       FileDeviceCharacteristics,
                                       FileShmMap,
                                       FileShmLock,
                                       FileShmBarrier,
                                       FileShmUnmap,
                                       FileFetch,
                                       FileUnfetch};
// With version 1 SQLite does not call the shared memory and fetch methods, so they can be null.
const sqlite3_io_methods kMethodsV1 = {1,
                                       FileClose,
                                       FileRead,
                                       FileWrite,
                                       FileTruncate,
                                       FileSync,
                                       FileSize,
                                       FileLock,
                                       FileUnlock,
                                       FileCheckReservedLock,
                                       FileControl,
                                       FileSectorSize,
                                       FileDeviceCharacteristics,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};

int VfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto& faulty = *static_cast<FaultVfs*>(vfs->pAppData);
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until the
    // real file has its own.
    wrapper->base.pMethods = nullptr;
    // The real object starts right after the wrapper: with 8-byte pointers FaultFile takes 16
    // bytes, so it begins at byte 16. The constructor asks for room for both in szOsFile.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    wrapper->real->pMethods = nullptr;

    int localOut = 0;
    if (outFlags == nullptr) outFlags = &localOut;
    // Only the main database file can be made read-only; its journal and WAL files are opened as
    // asked.
    const bool readOnly = (flags & SQLITE_OPEN_MAIN_DB) != 0 && faulty.IsReadOnlyPath(name);
    // Read-only replaces read-write, and the create flag goes too, since it is valid only together
    // with read-write.
    if (readOnly)
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    const int rc = faulty.Base()->xOpen(faulty.Base(), name, wrapper->real, flags, outFlags);
    // Decided by the methods and not by `rc`: a failed open that still set them needs its close
    // forwarded.
    if (wrapper->real->pMethods != nullptr) {
        wrapper->base.pMethods = wrapper->real->pMethods->iVersion >= 3 ? &kMethodsV3 : &kMethodsV1;
    }
    return rc;
}

// The wrapped functions must be given their own VFS, not ours, because pAppData here points to the
// FaultVfs.
sqlite3_vfs* BaseOf(sqlite3_vfs* vfs) {
    return static_cast<FaultVfs*>(vfs->pAppData)->Base();
}

// Deletes are not counted, so a plan cannot fail the removal of a journal.
int VfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return BaseOf(vfs)->xDelete(BaseOf(vfs), name, syncDir);
}
int VfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return BaseOf(vfs)->xAccess(BaseOf(vfs), name, flags, out);
}
int VfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return BaseOf(vfs)->xFullPathname(BaseOf(vfs), name, size, out);
}
int VfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return BaseOf(vfs)->xRandomness(BaseOf(vfs), size, out);
}
int VfsSleep(sqlite3_vfs* vfs, int microseconds) {
    return BaseOf(vfs)->xSleep(BaseOf(vfs), microseconds);
}
int VfsCurrentTime(sqlite3_vfs* vfs, double* out) {
    return BaseOf(vfs)->xCurrentTime(BaseOf(vfs), out);
}
int VfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return BaseOf(vfs)->xGetLastError(BaseOf(vfs), size, out);
}
int VfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return BaseOf(vfs)->xCurrentTimeInt64(BaseOf(vfs), out);
}

}  // namespace

FaultVfs& FaultVfs::Instance() {
    // SQLite keeps a pointer to m_vfs once it is registered, so the instance must not move; a
    // static object meets that.
    static FaultVfs instance;
    return instance;
}

FaultVfs::FaultVfs() {
    sqlite3_initialize();
    // The platform's own VFS, whatever is default at the time we are first asked.
    m_base = sqlite3_vfs_find(nullptr);
    // Fields not replaced below, such as the version and the longest path length, keep the
    // platform's values.
    m_vfs = *m_base;
    m_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + m_base->szOsFile;
    m_vfs.zName = kName;
    m_vfs.pAppData = this;
    m_vfs.pNext = nullptr;
    m_vfs.xOpen = VfsOpen;
    m_vfs.xDelete = VfsDelete;
    m_vfs.xAccess = VfsAccess;
    m_vfs.xFullPathname = VfsFullPathname;
    m_vfs.xRandomness = VfsRandomness;
    m_vfs.xSleep = VfsSleep;
    m_vfs.xCurrentTime = VfsCurrentTime;
    m_vfs.xGetLastError = VfsGetLastError;
    // This member exists only from version 2 of the structure, so the version is tested before it
    // is read.
    if (m_base->iVersion >= 2 && m_base->xCurrentTimeInt64 != nullptr)
        m_vfs.xCurrentTimeInt64 = VfsCurrentTimeInt64;
    // The 0 registers it without making it the default, so other connections still use the
    // platform's VFS.
    sqlite3_vfs_register(&m_vfs, 0);
}

void FaultVfs::Arm(const FaultPlan& plan) {
    m_failAt = 0;  // nothing fires while the plan changes
    m_operations = 0;
    m_fired = false;
    m_sticky = plan.sticky;
    m_kind = static_cast<int>(plan.kind);
    // Stored last, so the plan takes effect only when its other parts are in place. A value of 0
    // or less counts without failing anything.
    m_failAt = plan.failAt;
}

int FaultVfs::CountOperation(int ioErrorCode) {
    const int64_t index = ++m_operations;
    const int64_t failAt = m_failAt.load();
    // Counting starts at 1. With failAt 3, operations 1 and 2 succeed and 3 fails; 4 succeeds
    // again unless the plan is sticky, when 4 and all later ones fail too.
    if (failAt <= 0 || index < failAt || (index > failAt && !m_sticky)) return SQLITE_OK;
    m_fired = true;
    return static_cast<FaultKind>(m_kind.load()) == FaultKind::DiskFull ? SQLITE_FULL : ioErrorCode;
}

void FaultVfs::SetReadOnlyPath(const std::string& path) {
    // SQLite passes full paths to xOpen and IsReadOnlyPath compares plain text, so a relative path
    // would not match. An empty path switches the restriction off.
    m_readOnlyPath = path.empty() ? path : std::filesystem::absolute(path).string();
}

bool FaultVfs::IsReadOnlyPath(const char* path) const {
    return path != nullptr && !m_readOnlyPath.empty() && m_readOnlyPath == path;
}

// Calling Instance() here also registers the VFS on first use, so the lookup by name below finds
// it.
FaultVfsAsDefault::FaultVfsAsDefault() : m_previous(FaultVfs::Instance().Base()) {
    sqlite3_vfs_register(sqlite3_vfs_find(FaultVfs::kName), 1);
}

FaultVfsAsDefault::~FaultVfsAsDefault() {
    // Affects later opens only: a connection keeps the VFS it was opened with.
    sqlite3_vfs_register(m_previous, 1);
}

}  // namespace reliability
