/*
 * Compares one converted load with the value it came from and returns the first mismatch as text,
 * or an empty string when they agree. CheckConvertedLoad sends scalar loads to CheckScalar and
 * refuses a negative set count before it hands blob loads to CheckBlob. CheckBlob takes the shape
 * of both blobs from LayoutOf, settles the sizes first, and then walks header, sets and trailing
 * word. The two read helpers do no bounds checks, so they rely on that order.
 */
#include "LoadCheck.h"

#include <string_view>

#include "conversion/LoadUnits.h"

namespace gs::cli {

namespace {

// Low byte first, then sign-extended through int16_t: the bytes FE FF give 0xFFFE, returned as -2.
// The caller must make sure that offset + 1 is inside the blob.
int32_t ReadInt16(std::string_view bytes, size_t offset) {
    const auto lo = static_cast<uint8_t>(bytes[offset]);
    const auto hi = static_cast<uint8_t>(bytes[offset + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int32_t ReadInt32(std::string_view bytes, size_t offset) {
    uint32_t value = 0;
    // Starts at the highest byte, so the first byte ends up lowest: 10 27 00 00 gives 0x2710,
    // which is 10000.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
    return static_cast<int32_t>(value);
}

// The same fields stand in the same order on both sides, 2 bytes each when stored and 4 bytes each
// when converted.
struct Layout {
    size_t storedHeader;     // bytes before set 0 in the stored blob
    size_t convertedHeader;  // bytes before set 0 in the converted blob
    size_t fields;           // int16 fields per set, the load first
    bool trailingWord;       // the converted blob ends in four zero bytes
};

Layout LayoutOf(LoadKind kind) {
    switch (kind) {
        case LoadKind::TrExercsSets:
            // With 2 sets the stored blob needs 2 + 2 * 3 * 2 = 14 bytes, and the converted one
            // has 4 + 2 * 3 * 4 = 28.
            return {2, 4, 3, false};
        case LoadKind::HiExercsSets:
            return {0, 0, 3, true};
        // Scalar never gets here, because CheckConvertedLoad handles it first. With 2 sets the
        // converted blob has 2 * 5 * 4 + 4 = 44 bytes.
        default:
            return {0, 0, 5, true};
    }
}

std::string CheckBlob(LoadKind kind, const Cell& before, const Cell& after, int32_t count,
                      int32_t unitCode) {
    if (after.type != SQLITE_BLOB) return "is " + Describe(after) + ", expected a blob";
    const Layout layout = LayoutOf(kind);
    // A negative count would wrap to a huge size here, which is why the caller turns it away
    // first.
    const size_t sets = static_cast<size_t>(count);
    const std::string_view stored = before.bytes;
    const std::string_view converted = after.bytes;
    const size_t expectedSize =
        layout.convertedHeader + sets * layout.fields * 4 + (layout.trailingWord ? 4 : 0);
    // The size must match exactly, and this also keeps every ReadInt32 below inside the blob. The
    // stored blob may be longer than its count needs; the extra bytes are not looked at.
    if (converted.size() != expectedSize) {
        return "is " + std::to_string(converted.size()) + " bytes, expected " +
               std::to_string(expectedSize) + " for " + std::to_string(count) + " sets";
    }
    // The row rule already refused blobs shorter than their count.
    if (stored.size() < layout.storedHeader + sets * layout.fields * 2)
        return "stored blob is shorter than its count";
    // The header is only widened from 16 to 32 bits, so its value must be the same on both sides.
    if (layout.storedHeader > 0 && ReadInt32(converted, 0) != ReadInt16(stored, 0)) {
        return "header is " + std::to_string(ReadInt32(converted, 0)) + ", expected " +
               std::to_string(ReadInt16(stored, 0));
    }
    for (size_t set = 0; set < sets; ++set) {
        for (size_t field = 0; field < layout.fields; ++field) {
            const int32_t old =
                ReadInt16(stored, layout.storedHeader + (set * layout.fields + field) * 2);
            const int32_t now =
                ReadInt32(converted, layout.convertedHeader + (set * layout.fields + field) * 4);
            // Only the first field of a set is a load and changes unit; the others must keep their
            // value in the wider form.
            const int32_t expected = field == 0 ? LoadToGrams(old, unitCode) : old;
            if (now != expected) {
                return "set " + std::to_string(set) + (field == 0 ? " load" : " value " +
                       std::to_string(field + 1)) + " is " + std::to_string(now) +
                       ", expected " + std::to_string(expected) + " (stored " +
                       std::to_string(old) + ")";
            }
        }
    }
    if (layout.trailingWord && ReadInt32(converted, expectedSize - 4) != 0)
        return "trailing word is not zero";
    return {};
}

std::string CheckScalar(const Cell& before, const Cell& after, int32_t unitCode) {
    // A NULL load reads as 0 and is written as 0.
    int64_t stored = 0;
    if (before.type != SQLITE_NULL) {
        if (!before.AsInteger()) return "stored value " + Describe(before) + " is not a whole number";
        stored = *before.AsInteger();
    }
    // Tested before the cast below, which would otherwise cut 4294967297 down to 1 and compare the
    // wrong number.
    if (stored < INT32_MIN || stored > INT32_MAX) return "stored value does not fit in 32 bits";
    const auto expected = CheckedLoadToGrams(static_cast<int32_t>(stored), unitCode);
    if (!expected) return "stored value has no 32-bit gram value";
    // Both sides are optionals, so a converted cell without an integer value compares unequal and
    // is reported instead of being dereferenced.
    if (after.AsInteger() != std::optional<int64_t>(*expected)) {
        return "is " + Describe(after) + ", expected " + std::to_string(*expected) +
               " (stored " + Describe(before) + ")";
    }
    return {};
}

}  // namespace

std::string CheckConvertedLoad(LoadKind kind, const Cell& before, const Cell& after,
                               int32_t count, int32_t unitCode) {
    if (kind == LoadKind::Scalar) return CheckScalar(before, after, unitCode);
    if (count < 0) return "negative set count";
    return CheckBlob(kind, before, after, count, unitCode);
}

}  // namespace gs::cli
