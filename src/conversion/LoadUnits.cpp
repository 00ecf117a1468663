/*
 * Turns stored loads into grams and widens the set-data blobs from 16-bit to 32-bit values. The
 * public blob functions differ only in the BlobLayout they pass on: ConvertInto does the checking
 * and writing for all of them, and Convert wraps it for callers who want a fresh result. Loads
 * inside blobs go through LoadToGrams, which always returns a number, while CheckedLoadToGrams
 * reports grams that do not fit. Nothing is kept between calls except what a caller's own buffer
 * holds.
 */
#include "LoadUnits.h"

#include <cstddef>
#include <limits>

namespace gs {

namespace {

constexpr double kKilogramsPerPound = 0.45359237;

// The float the pound rule truncates. The detour through single precision is
// deliberate: it is what makes 433 lb come out as 196406 g.
float PoundGramsAsFloat(int32_t value) {
    // For 433 lb the double is about 196405.996, which truncation alone would make 196405. Floats
    // of this size are 1/64 apart, so the nearest one is 196406.
    const double v = static_cast<double>(value) * kKilogramsPerPound * 1000.0 + 0.5;
    return static_cast<float>(v);
}

// Floats at or beyond these bounds would make the int conversion undefined.
constexpr float kFloatInt32Upper = 2147483648.0f;   // 2^31
constexpr float kFloatInt32Lower = -2147483648.0f;  // -2^31, itself representable

// The bounds are uneven because the largest int32 has no float of its own and rounds up to 2^31,
// which is already too big.
bool FloatFitsInt32(float f) {
    return f < kFloatInt32Upper && f >= kFloatInt32Lower;
}

int16_t ReadInt16(const uint8_t* p) {
    // Low byte first, put together byte by byte, so neither alignment nor the machine's byte order
    // matters. The bytes FE FF give 0xFFFE, which the signed cast turns into -2.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Writes low byte first and returns the position after the value, so that calls can be chained.
// The caller must have made room for four bytes.
uint8_t* WriteInt32(uint8_t* p, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
    return p + 4;
}

constexpr BlobLayout kLayoutA = LayoutOf(LoadKind::TrExercsSets);
constexpr BlobLayout kLayoutB = LayoutOf(LoadKind::HiExercsSets);
constexpr BlobLayout kLayoutC = LayoutOf(LoadKind::HiExercsPerfSets);

// Both refusals come before `out` is touched, so after one it may still hold the previous row's
// bytes. `stored` must not point into `out`, which is resized and written while the input is still
// being read.
gs::BlobProblem ConvertInto(const BlobLayout& layout, std::span<const uint8_t> stored,
                            int32_t count, Unit unit, std::vector<uint8_t>& out) {
    if (count < 0) return gs::BlobProblem::NegativeCount;
    const auto available = static_cast<int64_t>(stored.size());
    // A header that is never interpreted is not worth refusing a row with no sets.
    const bool headerPresent = layout.headerBytes > 0 && available >= layout.headerBytes;
    // Three sets in layout A need 2 + 3 * 6 = 20 bytes. StoredSize(0) would still ask for the
    // header, hence the separate case. Bytes beyond the required length are accepted and ignored.
    const int64_t required = count == 0 ? 0 : layout.StoredSize(count);
    if (available < required) return gs::BlobProblem::ShortBlob;

    // The count is now bounded by the blob's length, so these sizes are modest.
    const int64_t convertedSize = layout.ConvertedSize(count);
    // Keeps the buffer's capacity: a pass converts every row into the same one.
    out.resize(static_cast<size_t>(convertedSize));

    uint8_t* p = out.data();
    const uint8_t* in = stored.data();
    if (layout.headerBytes > 0) {
        p = WriteInt32(p, headerPresent ? ReadInt16(in) : 0);
        // A NULL blob has no pointer to step from, a short one no header to step over.
        if (headerPresent) in += layout.headerBytes;
    }
    // Only the first value of a set is a load; the others are widened unchanged. In kilograms
    // (100, 5, 3) becomes (100000, 5, 3).
    for (int32_t i = 0; i < count; ++i) {
        p = WriteInt32(p, LoadToGrams(ReadInt16(in), unit));
        in += 2;
        for (int f = 1; f < layout.fields; ++f) {
            p = WriteInt32(p, ReadInt16(in));
            in += 2;
        }
    }
    // The trailing word is zero: nothing in the stored blob corresponds to it.
    if (layout.trailingWord) WriteInt32(p, 0);
    return gs::BlobProblem::None;
}

gs::ConvertedBlob Convert(const BlobLayout& layout, std::span<const uint8_t> stored, int32_t count,
                          Unit unit) {
    gs::ConvertedBlob result;
    result.problem = ConvertInto(layout, stored, count, unit, result.bytes);
    if (!result.ok()) result.bytes.clear();
    return result;
}

}  // namespace

// These names become part of LogDescription's text, which Log rows are compared with, so they are
// more than display words.
std::string UnitName(Unit unit) {
    if (unit == Unit::Kilograms) return "kg";
    if (unit == Unit::Pounds) return "lb";
    return {};
}

Unit UnitFromSpelling(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Lowered by hand so that the locale has no say. The whole text must then match: " KGS " is
    // kilograms, "5 kg" is Unknown.
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::string_view kKilograms[] = {"kg", "kgs", "kilogram", "kilograms"};
    static constexpr std::string_view kPounds[] = {"lb", "lbs", "pound", "pounds"};
    for (std::string_view spelling : kKilograms)
        if (lower == spelling) return Unit::Kilograms;
    for (std::string_view spelling : kPounds)
        if (lower == spelling) return Unit::Pounds;
    return Unit::Unknown;
}

std::optional<int32_t> CheckedLoadToGrams(int32_t value, Unit unit) {
    if (unit == Unit::Kilograms) {
        // Multiplied in 64 bits so the product can be compared before it is narrowed: 2147483 kg
        // still fits, 2147484 kg does not.
        const int64_t grams = static_cast<int64_t>(value) * 1000;
        if (grams > std::numeric_limits<int32_t>::max() ||
            grams < std::numeric_limits<int32_t>::min())
            return std::nullopt;
        return static_cast<int32_t>(grams);
    }
    const float f = PoundGramsAsFloat(value);
    // This has to come before the cast, which is undefined for a float outside the int32 range.
    if (!FloatFitsInt32(f)) return std::nullopt;
    return static_cast<int32_t>(f);
}

const char* DescribeBlobProblem(BlobProblem problem) {
    switch (problem) {
        case BlobProblem::None:
            return "no problem";
        case BlobProblem::NegativeCount:
            return "negative count";
        case BlobProblem::ShortBlob:
            return "blob shorter than its count";
    }
    return "unknown problem";
}

// Four sets need 2 + 24 = 26 bytes. For a count of 0 this gives 2, although the conversion then
// accepts an empty blob.
int64_t StoredTrExercsSetDataSize(int32_t nOfSets) {
    return kLayoutA.StoredSize(nOfSets);
}
int64_t StoredHiExercsSetDataSize(int32_t nOfSets) {
    return kLayoutB.StoredSize(nOfSets);
}
int64_t StoredHiExercsPerfDataSize(int32_t perfNOfSets) {
    return kLayoutC.StoredSize(perfNOfSets);
}

int32_t LoadToGrams(int32_t value, Unit unit) {
    if (unit == gs::Unit::Kilograms) {
        // Same as 32-bit arithmetic for every 16-bit input; wraps instead of UB beyond.
        return static_cast<int32_t>(static_cast<int64_t>(value) * 1000);
    }
    // Beyond the range pounds stop at the nearest int32 limit, whereas kilograms wrap. No 16-bit
    // load gets near either case.
    const float f = PoundGramsAsFloat(value);
    if (f >= kFloatInt32Upper) return std::numeric_limits<int32_t>::max();
    if (f < kFloatInt32Lower) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

// A header of 1 and one set (100, 5, 3) in kilograms are 8 bytes stored and 16 converted: 1,
// 100000, 5, 3.
gs::ConvertedBlob ConvertTrExercsSetData(std::span<const uint8_t> stored, int32_t nOfSets,
                                         Unit unit) {
    return Convert(kLayoutA, stored, nOfSets, unit);
}

gs::ConvertedBlob ConvertHiExercsSetData(std::span<const uint8_t> stored, int32_t nOfSets,
                                         Unit unit) {
    return Convert(kLayoutB, stored, nOfSets, unit);
}

// The count must be the one that belongs to this blob, Perf_NOfSets in the pass's columns. One
// that is too small passes the length check and drops the remaining sets.
gs::ConvertedBlob ConvertHiExercsPerfData(std::span<const uint8_t> stored, int32_t perfNOfSets,
                                          Unit unit) {
    return Convert(kLayoutC, stored, perfNOfSets, unit);
}

// The next call with the same buffer overwrites these bytes, so a row's result must be used before
// the next row is converted.
gs::BlobProblem ConvertTrExercsSetDataInto(std::span<const uint8_t> stored, int32_t nOfSets,
                                           Unit unit, std::vector<uint8_t>& out) {
    return ConvertInto(kLayoutA, stored, nOfSets, unit, out);
}

gs::BlobProblem ConvertHiExercsSetDataInto(std::span<const uint8_t> stored, int32_t nOfSets,
                                           Unit unit, std::vector<uint8_t>& out) {
    return ConvertInto(kLayoutB, stored, nOfSets, unit, out);
}

gs::BlobProblem ConvertHiExercsPerfDataInto(std::span<const uint8_t> stored, int32_t perfNOfSets,
                                            Unit unit, std::vector<uint8_t>& out) {
    return ConvertInto(kLayoutC, stored, perfNOfSets, unit, out);
}

}  // namespace gs
