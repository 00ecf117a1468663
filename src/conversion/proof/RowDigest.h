#pragma once
// A digest of a table's rows in rowid order, so a table can be compared with
// what it must hold without both being at hand at once. Each row is written
// as words (rowid, then each value: its type with its length, its number or
// the low half of it, then the high half or its bytes; a sequence read back
// one way only) into two polynomial hashes modulo the prime 2^61 - 1,
// at keys drawn at random for each comparison. Two different sequences of at
// most n words get the same pair of values for at most n of the 2^61 - 1
// keys of each hash: a chance of (n / 2^61)^2, below 10^-21 for a table of
// 40 million words, whatever the difference is.

#include <array>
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
    // The rowid and `count` values SQLite hands a function.
    void AddRow(int64_t rowid, sqlite3_value** values, int count);

    int64_t rows() const { return m_rows; }
    bool operator==(const RowDigest& other) const;

private:
    void Bytes(const unsigned char* bytes, size_t size);
    void Value(int type, int64_t integer, double real, const void* bytes, size_t size);
    // Hashes the row's words, four a step: h k^4 + a k^3 + b k^2 + c k + d is
    // the value of one at a time, with a quarter of the multiplications
    // waiting on the one before.
    void HashRow();

    DigestKey m_key;
    std::array<uint64_t, 4> m_firstPowers{};  // k, k^2, k^3, k^4 of each key
    std::array<uint64_t, 4> m_secondPowers{};
    uint64_t m_first = 1;  // not 0: leading zero words count
    uint64_t m_second = 1;
    int64_t m_rows = 0;
    std::vector<uint64_t> m_words;  // the row being added; kept for its storage
};

}  // namespace gs::proof
