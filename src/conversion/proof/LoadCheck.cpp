/*
 * Works out which loads of a row convert and what they must become, both to judge a converted
 * value and to produce the expected one. LoadsToConvert settles the first question for a row as a
 * whole; CheckConvertedLoad and ExpectedConvertedLoad then answer the second from the same stored
 * cell, count and unit, and have to agree with each other. WholeValue and SetCount decide for all
 * of them what passes as a number. In a blob every 16-bit word widens to 32 bits, but only the
 * first field of each set changes its value. The checks return an empty string when all is right.
 */
#include "LoadCheck.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "conversion/LoadUnits.h"

namespace gs::proof {

namespace {

// Low byte first, signed: F4 01 gives 500 and FF FF gives -1. The cast to uint8_t matters because
// a plain char may be negative and would fill the high bits. The caller must make sure two bytes
// exist at offset.
int32_t ReadInt16(std::string_view bytes, size_t offset) {
    const auto lo = static_cast<uint8_t>(bytes[offset]);
    const auto hi = static_cast<uint8_t>(bytes[offset + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// Goes from the highest byte down, so the byte at offset ends up lowest.
int32_t ReadInt32(std::string_view bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return static_cast<int32_t>(value);
}

// No value means the load cannot be expressed in 32-bit grams. The range is tested before the
// cast, which would otherwise cut a large number down to an unrelated one.
std::optional<int32_t> ScalarGrams(const Cell& stored, Unit unit) {
    if (stored.type == SQLITE_NULL) return 0;
    const auto value = WholeValue(stored);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return CheckedLoadToGrams(static_cast<int32_t>(*value), unit);
}

// Needs a count of zero or more, as a negative one would become a huge size_t; CheckConvertedLoad
// refuses those first.
std::string CheckBlob(LoadKind kind, const Cell& before, const Cell& after, int32_t count,
                      Unit unit) {
    if (after.type != SQLITE_BLOB) return "is " + Describe(after) + ", expected a blob";
    const BlobLayout layout = LayoutOf(kind);
    const auto sets = static_cast<size_t>(count);
    const auto fields = static_cast<size_t>(layout.fields);
    const auto storedHeader = static_cast<size_t>(layout.headerBytes);
    const size_t convertedHeader = 2 * storedHeader;  // the header word as an int32
    const std::string_view stored = before.bytes;
    const std::string_view converted = after.bytes;
    // Counted here from the fields, not taken from the layout's own sizes.
    const size_t expectedSize = convertedHeader + sets * fields * 4 + (layout.trailingWord ? 4 : 0);
    // Example: a 2-byte header, 3 fields, a trailing word and 2 sets need 4 + 24 + 4 = 32 bytes,
    // from at least 2 + 12 = 14 stored ones. The exact match also keeps the reads of the converted
    // blob below within bounds.
    if (converted.size() != expectedSize) {
        return "is " + std::to_string(converted.size()) + " bytes, expected " +
               std::to_string(expectedSize) + " for " + std::to_string(count) + " sets";
    }
    // The row rule already refused blobs shorter than their count.
    if (stored.size() < storedHeader + sets * fields * 2)
        return "stored blob is shorter than its count";
    if (storedHeader > 0 && ReadInt32(converted, 0) != ReadInt16(stored, 0)) {
        return "header is " + std::to_string(ReadInt32(converted, 0)) + ", expected " +
               std::to_string(ReadInt16(stored, 0));
    }
    // Stored bytes past the counted sets are not looked at.
    for (size_t set = 0; set < sets; ++set) {
        for (size_t field = 0; field < fields; ++field) {
            const int32_t old = ReadInt16(stored, storedHeader + (set * fields + field) * 2);
            const int32_t now = ReadInt32(converted, convertedHeader + (set * fields + field) * 4);
            // Field 0 is the load and goes to grams; the others must come through with the same
            // number.
            const int32_t expected = field == 0 ? LoadToGrams(old, unit) : old;
            if (now != expected) {
                // Sets are numbered from 0 but values from 1, the load being value 1, so the field
                // after it is reported as "value 2".
                return "set " + std::to_string(set) +
                       (field == 0 ? " load" : " value " + std::to_string(field + 1)) + " is " +
                       std::to_string(now) + ", expected " + std::to_string(expected) +
                       " (stored " + std::to_string(old) + ")";
            }
        }
    }
    if (layout.trailingWord && ReadInt32(converted, expectedSize - 4) != 0)
        return "trailing word is not zero";
    return {};
}

std::string CheckScalar(const Cell& before, const Cell& after, Unit unit, Affinity affinity) {
    // A NULL load reads as 0 and is written as 0.
    const auto expected = ScalarGrams(before, unit);
    if (!expected) return "stored value " + Describe(before) + " has no 32-bit gram value";
    // Written as an INTEGER, which a column declared REAL or TEXT keeps as
    // 5000.0 or '5000'; any other form is wrong.
    bool right = false;
    // Storage class and content must both fit. For 5000 grams a TEXT column passes with '5000',
    // but not with '5000.0' or an INTEGER.
    switch (affinity) {
        case Affinity::Integer:
            right = after.type == SQLITE_INTEGER && after.integer == *expected;
            break;
        case Affinity::Real:
            // Exact equality works here because a double holds every 32-bit integer without
            // rounding.
            right = after.type == SQLITE_FLOAT && after.real == static_cast<double>(*expected);
            break;
        case Affinity::Text:
            right = after.type == SQLITE_TEXT && after.bytes == std::to_string(*expected);
            break;
    }
    if (!right) {
        return "is " + Describe(after) + ", expected " + std::to_string(*expected) + " (stored " +
               Describe(before) + ")";
    }
    return {};
}

// The counterpart of ReadInt32, low byte first: 500 is appended as F4 01 00 00.
void AppendInt32(std::string& bytes, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((bits >> shift) & 0xffU));
}

// A load without a count column and a NULL count both mean 0 sets, while no value means a count
// that cannot be used. Negative counts are passed on, so callers must test for them.
std::optional<int32_t> SetCount(const Cell* count) {
    if (count == nullptr || count->type == SQLITE_NULL) return 0;
    const auto value = WholeValue(*count);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(*value);
}

}  // namespace

// Reads a cell as a whole number without rounding or guessing: integer 12, real 12.0 and text "
// +12 " all give 12, while real 12.5, text "12.0", blobs and NULL give no value.
std::optional<int64_t> WholeValue(const Cell& cell) {
    if (cell.type == SQLITE_INTEGER) return cell.integer;
    if (cell.type == SQLITE_FLOAT) {
        const double r = cell.real;
        // Whole doubles in [-2^63, 2^63) are exactly the ones an int64 holds.
        if (!std::isfinite(r) || std::floor(r) != r || r < -0x1p63 || r >= 0x1p63)
            return std::nullopt;
        return static_cast<int64_t>(r);
    }
    if (cell.type != SQLITE_TEXT) return std::nullopt;
    std::string_view text = cell.bytes;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::string digits;
    // std::from_chars takes a minus but no plus, so the sign is removed and only a minus put back.
    // A second sign, as in "+-5", then fails the digit test.
    if (text.front() == '+' || text.front() == '-') {
        if (text.front() == '-') digits = "-";
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    digits += text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits beyond the 64-bit range report an error here and give no value, rather than a clipped
    // one.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Looks at one load by itself. False means the stored value stays as it is, not that it is wrong.
bool LoadConverts(LoadKind kind, const Cell& stored, const Cell* count, Unit unit) {
    if (kind == LoadKind::Scalar) return ScalarGrams(stored, unit).has_value();
    const auto sets = SetCount(count);
    if (!sets || *sets <= 0) return false;
    // Planned sets without data have nothing to convert; performed ones
    // without data cannot be converted. Either way the blob stays.
    if (stored.type == SQLITE_NULL || stored.bytes.empty()) return false;
    // A blob longer than its count needs still converts; a shorter one does not.
    return static_cast<int64_t>(stored.bytes.size()) >= LayoutOf(kind).StoredSize(*sets);
}

// The result runs parallel to loads. Two loops are needed because a HiExercsPerfSets load depends
// on whether a HiExercsSets load of the same row converts, and may stand before it.
std::vector<char> LoadsToConvert(const std::vector<RowLoad>& loads, Unit unit) {
    std::vector<char> converts(loads.size(), 0);
    bool plannedConverts = false;
    for (size_t i = 0; i < loads.size(); ++i) {
        converts[i] = LoadConverts(loads[i].kind, *loads[i].stored, loads[i].count, unit) ? 1 : 0;
        plannedConverts =
            plannedConverts || (loads[i].kind == LoadKind::HiExercsSets && converts[i]);
    }
    for (size_t i = 0; i < loads.size(); ++i) {
        // Example: planned sets convert and the performed count is 0 or NULL: LoadConverts said
        // no, and this turns it to yes. With a performed count of 2 and no data it stays no, and
        // an unusable count never equals 0.
        if (loads[i].kind == LoadKind::HiExercsPerfSets && plannedConverts &&
            SetCount(loads[i].count) == std::optional<int32_t>(0))
            converts[i] = 1;
    }
    return converts;
}

// Tells in which form a column keeps a whole number written to it, which is why several declared
// types share Integer.
Affinity AffinityOf(const std::string& declaredType) {
    std::string type = declaredType;
    for (char& c : type) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The first match wins, so the order of the tests matters: "FLOATING POINT" contains INT and
    // is Integer before FLOA is ever tried.
    const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
    // The engine's own order: INT first, then text, then none, then real.
    if (has("INT")) return Affinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
    if (has("BLOB") || type.empty()) return Affinity::Integer;  // kept as written
    if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
    return Affinity::Integer;  // NUMERIC keeps a whole number as an INTEGER
}

// Zero sets are let through: the blob must then consist of just the header and trailing word its
// layout has.
std::string CheckConvertedLoad(LoadKind kind, const Cell& before, const Cell& after,
                               const Cell* count, Unit unit, Affinity affinity) {
    if (kind == LoadKind::Scalar) return CheckScalar(before, after, unit, affinity);
    const auto sets = SetCount(count);
    if (!sets)
        return "set count " + (count ? Describe(*count) : std::string("NULL")) +
               " is not a 32-bit whole number";
    if (*sets < 0) return "negative set count";
    return CheckBlob(kind, before, after, *sets, unit);
}

// Builds the very cell that CheckConvertedLoad accepts, so a change to the layout or number rules
// in one has to be made in the other.
std::optional<Cell> ExpectedConvertedLoad(LoadKind kind, const Cell& before, const Cell* count,
                                          Unit unit, Affinity affinity) {
    if (kind == LoadKind::Scalar) {
        const auto grams = ScalarGrams(before, unit);
        if (!grams) return std::nullopt;
        switch (affinity) {
            case Affinity::Integer:
                return Cell{SQLITE_INTEGER, *grams, 0.0, {}};
            case Affinity::Real:
                return Cell{SQLITE_FLOAT, 0, static_cast<double>(*grams), {}};
            case Affinity::Text:
                return Cell{SQLITE_TEXT, 0, 0.0, std::to_string(*grams)};
        }
        return std::nullopt;
    }
    const auto sets = SetCount(count);
    if (!sets || *sets < 0) return std::nullopt;
    const BlobLayout layout = LayoutOf(kind);
    const auto setCount = static_cast<size_t>(*sets);
    const auto fields = static_cast<size_t>(layout.fields);
    const auto storedHeader = static_cast<size_t>(layout.headerBytes);
    const std::string_view stored = before.bytes;
    // A header of one 16-bit word is the only kind the check reads whole.
    if (storedHeader > 2 || stored.size() < storedHeader + setCount * fields * 2)
        return std::nullopt;
    Cell expected{SQLITE_BLOB, 0, 0.0, {}};
    // The last 4 bytes make room for a trailing word, whether or not the layout has one.
    expected.bytes.reserve(2 * storedHeader + setCount * fields * 4 + 4);
    if (storedHeader > 0) AppendInt32(expected.bytes, ReadInt16(stored, 0));
    for (size_t set = 0; set < setCount; ++set) {
        for (size_t field = 0; field < fields; ++field) {
            const int32_t old = ReadInt16(stored, storedHeader + (set * fields + field) * 2);
            // Example: fields 5 and 8, where the load comes to 5000 grams, are appended as 88 13
            // 00 00 and 08 00 00 00.
            AppendInt32(expected.bytes, field == 0 ? LoadToGrams(old, unit) : old);
        }
    }
    if (layout.trailingWord) AppendInt32(expected.bytes, 0);
    return expected;
}

}  // namespace gs::proof
