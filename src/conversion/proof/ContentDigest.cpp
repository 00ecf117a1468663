/*
 * Feeds a database's schema, two header values and table rows through one running hash, whose
 * result depends on the order of what goes in. DigestContent therefore sorts what it reads, and
 * gathers the table names while hashing the schema so that it can read those tables afterwards.
 * AddValue writes each value in a form that cannot run into the next one. A failed or stopped read
 * returns with ok still false, and such a digest equals no other, not even itself.
 */
#include "ContentDigest.h"

#include <string_view>
#include <vector>

#include "TableNames.h"
#include "database/Statement.h"

namespace gs::proof {

namespace {

// Counted over all tables together, so many small tables get polled as well as one large one.
constexpr int64_t kRowsBetweenPolls = 4096;

// 64-bit FNV-1a: not a guard against forgery, only against a file that
// reads differently from another.
class Hash {
public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_value ^= bytes[i];
            m_value *= 1099511628211ull;
        }
    }
    // Takes the bytes in the machine's own order, so digests are comparable only between machines
    // that share it.
    void Add(int64_t number) { Add(&number, sizeof number); }
    // The length goes first, so that "ab" then "c" differs from "a" then "bc".
    void Add(std::string_view text) {
        Add(static_cast<int64_t>(text.size()));
        Add(text.data(), text.size());
    }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value = 14695981039346656037ull;
};

void AddValue(Hash& hash, const db::Statement& row, int column) {
    const int type = row.columnType(column);
    // The type goes first, so integer 1, real 1.0 and text '1' all differ, and a NULL still leaves
    // a trace.
    hash.Add(int64_t{type});
    switch (type) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            hash.Add(row.columnInt64(column));
            break;
        case SQLITE_FLOAT: {
            const double value = row.columnDouble(column);
            // Hashes the eight bytes of the double rather than a printed form, which could round
            // two values to the same digits.
            hash.Add(&value, sizeof value);
            break;
        }
        // Text and blobs both go in as length and bytes; the type above keeps them apart.
        default: {
            const std::span<const uint8_t> bytes = row.columnBlob(column);
            hash.Add(static_cast<int64_t>(bytes.size()));
            hash.Add(bytes.data(), bytes.size());
        }
    }
}

}  // namespace

ContentDigest DigestContent(sqlite3* db, const std::function<bool()>& stopRequested) {
    ContentDigest digest;
    Hash hash;
    const auto fail = [&digest](std::string why) {
        digest.error = std::move(why);
        return digest;
    };
    // The schema and the header values the backup API copies with the pages.
    std::vector<std::string> tables;
    {
        // Sorted by type and name, so two files whose objects were created in another order can
        // still agree. The tables are read in this order too.
        db::Statement schema(
            db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name;");
        if (!schema) return fail(schema.error());
        int rc = SQLITE_ROW;
        while ((rc = schema.step()) == SQLITE_ROW) {
            for (int column = 0; column < 4; ++column) AddValue(hash, schema, column);
            // A virtual table's rows live in its shadow tables, read as tables of their own.
            if (schema.columnText(0) == "table" &&
                schema.columnText(3).rfind("CREATE VIRTUAL", 0) != 0)
                tables.push_back(schema.columnText(1));
        }
        // The loop also ends on an error; without this test a partly read schema would pass for a
        // whole one.
        if (rc != SQLITE_DONE) return fail(schema.error());
    }
    for (const char* pragma : {"PRAGMA user_version;", "PRAGMA application_id;"}) {
        db::Statement value(db, pragma);
        if (!value || value.step() != SQLITE_ROW) return fail(value.error());
        hash.Add(value.columnInt64(0));
    }
    for (const std::string& table : tables) {
        // The name marks where a table starts. Without it, a row moved from the end of one table
        // to the start of the next could leave the hash unchanged.
        hash.Add(std::string_view(table));
        // The rowid is asked for by name because * leaves it out unless a column stands for it. In
        // a table that has none, this fails to prepare and the plain query takes over.
        db::Statement rows(db, "SELECT rowid, * FROM " + QuoteName(table) + " ORDER BY rowid;");
        if (!rows)
            rows = db::Statement(db, "SELECT * FROM " + QuoteName(table) + ";");  // WITHOUT ROWID
        if (!rows) return fail(rows.error());
        const int columns = sqlite3_column_count(rows.get());
        int rc = SQLITE_ROW;
        while ((rc = rows.step()) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column) AddValue(hash, rows, column);
            if (++digest.rows % kRowsBetweenPolls == 0 && stopRequested && stopRequested())
                return fail("stopped");
        }
        if (rc != SQLITE_DONE) return fail(rows.error());
    }
    digest.ok = true;
    digest.hash = hash.Value();
    return digest;
}

}  // namespace gs::proof
