// The audit row in Log and the "gram" marker that makes a second run refuse.

#include "Catalogue.h"
#include "ConvertThread.h"
#include "LoadUnits.h"
#include "Preparation.h"
#include "database/Statement.h"
#include "platform/DateTime.h"

namespace {
constexpr char kProductName[] = "QEL Gramshift";
}

bool ConvertThread::WriteLogRecord() {
    sqlite3* db = Handle();
    gs::db::Statement insert(db, sql::kInsertLog);
    if (!insert) {
        // A file without a usable Log table is converted without the row.
        ShowEngineError(1104);
        return true;
    }
    const int id = m_pDatabase->GetNextID(sql::kLogTable);
    const std::string description =
        std::string("QEL Gramshift changed ") + gs::UnitName(m_nUnitCode) + " to grams to database.";
    const bool bound = insert.bindInt(1, id) && insert.bindInt(2, 1) &&
                       insert.bindText(3, kProductName) && insert.bindDouble(4, platform::Now()) &&
                       insert.bindInt(5, 0) && insert.bindInt(6, 5) &&
                       insert.bindText(7, kProductName) && insert.bindInt(8, 5) &&
                       insert.bindInt(9, 5) && insert.bindText(10, kProductName) &&
                       insert.bindInt(11, 2) && insert.bindText(12, description);
    if (!bound || !InTransaction()) {
        if (!bound) Fail("The conversion's Log row could not be bound.");
        return false;
    }
    // A row the product's table refuses (one of its own constraints) is not
    // worth losing the conversion for; a transaction the engine gave up is.
    if (insert.step() == SQLITE_DONE || sqlite3_get_autocommit(db) == 0) return true;
    Fail(std::string("The conversion could not be recorded in Log: ") + sqlite3_errmsg(db));
    return false;
}

bool ConvertThread::MarkUnitAsGram() {
    const auto failed = [this] {
        Fail(std::string("The database could not be marked as converted: ") +
             sqlite3_errmsg(Handle()));
        return false;
    };
    std::string unit;
    if (ReadUnitMarker(unit)) {
        if (unit == gs::kGramMarker) return true;
    } else if (!InTransaction()) {
        return false;
    } else if (!CreateSettingsTable()) {
        return failed();
    }
    if (!InTransaction()) return false;
    return InsertGramMarker() || failed();
}

bool ConvertThread::ReadUnitMarker(std::string& unit) {
    gs::db::Statement select(Handle(), sql::kSelectUnitMarker);
    if (!select) return false;
    while (select.step() == SQLITE_ROW) unit = select.columnText(0);
    return true;
}

bool ConvertThread::CreateSettingsTable() {
    char* error = nullptr;
    const int rc = sqlite3_exec(Handle(), sql::kCreateSettingsTable, nullptr, nullptr, &error);
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

bool ConvertThread::InsertGramMarker() {
    gs::db::Statement insert(Handle(), sql::kInsertUnitMarker);
    return insert && insert.bindText(1, gs::kGramMarker) && insert.step() == SQLITE_DONE;
}
