#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <stop_token>
#include <string>

#include "platform/Sha256.h"
#include "support/DatabaseDigest.h"

namespace {

// The published test vectors, and lengths around the padding's block edge.
TEST(Sha256, KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gs::platform::Sha256Hex(c.input), c.digest) << c.input.size();
        EXPECT_EQ(gs::platform::Sha256HexPortable(c.input), c.digest) << c.input.size();
    }
}

// With the processor's SHA instructions and without, every length around
// the block and padding edges, and bytes of every value.
TEST(Sha256, BothWaysAgreeAtEveryLength) {
    if (!gs::platform::Sha256UsesCpuInstructions())
        std::cout << "this processor has no SHA instructions: one way only\n";
    std::string bytes;
    for (size_t size = 0; size <= 300; ++size) {
        EXPECT_EQ(gs::platform::Sha256Hex(bytes), gs::platform::Sha256HexPortable(bytes)) << size;
        bytes += static_cast<char>(size * 167 + 13);
    }
}

TEST(Sha256, OfAFileEqualsOfItsBytesAndAMissingFileSaysSo) {
    testsupport::TempDir dir;
    const std::string path = dir.File("bytes");
    std::string bytes;
    for (int i = 0; i < 3 * (1 << 20) + 7; ++i) bytes += static_cast<char>(i * 31);
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    EXPECT_EQ(gs::platform::Sha256OfFile(path, error), gs::platform::Sha256Hex(bytes));
    EXPECT_FALSE(gs::platform::Sha256OfFile(dir.File("missing"), error));
    EXPECT_NE(error.find("missing"), std::string::npos);

    // Taken beside a conversion that ends without a report: it stops, and
    // says so rather than give the digest of a part.
    std::stop_source stop;
    stop.request_stop();
    error.clear();
    EXPECT_FALSE(gs::platform::Sha256OfFile(path, error, stop.get_token()));
    EXPECT_EQ(error, "stopped");
}

}  // namespace
