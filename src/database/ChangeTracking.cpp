// Row-change counting, the change log and next identifiers. Table and column
// names are identifiers chosen by the calling code and go into the text as given.
#include "database/QelDatabase.h"
#include "database/Statement.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

// A temp trigger belongs to this connection and goes when it closes, so it counts only rows
// written through it. There is no IF NOT EXISTS, so a name already taken makes the statement fail.
std::string CounterTrigger(const std::string& t, const char* suffix, const char* event) {
    return "CREATE TEMP TRIGGER " + t + "_counter_trigger_" + suffix + " AFTER " + event + " ON " +
           t + " FOR EACH ROW BEGIN UPDATE counter_table SET n = n + 1; END;";
}

// Unlike the counter's, this trigger is stored in the database and fires for other connections'
// writes too. `row` must be OLD for a delete, which has no NEW row, and the table needs an ID
// column.
std::string LogTrigger(const std::string& t, const char* suffix, const char* event, const char* row,
                       const char* code) {
    return "CREATE TRIGGER IF NOT EXISTS " + t + "_trigger_" + suffix + " AFTER " + event + " ON " +
           t +
           " FOR EACH ROW BEGIN INSERT INTO Change_Log  (TableName, TableID, Event, TimeStamp) "
           "VALUES('" +
           t + "', " + row + ".ID, '" + code + "', julianday('now')); END;";
}

// Returns 0 when the query cannot be prepared and -1 when it yields no row or no usable value. MAX
// over an empty table still gives one row, holding NULL, which reads as 0, so the first identifier
// is 1.
int NextValue(sqlite3* db, const std::string& sql) {
    gs::db::Statement stmt(db, sql);
    if (!stmt) return 0;
    if (stmt.step() != SQLITE_ROW) return -1;
    // A largest value the interface's int cannot follow has no next value.
    const int64_t largest = stmt.columnInt64(0);
    // Checked before the narrowing and the addition: 2147483646 still gives 2147483647, but
    // 2147483647 gives -1 instead of overflowing.
    if (largest < 0 || largest >= std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(largest) + 1;
}

}  // namespace

int CQelDatabase_SQLite::CreateCounterTriggers(const char* table) {
    if (m_pDB == nullptr || table == nullptr) return -1;
    // The row holding 0 is needed because the triggers only UPDATE; on an empty table they would
    // count nothing.
    if (TableMissing("counter_table") == 1) {
        if (!gs::db::Exec(m_pDB,
                          "CREATE TABLE counter_table(n INTEGER);"
                          "INSERT INTO counter_table VALUES(0);"))
            return -1;
        m_bCounterTableCreated = true;
    }
    const std::string t = table;
    for (const std::string& sql :
         {CounterTrigger(t, "insert", "INSERT"), CounterTrigger(t, "update", "UPDATE"),
          CounterTrigger(t, "delete", "DELETE")}) {
        if (!gs::db::Exec(m_pDB, sql)) return -1;
    }
    return 0;
}

int CQelDatabase_SQLite::DropCounterTable() {
    if (!gs::db::Exec(m_pDB, "DROP TABLE counter_table;")) return -1;
    m_bCounterTableCreated = false;
    return 0;
}

int CQelDatabase_SQLite::ReadCounter(int* value) {
    if (value == nullptr) return 0;
    *value = 0;
    gs::db::Statement stmt(m_pDB, "SELECT * FROM counter_table");
    if (!stmt) return 0;
    while (stmt.step() == SQLITE_ROW) *value = stmt.columnInt(0);
    return 0;
}

// Asking uses up the change: with 3 remembered and 5 in the table, this returns false and
// remembers 5, so the next call returns true unless more rows changed.
bool CQelDatabase_SQLite::IsUnchanged() {
    int value = 0;
    ReadCounter(&value);
    if (value == gs::db::g_nChangeCounter) return true;
    gs::db::g_nChangeCounter = value;
    return false;
}

// The result is inverted: true means failure, false means the log and its triggers are in place.
bool CQelDatabase_SQLite::CreateChangeLog(const char* table) {
    if (m_pDB == nullptr || table == nullptr) return true;
    if (TableMissing("Change_Log") == 1 &&
        !gs::db::Exec(m_pDB,
                      "CREATE TABLE Change_Log(ID INTEGER PRIMARY KEY, TableName TEXT, "
                      "TableID INTEGER, Event TEXT, TimeStamp REAL);")) {
        return true;
    }
    const std::string t = table;
    // The cleanup runs on each new log entry, so entries over a day old stay until the next logged
    // change.
    for (const std::string& sql :
         {LogTrigger(t, "insert", "INSERT", "NEW", "I"),
          LogTrigger(t, "update", "UPDATE", "NEW", "U"),
          LogTrigger(t, "delete", "DELETE", "OLD", "D"),
          std::string("CREATE TRIGGER IF NOT EXISTS Change_Log_cleanup_trigger AFTER INSERT ON "
                      "Change_Log FOR EACH ROW BEGIN DELETE FROM Change_Log  WHERE TimeStamp < "
                      "julianday('now','-1 days'); END;")}) {
        if (!gs::db::Exec(m_pDB, sql)) return true;
    }
    return false;
}

// Nothing is reserved: two calls without an insert between them return the same number.
int CQelDatabase_SQLite::GetNextID(const char* table) {
    if (table == nullptr) return 0;
    return NextValue(m_pDB, std::string("SELECT MAX(ID) AS NEXTID FROM ") + table);
}

int CQelDatabase_SQLite::GetNextColumnID(const char* table, const char* column) {
    if (table == nullptr || column == nullptr) return 0;
    return NextValue(m_pDB, std::string("SELECT MAX(") + column + ") AS NEXTID FROM " + table);
}
