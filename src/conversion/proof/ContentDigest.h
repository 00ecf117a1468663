#pragma once
// What a database holds, as one value: its schema, its header's user version
// and application id, and every row of every table with every value and its
// storage class. Two files with the same digest read the same to any
// program, whatever their bytes (the header's change counter, say, differs
// after a restore).

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

namespace gs::proof {

struct ContentDigest {
    bool ok = false;
    std::string error;  // when not ok: why the database could not be read whole
    uint64_t hash = 0;
    int64_t rows = 0;

    bool SameAs(const ContentDigest& other) const {
        return ok && other.ok && hash == other.hash && rows == other.rows;
    }
};

// Reads the whole main database of `db`. `stopRequested`, polled now and
// then, ends the reading early (not ok, "stopped").
ContentDigest DigestContent(sqlite3* db, const std::function<bool()>& stopRequested = {});

}  // namespace gs::proof
