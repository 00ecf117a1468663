#include "PassTable.h"

#include <iterator>

namespace gs {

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
    if (pass.filter == 0) return 1;
    return statement.bindInt64(1, pass.filter) ? 2 : 0;
}

db::Statement PreparePassSelect(sqlite3* db, const ConversionPass& pass) {
    db::Statement select(db, pass.selectSql);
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

}  // namespace gs
