/*
 * Supplies what a kept row's reason leaves out. ColumnsNotNamed needs only the pass table, so it
 * can answer while rows are still being reported. AddRowNames takes the finished list and reads
 * through the caller's connection, so inside an open transaction it sees the names as that
 * transaction has them.
 */
#include "KeptRowDetails.h"

#include <map>

#include "conversion/PassTable.h"
#include "database/Statement.h"

namespace gs {

namespace {

struct NameColumn {
    const char* table;
    const char* column;
};

constexpr NameColumn kNameColumns[] = {{"TrExercs", "ExerciseName"},
                                       {"HiExercs", "ExerciseName"},
                                       {"P_MaxTest", "ExerciseName"},
                                       {"SCTempl", "Name"},
                                       {"TrProgs", "Name"}};

bool Mentions(const std::string& reason, const char* column) {
    return column != nullptr && reason.find(column) != std::string::npos;
}

}  // namespace

std::vector<std::string> ColumnsNotNamed(const std::string& table, const std::string& reason) {
    std::vector<std::string> columns;
    for (const ConversionPass& pass : kPasses) {
        if (table != pass.table) continue;
        for (const LoadColumn& load : pass.loads) {
            // One mention of any load or count column empties the whole answer, including columns
            // already collected. The match is a plain substring search, so a column name inside a
            // longer word counts as well.
            if (Mentions(reason, load.name) || Mentions(reason, load.countColumn)) return {};
            if (load.countColumn != nullptr) columns.emplace_back(load.countColumn);
            columns.emplace_back(load.name);
        }
    }
    return columns;
}

void AddRowNames(sqlite3* db, std::vector<KeptRow>& rows) {
    std::map<std::string, db::Statement> lookups;
    for (const NameColumn& named : kNameColumns) {
        // Brackets, not double quotes: a missing column must fail to compile,
        // not read as the text of its name.
        db::Statement lookup(db, std::string("SELECT [") + named.column + "] FROM [" + named.table +
                                     "] WHERE rowid = ?;");
        if (lookup) lookups.emplace(named.table, std::move(lookup));
    }
    for (KeptRow& row : rows) {
        const auto found = lookups.find(row.table);
        if (found == lookups.end()) continue;
        db::Statement& lookup = found->second;
        if (lookup.bindInt64(1, row.rowid) && lookup.step() == SQLITE_ROW && !lookup.isNull(0))
            row.name = lookup.columnText(0);
        (void)lookup.reset();
    }
}

}  // namespace gs
