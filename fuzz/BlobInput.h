#pragma once
// How the blob fuzzer reads its input, shared with the seed writer and the
// regression tests: one byte choosing the layout, one byte for the unit code,
// the count as a little-endian int32, then the stored blob. Also the check
// every conversion result must pass.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conversion/LoadUnits.h"

namespace fuzzinput {

enum class BlobLayout : uint8_t { TrExercsSets = 0, HiExercsSets = 1, HiExercsPerf = 2 };

inline constexpr size_t kBlobHeaderBytes = 6;

inline std::vector<uint8_t> EncodeBlobInput(BlobLayout layout, uint8_t unit, int32_t count,
                                            std::span<const uint8_t> stored) {
    std::vector<uint8_t> input;
    input.push_back(static_cast<uint8_t>(layout));
    input.push_back(unit);
    const auto u = static_cast<uint32_t>(count);
    for (int shift = 0; shift < 32; shift += 8) input.push_back(static_cast<uint8_t>(u >> shift));
    input.insert(input.end(), stored.begin(), stored.end());
    return input;
}

struct BlobInput {
    BlobLayout layout = BlobLayout::TrExercsSets;
    gs::Unit unit = gs::Unit::Unknown;
    int32_t count = 0;
    // Empty with a null pointer when the input ends after the count, which is
    // what a NULL blob looks like to the passes.
    std::span<const uint8_t> stored;
};

// False when the input is too short to hold the fixed part.
inline bool DecodeBlobInput(std::span<const uint8_t> input, BlobInput& decoded) {
    if (input.size() < kBlobHeaderBytes) return false;
    decoded.layout = static_cast<BlobLayout>(input[0] % 3);
    decoded.unit = static_cast<gs::Unit>(input[1]);  // any code, known or not
    decoded.count = static_cast<int32_t>(
        static_cast<uint32_t>(input[2]) | static_cast<uint32_t>(input[3]) << 8 |
        static_cast<uint32_t>(input[4]) << 16 | static_cast<uint32_t>(input[5]) << 24);
    decoded.stored = input.size() > kBlobHeaderBytes ? input.subspan(kBlobHeaderBytes)
                                                     : std::span<const uint8_t>();
    return true;
}

namespace detail {

struct LayoutShape {
    int64_t headerBytes;
    int64_t fields;
    bool trailingWord;
};

inline int32_t StoredInt16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

inline int32_t ConvertedInt32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) |
                                static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Rebuilds the expected result from the layout alone, independently of the
// conversion's own code.
inline std::string CheckResult(const gs::ConvertedBlob& result, const LayoutShape& shape,
                               const BlobInput& input) {
    const auto stored = input.stored;
    const int32_t count = input.count;
    if (count < 0) {
        if (result.problem != gs::BlobProblem::NegativeCount) return "negative count accepted";
        return result.bytes.empty() ? "" : "refused row came with bytes";
    }
    const int64_t required = count == 0 ? 0 : shape.headerBytes + 2 * shape.fields * count;
    if (static_cast<int64_t>(stored.size()) < required) {
        if (result.problem != gs::BlobProblem::ShortBlob) return "short blob accepted";
        return result.bytes.empty() ? "" : "refused row came with bytes";
    }
    if (!result.ok()) return "a sound blob was refused";

    const int64_t expectedSize =
        2 * (shape.headerBytes + 2 * shape.fields * count) + (shape.trailingWord ? 4 : 0);
    if (static_cast<int64_t>(result.bytes.size()) != expectedSize) return "wrong converted size";

    size_t in = 0;
    size_t out = 0;
    if (shape.headerBytes > 0) {
        const bool present = stored.size() >= static_cast<size_t>(shape.headerBytes);
        if (ConvertedInt32(result.bytes, out) != (present ? StoredInt16(stored, 0) : 0))
            return "header changed";
        if (present) in += static_cast<size_t>(shape.headerBytes);
        out += 4;
    }
    for (int32_t set = 0; set < count; ++set) {
        for (int64_t field = 0; field < shape.fields; ++field) {
            const int32_t stored16 = StoredInt16(stored, in);
            const int32_t expected = field == 0 ? LoadToGrams(stored16, input.unit) : stored16;
            if (ConvertedInt32(result.bytes, out) != expected) return "wrong converted field";
            in += 2;
            out += 4;
        }
    }
    if (shape.trailingWord && ConvertedInt32(result.bytes, out) != 0)
        return "trailing word not zero";
    return "";
}

}  // namespace detail

// Converts the input with its layout's routine and checks the result; empty
// when it is right, otherwise what is wrong.
inline std::string ConvertAndCheck(const BlobInput& input) {
    switch (input.layout) {
        case BlobLayout::TrExercsSets:
            return detail::CheckResult(
                ConvertTrExercsSetData(input.stored, input.count, input.unit), {2, 3, false},
                input);
        case BlobLayout::HiExercsSets:
            return detail::CheckResult(
                ConvertHiExercsSetData(input.stored, input.count, input.unit), {0, 3, true}, input);
        case BlobLayout::HiExercsPerf:
            return detail::CheckResult(
                ConvertHiExercsPerfData(input.stored, input.count, input.unit), {0, 5, true},
                input);
    }
    return "unknown layout";
}

}  // namespace fuzzinput
