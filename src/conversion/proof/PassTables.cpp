/*
 * Supplies the pass list and the name handling that checking a conversion needs. A pass's own
 * SELECT is reused on another attached database by swapping the table in its FROM clause, so the
 * rest of the query and its filter stay the same.
 */
#include "PassTables.h"

#include "conversion/Catalogue.h"

namespace gs::proof {

const std::array<PassTable, 6>& PassTables() {
    return kPasses;
}

db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass, const std::string& schema) {
    std::string text = pass.selectSql;
    const std::string from = std::string(" FROM ") + pass.table + " ";
    const size_t at = text.find(from);
    // The table must appear exactly as spelled in the pass, with a space on both sides; otherwise
    // the caller gets an empty statement.
    if (at == std::string::npos) return {};
    text.replace(at, from.size(), " FROM " + QuoteName(schema) + "." + QuoteName(pass.table) + " ");
    db::Statement select(db, text);
    if (select && BindPassFilter(select, pass) == 0) return {};
    return select;
}

std::string QuoteName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        // An embedded quote is doubled so it cannot end the identifier: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool IsConversionTable(const std::string& table) {
    if (SameName(table, sql::kLogTable) || SameName(table, kSettingsTable)) return true;
    for (const PassTable& pass : PassTables())
        if (SameName(table, pass.table)) return true;
    return false;
}

}  // namespace gs::proof
