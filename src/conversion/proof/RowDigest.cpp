/*
 * Feeds rows as a stream of words into two hashes that run side by side with different keys. Both
 * AddRow overloads go through Value, so a row held in cells and the same row read from a statement
 * give equal digests. Intermediate hashes are only partly reduced for speed, and the comparison
 * finishes the reduction.
 */
#include "RowDigest.h"

#include <bit>
#include <cstring>
#include <random>

#include "TableRows.h"

namespace gs::proof {

namespace {

constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

// GCC's and Clang's 128-bit product, on every target they build for here.
__extension__ using Wide = unsigned __int128;

// Below 2^61 + 1 for inputs below 2^62; the comparison reduces fully.
uint64_t Fold(uint64_t value) {
    // Since 2^61 leaves remainder 1 modulo the prime, the bits above position 61 can simply be
    // added to the low ones: 2^61 + 5 folds to 6.
    return (value & kPrime) + (value >> 61);
}

uint64_t Reduced(uint64_t value) {
    value = Fold(value);
    return value >= kPrime ? value - kPrime : value;
}

// Factors below 2^62 give a product below 2^124, so the high part stays below 2^63 and its sum
// with the low part fits in 64 bits.
uint64_t MultiplyMod(uint64_t a, uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    const uint64_t low = static_cast<uint64_t>(product) & kPrime;
    const auto high = static_cast<uint64_t>(product >> 61);
    return Fold(low + high);
}

uint64_t RandomKey(std::random_device& source) {
    for (;;) {
        const uint64_t value = ((uint64_t{source()} << 32) | uint64_t{source()}) & kPrime;
        // Key 0 would erase the earlier words at each step, and key 1 would make the hash a plain
        // sum, blind to order. The prime itself is equivalent to 0.
        if (value > 1 && value < kPrime) return value;
    }
}

}  // namespace

DigestKey DigestKey::Random() {
    std::random_device source;
    return {RandomKey(source), RandomKey(source)};
}

RowDigest::RowDigest(DigestKey key)
    : m_key(key),
      m_squares{Reduced(MultiplyMod(key.first, key.first)),
                Reduced(MultiplyMod(key.second, key.second))} {}

void RowDigest::Word(uint64_t word) {
    m_first = Fold(MultiplyMod(m_first, m_key.first) + word);
    m_second = Fold(MultiplyMod(m_second, m_key.second) + word);
}

void RowDigest::Bytes(const unsigned char* bytes, size_t size) {
    // Seven bytes a word: below the prime, and fewer words to hash.
    const auto word = [bytes](size_t at) {
        uint64_t value = 0;
        // Eight bytes are loaded and the mask drops the top one; on a little-endian machine that
        // is the eighth, which the next word starts with.
        std::memcpy(&value, bytes + at, 8);
        return value & 0x00ffffffffffffffU;
    };
    // Two words a step, h k^2 + a k + b, the same value as one at a time,
    // with half the multiplications that wait for the one before.
    uint64_t first = m_first, second = m_second;
    size_t at = 0;
    // A step consumes 14 bytes but its second load reaches byte 15, hence the bound. For 24 bytes:
    // one double step takes 14, one single word 7, and the tail 3.
    for (; at + 15 <= size; at += 14) {
        const uint64_t a = word(at), b = word(at + 7);
        first = Fold(MultiplyMod(first, m_squares.first) + MultiplyMod(a, m_key.first) + b);
        second = Fold(MultiplyMod(second, m_squares.second) + MultiplyMod(a, m_key.second) + b);
    }
    m_first = first;
    m_second = second;
    for (; at + 8 <= size; at += 7) Word(word(at));
    if (at < size) {
        // Zero padding is unambiguous because Value has already hashed the length.
        uint64_t last = 0;  // at most seven bytes
        std::memcpy(&last, bytes + at, size - at);
        Word(last);
    }
}

void RowDigest::Value(int type, int64_t integer, double real, const void* bytes, size_t size) {
    Word(static_cast<uint64_t>(type));
    switch (type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const auto bits = type == SQLITE_INTEGER ? static_cast<uint64_t>(integer)
                                                     : std::bit_cast<uint64_t>(real);
            // Split in halves because a full 64-bit pattern can exceed the prime, where two
            // different values could reduce to the same word. Reals go in by bit pattern, so 0.0
            // and -0.0 differ.
            Word(bits & 0xffffffffU);
            Word(bits >> 32);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            Word(size);
            Bytes(static_cast<const unsigned char*>(bytes), size);
            break;
        }
        default:
            break;
    }
}

void RowDigest::AddRow(int64_t rowid, const std::vector<Cell>& cells) {
    ++m_rows;
    Value(SQLITE_INTEGER, rowid, 0.0, nullptr, 0);
    for (const Cell& cell : cells)
        Value(cell.type, cell.integer, cell.real, cell.bytes.data(), cell.bytes.size());
}

void RowDigest::AddRow(int64_t rowid, sqlite3_stmt* row, int first, int count) {
    ++m_rows;
    Value(SQLITE_INTEGER, rowid, 0.0, nullptr, 0);
    for (int column = first; column < first + count; ++column) {
        const int type = sqlite3_column_type(row, column);
        switch (type) {
            case SQLITE_INTEGER:
                Value(type, sqlite3_column_int64(row, column), 0.0, nullptr, 0);
                break;
            case SQLITE_FLOAT:
                Value(type, 0, sqlite3_column_double(row, column), nullptr, 0);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                // The text is fetched before its size, so that sqlite3_column_bytes counts the
                // UTF-8 form just returned. An empty blob comes back as a null pointer and is
                // hashed with length 0.
                const void* data = type == SQLITE_TEXT
                                       ? static_cast<const void*>(sqlite3_column_text(row, column))
                                       : sqlite3_column_blob(row, column);
                const int size = sqlite3_column_bytes(row, column);
                Value(type, 0, 0.0, data,
                      data != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
                break;
            }
            default:
                Value(type, 0, 0.0, nullptr, 0);
                break;
        }
    }
}

bool RowDigest::operator==(const RowDigest& other) const {
    // Digests made with different keys compare unequal even for identical rows, so both sides must
    // share one key. The hashes are reduced here because one remainder can be stored in two forms,
    // such as 0 and the prime.
    return m_rows == other.m_rows && m_key.first == other.m_key.first &&
           m_key.second == other.m_key.second && Reduced(m_first) == Reduced(other.m_first) &&
           Reduced(m_second) == Reduced(other.m_second);
}

}  // namespace gs::proof
