#pragma once
// The database access layer: the abstract interface the rest of the program
// holds, and its one SQLite implementation.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "database/LockWait.h"
#include "database/Result.h"

// The engine's connection, declared only: its header stays out of the
// window's headers.
struct sqlite3;

// Last seen value of the shared change counter; advanced by UpdateHook for the
// process's own changes to watched tables. Atomic because the hook runs on
// whichever thread steps the changing statement.
namespace gs::db {
extern std::atomic<int> g_nChangeCounter;
}

// The contract of each slot, as CQelDatabase_SQLite keeps it. The slots return
// their result only: the engine's message for a failure stays on the
// connection (sqlite3_errmsg(GetHandle())) until its next call, except where
// a slot says it goes to the message sink. The base class's defaults answer as
// an engine that refused everything.
class CaQelDatabase {
public:
    explicit CaQelDatabase(const char* name);

    // Slot order matters to nobody outside this file, but it is kept as designed.
    // Opens (or creates) the file read-write; false when the engine refused it
    // or a key is stored (no codec to use it). Any connection before is closed.
    virtual bool Open(const char* path) = 0;  // 0
    virtual void Close() = 0;                 // 1
    virtual ~CaQelDatabase();                 // 2
    virtual std::string GetFileName();        // 3
    virtual std::string GetEngineName() = 0;  // 4
    virtual bool Open(std::string& path);     // 5
    // 1 when no table of that exact name exists, 0 when it does, -1 when the
    // question could not be asked (no connection, or the engine refused it).
    virtual int TableMissing(const char* name);  // 6
    // The connection, owned by this object; null while none is open.
    virtual sqlite3* GetHandle();  // 7
    // MAX(ID) + 1 (1 for an empty table); 0 when the query could not be
    // compiled; -1 when it could not be run, or MAX(ID) is negative or has no
    // next value an int can hold.
    virtual int GetNextID(const char* table);                            // 8
    virtual int GetNextColumnID(const char* table, const char* column);  // 9
    // 0 on success, -1 on failure (the engine's message is on the connection).
    virtual int CreateCounterTriggers(const char* table);  // 10
    virtual int DropCounterTable();                        // 11
    // Note the inverted sense: FALSE ON SUCCESS, true on failure.
    virtual bool CreateChangeLog(const char* table);  // 12
    // Always 0; `value` reads 0 when there is no counter table.
    virtual int ReadCounter(int* value);  // 13
    virtual bool IsUnchanged();           // 14
    // The engine library's version (static text); null without a connection.
    virtual const char* GetEngineVersion();  // 15
    // True when the check ran, whatever it found: its lines are appended to
    // `report`. False when it could not run; the engine's message goes to the sink.
    virtual bool CheckIntegrity(std::string& report);  // 16
    virtual bool Vacuum();                             // 17
    // Text kept in this object until the next call; null on failure (a
    // compile failure's message goes to the sink).
    virtual const char* GetUserVersion();                     // 18
    virtual bool Attach(const char* path, const char* name);  // 19
    virtual bool Detach(const char* name);                    // 20
    virtual bool SetCacheSize(int pages);                     // 21
    // True on SQLITE_OK; on failure the engine's message is on the connection.
    virtual bool BeginTransaction() = 0;           // 22
    virtual bool BeginExclusiveTransaction() = 0;  // 23
    virtual bool Commit() = 0;                     // 24
    virtual bool Rollback() = 0;                   // 25
    // The key is copied; a null key changes nothing and succeeds.
    virtual bool SetKey(const void* key, int length) = 0;     // 26
    virtual bool ChangeKey(const void* key, int length) = 0;  // 27
    // `*key` receives a copy allocated with new[] (as uint8_t[]), which the
    // caller frees with delete[] (static_cast<uint8_t*>(*key)); false, with
    // nothing allocated, when either pointer is null.
    virtual bool GetKey(void** key, int* length) = 0;  // 28
    virtual bool HasKey() = 0;                         // 29
    // Whether the catalogue can be read (a wrong key or a file that is no
    // database fails here); the engine's message is on the connection.
    virtual bool IsReadable() = 0;  // 30

    CaQelDatabase(const CaQelDatabase&) = delete;
    CaQelDatabase& operator=(const CaQelDatabase&) = delete;

protected:
    std::string m_strName;
};

class CQelDatabase_SQLite : public CaQelDatabase {
public:
    explicit CQelDatabase_SQLite(const char* name);
    ~CQelDatabase_SQLite() override;

    bool Open(const char* path) override;
    // Open, with why it failed: the engine's message, taken when it failed.
    gs::db::Result OpenFile(const char* path);
    void Close() override;
    std::string GetFileName() override;
    std::string GetEngineName() override;
    bool Open(std::string& path) override;
    int TableMissing(const char* name) override;
    sqlite3* GetHandle() override;
    int GetNextID(const char* table) override;
    int GetNextColumnID(const char* table, const char* column) override;
    int CreateCounterTriggers(const char* table) override;
    int DropCounterTable() override;
    bool CreateChangeLog(const char* table) override;
    int ReadCounter(int* value) override;
    bool IsUnchanged() override;
    const char* GetEngineVersion() override;
    bool CheckIntegrity(std::string& report) override;
    bool Vacuum() override;
    const char* GetUserVersion() override;
    bool Attach(const char* path, const char* name) override;
    bool Detach(const char* name) override;
    bool SetCacheSize(int pages) override;
    bool BeginTransaction() override;
    bool BeginExclusiveTransaction() override;
    bool Commit() override;
    bool Rollback() override;
    bool SetKey(const void* key, int length) override;
    bool ChangeKey(const void* key, int length) override;
    bool GetKey(void** key, int* length) override;
    bool HasKey() override;
    bool IsReadable() override;
    // IsReadable with the engine's reason, taken when the read fails.
    gs::db::Result ReadCatalogue();

    // How a statement that meets another connection's lock waits: at most
    // `limit`, ended at once by `stopRequested`, announced by `onWaiting`. A
    // wait that ends without the lock fails the statement with SQLITE_BUSY.
    // Set it while no statement of this object runs; it applies from the next wait.
    void SetLockWait(gs::LockWait wait) { m_lockWaiter.Set(std::move(wait)); }
    const gs::LockWait& GetLockWait() const { return m_lockWaiter.Get(); }
    // Waits that ended without the lock since the object was made; a front end
    // compares two readings to tell "in use by another program" from other failures.
    int LockWaitsGivenUp() const { return m_lockWaiter.GiveUps(); }

    // Where the two slots that speak to the user (GetUserVersion, CheckIntegrity)
    // send the engine's error text; the front end installs its message box here.
    // Without a sink the text is dropped.
    void SetMessageSink(std::function<void(const std::string&)> sink) {
        m_messageSink = std::move(sink);
    }

private:
    sqlite3* m_pDB = nullptr;
    std::string m_strFileName;
    uint8_t* m_pKey = nullptr;
    int m_nKeySize = 0;
    gs::db::LockWaiter m_lockWaiter;
    std::string m_strUserVersion;  // keeps GetUserVersion's text alive
    // Only a counter table this object made is dropped when it goes: the
    // table may be another program's, and a file that was only opened must
    // stay byte for byte as it was.
    bool m_bCounterTableCreated = false;
    std::function<void(const std::string&)> m_messageSink;
};
