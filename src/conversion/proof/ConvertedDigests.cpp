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

namespace {

// A table's rows added to its digest by SQLite itself, an aggregate over a
// scan of the table: a row costs no return from the statement and no call a
// value, most of what reading it through a cursor costs. The scan is in rowid
// order as a table's b-tree is; should it ever not be, the digest does not
// match and the proof compares the table row by row, which it would anyway.
constexpr char kDigestFunction[] = "gramshift_row_digest";
// SQLite's least limit on a function's arguments.
constexpr size_t kMostArguments = 127;

struct DigestScan {
    RowDigest* digest = nullptr;
    const std::function<bool()>* counted = nullptr;
    bool stopped = false;
};

void DigestStep(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* scan = static_cast<DigestScan*>(sqlite3_user_data(context));
    scan->digest->AddRow(sqlite3_value_int64(argv[0]), argv + 1, argc - 1);
    if (!(*scan->counted)()) {
        scan->stopped = true;
        sqlite3_result_error(context, "stopped", -1);
    }
}

void DigestFinal(sqlite3_context* context) {
    sqlite3_result_null(context);
}

// The statement that feeds every row of `table` to the function; not ok when
// the table has no rowid or too many columns, which the cursor then reads.
db::Statement DigestScanOf(sqlite3* db, const std::string& table, const RowCursor& cursor) {
    if (!cursor.hasRowid() || cursor.columns().size() + 1 > kMostArguments) return {};
    std::string sql = std::string("SELECT ") + kDigestFunction + "(rowid";
    for (const std::string& column : cursor.columns()) sql += ", " + QuoteName(column);
    sql += ") FROM main." + QuoteName(table) + " NOT INDEXED;";
    return db::Statement(db, sql);
}

}  // namespace

ConvertedDigests DigestConvertedTables(sqlite3* db, const DigestKey& key,
                                       const std::function<bool()>& counted) {
    ConvertedDigests result;
    DigestScan scan{.counted = &counted};
    const bool registered =
        sqlite3_create_function_v2(db, kDigestFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &scan,
                                   nullptr, &DigestStep, &DigestFinal, nullptr) == SQLITE_OK;
    for (const ConversionPass& pass : kPasses) {
        ConvertedTable& converted = result.tables.emplace_back();
        converted.table = pass.table;
        converted.digest = RowDigest(key);
        if (result.stopped) continue;
        RowCursor cursor(db, converted.table);
        if (!cursor.ok()) continue;
        converted.columns = cursor.columns();
        if (db::Statement digestScan =
                registered ? DigestScanOf(db, pass.table, cursor) : db::Statement();
            digestScan) {
            scan.digest = &converted.digest;
            converted.read = digestScan.step() == SQLITE_ROW;
            result.stopped = scan.stopped;
            continue;
        }
        bool stopped = false;
        converted.read = ReadRowsInto(cursor, converted.digest, [&] {
            stopped = !counted();
            return !stopped;
        });
        result.stopped = stopped;
    }
    if (registered)
        sqlite3_create_function_v2(db, kDigestFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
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
