// The inputs the fuzzers once failed on, run through the same checks as the
// fuzzers (the fuzz runs replay them too, under clang's sanitizers).

#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <vector>

#include "../../fuzz/BlobInput.h"
#include "../../fuzz/RegressionInputs.h"

namespace {

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(FuzzRegression, BlobInputsConvertAsTheirLayoutSays) {
    for (const auto& regression : fuzzinput::kRegressionInputs) {
        if (regression.fuzzer != "blobs") continue;
        fuzzinput::BlobInput input;
        ASSERT_TRUE(fuzzinput::DecodeBlobInput(AsBytes(regression.bytes), input))
            << regression.name;
        EXPECT_EQ(fuzzinput::ConvertAndCheck(input), "") << regression.name;
    }
}

// Layout A with no sets gives only the header, 0 when the blob is too short to hold one.
TEST(FuzzRegression, LayoutAWithoutSetsAndWithoutHeaderGivesAZeroHeader) {
    const std::vector<uint8_t> zero(4, 0);
    const gs::ConvertedBlob fromNull = gs::ConvertTrExercsSetData({}, 0, gs::Unit::Pounds);
    ASSERT_TRUE(fromNull.ok());
    EXPECT_EQ(fromNull.bytes, zero);

    const uint8_t oneByte[] = {0x7f};
    const gs::ConvertedBlob fromOneByte =
        gs::ConvertTrExercsSetData(std::span<const uint8_t>(oneByte), 0, gs::Unit::Kilograms);
    ASSERT_TRUE(fromOneByte.ok());
    EXPECT_EQ(fromOneByte.bytes, zero);
}

}  // namespace
