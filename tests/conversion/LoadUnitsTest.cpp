/*
 * Checks the conversion of training loads to whole grams, from single values up to whole set
 * blobs. The scalar tests pin the pound and kilogram rules and the int32 limits, and the blob
 * tests then expect the same gram values as little-endian bytes, so 433 lb appears first as 196406
 * and later as 36 FF 02 00. Three blob layouts go through converters with one common signature,
 * which lets a constant table drive the tests on lengths, short blobs and bad counts over all of
 * them. No test changes shared state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "conversion/LoadUnits.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr gs::Unit kKg = gs::Unit::Kilograms;
constexpr gs::Unit kLb = gs::Unit::Pounds;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// ---------------------------------------------------------------------------
// The gram rule

struct GramCase {
    int32_t value;
    gs::Unit unit;
    // Expected result in whole grams, signed like the input.
    int32_t grams;
};

TEST(LoadToGrams, WorkedValues) {
    // The pound results follow from value * 453.59237 + 0.5, brought to single precision and then
    // cut toward zero: 1 lb is 454.09 and gives 454, while -1 lb is -453.09 and gives -453. The
    // added half therefore rounds positive loads to nearest but pulls negative ones toward zero.
    // Kilograms are a plain product with 1000.
    const GramCase cases[] = {
        {0, kLb, 0},
        {1, kLb, 454},
        {2, kLb, 907},
        {10, kLb, 4536},
        {100, kLb, 45359},
        {220, kLb, 99790},
        {433, kLb, 196406},  // single precision lifts it from 196405
        {1000, kLb, 453592},
        {20000, kLb, 9071848},  // single precision lifts it from 9071847
        {32767, kLb, 14862862},
        {-1, kLb, -453},  // truncated toward zero, not rounded
        {-2, kLb, -906},
        {-32768, kLb, -14863314},
        {0, kKg, 0},
        {1, kKg, 1000},
        {-1, kKg, -1000},
        {32767, kKg, 32767000},
        {-32768, kKg, -32768000},
        // Any code but kilograms is pounds.
        {1, gs::Unit::Unknown, 454},
        {433, gs::Unit::Unknown, 196406},
        {1, static_cast<gs::Unit>(3), 454},
        {-1, static_cast<gs::Unit>(-1), -453},
    };
    for (const auto& c : cases) {
        // The unit is printed as a number because the table holds codes such as 3 and -1, for
        // which UnitName gives an empty text.
        EXPECT_EQ(gs::LoadToGrams(c.value, c.unit), c.grams)
            << "value " << c.value << " unit " << gs::UnitNumber(c.unit);
    }
}

// The single-precision step must change exactly the inputs it is known to
// change: a double-only rule would be one gram lower from 433 on, for 10219
// of the non-negative 16-bit values.
TEST(LoadToGrams, SinglePrecisionStepMattersWhereExpected) {
    // -1 stands for "none found yet". As v rises from 0, the first difference met is also the
    // smallest.
    int32_t smallestChanged = -1;
    int changed = 0;
    for (int32_t v = 0; v <= 32767; ++v) {
        // The same rule carried out in double alone. For 433 it reaches 196405.996 and is cut to
        // 196405, whereas the nearest float to that sum is 196406.0, so the real rule gives one
        // gram more.
        const double doubleOnly = std::trunc(static_cast<double>(v) * 0.45359237 * 1000.0 + 0.5);
        const int32_t grams = gs::LoadToGrams(v, kLb);
        if (grams != static_cast<int32_t>(doubleOnly)) {
            // A difference may only be one gram upward. The assertion stops at the first value
            // that breaks this, since the two totals after the loop would then mean nothing.
            ASSERT_EQ(grams, static_cast<int32_t>(doubleOnly) + 1) << "value " << v;
            if (smallestChanged < 0) smallestChanged = v;
            ++changed;
        }
    }
    // Both totals are exact, so a change to the order of the arithmetic or to the place of the
    // float step shows here even if the worked values still pass.
    EXPECT_EQ(smallestChanged, 433);
    EXPECT_EQ(changed, 10219);
}

// Stored loads are 16 bits wide, so this range covers each load a blob can hold. Inside it the
// checked and the unchecked rule must be interchangeable: the largest size, 32768 kg, is only
// 32768000 g and lies far within int32.
TEST(LoadToGrams, AgreesWithCheckedRuleForEvery16BitInput) {
    for (const gs::Unit unit : {kKg, kLb, gs::Unit::Unknown}) {
        for (int32_t v = -32768; v <= 32767; ++v) {
            // The value must be known to exist before it is dereferenced below. Fatal assertions
            // also end the test at the first mismatch instead of printing one for each of the many
            // inputs.
            const std::optional<int32_t> checked = gs::CheckedLoadToGrams(v, unit);
            ASSERT_TRUE(checked.has_value()) << "value " << v << " unit " << gs::UnitNumber(unit);
            ASSERT_EQ(*checked, gs::LoadToGrams(v, unit))
                << "value " << v << " unit " << gs::UnitNumber(unit);
        }
    }
}

TEST(LoadToGrams, OutOfRangeScalarsSaturateForPounds) {
    // A pound result outside int32 is clamped to the nearer end. 4734391 lb is the smallest
    // positive value affected: its sum, about 2147483634.7, becomes the float 2147483648, one
    // above the largest int32.
    EXPECT_EQ(gs::LoadToGrams(kInt32Max, kLb), kInt32Max);
    EXPECT_EQ(gs::LoadToGrams(kInt32Min, kLb), kInt32Min);
    EXPECT_EQ(gs::LoadToGrams(4734391, kLb), kInt32Max);
    // Kilograms beyond the range only have to stay clear of undefined behaviour.
    (void)gs::LoadToGrams(kInt32Max, kKg);
    (void)gs::LoadToGrams(kInt32Min, kKg);
}

struct CheckedCase {
    int32_t value;
    gs::Unit unit;
    // Empty when the result does not fit in an int32, where LoadToGrams would still return some
    // number.
    std::optional<int32_t> grams;
};

TEST(CheckedLoadToGrams, Limits) {
    // The kilogram limit comes from the product alone: 2147483 * 1000 fits below 2147483647 and
    // 2147484 * 1000 does not. For pounds the float decides, and floats just below 2^31 lie 128
    // apart, which is why 4734390 lb gives 2147483136 and not the 2147483181 of exact arithmetic.
    // The range is lopsided, since -2^31 is an int32 and 2^31 is not.
    const CheckedCase cases[] = {
        {2147483, kKg, 2147483000},
        {2147484, kKg, std::nullopt},
        {-2147483, kKg, -2147483000},
        {-2147484, kKg, std::nullopt},
        {kInt32Max, kKg, std::nullopt},
        {kInt32Min, kKg, std::nullopt},
        {4734390, kLb, 2147483136},
        {4734391, kLb, std::nullopt},  // its float is exactly 2^31
        {-4734391, kLb, kInt32Min},    // its float is exactly -2^31, which fits
        {-4734392, kLb, std::nullopt},
        {kInt32Max, kLb, std::nullopt},
        {kInt32Min, kLb, std::nullopt},
        {100000, kLb, 45359236},  // 45359237.5 lands on the float 45359236
        {4734391, gs::Unit::Unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing the optionals themselves covers both outcomes: an empty one equals only
        // another empty one, so a number where none is expected fails too.
        EXPECT_EQ(gs::CheckedLoadToGrams(c.value, c.unit), c.grams)
            << "value " << c.value << " unit " << gs::UnitNumber(c.unit);
    }
}

// Only the two real units have a name. Unknown and codes outside the enum give an empty text,
// although LoadToGrams treats them as pounds.
TEST(UnitName, NamesTheTwoUnits) {
    EXPECT_EQ(gs::UnitName(gs::Unit::Kilograms), "kg");
    EXPECT_EQ(gs::UnitName(gs::Unit::Pounds), "lb");
    EXPECT_EQ(gs::UnitName(gs::Unit::Unknown), "");
    EXPECT_EQ(gs::UnitName(static_cast<gs::Unit>(3)), "");
}

TEST(UnitFromSpelling, KnowsEightSpellingsWhateverTheirCaseAndBlanks) {
    struct Case {
        const char* text;
        gs::Unit unit;
    };
    // Blanks, tabs and line ends are ignored around a spelling but not within it: " kg " is
    // kilograms and "k g" is unknown. The match is on the whole word, so "kilo", "kgs." and "lb
    // kg" fail although each begins with something familiar.
    const Case cases[] = {
        {"kg", kKg},
        {"Kgs", kKg},
        {"kilogram", kKg},
        {"KiloGrams", kKg},
        {" kg ", kKg},
        {"\tkg\r\n", kKg},
        {"lb", kLb},
        {"Lb", kLb},
        {"lbs", kLb},
        {"pound", kLb},
        {"Pounds", kLb},
        // Each spelling in capitals (KILOGRAM holds 'A', the first capital letter).
        {"KG", kKg},
        {"KGS", kKg},
        {"KILOGRAM", kKg},
        {"KILOGRAMS", kKg},
        {"LB", kLb},
        {"LBS", kLb},
        {"POUND", kLb},
        {"POUNDS", kLb},
        {"  pounds\t", kLb},
        // Not a spelling of either: the unit is unknown, never assumed.
        {"", gs::Unit::Unknown},
        {"   ", gs::Unit::Unknown},
        {"Nm", gs::Unit::Unknown},
        {"N", gs::Unit::Unknown},
        {"hg", gs::Unit::Unknown},
        {"k g", gs::Unit::Unknown},
        {"l b", gs::Unit::Unknown},
        {"stone", gs::Unit::Unknown},
        {"kgs.", gs::Unit::Unknown},
        {"lb kg", gs::Unit::Unknown},
        {"g", gs::Unit::Unknown},
        {"gram", gs::Unit::Unknown},
        {"kilo", gs::Unit::Unknown},
        {"\"lb\"", gs::Unit::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gs::UnitFromSpelling(c.text), c.unit) << "'" << c.text << "'";
}

// ---------------------------------------------------------------------------
// Stored sizes and problem texts

TEST(StoredSizes, FollowTheCounts) {
    // Layout A stores a 2-byte header and 6 bytes a set, so 3 sets take 2 + 18 = 20 bytes. Layout
    // B has the 6 bytes without a header, and layout C stores 10 bytes a set.
    EXPECT_EQ(gs::StoredTrExercsSetDataSize(0), 2);
    EXPECT_EQ(gs::StoredTrExercsSetDataSize(3), 20);
    EXPECT_EQ(gs::StoredHiExercsSetDataSize(0), 0);
    EXPECT_EQ(gs::StoredHiExercsSetDataSize(3), 18);
    EXPECT_EQ(gs::StoredHiExercsPerfDataSize(0), 0);
    EXPECT_EQ(gs::StoredHiExercsPerfDataSize(3), 30);
    // No 32-bit overflow for the largest count.
    EXPECT_EQ(gs::StoredTrExercsSetDataSize(kInt32Max), int64_t{12884901884});
    // 6 * 2147483647 and, below, 10 * 2147483647 need more than 32 bits, so the product has to be
    // formed in 64 bits and not widened afterwards.
    EXPECT_EQ(gs::StoredHiExercsSetDataSize(kInt32Max), int64_t{12884901882});
    EXPECT_EQ(gs::StoredHiExercsPerfDataSize(kInt32Max), int64_t{21474836470});
}

TEST(DescribeBlobProblem, GivesDistinctTexts) {
    // The wording is left free. What must hold is that each problem has a text and that neither
    // can be mistaken for the other or for the text of None.
    const std::string negative = gs::DescribeBlobProblem(gs::BlobProblem::NegativeCount);
    const std::string shortBlob = gs::DescribeBlobProblem(gs::BlobProblem::ShortBlob);
    EXPECT_FALSE(negative.empty());
    EXPECT_FALSE(shortBlob.empty());
    EXPECT_NE(negative, shortBlob);
    EXPECT_NE(negative, gs::DescribeBlobProblem(gs::BlobProblem::None));
}

// ---------------------------------------------------------------------------
// Blob layouts. Expected bytes are written out by hand.

// clang-format off

using Converter = gs::ConvertedBlob (*)(std::span<const uint8_t>, int32_t, gs::Unit);

// One row for each blob layout, so that a test can run over all of them. The name serves only to
// tell the layouts apart in failure messages.
struct LayoutInfo {
    const char* name;
    Converter convert;
    // Bytes a blob must at least hold for a given number of sets; longer blobs are accepted.
    int64_t (*storedSize)(int32_t);
    // Exact length of the result, written out here on its own so that it checks the converters and
    // does not repeat them.
    int64_t (*convertedSize)(int64_t);
};

// Each 16-bit value becomes 32 bits wide, so a set grows from 6 to 12 bytes in A and B and from 10
// to 20 in C. The remaining 4 bytes are the widened header in front for A and a zero word at the
// end for B and C.
const LayoutInfo kLayouts[] = {
    {"A", &gs::ConvertTrExercsSetData, &gs::StoredTrExercsSetDataSize,
     [](int64_t n) { return 4 + 12 * n; }},
    {"B", &gs::ConvertHiExercsSetData, &gs::StoredHiExercsSetDataSize,
     [](int64_t n) { return 12 * n + 4; }},
    {"C", &gs::ConvertHiExercsPerfData, &gs::StoredHiExercsPerfDataSize,
     [](int64_t n) { return 20 * n + 4; }},
};

TEST(SetDataA, ConvertsHeaderLoadsAndValues) {
    // Only the first value of each set is a load. The header and the other two are widened with
    // their sign and must not be scaled, which is why the second set repeats -32768 as load and as
    // last value: one becomes -32768000, the other stays.
    const Bytes stored = {
        0xFF, 0xFF,  // header -1
        0x64, 0x00,  // 100 kg
        0xFB, 0xFF,  // -5
        0x03, 0x00,  // 3
        0x00, 0x80,  // -32768 kg
        0xFF, 0x7F,  // 32767
        0x00, 0x80,  // -32768
    };
    const Bytes expected = {
        0xFF, 0xFF, 0xFF, 0xFF,  // header -1
        0xA0, 0x86, 0x01, 0x00,  // 100000 g
        0xFB, 0xFF, 0xFF, 0xFF,  // -5
        0x03, 0x00, 0x00, 0x00,  // 3
        0x00, 0x00, 0x0C, 0xFE,  // -32768000 g
        0xFF, 0x7F, 0x00, 0x00,  // 32767
        0x00, 0x80, 0xFF, 0xFF,  // -32768
    };
    const gs::ConvertedBlob result = gs::ConvertTrExercsSetData(stored, 2, kKg);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes, expected);
}

TEST(SetDataA, ConvertsPoundsAndDropsStrayBytes) {
    // 433 lb is a load for which the single-precision step matters, so this also shows that the
    // blob path uses the same gram rule as LoadToGrams.
    Bytes stored = {
        0x07, 0x00,  // header 7
        0xB1, 0x01,  // 433 lb
        0x0A, 0x00,  // 10
        0x01, 0x00,  // 1
    };
    // The count, not the blob's length, says how much is read: one set uses 8 bytes, and the ten
    // that follow would have room for another set but must leave no trace in the result.
    stored.insert(stored.end(), 10, 0xEE);  // ten stray bytes
    const Bytes expected = {
        0x07, 0x00, 0x00, 0x00,  // header 7
        0x36, 0xFF, 0x02, 0x00,  // 196406 g
        0x0A, 0x00, 0x00, 0x00,  // 10
        0x01, 0x00, 0x00, 0x00,  // 1
    };
    const gs::ConvertedBlob result = gs::ConvertTrExercsSetData(stored, 1, kLb);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes, expected);
}

TEST(SetDataB, ConvertsSetsAndAddsZeroTrailingWord) {
    const Bytes stored = {
        0x01, 0x00, 0x0A, 0x00, 0xFB, 0xFF,  // 1 lb, 10, -5
        0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80,  // -1 lb, 32767, -32768
        0x99, 0x99,                          // stray
    };
    // The last four bytes have no counterpart in the stored data. The stray 0x99 bytes lie where a
    // trailing word might be looked for, so copying them instead of writing zeros would fail here.
    const Bytes expected = {
        0xC6, 0x01, 0x00, 0x00,  // 454 g
        0x0A, 0x00, 0x00, 0x00,  // 10
        0xFB, 0xFF, 0xFF, 0xFF,  // -5
        0x3B, 0xFE, 0xFF, 0xFF,  // -453 g
        0xFF, 0x7F, 0x00, 0x00,  // 32767
        0x00, 0x80, 0xFF, 0xFF,  // -32768
        0x00, 0x00, 0x00, 0x00,  // trailing word
    };
    // The unknown unit is converted as pounds too.
    for (const gs::Unit unit : {kLb, gs::Unit::Unknown}) {
        const gs::ConvertedBlob result = gs::ConvertHiExercsSetData(stored, 2, unit);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.bytes, expected) << "unit " << gs::UnitNumber(unit);
    }
}

TEST(SetDataC, ConvertsPerformedSetsAndAddsZeroTrailingWord) {
    // A set in this layout has five values, and again only the first is a load. With nonzero
    // values in the other four, a swapped or scaled one shows up.
    const Bytes stored = {
        0x00, 0x80,  // -32768 kg
        0xFF, 0xFF,  // -1
        0x02, 0x00,  // 2
        0xFB, 0xFF,  // -5
        0x34, 0x12,  // 0x1234
        0xAB,        // one stray byte
    };
    const Bytes expected = {
        0x00, 0x00, 0x0C, 0xFE,  // -32768000 g
        0xFF, 0xFF, 0xFF, 0xFF,  // -1
        0x02, 0x00, 0x00, 0x00,  // 2
        0xFB, 0xFF, 0xFF, 0xFF,  // -5
        0x34, 0x12, 0x00, 0x00,  // 0x1234
        0x00, 0x00, 0x00, 0x00,  // trailing word
    };
    const gs::ConvertedBlob result = gs::ConvertHiExercsPerfData(stored, 1, kKg);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes, expected);
}

TEST(SetDataC, PoundsExtremes) {
    // The two ends of the 16-bit range, in pounds. Their sizes differ by more than one pound's
    // worth of rounding, 14862862 against 14863314, because the added half works against the sign
    // of the negative one.
    const Bytes stored = {
        0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0,  // 32767 lb
        0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0,  // -32768 lb
    };
    const Bytes expected = {
        0x0E, 0xCA, 0xE2, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 14862862
        0x2E, 0x34, 0x1D, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // -14863314
        0, 0, 0, 0,  // trailing word
    };
    const gs::ConvertedBlob result = gs::ConvertHiExercsPerfData(stored, 2, kLb);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes, expected);
}

// clang-format on

TEST(SetDataAllLayouts, CountZeroGivesFourZeroBytesEvenWithoutStoredBytes) {
    const Bytes stray = {0x11, 0x22, 0x33};
    for (const auto& layout : kLayouts) {
        // No pointer and no length: with a count of zero this is valid input, not a short blob,
        // even for layout A, whose stored size for zero sets is 2.
        const gs::ConvertedBlob fromNull = layout.convert({}, 0, kKg);
        ASSERT_TRUE(fromNull.ok()) << layout.name;
        EXPECT_EQ(fromNull.bytes, Bytes(4, 0)) << layout.name;

        // The same emptiness, but with a real pointer and three readable bytes behind it. A
        // converter that looked at the pointer instead of the length would pick up 0x11 0x22 as
        // layout A's header.
        const gs::ConvertedBlob fromEmpty =
            layout.convert(std::span<const uint8_t>(stray.data(), 0), 0, kLb);
        ASSERT_TRUE(fromEmpty.ok()) << layout.name;
        EXPECT_EQ(fromEmpty.bytes, Bytes(4, 0)) << layout.name;
    }
    // Stray bytes after nothing: only layout A takes a header from them.
    EXPECT_EQ(gs::ConvertTrExercsSetData(stray, 0, kKg).bytes, (Bytes{0x11, 0x22, 0x00, 0x00}));
    // Layouts B and C have no header, so with zero sets the stray bytes are ignored and only the
    // zero trailing word remains.
    EXPECT_EQ(gs::ConvertHiExercsSetData(stray, 0, kKg).bytes, Bytes(4, 0));
    EXPECT_EQ(gs::ConvertHiExercsPerfData(stray, 0, kKg).bytes, Bytes(4, 0));
}

TEST(SetDataAllLayouts, ExactAndOverlongBlobsGiveExactConvertedLengths) {
    for (const auto& layout : kLayouts) {
        for (const int32_t count : {1, 2, 8}) {
            // For a count of 8 this gives 50, 48 and 80 bytes, which must convert to 100, 100 and
            // 164.
            const auto exact = static_cast<size_t>(layout.storedSize(count));
            for (const size_t extra : {size_t{0}, size_t{1}, size_t{10}}) {
                // Heap buffer of exactly this size, so a read past it is caught by ASan.
                const Bytes stored(exact + extra, 0x01);
                const gs::ConvertedBlob result = layout.convert(stored, count, kLb);
                ASSERT_TRUE(result.ok()) << layout.name << " count " << count;
                // The extra bytes must not change the length: ten more would hold a further set in
                // every layout, yet the count still decides.
                EXPECT_EQ(static_cast<int64_t>(result.bytes.size()), layout.convertedSize(count))
                    << layout.name << " count " << count << " extra " << extra;
            }
        }
    }
}

TEST(SetDataAllLayouts, ShortBlobsAreRefusedWithoutReadingPastThem) {
    for (const auto& layout : kLayouts) {
        for (const int32_t count : {1, 2, 8}) {
            const auto exact = static_cast<size_t>(layout.storedSize(count));
            // One byte less than needed is the closest miss. The counts start at 1 because layouts
            // B and C need 0 bytes for zero sets, and 0 - 1 would wrap around in size_t.
            const Bytes oneShort(exact - 1, 0x01);
            const gs::ConvertedBlob shortResult = layout.convert(oneShort, count, kKg);
            EXPECT_EQ(shortResult.problem, gs::BlobProblem::ShortBlob)
                << layout.name << " count " << count;
            // A refused blob must give no bytes at all, so a caller cannot take a partly converted
            // result for a whole one.
            EXPECT_TRUE(shortResult.bytes.empty());
            EXPECT_FALSE(shortResult.ok());

            const gs::ConvertedBlob nullResult = layout.convert({}, count, kKg);
            EXPECT_EQ(nullResult.problem, gs::BlobProblem::ShortBlob)
                << layout.name << " count " << count;
            EXPECT_TRUE(nullResult.bytes.empty());
        }
        // A count whose size overflows 32 bits is still compared correctly.
        const Bytes some(100, 0x01);
        // Counts picked for how their sizes wrap in 32 bits. 715827883 * 6 is 4294967298, which
        // wraps to 2 and would seem to fit in 100 bytes; the other two wrap to negative sizes,
        // which would seem to fit as well.
        for (const int32_t huge : {kInt32Max, 1 << 30, 715827883}) {
            const gs::ConvertedBlob result = layout.convert(some, huge, kKg);
            EXPECT_EQ(result.problem, gs::BlobProblem::ShortBlob) << layout.name << " " << huge;
            EXPECT_TRUE(result.bytes.empty());
        }
    }
}

TEST(SetDataAllLayouts, NegativeCountsAreRefused) {
    const Bytes some(100, 0x01);
    for (const auto& layout : kLayouts) {
        for (const int32_t count : {-1, -2, kInt32Min}) {
            // A negative count is reported as such whether or not there are bytes. For -1 the size
            // formula gives a negative number, so comparing lengths alone would let even an empty
            // blob through.
            for (const Bytes& stored : {some, Bytes{}}) {
                const gs::ConvertedBlob result = layout.convert(stored, count, kLb);
                EXPECT_EQ(result.problem, gs::BlobProblem::NegativeCount)
                    << layout.name << " count " << count;
                EXPECT_TRUE(result.bytes.empty());
            }
        }
    }
}

}  // namespace
