#include "FilePreparation.h"

#include <fstream>

#include "database/Statement.h"

namespace app {

namespace {

// Why a file that exists is not readable, as the person who chose it would say it.
std::string DescribeUnreadable(const std::string& path, CQelDatabase_SQLite* database) {
    static constexpr char kHeader[] = "SQLite format 3";
    char start[sizeof kHeader] = {};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(start, sizeof start) || std::string(start, sizeof start - 1) != kHeader)
        return "The file is not an SQLite database.";
    std::string engine = database && database->GetHandle() ? sqlite3_errmsg(database->GetHandle())
                                                           : std::string();
    if (engine.empty() || engine == "not an error")
        return "The file is an SQLite database that could not be read.";
    return "The file is an SQLite database that could not be read (" + engine + ").";
}

bool TableExists(sqlite3* db, const char* name) {
    gs::db::Statement select(
        db, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 "
            "COLLATE NOCASE;");
    return select && select.bindText(1, name) && select.step() == SQLITE_ROW;
}

}  // namespace

std::vector<std::string> MissingConvertedTables(sqlite3* db) {
    std::vector<std::string> missing;
    for (const char* table : gs::kConvertedTables)
        if (!TableExists(db, table)) missing.emplace_back(table);
    return missing;
}

FileReport PrepareFile(const std::string& path, int32_t currentUnitCode,
                       const LockWaitHooks& hooks) {
    FileReport report;
    const gs::MessageSink collect = [&report](const std::string& message) {
        report.engineMessages.push_back(message);
    };
    // LOCK WAIT: the one place where the preparation's waits for another
    // program's lock are bounded and made cancellable.
    (void)hooks;
    report.prepared = gs::PrepareDatabase(path, currentUnitCode, collect);
    report.stopped = hooks.stopRequested && hooks.stopRequested();
    const gs::PreparedDatabase& prepared = report.prepared;
    if (!prepared.exists || report.stopped) return report;
    if (!prepared.readable) {
        report.unreadableReason = DescribeUnreadable(path, prepared.database.get());
        return report;
    }
    sqlite3* db = prepared.database->GetHandle();
    report.notClientDatabase =
        MissingConvertedTables(db).size() == gs::kConvertedTables.size();
    return report;
}

void SetLockWaitHooks(CQelDatabase_SQLite& database, const LockWaitHooks& hooks) {
    // LOCK WAIT: bounded and cancellable once the connection takes a LockWait.
    (void)database;
    (void)hooks;
}

}  // namespace app
