#include "ScopeScan.h"

#include <climits>
#include <optional>

#include "conversion/LoadUnits.h"
#include "conversion/PassTable.h"

namespace gs::cli {

namespace {

bool WithinLimit(size_t listed, size_t limit) {
    return limit == 0 || listed < limit;
}

// A count column as a whole number; NULL is 0, nullopt when it is no count.
std::optional<int64_t> CountAt(const db::Statement& row, int column) {
    if (row.isNull(column)) return 0;
    int64_t value = 0;
    const std::string text = row.columnType(column) == SQLITE_TEXT ? row.columnText(column) : "";
    if (ReadWholeNumber(row.columnType(column), row.columnInt64(column), row.columnDouble(column),
                        text, value) != WholeNumber::Yes)
        return std::nullopt;
    return value;
}

// What one stored set-data blob holds beyond its count; empty when nothing.
// A layout's header is expected even with no sets.
std::string UnusedData(const ConversionPass& pass, const db::Statement& row,
                       const LoadColumn& load) {
    const int countColumn = ColumnIndex(pass, load.countColumn);
    const int dataColumn = ColumnIndex(pass, load.name);
    const BlobLayout layout = LayoutOf(load.kind);
    const auto count = CountAt(row, countColumn);
    if (!count || *count < 0 || *count > INT32_MAX) return {};  // an anomaly, if anything
    const auto stored = static_cast<int64_t>(row.columnBlob(dataColumn).size());
    if (*count == 0) {
        if (stored <= layout.headerBytes) return {};
        return std::string(load.name) + " holds " + std::to_string(stored) + " bytes but " +
               load.countColumn + " is 0";
    }
    const int64_t used = layout.StoredSize(*count);
    if (stored <= used) return {};  // too short is an anomaly
    const int64_t beyond = stored - used;
    return std::string(load.name) + " holds " + std::to_string(beyond) +
           (beyond == 1 ? " byte" : " bytes") + " beyond the count";
}

// The set-data remarks of a row of the pass; none for the scalar passes.
std::vector<std::string> UnusedDataOf(const ConversionPass& pass, const db::Statement& row) {
    std::vector<std::string> notes;
    for (const LoadColumn& load : pass.loads) {
        if (load.kind == LoadKind::Scalar) continue;
        if (std::string note = UnusedData(pass, row, load); !note.empty())
            notes.push_back(std::move(note));
    }
    return notes;
}

// A row left unchanged, wholly or in part, for `reason`.
void NoteAnomaly(TableScan& scan, int64_t rowid, std::string reason, size_t listLimit) {
    if (reason.empty()) reason = "unknown";
    ++scan.anomalies;
    ++scan.anomalyReasons[reason];
    if (WithinLimit(scan.anomalyRows.size(), listLimit))
        scan.anomalyRows.push_back({rowid, std::move(reason)});
}

void ScanPass(sqlite3* db, const ConversionPass& pass, Unit unit, size_t listLimit,
              TableScan& scan) {
    db::Statement select = PreparePassSelect(db, pass);
    if (!select) {
        scan.readable = false;
        scan.error = select.error();
        return;
    }
    std::vector<int64_t> inScope;
    RowValues values;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        const int64_t rowid = select.columnInt64(0);
        inScope.push_back(rowid);
        ++scan.visited;
        for (std::string& note : UnusedDataOf(pass, select)) {
            ++scan.unusedData;
            if (WithinLimit(scan.unusedDataRows.size(), listLimit))
                scan.unusedDataRows.push_back({rowid, std::move(note)});
        }
        const RowDecision decision = pass.convert(select, unit, values);
        switch (decision.action) {
            case RowAction::Write:
                ++scan.toConvert;
                if (decision.Kept()) {
                    // Converted in part; the rest is as much an anomaly as a whole row.
                    ++scan.partly;
                    NoteAnomaly(scan, rowid, "partly: " + KeptReason(pass, decision), listLimit);
                }
                break;
            case RowAction::Unchanged:
                ++scan.withoutLoads;
                break;
            case RowAction::LeftUnchanged:
                NoteAnomaly(scan, rowid, KeptReason(pass, decision), listLimit);
                break;
        }
    }
    if (rc != SQLITE_DONE) {
        // The conversion would fail on this table and roll back.
        scan.readable = false;
        scan.error = select.error();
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

std::vector<TableScan> ScanTables(sqlite3* db, Unit unit, size_t listLimit) {
    std::vector<TableScan> scans;
    for (const ConversionPass& pass : kPasses) {
        TableScan scan;
        scan.table = pass.table;
        ScanPass(db, pass, unit, listLimit, scan);
        scans.push_back(std::move(scan));
    }
    return scans;
}

}  // namespace gs::cli
