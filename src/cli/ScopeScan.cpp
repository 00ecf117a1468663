#include "ScopeScan.h"

#include "PassTables.h"

namespace gs::cli {

namespace {

bool WithinLimit(size_t listed, size_t limit) { return limit == 0 || listed < limit; }

void ScanPass(sqlite3* db, const PassTable& pass, int32_t unitCode, size_t listLimit,
              TableScan& scan) {
    db::Statement select = PreparePassSelect(db, pass);
    if (!select) {
        scan.readable = false;
        scan.error = sqlite3_errmsg(db);
        return;
    }
    std::vector<int64_t> inScope;
    RowValues values;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        const int64_t rowid = select.columnInt64(0);
        inScope.push_back(rowid);
        ++scan.visited;
        const RowDecision decision = pass.convert(select, unitCode, values);
        switch (decision.action) {
            case RowAction::Write:
                ++scan.toConvert;
                break;
            case RowAction::Unchanged:
                ++scan.withoutLoads;
                break;
            case RowAction::LeftUnchanged:
                ++scan.anomalies;
                ++scan.anomalyReasons[decision.why ? decision.why : "unknown"];
                if (WithinLimit(scan.anomalyRows.size(), listLimit))
                    scan.anomalyRows.push_back({rowid, decision.why ? decision.why : "unknown"});
                break;
        }
    }
    if (rc != SQLITE_DONE) {
        // The conversion would fail on this table and roll back.
        scan.readable = false;
        scan.error = sqlite3_errmsg(db);
        return;
    }
    if (!pass.scope) return;

    scan.scope = pass.scope;
    db::Statement all(db, "SELECT rowid FROM " + QuoteName(pass.table) + " ORDER BY rowid;");
    size_t next = 0;
    while (all && all.step() == SQLITE_ROW) {
        const int64_t rowid = all.columnInt64(0);
        // Both lists are in rowid order, the pass's a subset of all rows.
        if (next < inScope.size() && inScope[next] == rowid) {
            ++next;
            continue;
        }
        ++scan.outOfScope;
        if (WithinLimit(scan.outOfScopeRowids.size(), listLimit))
            scan.outOfScopeRowids.push_back(rowid);
    }
}

}  // namespace

std::vector<TableScan> ScanTables(sqlite3* db, int32_t unitCode, size_t listLimit) {
    std::vector<TableScan> scans;
    for (const PassTable& pass : PassTables()) {
        TableScan scan;
        scan.table = pass.table;
        ScanPass(db, pass, unitCode, listLimit, scan);
        scans.push_back(std::move(scan));
    }
    return scans;
}

}  // namespace gs::cli
