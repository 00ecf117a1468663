#pragma once
// Proves a converted database against the backup made before its conversion,
// row by row (rows matched by rowid): every converted load is the gram rule of
// the backup's value, set-data blobs field by field; every other row, every
// other table and the schema are unchanged; there is one new Log row and the
// "gram" marker. New rows of a table that the database's own triggers fill when
// a converted table is updated (a change log) are the conversion's doing too:
// counted, not differences; so are rows such a table's own cleanup trigger
// removed as they were added. Reads both sides only. With the backup's
// expected digests (ExpectedDigests.h), a converted table that matches its
// digest is proven by one read of its rows; any other is compared row by row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "conversion/LoadUnits.h"

namespace gs::proof {

struct Difference {
    std::string table;
    std::optional<int64_t> rowid;
    std::string what;

    // "SpSet rowid 1: WeightLoss changed from 5 to 6"
    std::string Sentence() const;
};

struct TableCheck {
    std::string table;
    int64_t rows = 0;       // rows compared
    int64_t converted = 0;  // rows whose loads were checked as converted
    int64_t unchanged = 0;  // rows checked as identical
};

struct ProofResult {
    std::vector<TableCheck> tables;
    bool logRowFound = false;
    bool markerFound = false;
    bool stopped = false;  // the stop callback ended the proof early
    int64_t rowsChecked = 0;
    int tablesByDigest = 0;  // converted tables found equal to the backup's digest
    int64_t differenceCount = 0;
    std::vector<Difference> differences;  // the first `listLimit`
    // Rows added by the database's own update triggers, by table.
    std::map<std::string, int64_t> triggerRows;
    // Rows of those tables removed by their own cleanup triggers, by table.
    std::map<std::string, int64_t> triggerRemovedRows;

    bool ok() const { return !stopped && differenceCount == 0; }
    // The listed differences as plain sentences, one each.
    std::vector<std::string> Sentences() const;
    // One sentence per table in triggerRows: "Change_Log: 12 rows added by
    // the database's own triggers", or "Change_Log: 12 rows added and 3 old
    // rows removed by the database's own triggers".
    std::vector<std::string> TriggerSentences() const;
};

// The two sides: one connection each, or one connection with the backup
// attached (read-only) under `backupSchema`, the converted side being its
// main database, inside the conversion's open transaction if need be.
struct ProofSides {
    sqlite3* converted = nullptr;
    sqlite3* backup = nullptr;
    std::string convertedSchema = "main";
    std::string backupSchema = "main";
    // A second connection to the backup (its schema named as on `backup`),
    // whose tables are then read on a thread of their own beside the
    // converted side's; null: both sides are read in turn.
    sqlite3* backupReader = nullptr;
};

struct ExpectedDigests;
struct ConvertedDigests;

struct ProofOptions {
    size_t listLimit = 50;  // differences listed; 0 lists all
    // Rows compared so far, of all rows of the backup's tables (about the
    // rows to compare); called now and then and once at the end.
    std::function<void(int64_t checked, int64_t total)> progress;
    // Polled now and then: true ends the proof, which is then not ok().
    std::function<bool()> stopRequested;
    // Digests of what the converted tables must hold, taken from the backup
    // beforehand: a table whose rows match its digest needs no second read
    // of the backup. Null, or a table without one: compared row by row.
    const ExpectedDigests* expected = nullptr;
    // The converted tables already read into digests with `expected`'s key
    // (ConvertedDigests.h): compared without reading them again. Null: each
    // is read when its turn comes.
    const ConvertedDigests* converted = nullptr;
};

// `unit` is the unit the backup's loads were stored in.
ProofResult Prove(const ProofSides& sides, Unit unit, const ProofOptions& options = {});

}  // namespace gs::proof
