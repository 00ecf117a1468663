#include "database/StreamingVfs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iterator>
#include <type_traits>

#include "database/Statement.h"
#include "platform/WriteOut.h"

namespace gs::db {

namespace {

constexpr char kVfsName[] = "gramshift-streaming";
constexpr int kRunBytes = 64 * 1024;  // one system call instead of 16 on 4 KB pages
// Consecutive writes gathered into one call: a commit writes its pages in
// order, and the journal takes three writes a page; one call a page costs
// more than copying the page. The Unix VFS writes below 128 KiB a call.
constexpr int kGatherBytes = 64 * 1024;
// Written bytes between two write-outs: few enough calls to cost nothing,
// often enough that the disk never waits long for work.
constexpr sqlite3_int64 kWriteOutBytes = sqlite3_int64{2} * 1024 * 1024;

// A main database file or its rollback journal: our header, then the wrapped
// file in the same block.
struct StreamingFile {
    sqlite3_file base;  // first, as the engine sees it
    sqlite3_file* real;
    // Reading ahead (main database files only).
    unsigned char* run;        // kRunBytes while reading ahead, else null
    sqlite3_int64 runStart;    // file offset of run[0]
    int runBytes;              // valid bytes in run; 0: nothing read ahead
    sqlite3_int64 fileSize;    // -1: not known since the last forget
    sqlite3_int64 nextOffset;  // where the previous read ended; -1: no previous read
    // Writing out.
    const char* name;                        // as opened; the engine keeps it until the close
    bool isJournal;                          // a journal gets a descriptor of its own
    bool unixLayout;                         // wrapped by the Unix VFS, whose layout is known
    bool writeOutWanted;                     // a main file's, set by its WriteOutScope
    bool writeOutFailed;                     // no descriptor or no thread: never tried again
    int ownDescriptor;                       // the journal's, -1: none
    sqlite3_int64 unwritten;                 // bytes written since the last write-out
    platform::BackgroundWriteOut* writeOut;  // from the first write-out on
    StreamingFile* mainFile;                 // a journal's database file, which outlives it
    int writeOuts;                           // started and ended, of this file
    int journalWriteOuts;                    // of the journals of this main file
    // Gathering writes (see WriteOutScope).
    bool gatherWanted;            // a main file's, set by its WriteOutScope
    unsigned char* gathered;      // kGatherBytes once gathering, else null
    sqlite3_int64 gatheredStart;  // file offset of gathered[0]
    int gatheredBytes;            // waiting to be written; 0: none
    int gatherError;              // the code of a write of gathered bytes that failed
    StreamingFile* journal;       // a main file's open journal; null: none
};

constexpr size_t kRealOffset = (sizeof(StreamingFile) + 15) / 16 * 16;
// Room for the wrapped file: the default VFS's own needs, with margin for one
// that wraps it in turn (the fault-injection tests install such a default).
constexpr int kMinRealBytes = 1024;

// The VFS everything is passed to: the process's default as it is at the time
// of the call, so a default installed later is honoured; never this one.
sqlite3_vfs* Underlying(sqlite3_vfs* vfs) {
    sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
    return current != nullptr && current != vfs ? current
                                                : static_cast<sqlite3_vfs*>(vfs->pAppData);
}
StreamingFile* Self(sqlite3_file* file) {
    return reinterpret_cast<StreamingFile*>(file);
}

// Anything read ahead is dropped whenever the file may have changed or the
// lock that kept others from changing it may have been let go.
void Forget(StreamingFile* f) {
    f->runBytes = 0;
    f->fileSize = -1;
    f->nextOffset = -1;
}

int Flush(StreamingFile* f);  // gathered writes out first (below)
int Lost(const StreamingFile* f, bool reading);

bool RunHolds(const StreamingFile* f, int amount, sqlite3_int64 offset) {
    return offset >= f->runStart && offset + amount <= f->runStart + f->runBytes;
}

// Reads the run from `offset` on, as far as the run and the file go; leaves
// the run empty when the file is shorter than `amount` or the read fails.
void FillRun(StreamingFile* f, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = f->real;
    f->runBytes = 0;
    if (f->fileSize < 0 && real->pMethods->xFileSize(real, &f->fileSize) != SQLITE_OK)
        f->fileSize = -1;
    if (f->fileSize < offset + amount) return;
    const int bytes = static_cast<int>(std::min<sqlite3_int64>(kRunBytes, f->fileSize - offset));
    if (real->pMethods->xRead(real, f->run, bytes, offset) != SQLITE_OK) return;
    f->runStart = offset;
    f->runBytes = bytes;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    StreamingFile* f = Self(file);
    if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
    if (const int rc = Lost(f, true); rc != SQLITE_OK) return rc;
    sqlite3_file* real = f->real;
    if (f->run == nullptr || amount <= 0) return real->pMethods->xRead(real, out, amount, offset);

    // Only a read that takes up where the previous one ended, as a scan in page
    // order does, starts a run; any other is read as asked.
    const bool continues = offset == f->nextOffset && amount <= kRunBytes;
    f->nextOffset = offset + amount;
    if (continues && !RunHolds(f, amount, offset)) FillRun(f, amount, offset);
    if (!RunHolds(f, amount, offset)) return real->pMethods->xRead(real, out, amount, offset);
    std::memcpy(out, f->run + (offset - f->runStart), static_cast<size_t>(amount));
    return SQLITE_OK;
}

// The Unix VFS keeps a file's descriptor after three pointers (unixFile in
// os_unix.c). What is found there is used only when it is open on this very
// file: another layout means no write-out, never another file's.
int UnixDescriptor(const StreamingFile* f) {
    int descriptor = -1;
    std::memcpy(&descriptor, reinterpret_cast<const char*>(f->real) + 3 * sizeof(void*),
                sizeof descriptor);
    return platform::IsDescriptorOf(descriptor, f->name) ? descriptor : -1;
}

bool WriteOutWanted(const StreamingFile* f) {
    if (f->writeOutFailed) return false;
    return f->isJournal ? f->mainFile != nullptr && f->mainFile->writeOutWanted : f->writeOutWanted;
}

// A journal gets a descriptor of its own: the engine never locks a journal,
// so closing it lets go of nothing. A database file is written out through
// the engine's own descriptor: closing a second one would end every lock
// this process holds on the file.
bool StartWriteOutThread(StreamingFile* f) {
    int descriptor = -1;
    if (f->isJournal) {
        if (f->ownDescriptor < 0) f->ownDescriptor = platform::OpenForWriteOut(f->name);
        descriptor = f->ownDescriptor;
    } else if (f->unixLayout) {
        descriptor = UnixDescriptor(f);
    }
    if (descriptor < 0) return false;
    try {
        f->writeOut = new platform::BackgroundWriteOut(descriptor);
    } catch (const std::exception&) {  // no thread: the sync does it all, as without us
        return false;
    }
    return true;
}

void NoteWritten(StreamingFile* f, int amount) {
    if (!WriteOutWanted(f)) return;
    f->unwritten += amount;
    if (f->unwritten < kWriteOutBytes) return;
    f->unwritten = 0;
    if (f->writeOut == nullptr && !StartWriteOutThread(f)) {
        f->writeOutFailed = true;
        return;
    }
    f->writeOut->Request();
}

bool GatherWanted(const StreamingFile* f) {
    return f->isJournal ? f->mainFile != nullptr && f->mainFile->gatherWanted : f->gatherWanted;
}

// Writes what is gathered; the write's failure, if it fails.
int Flush(StreamingFile* f) {
    if (f->gatheredBytes == 0) return SQLITE_OK;
    const int bytes = f->gatheredBytes;
    f->gatheredBytes = 0;
    const int rc = f->real->pMethods->xWrite(f->real, f->gathered, bytes, f->gatheredStart);
    if (rc != SQLITE_OK) {
        if (f->gatherError == SQLITE_OK) f->gatherError = rc;
        return rc;
    }
    NoteWritten(f, bytes);
    return SQLITE_OK;
}

// Once gathered bytes the engine was told were written could not be
// written, the file's writes, truncates and syncs answer with that failure:
// nothing may be changed or made durable over the hole. So do a database
// file's reads, which would hand the engine old bytes as its own; a
// journal's do not: it is read only to roll back, and what it lost can only
// be records of pages the database file never got (the journal is synced
// before the database file is written).
int Lost(const StreamingFile* f, bool reading) {
    return reading && f->isJournal ? SQLITE_OK : f->gatherError;
}

// A journal's database file, or a database file's open journal.
StreamingFile* OtherOfPair(const StreamingFile* f) {
    return f->isJournal ? f->mainFile : f->journal;
}

// Before a call that changes a database file or its journal, what the other
// one has gathered is written, and then this one's: the two files see their
// changes in the engine's own order, each write only later. (The engine
// syncs the journal before it writes the database file, so a failure shows
// where it would have shown without gathering: at a write or a sync.)
int FlushPair(StreamingFile* f) {
    StreamingFile* other = OtherOfPair(f);
    const int first = other != nullptr ? Flush(other) : SQLITE_OK;
    const int second = Flush(f);
    return first != SQLITE_OK ? first : second;
}

// What a call that changes the file answers before it is made.
int BeforeChange(StreamingFile* f) {
    const int rc = FlushPair(f);
    return rc != SQLITE_OK ? rc : Lost(f, false);
}

void StopGathering(StreamingFile* f) {
    (void)Flush(f);
    sqlite3_free(f->gathered);
    f->gathered = nullptr;
}

void StopWriteOut(StreamingFile* f) {
    if (f->writeOut != nullptr) {
        f->writeOuts += f->writeOut->Started();
        delete f->writeOut;  // joins: nothing works on the descriptor after this
        f->writeOut = nullptr;
    }
    f->unwritten = 0;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    StreamingFile* f = Self(file);
    Forget(f);
    if (StreamingFile* other = OtherOfPair(f); other != nullptr) {
        if (const int rc = Flush(other); rc != SQLITE_OK) return rc;
    }
    if (const int rc = Lost(f, false); rc != SQLITE_OK) return rc;
    const bool continues = f->gatheredBytes > 0 && offset == f->gatheredStart + f->gatheredBytes &&
                           amount <= kGatherBytes - f->gatheredBytes;
    if (!continues) {
        if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
    }
    if (amount > 0 && amount <= kGatherBytes && GatherWanted(f)) {
        if (f->gathered == nullptr)
            f->gathered = static_cast<unsigned char*>(sqlite3_malloc(kGatherBytes));
        if (f->gathered != nullptr) {
            if (f->gatheredBytes == 0) f->gatheredStart = offset;
            std::memcpy(f->gathered + f->gatheredBytes, data, static_cast<size_t>(amount));
            f->gatheredBytes += amount;
            return SQLITE_OK;
        }
    }
    const int rc = f->real->pMethods->xWrite(f->real, data, amount, offset);
    if (rc == SQLITE_OK) NoteWritten(f, amount);
    return rc;
}

int Close(sqlite3_file* file) {
    StreamingFile* f = Self(file);
    // Closed all the same: the engine forgets a file it closed, whatever it was told.
    const int flushed = FlushPair(f);
    StopGathering(f);
    StopWriteOut(f);
    if (f->isJournal && f->mainFile != nullptr) {
        f->mainFile->journalWriteOuts += f->writeOuts;
        if (f->mainFile->journal == f) f->mainFile->journal = nullptr;
    }
    platform::CloseForWriteOut(f->ownDescriptor);
    f->ownDescriptor = -1;
    sqlite3_free(f->run);
    f->run = nullptr;
    const int rc = f->real->pMethods != nullptr ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    return flushed != SQLITE_OK ? flushed : rc;
}

// The rest passes through to the wrapped file, after what the call needs:
// the run forgotten when it may change the file or the lock on it; this
// file's gathered writes written when it reads the file or changes its lock;
// the other file's too, and no bytes lost, when it changes this one (see
// Lost). A failure is the call's answer, without the call, or after it for
// those the engine makes whatever came before (unlocking, unmapping).
enum class Gathered { Ignored, Written, WrittenAndRead, Changed };
struct Needs {
    bool forget = false;
    Gathered gathered = Gathered::Ignored;
    bool callAnyway = false;
};
constexpr Needs kReads{.gathered = Gathered::WrittenAndRead};
constexpr Needs kLocks{.forget = true, .gathered = Gathered::Written};
constexpr Needs kLetsGo{.forget = true, .gathered = Gathered::Written, .callAnyway = true};
constexpr Needs kChanges{.forget = true, .gathered = Gathered::Changed};
template <auto Method, Needs Need>
struct PassOn;
template <typename Result, typename... Args,
          Result (*sqlite3_io_methods::*Method)(sqlite3_file*, Args...), Needs Need>
struct PassOn<Method, Need> {
    static Result Call(sqlite3_file* file, Args... args) {
        StreamingFile* f = Self(file);
        if constexpr (Need.forget) Forget(f);
        int flushed = SQLITE_OK;
        if constexpr (Need.gathered == Gathered::Changed) {
            flushed = BeforeChange(f);
        } else if constexpr (Need.gathered != Gathered::Ignored) {
            flushed = Flush(f);
            if (flushed == SQLITE_OK && Need.gathered == Gathered::WrittenAndRead)
                flushed = Lost(f, true);
        }
        sqlite3_file* real = f->real;
        if constexpr (std::is_void_v<Result>) {
            (real->pMethods->*Method)(real, args...);  // a failure stays for the next call
        } else if constexpr (!Need.callAnyway) {
            return flushed != SQLITE_OK ? flushed : (real->pMethods->*Method)(real, args...);
        } else {
            const Result rc = (real->pMethods->*Method)(real, args...);
            return flushed != SQLITE_OK ? flushed : rc;
        }
    }
};
template <auto Method, Needs Need = Needs{}>
constexpr auto kPass = &PassOn<Method, Need>::Call;

// One table per version of the wrapped file's methods, so the engine never
// calls a method the wrapped file lacks.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
    using M = sqlite3_io_methods;
    return {version,
            &Close,
            &Read,
            &Write,
            kPass<&M::xTruncate, kChanges>,
            kPass<&M::xSync, kChanges>,
            kPass<&M::xFileSize, kReads>,
            kPass<&M::xLock, kLocks>,
            kPass<&M::xUnlock, kLetsGo>,
            kPass<&M::xCheckReservedLock, kLocks>,
            kPass<&M::xFileControl, kLocks>,
            kPass<&M::xSectorSize>,
            kPass<&M::xDeviceCharacteristics>,
            kPass<&M::xShmMap, kLocks>,
            kPass<&M::xShmLock, kLocks>,
            kPass<&M::xShmBarrier, kLocks>,
            kPass<&M::xShmUnmap, kLetsGo>,
            kPass<&M::xFetch, kReads>,
            kPass<&M::xUnfetch>};
}
constexpr sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2),
                                           MethodsOfVersion(3)};

bool IsStreamingFile(const sqlite3_file* file) {
    return file != nullptr && file->pMethods != nullptr && file->pMethods >= std::begin(kMethods) &&
           file->pMethods < std::end(kMethods);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* underlying = Underlying(vfs);
    if (static_cast<size_t>(underlying->szOsFile) + kRealOffset >
        static_cast<size_t>(vfs->szOsFile))
        return SQLITE_CANTOPEN;
    // Temporary files and the rest go to the wrapped VFS untouched.
    const bool journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 && name != nullptr;
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0 && !journal)
        return underlying->xOpen(underlying, name, file, flags, outFlags);

    StreamingFile* f = Self(file);
    std::memset(f, 0, sizeof *f);
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    Forget(f);
    f->name = name;
    f->isJournal = journal;
    f->unixLayout = underlying->zName != nullptr && std::strncmp(underlying->zName, "unix", 4) == 0;
    f->ownDescriptor = -1;
    if (journal) {
        sqlite3_file* mainFile = sqlite3_database_file_object(name);
        f->mainFile = IsStreamingFile(mainFile) ? Self(mainFile) : nullptr;
    }
    const int rc = underlying->xOpen(underlying, name, f->real, flags, outFlags);
    if (rc == SQLITE_OK && f->mainFile != nullptr) f->mainFile->journal = f;
    // The engine closes a file whose methods are set even when opening failed.
    const sqlite3_io_methods* methods = f->real->pMethods;
    f->base.pMethods =
        methods != nullptr ? &kMethods[std::clamp(methods->iVersion, 1, 3) - 1] : nullptr;
    return rc;
}

// The VFS's own calls go to the wrapped VFS; an optional one it lacks answers nothing.
template <auto Method>
struct PassToVfs;
template <typename Result, typename... Args, Result (*sqlite3_vfs::*Method)(sqlite3_vfs*, Args...)>
struct PassToVfs<Method> {
    static Result Call(sqlite3_vfs* vfs, Args... args) {
        sqlite3_vfs* underlying = Underlying(vfs);
        if (underlying->*Method == nullptr) return Result();
        return (underlying->*Method)(underlying, args...);
    }
};
template <auto Method>
constexpr auto kPassToVfs = &PassToVfs<Method>::Call;

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    sqlite3_vfs* underlying = Underlying(vfs);
    if (underlying->iVersion >= 2 && underlying->xCurrentTimeInt64 != nullptr)
        return underlying->xCurrentTimeInt64(underlying, now);
    double days = 0.0;
    const int rc = underlying->xCurrentTime(underlying, &days);
    *now = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

bool Register() {
    sqlite3_vfs* underlying = sqlite3_vfs_find(nullptr);
    if (underlying == nullptr) return false;
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(kRealOffset) + std::max(underlying->szOsFile, kMinRealBytes);
    vfs.mxPathname = underlying->mxPathname;
    vfs.zName = kVfsName;
    vfs.pAppData = underlying;
    vfs.xOpen = &Open;
    vfs.xDelete = kPassToVfs<&sqlite3_vfs::xDelete>;
    vfs.xAccess = kPassToVfs<&sqlite3_vfs::xAccess>;
    vfs.xFullPathname = kPassToVfs<&sqlite3_vfs::xFullPathname>;
    vfs.xDlOpen = kPassToVfs<&sqlite3_vfs::xDlOpen>;
    vfs.xDlError = kPassToVfs<&sqlite3_vfs::xDlError>;
    vfs.xDlSym = kPassToVfs<&sqlite3_vfs::xDlSym>;
    vfs.xDlClose = kPassToVfs<&sqlite3_vfs::xDlClose>;
    vfs.xRandomness = kPassToVfs<&sqlite3_vfs::xRandomness>;
    vfs.xSleep = kPassToVfs<&sqlite3_vfs::xSleep>;
    vfs.xCurrentTime = kPassToVfs<&sqlite3_vfs::xCurrentTime>;
    vfs.xGetLastError = kPassToVfs<&sqlite3_vfs::xGetLastError>;
    vfs.xCurrentTimeInt64 = &CurrentTimeInt64;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
}

// `db`'s main file if it is one of ours, else null.
sqlite3_file* MainFile(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (db == nullptr ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !IsStreamingFile(file) || Self(file)->isJournal)
        return nullptr;
    return file;
}

}  // namespace

const char* StreamingVfsName() {
    static const bool registered = Register();
    return registered ? kVfsName : nullptr;
}

ReadAheadScope::ReadAheadScope(sqlite3* db) {
    sqlite3_file* file = MainFile(db);
    if (file == nullptr) return;
    StreamingFile* f = Self(file);
    if (f->run != nullptr) return;  // an outer scope reads ahead already
    f->run = static_cast<unsigned char*>(sqlite3_malloc(kRunBytes));
    if (f->run == nullptr) return;
    Forget(f);
    m_file = file;
}

ReadAheadScope::~ReadAheadScope() {
    if (m_file == nullptr) return;
    StreamingFile* f = Self(m_file);
    Forget(f);
    sqlite3_free(f->run);
    f->run = nullptr;
}

WriteOutScope::WriteOutScope(sqlite3* db) {
    sqlite3_file* file = MainFile(db);
    if (file == nullptr) return;
    StreamingFile* f = Self(file);
    if (f->writeOutWanted) return;  // an outer scope has it
    f->writeOuts = 0;
    f->journalWriteOuts = 0;
    f->writeOutWanted = true;
    // Gathered writes wait for the next call on the file or its journal;
    // without syncs (synchronous=OFF) that may be an unlock, whose failure
    // the engine never hears of, so such a connection gathers nothing.
    f->gatherWanted = QueryLastInt(db, "PRAGMA synchronous;", 0) != 0;
    m_file = file;
}

WriteOutScope::~WriteOutScope() {
    if (m_file == nullptr) return;
    StreamingFile* f = Self(m_file);
    // Nothing is gathered after a sync; written anyway, and a failure stays
    // the file's answer, as always.
    if (f->journal != nullptr) StopGathering(f->journal);
    StopGathering(f);
    f->gatherWanted = false;
    StopWriteOut(f);
    f->writeOutWanted = false;
    f->writeOutFailed = false;
}

WriteOutScope::Started WriteOutScope::started() const {
    if (m_file == nullptr) return {};
    StreamingFile* f = Self(m_file);
    return {.database = f->writeOuts + (f->writeOut != nullptr ? f->writeOut->Started() : 0),
            .journal = f->journalWriteOuts};
}

}  // namespace gs::db
