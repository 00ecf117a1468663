// The audit row in Log and the "gram" marker that makes a second run refuse.

#include "Catalogue.h"
#include "Converter.h"
#include "LoadUnits.h"
#include "LogTable.h"
#include "Preparation.h"
#include "database/Statement.h"
#include "platform/DateTime.h"

namespace gs {

bool Converter::WriteLogRecord() {
    sqlite3* db = Handle();
    // The row is the conversion's record: a file converted without it could
    // not be told apart from a file someone changed, so a row the table
    // refuses (no table, a column it lacks or demands, a trigger) fails the
    // whole conversion, with the table's reason.
    const auto failed = [this](const std::string& reason) {
        Fail("The conversion could not be recorded in Log: " + reason);
        return false;
    };
    db::Statement insert(db, sql::kInsertLog);
    if (!insert) {
        ShowEngineError(1104, insert.error());
        return failed(insert.error());
    }
    const int id = m_database.GetNextID(sql::kLogTable);
    if (id <= 0)
        return failed(
            "no ID could be given to the row (the largest ID in Log could not be read, "
            "is negative, or is the largest an ID can be)");
    const std::string description = LogDescription(m_unit);
    const bool bound =
        insert.bindInt(1, id) && insert.bindInt(2, sql::kLogOwnerID) &&
        insert.bindText(3, kLogProductName) && insert.bindDouble(4, platform::Now()) &&
        insert.bindInt(5, sql::kLogSubjectID) && insert.bindInt(6, sql::kLogSubjectType) &&
        insert.bindText(7, kLogProductName) && insert.bindInt(8, sql::kLogTargetType) &&
        insert.bindInt(9, sql::kLogTargetID) && insert.bindText(10, kLogProductName) &&
        insert.bindInt(11, sql::kLogActionID) && insert.bindText(12, description);
    if (!bound) return failed("the row could not be bound: " + insert.error());
    if (!InTransaction()) return false;
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
    if (insert.step() != SQLITE_DONE) return failed(insert.error());
    if (!InTransaction()) return false;
    // Triggers count among the total changes: anything but the one row (a
    // row dropped, or other changes made) and the record would not prove the run.
    if (sqlite3_total_changes64(db) - changesBefore != 1)
        return failed("a trigger on the table made other changes than writing the one row");
    return LogRowKept(sqlite3_last_insert_rowid(db), id, description) ||
           failed("the table does not keep the row as it was written");
}

bool Converter::LogRowKept(int64_t rowid, int id, const std::string& description) {
    db::Statement select(Handle(),
                         "SELECT typeof(ID), ID, OwnerName, ActionDescription FROM Log "
                         "WHERE rowid = ?;");
    if (!select || !select.bindInt64(1, rowid) || select.step() != SQLITE_ROW) return false;
    return select.columnText(0) == "integer" && select.columnInt64(1) == id &&
           select.columnType(2) == SQLITE_TEXT && select.columnText(2) == kLogProductName &&
           select.columnType(3) == SQLITE_TEXT && select.columnText(3) == description;
}

bool Converter::MarkUnitAsGram() {
    const auto failed = [this](const db::Result& result) {
        Fail("The database could not be marked as converted: " + result.message);
        return false;
    };
    UnitMarker marker;
    if (const db::Result read = ReadUnitMarker(Handle(), marker); !read) return failed(read);
    if (marker.IsGram()) return true;
    if (!InTransaction()) return false;
    if (!marker.tablePresent) {
        if (const db::Result created = db::Exec(Handle(), sql::kCreateSettingsTable); !created)
            return failed(created);
    }
    if (!InTransaction()) return false;
    const db::Result inserted = InsertGramMarker();
    return inserted.ok() || failed(inserted);
}

db::Result Converter::InsertGramMarker() {
    db::Statement insert(Handle(), sql::kInsertUnitMarker);
    if (!insert) return {insert.prepareResult(), insert.error()};
    if (!insert.bindText(1, kGramMarker)) return {SQLITE_MISUSE, insert.error()};
    const int rc = insert.step();
    if (rc == SQLITE_DONE) return {};
    return {rc, insert.error()};
}

}  // namespace gs
