#include "PassTable.h"

#include <iterator>
#include <stdexcept>

namespace gs {

namespace {

// rowid, then the pass's columns: a SELECT's column list, and the arguments
// of the row function, where the columns the row rule does not read are NULL.
std::string RowColumns(const ConversionPass& pass, bool onlyWhatTheRuleReads) {
    std::string list = "rowid";
    for (const char* column : pass.columns) {
        bool read = !onlyWhatTheRuleReads;
        for (const LoadColumn& load : pass.loads)
            read = read || std::string_view(load.name) == column ||
                   (load.countColumn != nullptr && std::string_view(load.countColumn) == column);
        list += ", ";
        list += read ? column : "NULL";
    }
    return list;
}

// " WHERE CompanyID = ?" and the like, or nothing for a pass over every row.
std::string Filter(const ConversionPass& pass, const char* andThen = nullptr) {
    std::string where;
    if (pass.filterColumn != nullptr) where = std::string(" WHERE ") + pass.filterColumn + " = ?";
    if (andThen != nullptr) where += (where.empty() ? " WHERE " : " AND ") + std::string(andThen);
    return where;
}

// Rows are addressed by rowid and read in rowid order: the product's text keys
// may be NULL or repeated, and a key-based write would then miss a row or hand
// it another row's values.
PassStatements Write(const ConversionPass& pass) {
    PassStatements statements;
    const std::string table = pass.table;
    const std::string columns = RowColumns(pass, false);
    statements.select = "SELECT " + columns + " FROM " + table + Filter(pass) + " ORDER BY rowid;";
    statements.row = "SELECT " + columns + " FROM " + table + " WHERE rowid = ?;";
    statements.count = "SELECT COUNT(*) FROM " + table + Filter(pass) + ";";
    statements.countBefore = "SELECT COUNT(*) FROM " + table + Filter(pass, "rowid < ?") + ";";
    statements.countRange =
        "SELECT COUNT(*) FROM " + table + Filter(pass, "rowid BETWEEN ? AND ?") + ";";

    // A value bound or returned as NULL is one the row keeps as stored.
    std::string keepOrSet;
    std::string setFromFunction;
    for (size_t i = 0; i < pass.loads.size(); ++i) {
        const std::string load = pass.loads[i].name;
        const std::string separator = i == 0 ? "" : ", ";
        keepOrSet += separator + load + " = coalesce(?, " + load + ")";
        setFromFunction += separator + load + " = coalesce(" + sql::kValueFunction + "(" +
                           std::to_string(i) + ", rowid), " + load + ")";
    }
    statements.update = "UPDATE " + table + " SET " + keepOrSet + " WHERE rowid = ?;";

    // NOT INDEXED keeps the rows in rowid order, as the SELECT reads them;
    // CASE makes sure the row function only ever sees rows of the pass's filter.
    const std::string visit = std::string(sql::kRowFunction) + "(" + RowColumns(pass, true) + ")";
    const std::string where = pass.filterColumn != nullptr
                                  ? std::string(" WHERE CASE WHEN ") + pass.filterColumn +
                                        " = ? THEN " + visit + " ELSE 0 END;"
                                  : " WHERE " + visit + ";";
    statements.convert = "UPDATE " + table + " NOT INDEXED SET " + setFromFunction + where;
    return statements;
}

}  // namespace

const PassStatements& StatementsOf(const ConversionPass& pass) {
    static const std::array<PassStatements, kPasses.size()> statements = [] {
        std::array<PassStatements, kPasses.size()> all;
        for (size_t i = 0; i < kPasses.size(); ++i) all[i] = Write(kPasses[i]);
        return all;
    }();
    const auto index = static_cast<size_t>(&pass - kPasses.data());
    if (index >= kPasses.size()) throw std::logic_error("not one of the conversion's passes");
    return statements[index];
}

std::string SelectOn(const ConversionPass& pass, const std::string& schema) {
    return "SELECT " + RowColumns(pass, false) + " FROM " + QuoteName(schema) + "." +
           QuoteName(pass.table) + Filter(pass) + " ORDER BY rowid;";
}

int ColumnIndex(const ConversionPass& pass, std::string_view name) {
    for (size_t i = 0; i < pass.columns.size(); ++i)
        if (name == pass.columns[i]) return static_cast<int>(i) + 1;
    return -1;
}

std::string KeptReason(const ConversionPass& pass, const RowDecision& decision) {
    if (decision.why != nullptr) return decision.why;
    std::string reason;
    for (size_t i = 0; i < pass.loads.size() && i < std::size(decision.keptLoads); ++i) {
        if (decision.keptLoads[i] == nullptr) continue;
        if (!reason.empty()) reason += ", ";
        reason += std::string(pass.loads[i].name) + " " + decision.keptLoads[i];
    }
    return reason;
}

int BindPassFilter(db::Statement& statement, const ConversionPass& pass) {
    if (pass.filterColumn == nullptr) return 1;
    return statement.bindInt64(1, pass.filter) ? 2 : 0;
}

int BindLoads(db::Statement& update, const ConversionPass& pass, const RowValues& values) {
    for (size_t i = 0; i < pass.loads.size(); ++i) {
        const int parameter = static_cast<int>(i) + 1;
        const bool bound = values.keep[i] ? update.bindNull(parameter)
                           : pass.loads[i].kind == LoadKind::Scalar
                               ? update.bindInt(parameter, values.grams[i])
                               : update.bindBlobStatic(parameter, values.blobs[i]);
        if (!bound) return 0;
    }
    return static_cast<int>(pass.loads.size()) + 1;
}

db::Statement PreparePassSelect(sqlite3* db, const ConversionPass& pass) {
    db::Statement select(db, StatementsOf(pass).select);
    if (select && BindPassFilter(select, pass) == 0) return {};
    return select;
}

db::Statement PreparePassSelect(sqlite3* db, const ConversionPass& pass,
                                const std::string& schema) {
    db::Statement select(db, SelectOn(pass, schema));
    if (select && BindPassFilter(select, pass) == 0) return {};
    return select;
}

std::optional<bool> FindTableOrView(sqlite3* db, const char* name) {
    db::Statement find(db, sql::kFindTableOrView);
    if (!find || !find.bindText(1, name)) return std::nullopt;
    const int rc = find.step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::nullopt;
}

std::string QuoteName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace gs
