#pragma once
// How the blob fuzzer reads its input, shared with the seed writer so the
// seeds start from real stored rows: one byte choosing the layout, one byte
// for the unit code, the count as a little-endian int32, then the stored blob.

#include <cstdint>
#include <span>
#include <vector>

namespace fuzzinput {

enum class BlobLayout : uint8_t { TrExercsSets = 0, HiExercsSets = 1, HiExercsPerf = 2 };

inline constexpr size_t kBlobHeaderBytes = 6;

inline std::vector<uint8_t> EncodeBlobInput(BlobLayout layout, uint8_t unitCode, int32_t count,
                                            std::span<const uint8_t> stored) {
    std::vector<uint8_t> input;
    input.push_back(static_cast<uint8_t>(layout));
    input.push_back(unitCode);
    const auto u = static_cast<uint32_t>(count);
    for (int shift = 0; shift < 32; shift += 8) input.push_back(static_cast<uint8_t>(u >> shift));
    input.insert(input.end(), stored.begin(), stored.end());
    return input;
}

}  // namespace fuzzinput
