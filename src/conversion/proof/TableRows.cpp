#include "TableRows.h"

#include <bit>
#include <cstdint>

#include "TableNames.h"

namespace gs::proof {

namespace {

Cell ReadCell(sqlite3_stmt* stmt, int column) {
    Cell cell;
    cell.type = sqlite3_column_type(stmt, column);
    switch (cell.type) {
        case SQLITE_INTEGER:
            cell.integer = sqlite3_column_int64(stmt, column);
            break;
        case SQLITE_FLOAT:
            cell.real = sqlite3_column_double(stmt, column);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = cell.type == SQLITE_TEXT
                                   ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                   : sqlite3_column_blob(stmt, column);
            const int size = sqlite3_column_bytes(stmt, column);
            if (data && size > 0)
                cell.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
            break;
        }
        default:
            break;
    }
    return cell;
}

}  // namespace

bool Cell::operator==(const Cell& other) const {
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

RowCursor::RowCursor(sqlite3* db, const std::string& table, const std::string& schema) {
    const std::string name = QuoteName(schema) + "." + QuoteName(table);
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
}

int RowCursor::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (SameName(m_columns[i], name)) return static_cast<int>(i);
    return -1;
}

bool RowCursor::Next() {
    if (!ok() || m_atEnd) return false;
    const int rc = m_select.step();
    if (rc != SQLITE_ROW) {
        m_atEnd = true;
        if (rc != SQLITE_DONE) {
            m_failed = true;
            m_error = m_select.error();
        }
        return false;
    }
    const int first = m_hasRowid ? 1 : 0;
    m_rowid = m_hasRowid ? m_select.columnInt64(0) : m_rowid + 1;
    m_cells.clear();
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_cells.push_back(ReadCell(m_select.get(), first + static_cast<int>(i)));
    return true;
}

std::vector<std::string> TableNames(sqlite3* db, const std::string& schema) {
    std::vector<std::string> names;
    db::Statement select(db, "SELECT name FROM " + QuoteName(schema) +
                                 ".sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                 "'sqlite\\_%' ESCAPE '\\' ORDER BY name;");
    while (select && select.step() == SQLITE_ROW) names.push_back(select.columnText(0));
    return names;
}

}  // namespace gs::proof
