/*
 * Runs the copy, the follow-up and the hashing in turn on a thread that starts in the constructor.
 * Two events hand over the stages: m_copied releases m_result to the caller, m_followed whatever
 * the follow-up wrote. The digest has no event, so joining the thread hands it over.
 */
#include "BackgroundBackup.h"

#include <exception>
#include <utility>

#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "database/StreamingVfs.h"
#include "platform/Sha256.h"

namespace gs {

// Work may run before the constructor returns, so m_thread is declared after all that Work uses.
// m_runStopped follows it because its callback runs at once when the run is already stopped.
BackgroundBackup::BackgroundBackup(std::string databasePath, std::string backupPath, LockWait wait,
                                   Follow follow, bool digest, const std::stop_token& runStop)
    : m_databasePath(std::move(databasePath)),
      m_backupPath(std::move(backupPath)),
      m_wait(std::move(wait)),
      m_follow(std::move(follow)),
      m_digest(digest),
      m_thread([this](const std::stop_token& stop) { Work(stop); }),
      m_runStopped(runStop, [this] { m_thread.request_stop(); }) {}

BackgroundBackup::~BackgroundBackup() {
    Stop();
}

const BackgroundBackupResult& BackgroundBackup::Copied() {
    m_copied.Wait();
    return m_result;
}

const BackgroundBackupResult& BackgroundBackup::Followed() {
    m_followed.Wait();
    return m_result;
}

const std::optional<std::string>& BackgroundBackup::Digest() {
    // Stop() or an earlier call may have joined already, and a second join would throw.
    if (m_thread.joinable()) m_thread.join();
    return m_sha256;
}

void BackgroundBackup::Stop() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundBackup::Work(const std::stop_token& stop) {
    LockWait wait = m_wait;
    wait.onWaiting = nullptr;
    // Stop() and a stopped run both reach this token, so either ends a lock wait.
    wait.stopRequested = [stop] { return stop.stop_requested(); };
    try {
        const db::UniqueConnection reader =
            db::OpenConnection(m_databasePath, SQLITE_OPEN_READONLY, &m_result.error);
        db::KeepFewPages(reader.get());
        const db::ReadAheadScope readAhead(reader.get());  // the copy reads every page in order
        m_result.made = reader && MakeBackup(reader.get(), m_backupPath, m_result.error, wait,
                                             &m_result.locked, &m_result.earlierName);
    } catch (const std::exception& e) {  // the reader is closed: its lock is gone
        m_result.made = false;
        m_result.error = e.what();
    }
    if (!m_result.made) m_failed.store(true, std::memory_order_release);
    const bool made = m_result.made;
    // Set after a failure too, or Copied() would wait forever. m_result must not change from here
    // on: callers read it without a lock.
    m_copied.Set();
    // What follows only spares the run work it would otherwise do itself.
    try {
        if (made && m_follow) m_follow(stop);
    } catch (const std::exception&) {
    }
    m_followed.Set();
    try {
        if (made && m_digest) {
            std::string unread;  // the report takes it again, and says why
            m_sha256 = platform::Sha256OfFile(m_backupPath, unread, stop);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace gs
