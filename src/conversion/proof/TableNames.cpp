/*
 * Compares names with only A to Z folded, and uses that to pick out the tables the conversion
 * writes to.
 */
#include "TableNames.h"

#include "conversion/Catalogue.h"

namespace gs::proof {

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Independent of the locale: LOG matches Log, while bytes outside A to Z must be identical.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool IsConversionTable(const std::string& table) {
    if (SameName(table, sql::kLogTable) || SameName(table, sql::kSettingsTable)) return true;
    for (const ConversionPass& pass : kPasses)
        if (SameName(table, pass.table)) return true;
    return false;
}

}  // namespace gs::proof
