/*
 * Runs a SELECT over one table and hands its rows out one at a time, as typed cells or straight
 * into a digest. A cursor prepares its statement on construction, and each move goes through
 * StepRow, which supplies the rowid and tells an end from an error. Without read-ahead the
 * caller's thread does the stepping; with it, a worker thread uses the statement and passes
 * batches of rows through a queue under one mutex, while emptied batches travel back for reuse.
 * Cells compare by type and stored value, and Describe words them for messages.
 */
#include "TableRows.h"

#include <bit>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

#include "RowDigest.h"
#include "TableNames.h"

namespace gs::proof {

namespace {

// Into `cell` in place: its text keeps its storage from row to row, so a
// scan of a million rows allocates for the longest values only.
void ReadCell(sqlite3_stmt* stmt, int column, Cell& cell) {
    const ColumnValue value = ReadColumn(stmt, column);
    cell.type = value.type;
    cell.integer = value.integer;
    cell.real = value.real;
    // An empty text or blob clears the bytes but keeps its type, so it stays distinct from NULL.
    if (value.bytes != nullptr)
        cell.bytes.assign(static_cast<const char*>(value.bytes), value.size);
    else
        cell.bytes.clear();
}

}  // namespace

ColumnValue ReadColumn(sqlite3_stmt* stmt, int column) {
    return ReadValue(sqlite3_column_value(stmt, column));
}

ColumnValue ReadValue(sqlite3_value* value) {
    ColumnValue read{.type = sqlite3_value_type(value)};
    switch (read.type) {
        case SQLITE_INTEGER:
            read.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            read.real = sqlite3_value_double(value);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // The pointer is fetched before the size because sqlite3_value_text may convert the
            // value to UTF-8, and the byte count must be that of the converted text.
            const void* data = read.type == SQLITE_TEXT
                                   ? static_cast<const void*>(sqlite3_value_text(value))
                                   : sqlite3_value_blob(value);
            const int size = sqlite3_value_bytes(value);
            if (data != nullptr && size > 0) {
                read.bytes = data;
                read.size = static_cast<size_t>(size);
            }
            break;
        }
        default:
            break;
    }
    return read;
}

bool Cell::operator==(const Cell& other) const {
    // A different type settles it: integer 1 and real 1.0 are unequal.
    if (type != other.type) return false;
    switch (type) {
        case SQLITE_INTEGER:
            return integer == other.integer;
        case SQLITE_FLOAT:
            // Bit for bit: a conversion must not even touch the sign of a zero.
            return std::bit_cast<uint64_t>(real) == std::bit_cast<uint64_t>(other.real);
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return bytes == other.bytes;
        // Two NULLs are equal here, unlike in SQL.
        default:
            return true;
    }
}

std::optional<int64_t> Cell::AsInteger() const {
    if (type == SQLITE_INTEGER) return integer;
    return std::nullopt;
}

std::string Describe(const Cell& cell) {
    switch (cell.type) {
        case SQLITE_INTEGER:
            return std::to_string(cell.integer);
        case SQLITE_FLOAT:
            // Gives six decimals: 0.25 reads 0.250000, and reals that differ further down print
            // alike, so equality is a matter for the cells and not for this text.
            return std::to_string(cell.real);
        case SQLITE_TEXT: {
            constexpr size_t kShown = 40;
            if (cell.bytes.size() <= kShown) return "'" + cell.bytes + "'";
            return "'" + cell.bytes.substr(0, kShown) + "...'";
        }
        case SQLITE_BLOB:
            return "blob of " + std::to_string(cell.bytes.size()) + " bytes";
        default:
            return "NULL";
    }
}

// Reads the cursor's rows on a thread of its own into batches a few ahead of
// the reader, who takes them in order; the rows' storage goes back and forth.
class RowCursor::ReadAhead {
public:
    // The thread may run before this constructor returns, so the mutex and queues it uses must be
    // declared above m_thread.
    explicit ReadAhead(RowCursor& cursor)
        : m_thread([this, &cursor](const std::stop_token& stop) { Produce(cursor, stop); }) {}

    // The next row into `rowid` and `cells`; false at the end, with how it ended.
    bool Take(int64_t& rowid, std::vector<Cell>& cells, bool& failed, std::string& error) {
        // Also true on the first call, when both are 0.
        if (m_next == m_batch.size()) {
            std::unique_lock lock(m_mutex);
            if (!m_batch.empty()) m_spare.push_back(std::move(m_batch));
            m_batch.clear();
            m_next = 0;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
            // Queued batches are drained before the end is reported, so rows read ahead of an
            // error still reach the reader.
            if (m_full.empty()) {
                failed = m_failed;
                error = m_error;
                return false;
            }
            m_batch = std::move(m_full.front());
            m_full.pop_front();
            m_changed.notify_all();
        }
        Row& row = m_batch[m_next++];
        rowid = row.rowid;
        // The reader's old cells go into the used batch and return with it through m_spare,
        // storage included.
        cells.swap(row.cells);
        return true;
    }

private:
    struct Row {
        int64_t rowid = 0;
        std::vector<Cell> cells;
    };
    // With four batches queued, 1024 rows wait at most, besides the batch being filled and the one
    // being read.
    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatchesAhead = 4;

    void Produce(RowCursor& cursor, const std::stop_token& stop) {
        int64_t rowid = 0;
        bool failed = false;
        std::string error;
        bool ended = false;
        while (!ended) {
            std::vector<Row> batch;
            {
                std::unique_lock lock(m_mutex);
                if (!m_spare.empty()) {
                    batch = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            batch.resize(kBatchRows);
            size_t rows = 0;
            while (rows < kBatchRows) {
                Row& row = batch[rows];
                // A reused slot holds an old rowid. StepRow counts on from the value passed in
                // when the table has no rowid, so the previous row's goes in first.
                row.rowid = rowid;
                if (!cursor.Step(row.rowid, row.cells, failed, error)) {
                    ended = true;
                    break;
                }
                rowid = row.rowid;
                ++rows;
            }
            batch.resize(rows);
            std::unique_lock lock(m_mutex);
            // After a stop request this returns whether there is room, so with the reader gone the
            // loop ends once the queue is full or the table is read out.
            if (!m_changed.wait(lock, stop, [this] { return m_full.size() < kBatchesAhead; }))
                return;  // the reader is gone
            // Take relies on queued batches having a row. A table of 512 rows gives two full
            // batches and then an empty one, which only sets m_ended.
            if (rows > 0) m_full.push_back(std::move(batch));
            if (ended) {
                m_ended = true;
                m_failed = failed;
                m_error = error;
            }
            m_changed.notify_all();
        }
    }

    // The reader's own: the batch it takes rows from.
    std::vector<Row> m_batch;
    size_t m_next = 0;

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<std::vector<Row>> m_full;    // read, waiting for the reader
    std::vector<std::vector<Row>> m_spare;  // taken, for the reading thread to fill again
    bool m_ended = false;
    bool m_failed = false;
    std::string m_error;
    std::jthread m_thread;  // last: stopped and joined first
};

RowCursor::RowCursor(sqlite3* db, const std::string& table, const std::string& schema,
                     bool readAhead) {
    const std::string name = QuoteName(schema) + "." + QuoteName(table);
    // Selecting rowid fails to prepare on a table without one, which is how such a table is
    // recognised. A missing table fails the second SELECT as well and leaves the cursor not ok,
    // with m_error set.
    m_select = db::Statement(db, "SELECT rowid, * FROM " + name + " ORDER BY rowid;");
    if (!m_select) {
        m_hasRowid = false;
        m_select = db::Statement(db, "SELECT * FROM " + name + ";");
    }
    if (!m_select) {
        m_error = m_select.error();
        return;
    }
    const int first = m_hasRowid ? 1 : 0;
    const int count = sqlite3_column_count(m_select.get());
    for (int i = first; i < count; ++i) {
        const char* column = sqlite3_column_name(m_select.get(), i);
        m_columns.emplace_back(column ? column : "");
        const char* declared = sqlite3_column_decltype(m_select.get(), i);
        m_declaredTypes.emplace_back(declared ? declared : "");
    }
    // Comes last because the thread reads m_select, m_hasRowid and m_columns without a lock; they
    // must not change from here on.
    if (readAhead) m_readAhead = std::make_unique<ReadAhead>(*this);
}

// Defined here, where ReadAhead is complete, as the unique_ptr needs that to delete it.
RowCursor::~RowCursor() = default;

int RowCursor::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (SameName(m_columns[i], name)) return static_cast<int>(i);
    return -1;
}

bool RowCursor::Next() {
    // The end is remembered because sqlite3_step on a finished statement would begin the scan
    // again.
    if (!ok() || m_atEnd) return false;
    const bool more = m_readAhead ? m_readAhead->Take(m_rowid, m_cells, m_failed, m_error)
                                  : Step(m_rowid, m_cells, m_failed, m_error);
    // m_rowid and m_cells keep the last row's values at the end, so callers must test atEnd()
    // before trusting rowid().
    if (!more) m_atEnd = true;
    return more;
}

bool RowCursor::NextInto(RowDigest& digest) {
    // With read-ahead the statement belongs to the worker thread and must not be stepped from
    // here.
    if (!ok() || m_atEnd || m_readAhead) return false;
    if (!StepRow(m_rowid, m_failed, m_error)) {
        m_atEnd = true;
        return false;
    }
    digest.AddRow(m_rowid, m_select.get(), m_hasRowid ? 1 : 0, static_cast<int>(m_columns.size()));
    return true;
}

bool RowCursor::StepRow(int64_t& rowid, bool& failed, std::string& error) {
    const int rc = m_select.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            failed = true;
            error = m_select.error();
        }
        return false;
    }
    // Starting from 0, rows of a table without rowid become 1, 2, 3 and so on.
    rowid = m_hasRowid ? m_select.columnInt64(0) : rowid + 1;
    return true;
}

bool RowCursor::Step(int64_t& rowid, std::vector<Cell>& cells, bool& failed, std::string& error) {
    if (!StepRow(rowid, failed, error)) return false;
    const int first = m_hasRowid ? 1 : 0;
    cells.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        ReadCell(m_select.get(), first + static_cast<int>(i), cells[i]);
    return true;
}

std::vector<std::string> TableNames(sqlite3* db, const std::string& schema) {
    std::vector<std::string> names;
    // The underscore is escaped because LIKE takes a bare one for any character, which would also
    // drop a table named sqliteX. A failed SELECT yields an empty list.
    db::Statement select(db, "SELECT name FROM " + QuoteName(schema) +
                                 ".sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                 "'sqlite\\_%' ESCAPE '\\' ORDER BY name;");
    while (select && select.step() == SQLITE_ROW) names.push_back(select.columnText(0));
    return names;
}

}  // namespace gs::proof
