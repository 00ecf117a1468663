// Whole-database maintenance: integrity check, vacuum, attaching other files.
#include "database/QelDatabase.h"
#include "database/Statement.h"

#include <string>

bool CQelDatabase_SQLite::CheckIntegrity(std::string& report) {
    if (m_pDB == nullptr) return false;
    gs::db::Statement stmt(m_pDB, "PRAGMA integrity_check;");
    if (!stmt) {
        if (m_messageSink) m_messageSink(sqlite3_errmsg(m_pDB));
        return false;
    }
    // The check ran: its findings, sound or not, are the report.
    while (stmt.step() == SQLITE_ROW) {
        report += stmt.columnText(0);
        report += '\n';
    }
    return true;
}

bool CQelDatabase_SQLite::Vacuum() {
    return gs::db::Exec(m_pDB, "VACUUM;").ok();
}

bool CQelDatabase_SQLite::Attach(const char* path, const char* name) {
    if (m_pDB == nullptr || path == nullptr || name == nullptr) return false;
    // The path is bound, never spliced, so any character in it is safe.
    gs::db::Statement stmt(m_pDB, std::string("ATTACH DATABASE ? AS ") + name);
    if (!stmt || !stmt.bindText(1, path)) return false;
    return stmt.step() == SQLITE_DONE;
}

bool CQelDatabase_SQLite::Detach(const char* name) {
    if (m_pDB == nullptr || name == nullptr) return false;
    gs::db::Statement stmt(m_pDB, std::string("DETACH DATABASE ") + name);
    return stmt && stmt.step() == SQLITE_DONE;
}
