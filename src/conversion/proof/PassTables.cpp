#include "PassTables.h"

#include "conversion/Catalogue.h"

namespace gs::proof {

const std::array<PassTable, 6>& PassTables() {
    static const std::array<PassTable, 6> kTables = {{
        {"TrExercs", sql::kSelectTrExercs, sql::kCompanyID, "CompanyID is not 1",
         &ConvertTrExercsRow, {{"ExerciseData", LoadKind::TrExercsSets, "NOfSets"}}},
        {"HiExercs", sql::kSelectHiExercs, sql::kCompanyID, "CompanyID is not 1",
         &ConvertHiExercsRow,
         {{"ExerciseData", LoadKind::HiExercsSets, "NOfSets"},
          {"Perf_ExerciseData", LoadKind::HiExercsPerfSets, "Perf_NOfSets"}}},
        {"P_MaxTest", sql::kSelectP_MaxTest, sql::kCompanyType, "CompanyType is not 1",
         &ConvertP_MaxTestRow, {{"Load", LoadKind::Scalar, nullptr}}},
        {"SCTempl", sql::kSelectSCTempl, 0, nullptr, &ConvertSCTemplRow,
         {{"IncreaseLoad", LoadKind::Scalar, nullptr}}},
        {"TrProgs", sql::kSelectTrProgs, 0, nullptr, &ConvertTrProgsRow,
         {{"QelLoadUpdate", LoadKind::Scalar, nullptr}}},
        {"SpSet", sql::kSelectSpSet, 0, nullptr, &ConvertSpSetRow,
         {{"WeightLoss", LoadKind::Scalar, nullptr},
          {"WeightStart", LoadKind::Scalar, nullptr},
          {"AULoad", LoadKind::Scalar, nullptr}}},
    }};
    return kTables;
}

db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass) {
    db::Statement select(db, pass.selectSql);
    if (select && pass.filter != 0 && !select.bindInt64(1, pass.filter)) return {};
    return select;
}

db::Statement PreparePassSelect(sqlite3* db, const PassTable& pass, const std::string& schema) {
    std::string text = pass.selectSql;
    const std::string from = std::string(" FROM ") + pass.table + " ";
    const size_t at = text.find(from);
    if (at == std::string::npos) return {};
    text.replace(at, from.size(), " FROM " + QuoteName(schema) + "." + QuoteName(pass.table) + " ");
    db::Statement select(db, text);
    if (select && pass.filter != 0 && !select.bindInt64(1, pass.filter)) return {};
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
