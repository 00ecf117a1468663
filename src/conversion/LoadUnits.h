#pragma once
// Load units, the gram rule, and the three set-data blob layouts.
//
// Never compile this with fast-math: the pound rule rounds through single
// precision on purpose, and the stored results depend on that exact rounding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

// The unit the stored loads are in. Unknown: the site's settings name no unit
// Gramshift knows. The numbers are the ones reports and `inspect --json` show.
enum class Unit : int32_t { Unknown = 0, Kilograms = 1, Pounds = 2 };
constexpr int32_t UnitNumber(Unit unit) {
    return static_cast<int32_t>(unit);
}

// "kg", "lb", or empty for Unknown.
std::string UnitName(Unit unit);

// The unit a spelling names, without regard to ASCII case or surrounding
// blanks: kg, kgs, kilogram, kilograms; lb, lbs, pound, pounds. Any other
// text, a blank one included, is Unit::Unknown.
Unit UnitFromSpelling(std::string_view text);

// The gram rule for one stored 16-bit load (every 16-bit value fits): kilograms
// times 1000; pounds through double, rounded to single precision, truncated.
// For inputs whose grams do not fit in 32 bits use CheckedLoadToGrams.
int32_t LoadToGrams(int32_t value, Unit unit);

// The same rule for any 32-bit scalar; nullopt when the grams do not fit in 32 bits.
std::optional<int32_t> CheckedLoadToGrams(int32_t value, Unit unit);

// Why a stored blob could not be converted. The caller leaves the row unchanged.
enum class BlobProblem {
    None,
    NegativeCount,  // the row's count is below zero
    ShortBlob,      // fewer bytes than the count requires (a NULL blob has none)
};

// Text used in the list of rows left unchanged, e.g. "blob shorter than its count".
const char* DescribeBlobProblem(BlobProblem problem);

struct ConvertedBlob {
    std::vector<uint8_t> bytes;  // empty unless problem is None
    BlobProblem problem = BlobProblem::None;
    bool ok() const { return problem == BlobProblem::None; }
};

// How a load is stored: a scalar, or one of the three set-data blob layouts.
enum class LoadKind {
    Scalar,           // an int32 load in grams
    TrExercsSets,     // layout A: header, N x (load, value, value)
    HiExercsSets,     // layout B: N x (load, value, value), trailing word
    HiExercsPerfSets  // layout C: P x (load, four values), trailing word
};

// A set-data blob as stored: an optional 16-bit header word, then `count` sets
// of `fields` int16 values, the load first. Converted, every int16 becomes an
// int32 (the header too) and a zero trailing word may follow. The one
// description of the layouts: the conversion writes by it, the proof and
// inspect read by it.
struct BlobLayout {
    int headerBytes;
    int fields;
    bool trailingWord;

    // Minimum stored length for `count` sets (count >= 0); a count of 0
    // needs no stored bytes at all (see layout A below).
    constexpr int64_t StoredSize(int64_t count) const { return headerBytes + count * 2 * fields; }
    constexpr int64_t ConvertedSize(int64_t count) const {
        return 2 * StoredSize(count) + (trailingWord ? 4 : 0);
    }
};

// The layout of a blob load; Scalar has none (all zeros).
constexpr BlobLayout LayoutOf(LoadKind kind) {
    switch (kind) {
        case LoadKind::TrExercsSets:
            return {2, 3, false};
        case LoadKind::HiExercsSets:
            return {0, 3, true};
        case LoadKind::HiExercsPerfSets:
            return {0, 5, true};
        case LoadKind::Scalar:
            break;
    }
    return {0, 0, false};
}

// Minimum stored lengths for a count (2 + 6N, 6N, 10P); count must be >= 0.
int64_t StoredTrExercsSetDataSize(int32_t nOfSets);
int64_t StoredHiExercsSetDataSize(int32_t nOfSets);
int64_t StoredHiExercsPerfDataSize(int32_t perfNOfSets);

// Layout A: header word and N sets of (load, value, value), int16 -> int32.
// Result: 4 + 12N bytes. Never reads past `stored`. With N = 0 a blob too short
// for the header is accepted and gives a header of 0.
ConvertedBlob ConvertTrExercsSetData(std::span<const uint8_t> stored, int32_t nOfSets, Unit unit);
// Layout B: N sets of (load, value, value), then a 4-byte trailing word of zeros.
// Result: 12N + 4 bytes.
ConvertedBlob ConvertHiExercsSetData(std::span<const uint8_t> stored, int32_t nOfSets, Unit unit);
// Layout C: P performed sets of (load, four values), then a 4-byte trailing word
// of zeros. Result: 20P + 4 bytes.
ConvertedBlob ConvertHiExercsPerfData(std::span<const uint8_t> stored, int32_t perfNOfSets,
                                      Unit unit);

// The same three conversions into a caller's buffer, whose capacity is reused
// from row to row. `out` holds the converted bytes when the result is None and
// is unspecified otherwise.
BlobProblem ConvertTrExercsSetDataInto(std::span<const uint8_t> stored, int32_t nOfSets, Unit unit,
                                       std::vector<uint8_t>& out);
BlobProblem ConvertHiExercsSetDataInto(std::span<const uint8_t> stored, int32_t nOfSets, Unit unit,
                                       std::vector<uint8_t>& out);
BlobProblem ConvertHiExercsPerfDataInto(std::span<const uint8_t> stored, int32_t perfNOfSets,
                                        Unit unit, std::vector<uint8_t>& out);

}  // namespace gs
