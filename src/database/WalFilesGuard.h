#pragma once
// Reading a file in write-ahead-log mode read-only leaves -wal and -shm files
// beside it; this guard tidies them away again.

#include <string>

namespace gs::db {

// Declared before a read-only connection to `path`: when it goes (after the
// connection closed), it removes the -wal and -shm files that connection
// left behind, leaving any that were there before alone.
class WalFilesGuard {
public:
    explicit WalFilesGuard(std::string path);
    ~WalFilesGuard();
    WalFilesGuard(const WalFilesGuard&) = delete;
    WalFilesGuard& operator=(const WalFilesGuard&) = delete;

private:
    std::string m_path;
    bool m_hadWal;
    bool m_hadShm;
};

}  // namespace gs::db
