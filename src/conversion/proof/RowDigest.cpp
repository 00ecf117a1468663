/*
 * Turns rows into 61-bit words and runs them through two polynomial hashes, each with its own key.
 * Every AddRow overload clears the word buffer, lets Value append the rowid and then the row's
 * values, and calls HashRow, which carries the two running hashes on from the row before. Row
 * order therefore counts, and equal digests need the same keys. The running hashes are only partly
 * reduced; operator== reduces them fully.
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
    // Modulo this prime 2^61 equals 1, so the bits above the low 61 can simply be added to them:
    // 2^61 + 4 becomes 4 + 1 = 5, which is 2^61 + 4 less the prime.
    return (value & kPrime) + (value >> 61);
}

uint64_t Reduced(uint64_t value) {
    value = Fold(value);
    // One subtraction is enough, as a folded 64-bit value is at most the prime plus 7. The prime
    // itself becomes 0.
    return value >= kPrime ? value - kPrime : value;
}

// Takes factors slightly above the prime, as the running hashes can be; the result is congruent to
// the product but not fully reduced.
uint64_t MultiplyMod(uint64_t a, uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    const uint64_t low = static_cast<uint64_t>(product) & kPrime;
    const auto high = static_cast<uint64_t>(product >> 61);
    return Fold(low + high);
}

uint64_t RandomKey(std::random_device& source) {
    for (;;) {
        const uint64_t value = ((uint64_t{source()} << 32) | uint64_t{source()}) & kPrime;
        // 0 would wipe out all but the last word and 1 would make the hash a plain sum, blind to
        // order; the prime is 0 again. Drawing anew, rather than reducing, keeps the other values
        // equally likely.
        if (value > 1 && value < kPrime) return value;
    }
}

}  // namespace

DigestKey DigestKey::Random() {
    std::random_device source;
    return {RandomKey(source), RandomKey(source)};
}

std::array<uint64_t, 4> Powers(uint64_t key) {
    std::array<uint64_t, 4> powers{key};
    for (size_t i = 1; i < powers.size(); ++i) powers[i] = Reduced(MultiplyMod(powers[i - 1], key));
    return powers;
}

RowDigest::RowDigest(DigestKey key)
    : m_key(key), m_firstPowers(Powers(key.first)), m_secondPowers(Powers(key.second)) {}

void RowDigest::HashRow() {
    const uint64_t* const words = m_words.data();
    const size_t count = m_words.size();
    const auto step4 = [words](uint64_t h, const std::array<uint64_t, 4>& k, size_t at) {
        // Each product is below 2^61 + 4 and a word below 2^61: the sum fits.
        return Fold(MultiplyMod(h, k[3]) + MultiplyMod(words[at], k[2]) +
                    MultiplyMod(words[at + 1], k[1]) + MultiplyMod(words[at + 2], k[0]) +
                    words[at + 3]);
    };
    uint64_t first = m_first, second = m_second;
    size_t at = 0;
    // Six words take one step of four and two single ones. The grouping does not change the value
    // modulo the prime.
    for (; at + 4 <= count; at += 4) {
        first = step4(first, m_firstPowers, at);
        second = step4(second, m_secondPowers, at);
    }
    for (; at < count; ++at) {
        first = Fold(MultiplyMod(first, m_firstPowers[0]) + words[at]);
        second = Fold(MultiplyMod(second, m_secondPowers[0]) + words[at]);
    }
    m_first = first;
    m_second = second;
}

void RowDigest::Bytes(const unsigned char* bytes, size_t size) {
    // Seven bytes a word: below the prime, and fewer words to hash.
    size_t at = 0;
    // Eight bytes are loaded but seven used, so the loop needs eight left: 14 bytes give one word
    // here and one below, 8 bytes a word of seven and a word of one.
    for (; at + 8 <= size; at += 7) {
        uint64_t value = 0;
        std::memcpy(&value, bytes + at, 8);
        m_words.push_back(value & 0x00ffffffffffffffU);
    }
    if (at < size) {
        // The unused high bytes stay zero. Trailing zero bytes in the value are still told apart,
        // because Value has written the size first.
        uint64_t last = 0;  // at most seven bytes
        std::memcpy(&last, bytes + at, size - at);
        m_words.push_back(last);
    }
}

void RowDigest::Value(int type, int64_t integer, double real, const void* bytes, size_t size) {
    // A tag in the low three bits of the first word says what the word holds
    // and how many follow: SQLite's types 1 to 5, and kWideInteger.
    constexpr uint64_t kWideInteger = 6;
    // Adding 2^57 makes the payload 0 to 2^58 - 1, so with three tag bits the word stays below
    // 2^61 - 1. The integer 5 becomes (2^57 + 5) * 8 + 1.
    constexpr int64_t kNarrow = int64_t{1} << 57;  // one word holds -2^57 to 2^57 - 1
    const auto tagged = [](uint64_t tag, uint64_t payload) { return (payload << 3) | tag; };
    const auto tag = static_cast<uint64_t>(type);
    switch (type) {
        case SQLITE_INTEGER:
            if (integer >= -kNarrow && integer < kNarrow) {  // most are: one word
                m_words.push_back(tagged(tag, static_cast<uint64_t>(integer + kNarrow)));
                break;
            }
            m_words.push_back(tagged(kWideInteger, static_cast<uint64_t>(integer) & 0xffffffffU));
            m_words.push_back(static_cast<uint64_t>(integer) >> 32);
            break;
        case SQLITE_FLOAT: {
            // The exact bits are hashed, so 0.0 and -0.0 differ, and the tag keeps 5000.0 apart
            // from the integer 5000.
            const auto bits = std::bit_cast<uint64_t>(real);
            m_words.push_back(tagged(tag, bits & 0xffffffffU));
            m_words.push_back(bits >> 32);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            m_words.push_back(tagged(tag, size));  // SQLite's values are below 2^31 bytes
            Bytes(static_cast<const unsigned char*>(bytes), size);
            break;
        default:
            m_words.push_back(tagged(tag, 0));
            break;
    }
}

void RowDigest::AddRow(int64_t rowid, const std::vector<Cell>& cells) {
    ++m_rows;
    m_words.clear();
    Value(SQLITE_INTEGER, rowid, 0.0, nullptr, 0);
    for (const Cell& cell : cells)
        Value(cell.type, cell.integer, cell.real, cell.bytes.data(), cell.bytes.size());
    HashRow();
}

// Must append the same words as the other overloads for the same row, or digests taken through
// different ones could not be compared.
void RowDigest::AddRow(int64_t rowid, sqlite3_stmt* row, int first, int count) {
    ++m_rows;
    m_words.clear();
    Value(SQLITE_INTEGER, rowid, 0.0, nullptr, 0);
    for (int column = first; column < first + count; ++column) {
        const ColumnValue value = ReadColumn(row, column);
        // Copies the value's bytes into the word buffer before the next column is read.
        Value(value.type, value.integer, value.real, value.bytes, value.size);
    }
    HashRow();
}

void RowDigest::AddRow(int64_t rowid, sqlite3_value** values, int count) {
    ++m_rows;
    m_words.clear();
    Value(SQLITE_INTEGER, rowid, 0.0, nullptr, 0);
    for (int i = 0; i < count; ++i) {
        const ColumnValue value = ReadValue(values[i]);
        Value(value.type, value.integer, value.real, value.bytes, value.size);
    }
    HashRow();
}

bool RowDigest::operator==(const RowDigest& other) const {
    // Equal rows hashed under different keys compare unequal. Both sides are reduced because a
    // running hash may stand at the prime or just above it, where it means 0 or a small number.
    return m_rows == other.m_rows && m_key.first == other.m_key.first &&
           m_key.second == other.m_key.second && Reduced(m_first) == Reduced(other.m_first) &&
           Reduced(m_second) == Reduced(other.m_second);
}

}  // namespace gs::proof
