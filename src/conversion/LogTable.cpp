/*
 * Checks the Log table from two sides: whether it already holds a conversion's row, and whether it
 * could take a new one. The first search compares the owner name and the exact LogDescription
 * texts for kilograms and pounds. The second sets the columns named in sql::kInsertLog against
 * those SQLite reports for the table, and only reads, so it can run before a conversion starts.
 */
#include "LogTable.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Catalogue.h"
#include "LoadUnits.h"
#include "database/Statement.h"

namespace gs {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast matters: std::tolower is undefined for a negative char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The column list of the INSERT the conversion runs, so the two never differ.
std::vector<std::string> InsertedColumns() {
    // Takes what stands between the first opening parenthesis and the next closing one, so the
    // INSERT must name its columns, and before any other parenthesis.
    const std::string_view insert = sql::kInsertLog;
    const size_t open = insert.find('(');
    const size_t close = insert.find(')', open);
    std::vector<std::string> columns;
    std::string_view list = insert.substr(open + 1, close - open - 1);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        columns.push_back(Trim(list.substr(0, comma)));
        // The last name has no comma after it. Going on would add 1 to npos, which wraps to 0, and
        // the loop would never end.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return columns;
}

struct TableColumn {
    std::string name;
    bool notNull = false;
    bool hasDefault = false;
    // An INTEGER PRIMARY KEY stands for the rowid: SQLite fills it in when an INSERT leaves it
    // out.
    bool rowidAlias = false;
};

}  // namespace

// Rows are recognised by this whole text, so rewording it would leave earlier conversions unfound.
std::string LogDescription(Unit unit) {
    return std::string(kLogProductName) + " changed " + UnitName(unit) + " to grams to database.";
}

db::Result FindConversionLogRow(sqlite3* db, bool& found) {
    found = false;
    db::Statement select(
        db, "SELECT 1 FROM Log WHERE OwnerName = ?1 AND ActionDescription IN (?2, ?3) LIMIT 1;");
    if (!select) return {select.prepareResult(), select.error()};
    if (!select.bindText(1, kLogProductName) ||
        !select.bindText(2, LogDescription(Unit::Kilograms)) ||
        !select.bindText(3, LogDescription(Unit::Pounds)))
        return {SQLITE_MISUSE, select.error()};
    const int rc = select.step();
    // SQLITE_DONE is an answer as well, no such row; any other code is a failed read.
    found = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return {rc, select.error()};
    return {};
}

bool HasConversionLogRow(sqlite3* db) {
    bool found = false;
    return FindConversionLogRow(db, found).ok() && found;
}

std::vector<std::string> LogTableProblems(sqlite3* db) {
    std::vector<TableColumn> table;
    db::Statement info(db, std::string("PRAGMA table_info(") + sql::kLogTable + ");");
    int keyColumns = 0;
    while (info && info.step() == SQLITE_ROW) {
        // table_info gives the name in column 1, the type in 2, the NOT NULL flag in 3, the
        // default in 4 (NULL without one) and the place in the primary key in 5, counted from 1,
        // with 0 for other columns.
        TableColumn column{info.columnText(1), info.columnInt(3) != 0, !info.isNull(4), false};
        if (info.columnInt(5) > 0) {
            ++keyColumns;
            // Only the exact type INTEGER makes a rowid alias; an INT key is an ordinary column.
            column.rowidAlias = Lower(info.columnText(2)) == "integer";
        }
        table.push_back(column);
    }
    // Returning here avoids listing every inserted column as missing as well.
    if (table.empty()) return {"there is no Log table, so the conversion cannot be recorded"};
    // A key of several columns is never a rowid alias, and their number is known only once all
    // have been read.
    if (keyColumns != 1)
        for (TableColumn& column : table) column.rowidAlias = false;

    const std::vector<std::string> inserted = InsertedColumns();
    const auto same = [](const std::string& a, const std::string& b) {
        return Lower(a) == Lower(b);
    };
    std::vector<std::string> problems;
    for (const std::string& column : inserted) {
        if (std::none_of(table.begin(), table.end(),
                         [&](const TableColumn& t) { return same(t.name, column); }))
            problems.push_back("Log has no column " + column);
    }
    // The reverse check: columns the table insists on but the INSERT does not name. A default or a
    // rowid alias gets its value without it.
    for (const TableColumn& column : table) {
        if (column.notNull && !column.hasDefault && !column.rowidAlias &&
            std::none_of(inserted.begin(), inserted.end(),
                         [&](const std::string& c) { return same(c, column.name); }))
            problems.push_back("Log column " + column.name +
                               " must not be empty, and the conversion's row gives it no value");
    }
    return problems;
}

}  // namespace gs
