#pragma once
// A digest of a table's rows in rowid order, so a table can be compared with
// what it must hold without both being at hand at once. Each row is written
// as words (rowid, then each value's type, length and bytes: a sequence read
// back one way only) into two polynomial hashes modulo the prime 2^61 - 1,
// at keys drawn at random for each comparison. Two different sequences of at
// most n words get the same pair of values for at most n of the 2^61 - 1
// keys of each hash: a chance of (n / 2^61)^2, below 10^-21 for a table of
// 40 million words, whatever the difference is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sqlite3.h>

namespace gs::proof {

struct Cell;

struct DigestKey {
    uint64_t first = 1;
    uint64_t second = 1;
    // Two keys from the system's random source.
    static DigestKey Random();
};

class RowDigest {
public:
    explicit RowDigest(DigestKey key = {});

    void AddRow(int64_t rowid, const std::vector<Cell>& cells);
    // The row a statement is on: the rowid, then `count` columns from `first`,
    // read as RowCursor reads them.
    void AddRow(int64_t rowid, sqlite3_stmt* row, int first, int count);

    int64_t rows() const { return m_rows; }
    bool operator==(const RowDigest& other) const;

private:
    void Word(uint64_t word);
    void Bytes(const unsigned char* bytes, size_t size);
    void Value(int type, int64_t integer, double real, const void* bytes, size_t size);

    DigestKey m_key;
    DigestKey m_squares;   // of the keys: two words a step
    uint64_t m_first = 1;  // not 0: leading zero words count
    uint64_t m_second = 1;
    int64_t m_rows = 0;
};

}  // namespace gs::proof
