// The three set-data blob conversions on arbitrary bytes and counts. Beyond
// "no crash, no read past the blob" it checks the result against the layout:
// the refusal reasons, the converted size, and every converted field.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "BlobInput.h"
#include "conversion/LoadUnits.h"

namespace {

struct LayoutShape {
    int64_t headerBytes;
    int64_t fields;
    bool trailingWord;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "blob fuzzer: %s\n", what);
    std::abort();
}

int32_t StoredInt16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

int32_t ConvertedInt32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) |
                                static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void Check(const gs::ConvertedBlob& result, const LayoutShape& shape,
           std::span<const uint8_t> stored, int32_t count, int32_t unitCode) {
    if (count < 0) {
        if (result.problem != gs::BlobProblem::NegativeCount) Fail("negative count accepted");
        if (!result.bytes.empty()) Fail("refused row came with bytes");
        return;
    }
    const int64_t required = count == 0 ? 0 : shape.headerBytes + 2 * shape.fields * count;
    if (static_cast<int64_t>(stored.size()) < required) {
        if (result.problem != gs::BlobProblem::ShortBlob) Fail("short blob accepted");
        if (!result.bytes.empty()) Fail("refused row came with bytes");
        return;
    }
    if (!result.ok()) Fail("a sound blob was refused");

    const int64_t expectedSize =
        2 * (shape.headerBytes + 2 * shape.fields * count) + (shape.trailingWord ? 4 : 0);
    if (static_cast<int64_t>(result.bytes.size()) != expectedSize) Fail("wrong converted size");

    size_t in = 0;
    size_t out = 0;
    if (shape.headerBytes > 0) {
        const bool present = stored.size() >= static_cast<size_t>(shape.headerBytes);
        if (ConvertedInt32(result.bytes, out) != (present ? StoredInt16(stored, 0) : 0))
            Fail("header changed");
        if (present) in += static_cast<size_t>(shape.headerBytes);
        out += 4;
    }
    for (int32_t set = 0; set < count; ++set) {
        for (int64_t field = 0; field < shape.fields; ++field) {
            const int32_t stored16 = StoredInt16(stored, in);
            const int32_t expected = field == 0 ? LoadToGrams(stored16, unitCode) : stored16;
            if (ConvertedInt32(result.bytes, out) != expected) Fail("wrong converted field");
            in += 2;
            out += 4;
        }
    }
    if (shape.trailingWord && ConvertedInt32(result.bytes, out) != 0) Fail("trailing word not zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < fuzzinput::kBlobHeaderBytes) return 0;
    const uint8_t layout = data[0] % 3;
    const int32_t unitCode = data[1];
    const int32_t count = static_cast<int32_t>(
        static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8 |
        static_cast<uint32_t>(data[4]) << 16 | static_cast<uint32_t>(data[5]) << 24);
    // No bytes at all is what a NULL blob looks like: a null pointer.
    std::span<const uint8_t> stored;
    if (size > fuzzinput::kBlobHeaderBytes)
        stored = std::span<const uint8_t>(data + fuzzinput::kBlobHeaderBytes,
                                          size - fuzzinput::kBlobHeaderBytes);

    switch (static_cast<fuzzinput::BlobLayout>(layout)) {
        case fuzzinput::BlobLayout::TrExercsSets:
            Check(ConvertTrExercsSetData(stored, count, unitCode), {2, 3, false}, stored, count,
                  unitCode);
            break;
        case fuzzinput::BlobLayout::HiExercsSets:
            Check(ConvertHiExercsSetData(stored, count, unitCode), {0, 3, true}, stored, count,
                  unitCode);
            break;
        case fuzzinput::BlobLayout::HiExercsPerf:
            Check(ConvertHiExercsPerfData(stored, count, unitCode), {0, 5, true}, stored, count,
                  unitCode);
            break;
    }
    return 0;
}
