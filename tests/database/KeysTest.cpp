// The key slots on an engine build without a page-encryption codec.
#include <array>
#include <cstring>
#include <vector>

#include "DbTestSupport.h"

namespace gs::db::test {
namespace {

// Exercises storing, reading back and clearing a key on CQelDatabase_SQLite, and what a stored key
// does to Open and ChangeKey. SetKey and GetKey both copy, so no buffer is shared between caller
// and object. A stored key makes Open fail until it is cleared with a length of 0.
const std::array<uint8_t, 16> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Reads the stored key back and releases the caller's copy.
std::vector<uint8_t> StoredKey(CQelDatabase_SQLite& db) {
    void* bytes = nullptr;
    int length = -1;
    EXPECT_TRUE(db.GetKey(&bytes, &length));
    // The pointer is not null even when no key is stored; only the length tells the two cases
    // apart.
    EXPECT_NE(bytes, nullptr);
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> copy(data, data + (length > 0 ? length : 0));
    // The caller owns the array from GetKey and must release it with delete[] through the byte
    // type, since a void pointer cannot be deleted.
    delete[] data;
    return copy;
}

TEST(KeysTest, SetAndGetKeepTheirOwnCopies) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    EXPECT_FALSE(db.HasKey());
    EXPECT_TRUE(StoredKey(db).empty());

    std::array<uint8_t, 16> key = kKey;
    ASSERT_TRUE(db.SetKey(key.data(), 16));
    key[0] = 99;  // the stored key is a copy
    EXPECT_TRUE(db.HasKey());

    void* bytes = nullptr;
    int length = 0;
    ASSERT_TRUE(db.GetKey(&bytes, &length));
    ASSERT_EQ(length, 16);
    EXPECT_EQ(std::memcmp(bytes, kKey.data(), 16), 0);
    static_cast<uint8_t*>(bytes)[1] = 99;  // and so is the one handed out
    delete[] static_cast<uint8_t*>(bytes);
    EXPECT_EQ(StoredKey(db), std::vector<uint8_t>(kKey.begin(), kKey.end()));

    EXPECT_FALSE(db.GetKey(nullptr, &length));
}

// A null pointer reports success but leaves any stored key in place. Clearing takes a valid
// pointer with length 0, and a negative length is refused.
TEST(KeysTest, NullKeyChangesNothingAndEmptyKeyIsNoKey) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    EXPECT_TRUE(db.SetKey(nullptr, 8));
    EXPECT_FALSE(db.HasKey());

    ASSERT_TRUE(db.SetKey(kKey.data(), 16));
    EXPECT_TRUE(db.SetKey(nullptr, 8));
    EXPECT_TRUE(db.HasKey());
    EXPECT_EQ(StoredKey(db).size(), 16u);

    EXPECT_TRUE(db.SetKey(kKey.data(), 0));
    EXPECT_FALSE(db.HasKey());
    EXPECT_TRUE(StoredKey(db).empty());

    EXPECT_FALSE(db.SetKey(kKey.data(), -1));
    EXPECT_FALSE(db.HasKey());
}

TEST(KeysTest, OpenWithStoredKeyRefusesToReadAsPlain) {
    TempDir dir;
    const std::string path = dir.File("qel.s3db");
    RunOnFile(path, "CREATE TABLE Log(ID INTEGER);");

    CQelDatabase_SQLite db("Qel Database v.3.0");
    ASSERT_TRUE(db.SetKey(kKey.data(), 16));
    EXPECT_FALSE(db.Open(path.c_str()));
    EXPECT_EQ(db.GetHandle(), nullptr);
    // The path is remembered although the open failed and left no handle.
    EXPECT_EQ(db.GetFileName(), path);
    EXPECT_FALSE(db.IsReadable());

    // Clearing the key is enough for the same object to open the same file, which was written
    // without one.
    ASSERT_TRUE(db.SetKey(kKey.data(), 0));
    EXPECT_TRUE(db.Open(path.c_str()));
    EXPECT_TRUE(db.IsReadable());
}

TEST(KeysTest, ChangeKeyIsRefusedAndKeepsTheStoredKey) {
    CQelDatabase_SQLite db("Qel Database v.3.0");
    EXPECT_FALSE(db.ChangeKey(kKey.data(), 16));
    ASSERT_TRUE(db.Open(""));
    EXPECT_FALSE(db.ChangeKey(kKey.data(), 16));
    EXPECT_FALSE(db.ChangeKey(nullptr, 0));
    EXPECT_FALSE(db.HasKey());

    // Only the first 4 bytes are stored, so the final comparison checks the length as well as the
    // bytes that the refused ChangeKey must leave alone.
    ASSERT_TRUE(db.SetKey(kKey.data(), 4));
    EXPECT_FALSE(db.ChangeKey(nullptr, 0));
    EXPECT_EQ(StoredKey(db), std::vector<uint8_t>(kKey.begin(), kKey.begin() + 4));
}

}  // namespace
}  // namespace gs::db::test
