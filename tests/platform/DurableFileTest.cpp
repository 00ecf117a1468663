// A file put in the place of another: whatever stood at the target before,
// the target then holds exactly the new file's bytes and the old name is gone;
// a failed replacement leaves the target as it was.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/DurableFile.h"
#include "support/DatabaseDigest.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that differ from place to place, so a shifted or stale piece shows.
std::string Pattern(size_t size, unsigned char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((seed + i * 7 + i / 251) & 0xff);
    return bytes;
}

TEST(ReplaceFileFlushed, TheTargetHoldsTheNewFileWhateverStoodThere) {
    struct Case {
        const char* name;
        size_t sourceBytes;
        std::optional<size_t> targetBytes;  // nullopt: no target yet
    };
    const Case cases[] = {
        {"no target yet", 1000, std::nullopt},
        {"a shorter target", 1000, 10},
        {"a longer target", 1000, 5000},
        {"an empty file over a longer target", 0, 5000},
        {"more than a megabyte over a longer target", (1 << 20) + 3, 2 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string from = dir.File("source.s3db.partial");
        const std::string to = dir.File("target.s3db");
        const std::string source = Pattern(c.sourceBytes, 'a');
        WriteBytes(from, source);
        if (c.targetBytes) WriteBytes(to, Pattern(*c.targetBytes, 'z'));

        std::string error;
        ASSERT_TRUE(gs::platform::ReplaceFileFlushed(from, to, error)) << error;

        const std::string replaced = ReadBytes(to);
        EXPECT_EQ(replaced.size(), source.size());
        EXPECT_TRUE(replaced == source) << "the target differs from the new file";
        EXPECT_FALSE(std::filesystem::exists(from));
    }
}

TEST(ReplaceFileFlushed, AMissingFileIsAnErrorAndTheTargetStays) {
    testsupport::TempDir dir;
    const std::string to = dir.File("target.s3db");
    const std::string target = Pattern(4000, 'z');
    WriteBytes(to, target);
    std::string error;
    EXPECT_FALSE(gs::platform::ReplaceFileFlushed(dir.File("missing.partial"), to, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ReadBytes(to) == target);
}

}  // namespace
