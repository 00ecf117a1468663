#pragma once
// The converted tables read once each into digests, before the backup's
// expected digests (ExpectedDigests.h) are at hand: the proof's one read of
// the converted file can then run while the backup is still being digested
// on another core, and only the comparison waits for it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "RowDigest.h"

namespace gs::proof {

class RowCursor;

struct ConvertedTable {
    std::string table;
    // False when the table is missing or a row could not be read: the proof
    // then compares it row by row, which says what is wrong.
    bool read = false;
    std::vector<std::string> columns;
    RowDigest digest;
};

struct ConvertedDigests {
    std::vector<ConvertedTable> tables;  // one per converted table, in pass order
    bool stopped = false;                // `counted` asked to stop; the rest is unread
};

// Adds the rows of `cursor` to `digest` to its end, calling `counted` after
// each; false when a row could not be read or counted() returned false.
bool ReadRowsInto(RowCursor& cursor, RowDigest& digest, const std::function<bool()>& counted);

// Reads the converted tables of `db` ("main") into digests with `key`.
// `counted` is called after each row; false stops the reading.
ConvertedDigests DigestConvertedTables(sqlite3* db, const DigestKey& key,
                                       const std::function<bool()>& counted);

// Rows of `table` of `db`'s `schema`; 0 when it cannot be counted.
int64_t CountRowsOf(sqlite3* db, const std::string& schema, const std::string& table);
// Rows of all of `db`'s tables ("main"), as the proof will compare them,
// near enough: what its progress counts towards.
int64_t RowsToProve(sqlite3* db);

}  // namespace gs::proof
