/*
 * Gives access to the conversion's table list and quotes names for SQL.
 */
#include "PassTables.h"

namespace gs::cli {

const std::array<PassTable, 6>& PassTables() { return kPasses; }

std::string QuoteName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace gs::cli
