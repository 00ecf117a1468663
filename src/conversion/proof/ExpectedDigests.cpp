/*
 * Walks each pass's table in the backup with a cursor, asks RowLoads which loads of the row
 * convert, and feeds the row, with those cells replaced, to a keyed digest. A table starts
 * undecided and becomes decided only after its last row, so each early return leaves a partial
 * digest marked unusable. Both functions poll the stop token.
 */
#include "ExpectedDigests.h"

#include "RowLoads.h"
#include "TableRows.h"
#include "database/Statement.h"
#include "database/StreamingVfs.h"

namespace gs::proof {

namespace {

size_t Index(int column) {
    return static_cast<size_t>(column);
}

ExpectedTable DigestTable(sqlite3* backup, const ConversionPass& pass, Unit unit, DigestKey key,
                          const std::stop_token& stop) {
    ExpectedTable expected{pass.table, false, {}, RowDigest(key), TableCheck{pass.table}};
    RowCursor before(backup, pass.table);
    if (!before.ok()) return expected;
    expected.columns = before.columns();
    RowLoads rowLoads(backup, pass, "main", before, unit);
    std::vector<Affinity> affinities;
    for (const std::string& declared : before.declaredTypes())
        affinities.push_back(AffinityOf(declared));

    std::vector<Cell> row;
    while (before.Next()) {
        // Polled before rows 0, 4096, 8192 and so on, as the count goes up only below; a stop
        // leaves the table undecided.
        if ((expected.check.rows & 0xfff) == 0 && stop.stop_requested()) return expected;
        const std::vector<char>& converts = rowLoads.For(before);
        ++expected.check.rows;
        if (!rowLoads.any()) {
            ++expected.check.unchanged;
            expected.digest.AddRow(before.rowid(), before.cells());
            continue;
        }
        ++expected.check.converted;
        row = before.cells();
        for (size_t i = 0; i < rowLoads.loads().size(); ++i) {
            if (!converts[i]) continue;
            const RowLoads::Load& load = rowLoads.loads()[i];
            // Reads the stored cells in `before`, not `row`, so a load replaced earlier in this
            // loop cannot affect a later one.
            std::optional<Cell> now = ExpectedConvertedLoad(
                load.kind, before.cells()[Index(load.column)], RowLoads::CountOf(load, before),
                unit, affinities[Index(load.column)]);
            if (!now) return expected;
            row[Index(load.column)] = std::move(*now);
        }
        expected.digest.AddRow(before.rowid(), row);
    }
    // Next() also returns false on a read error; without this test a truncated table would pass as
    // complete.
    expected.decided = !before.failed();
    return expected;
}

}  // namespace

ExpectedDigests DigestExpectedTables(const std::string& backupPath, Unit unit, DigestKey key,
                                     const std::stop_token& stop) {
    ExpectedDigests digests{key, {}};
    const db::UniqueConnection backup =
        db::OpenConnection(backupPath, SQLITE_OPEN_READONLY, nullptr);
    db::KeepFewPages(backup.get());
    const db::ReadAheadScope readAhead(backup.get());  // whole tables, in runs of pages
    for (const ConversionPass& pass : kPasses) {
        if (!backup || stop.stop_requested()) {
            // An undecided entry still goes in, keeping the tables in step with kPasses.
            digests.tables.push_back(
                {pass.table, false, {}, RowDigest(key), TableCheck{pass.table}});
            continue;
        }
        digests.tables.push_back(DigestTable(backup.get(), pass, unit, key, stop));
    }
    return digests;
}

}  // namespace gs::proof
