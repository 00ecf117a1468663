// Copies made durable: whatever stood at the target before, the copy holds
// exactly the source's bytes (a restore writes the backup over the database).

#include <gtest/gtest.h>

#include <cstddef>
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

constexpr size_t kChunk = 1 << 20;  // the copy's own chunk size

TEST(CopyFileFlushed, TheCopyIsTheSourceWhateverStoodAtTheTarget) {
    struct Case {
        const char* name;
        size_t sourceBytes;
        std::optional<size_t> targetBytes;  // nullopt: no target yet
    };
    const Case cases[] = {
        {"no target yet", 1000, std::nullopt},
        {"a shorter target", 1000, 10},
        {"a longer target", 1000, 5000},
        {"an empty source over a longer target", 0, 5000},
        {"more than a chunk over a longer target", kChunk + 3, 2 * kChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string from = dir.File("source.s3db");
        const std::string to = dir.File("target.s3db");
        const std::string source = Pattern(c.sourceBytes, 'a');
        WriteBytes(from, source);
        if (c.targetBytes) WriteBytes(to, Pattern(*c.targetBytes, 'z'));

        std::string error;
        ASSERT_TRUE(platform::CopyFileFlushed(from, to, error)) << error;

        const std::string copied = ReadBytes(to);
        EXPECT_EQ(copied.size(), source.size());
        EXPECT_TRUE(copied == source) << "the copy differs from the source";
        EXPECT_EQ(ReadBytes(from), source);
    }
}

}  // namespace
