#pragma once
// Reading whole rows of any table in rowid order, value by value, so two
// files can be compared exactly (type and bytes, no conversions).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/Statement.h"

namespace gs::proof {

class RowDigest;

struct Cell {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0.0;
    std::string bytes;  // text or blob

    bool operator==(const Cell& other) const;
    // The value's integer when it is one; nullopt otherwise.
    std::optional<int64_t> AsInteger() const;
};

// A short human-readable form: NULL, 42, 4.5, 'text', blob of 12 bytes.
std::string Describe(const Cell& cell);

// A value of the row a statement is on, read with one call into the
// statement: what the sqlite3_column_* calls each do again (bounds, locks,
// error state) is most of a scan's cost. `bytes` lives until the next step;
// the connection must be this thread's alone meanwhile.
struct ColumnValue {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0.0;
    const void* bytes = nullptr;  // text or blob; null when empty
    size_t size = 0;
};
ColumnValue ReadColumn(sqlite3_stmt* stmt, int column);
// The same for a value SQLite hands a function; `bytes` lives until it returns.
ColumnValue ReadValue(sqlite3_value* value);

class RowCursor {
public:
    // Rows of `table` of the database `schema` ("main", or a name given to
    // ATTACH) in rowid order. A table without rowid is read in its own order
    // and numbered from 1. With `readAhead`, the rows are read on a thread of
    // the cursor's own, a few hundred ahead: `db` is then the cursor's alone
    // until it is destroyed.
    RowCursor(sqlite3* db, const std::string& table, const std::string& schema = "main",
              bool readAhead = false);
    ~RowCursor();
    RowCursor(RowCursor&&) = delete;
    RowCursor& operator=(RowCursor&&) = delete;

    bool ok() const { return m_select.ok(); }
    const std::string& error() const { return m_error; }
    const std::vector<std::string>& columns() const { return m_columns; }
    // Each column's declared type as written in the schema ("" when none).
    const std::vector<std::string>& declaredTypes() const { return m_declaredTypes; }
    // Index of a column, compared without regard to ASCII case; -1 when absent.
    int ColumnIndex(const std::string& name) const;
    // False for a table without rowid, whose rows are numbered from 1.
    bool hasRowid() const { return m_hasRowid; }

    // Moves to the next row; false at the end (see failed()).
    bool Next();
    // Moves to the next row and adds it to `digest` as it is, without keeping
    // its cells; not with readAhead. False at the end, as Next().
    bool NextInto(RowDigest& digest);
    bool atEnd() const { return m_atEnd; }
    bool failed() const { return m_failed; }
    int64_t rowid() const { return m_rowid; }
    const std::vector<Cell>& cells() const { return m_cells; }

private:
    class ReadAhead;

    // Steps the statement: `rowid` (the previous row's on entry) and `cells`
    // get the next row; false at the end, with `failed` and `error` set when
    // it ended in an error. StepRow: the rowid only, the row left on the statement.
    bool Step(int64_t& rowid, std::vector<Cell>& cells, bool& failed, std::string& error);
    bool StepRow(int64_t& rowid, bool& failed, std::string& error);

    db::Statement m_select;
    bool m_hasRowid = true;
    bool m_atEnd = false;
    bool m_failed = false;
    std::string m_error;
    std::vector<std::string> m_columns;
    std::vector<std::string> m_declaredTypes;
    int64_t m_rowid = 0;
    std::vector<Cell> m_cells;
    std::unique_ptr<ReadAhead> m_readAhead;  // last: stopped before the statement goes
};

// Names of the ordinary tables (not sqlite_...) of `schema` in name order.
std::vector<std::string> TableNames(sqlite3* db, const std::string& schema = "main");

}  // namespace gs::proof
