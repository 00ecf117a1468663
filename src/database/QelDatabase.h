#pragma once
// The database access layer: the abstract interface the rest of the program
// holds, and its one SQLite implementation.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "database/LockWait.h"

// Last seen value of the shared change counter; advanced by UpdateHook for the
// process's own changes to watched tables. Atomic because the hook runs on
// whichever thread steps the changing statement.
extern std::atomic<int> g_nChangeCounter;

// Engine callbacks installed by Open. `arg` of BusyHandler points to the
// connection's gs::db::LockWaiter; null waits the default time, uncancellable.
int BusyHandler(void* arg, int count);
void UpdateHook(void* arg, int operation, const char* database, const char* table,
                sqlite3_int64 rowid);

class CaQelDatabase {
public:
    explicit CaQelDatabase(const char* name);

    // Slot order matters to nobody outside this file, but it is kept as designed.
    virtual bool Open(const char* path) = 0;                                    // 0
    virtual void Close() = 0;                                                   // 1
    virtual ~CaQelDatabase();                                                   // 2
    virtual std::string GetFileName();                                          // 3
    virtual std::string GetEngineName() = 0;                                    // 4
    virtual bool Open(std::string& path);                                       // 5
    virtual int TableMissing(const char* name);                                 // 6
    virtual sqlite3* GetHandle();                                               // 7
    virtual int GetNextID(const char* table);                                   // 8
    virtual int GetNextColumnID(const char* table, const char* column);         // 9
    virtual int CreateCounterTriggers(const char* table);                       // 10
    virtual int DropCounterTable();                                             // 11
    virtual bool CreateChangeLog(const char* table);                            // 12
    virtual int ReadCounter(int* value);                                        // 13
    virtual bool IsUnchanged();                                                 // 14
    virtual const char* GetEngineVersion();                                     // 15
    virtual bool CheckIntegrity(std::string& report);                           // 16
    virtual bool Vacuum();                                                      // 17
    virtual const char* GetUserVersion();                                       // 18
    virtual bool Attach(const char* path, const char* name);                    // 19
    virtual bool Detach(const char* name);                                      // 20
    virtual bool SetCacheSize(int pages);                                       // 21
    virtual bool BeginTransaction() = 0;                                        // 22
    virtual bool BeginExclusiveTransaction() = 0;                               // 23
    virtual bool Commit() = 0;                                                  // 24
    virtual bool Rollback() = 0;                                                // 25
    virtual bool SetKey(const void* key, int length) = 0;                       // 26
    virtual bool ChangeKey(const void* key, int length) = 0;                    // 27
    virtual bool GetKey(void** key, int* length) = 0;                           // 28
    virtual bool HasKey() = 0;                                                  // 29
    virtual bool IsReadable() = 0;                                              // 30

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

    // How a statement that meets another connection's lock waits: at most
    // `limit`, ended at once by `stopRequested`, announced by `onWaiting`. A
    // wait that ends without the lock fails the statement with SQLITE_BUSY.
    // Set it while no statement of this object runs; it applies from the next wait.
    void SetLockWait(LockWait wait) { m_lockWaiter.Set(std::move(wait)); }
    const LockWait& GetLockWait() const { return m_lockWaiter.Get(); }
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
    bool ExecSimple(const char* sql);

    sqlite3* m_pDB = nullptr;
    std::string m_strFileName;
    uint8_t* m_pKey = nullptr;
    int m_nKeySize = 0;
    gs::db::LockWaiter m_lockWaiter;
    std::string m_strUserVersion;  // keeps GetUserVersion's text alive
    std::function<void(const std::string&)> m_messageSink;
};
