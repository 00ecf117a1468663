#include "PassTables.h"

namespace gs::proof {

const std::array<PassTable, 6>& PassTables() { return kPasses; }

db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass, const std::string& schema) {
    std::string text = pass.selectSql;
    const std::string from = std::string(" FROM ") + pass.table + " ";
    const size_t at = text.find(from);
    if (at == std::string::npos) return {};
    text.replace(at, from.size(), " FROM " + QuoteName(schema) + "." + QuoteName(pass.table) + " ");
    db::Statement select(db, text);
    if (select && BindPassFilter(select, pass) == 0) return {};
    return select;
}

std::string QuoteName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace gs::proof
