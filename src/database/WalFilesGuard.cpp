#include "WalFilesGuard.h"

#include <filesystem>
#include <system_error>

#include "database/Statement.h"
#include "platform/Utf8Path.h"

namespace gs::db {

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(
        std::filesystem::symlink_status(platform::PathFromUtf8(path), ec));
}

}  // namespace

WalFilesGuard::WalFilesGuard(std::string path)
    : m_path(std::move(path)),
      m_hadWal(Exists(m_path + "-wal")),
      m_hadShm(Exists(m_path + "-shm")) {}

WalFilesGuard::~WalFilesGuard() {
    if ((m_hadWal || !Exists(m_path + "-wal")) && (m_hadShm || !Exists(m_path + "-shm"))) return;
    // A read-only connection to a WAL file makes these files and may not
    // remove them. A connection that may write, and only reads, removes them
    // when it closes as the last one; the database file is not written.
    UniqueConnection db = OpenConnection(m_path, SQLITE_OPEN_READWRITE);
    if (db) (void)QueryLastInt(db.get(), "SELECT count(*) FROM sqlite_master;", 0);
}

}  // namespace gs::db
