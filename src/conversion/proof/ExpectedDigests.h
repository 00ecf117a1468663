#pragma once
// What each converted table must hold after a correct conversion, as a
// digest of its expected rows, computed from the backup alone: every row as
// stored, with each load the conversion converts replaced by its one correct
// converted value. Taken while the passes run, on another core, so the proof
// afterwards reads only the converted side; a table that does not match is
// compared row by row, which names what differs.

#include <stop_token>
#include <string>
#include <vector>

#include "RowDigest.h"
#include "Verification.h"
#include "conversion/LoadUnits.h"

namespace gs::proof {

struct ExpectedTable {
    std::string table;
    // False when no digest was taken: the backup's table is missing or
    // unreadable, or a load it must convert has no correct converted value.
    bool decided = false;
    std::vector<std::string> columns;
    RowDigest digest;
    TableCheck check;  // what the row-by-row comparison would count
};

struct ExpectedDigests {
    DigestKey key;
    std::vector<ExpectedTable> tables;  // one per converted table, in pass order
};

// Reads the backup at `backupPath` (UTF-8), whose loads are in `unit`. Ends
// early, leaving the rest undecided, once `stop` is requested.
ExpectedDigests DigestExpectedTables(const std::string& backupPath, Unit unit, DigestKey key,
                                     const std::stop_token& stop = {});

}  // namespace gs::proof
