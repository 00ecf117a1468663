#include "ConvertedDigests.h"

#include "TableRows.h"
#include "conversion/PassTable.h"
#include "database/Statement.h"

namespace gs::proof {

bool ReadRowsInto(RowCursor& cursor, RowDigest& digest, const std::function<bool()>& counted) {
    while (cursor.NextInto(digest))
        if (!counted()) return false;
    return !cursor.failed();
}

ConvertedDigests DigestConvertedTables(sqlite3* db, const DigestKey& key,
                                       const std::function<bool()>& counted) {
    ConvertedDigests result;
    for (const ConversionPass& pass : kPasses) {
        ConvertedTable& converted = result.tables.emplace_back();
        converted.table = pass.table;
        converted.digest = RowDigest(key);
        if (result.stopped) continue;
        RowCursor cursor(db, converted.table);
        if (!cursor.ok()) continue;
        converted.columns = cursor.columns();
        bool stopped = false;
        converted.read = ReadRowsInto(cursor, converted.digest, [&] {
            stopped = !counted();
            return !stopped;
        });
        result.stopped = stopped;
    }
    return result;
}

int64_t CountRowsOf(sqlite3* db, const std::string& schema, const std::string& table) {
    db::Statement count(db,
                        "SELECT count(*) FROM " + QuoteName(schema) + "." + QuoteName(table) + ";");
    return count && count.step() == SQLITE_ROW ? count.columnInt64(0) : 0;
}

int64_t RowsToProve(sqlite3* db) {
    int64_t total = 0;
    for (const std::string& table : TableNames(db)) total += CountRowsOf(db, "main", table);
    return total;
}

}  // namespace gs::proof
