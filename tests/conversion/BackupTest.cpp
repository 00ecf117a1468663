// A backup never replaces an earlier one, and a database under the backup's
// own name is never backed up over itself.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ClientFixture.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so line ends are not translated on Windows and copies compare byte for
// byte. A file that cannot be opened gives an empty string, not an error, so a missing backup
// shows up as a mismatch with the expected bytes.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the file's modification time to a local date and time.
void SetLocalTime(const std::string& path, int year, int month, int day, int hour, int min,
                  int sec) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 2024-03-05 is stored as 124, 2 and 5.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = min;
    local.tm_sec = sec;
    // A negative value lets mktime work out whether daylight saving applies. A fixed 0 could shift
    // the hour for a summer date, and the hour is part of the expected file names.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(when));
}

// The target depends on the folder alone: first.s3db, second.s3db and third.s3db in one folder
// share one backup path, which is what makes their backups collide.
bool Backup(const std::string& database, std::string& error) {
    auto db = gs::db::OpenConnection(database, SQLITE_OPEN_READWRITE);
    return gs::MakeBackup(db.get(), gs::BackupPathFor(database), error);
}

}  // namespace

TEST(Backups, TheBackupPathUsesOneSeparator) {
#if defined(_WIN32)
    // Forward slashes inside the folder become backslashes too, not just the separator in front of
    // the backup's name.
    EXPECT_EQ(gs::BackupPathFor("cmp/win-kg/qel.s3db"), "cmp\\win-kg\\qel_db_backup_.qel.s3db");
    EXPECT_EQ(gs::BackupPathFor("C:\\Sites\\qel.s3db"), "C:\\Sites\\qel_db_backup_.qel.s3db");
    EXPECT_EQ(gs::BackupPathFor("\\\\?\\C:\\Sites\\qel.s3db"),
              "\\\\?\\C:\\Sites\\qel_db_backup_.qel.s3db");
#else
    EXPECT_EQ(gs::BackupPathFor("cmp/win-kg/qel.s3db"), "cmp/win-kg/qel_db_backup_.qel.s3db");
#endif
    // Without a folder, no separator is put in front.
    EXPECT_EQ(gs::BackupPathFor("qel.s3db"), "qel_db_backup_.qel.s3db");
}

TEST(Backups, EachEarlierBackupMovesAsideUnderItsOwnTime) {
    testsupport::TempDir dir;
    const std::string first = dir.File("first.s3db");
    const std::string second = dir.File("second.s3db");
    const std::string third = dir.File("third.s3db");
    // The three differ in smart.ini (kg, lb, no such row), so one copy cannot pass for another.
    fixture::Create(first, "kg");
    fixture::Create(second, "lb");
    fixture::Create(third, "");
    const std::string backup = dir.File("qel_db_backup_.qel.s3db");
    std::string error;

    ASSERT_TRUE(Backup(first, error)) << error;
    const std::string firstCopy = ReadBytes(backup);
    // This time becomes the suffix when the next backup moves this one aside: 2024-03-05 06:07:08
    // gives 20240305-060708.
    SetLocalTime(backup, 2024, 3, 5, 6, 7, 8);
    ASSERT_TRUE(Backup(second, error)) << error;
    const std::string secondCopy = ReadBytes(backup);
    // Within the same second: the name gets a number.
    SetLocalTime(backup, 2024, 3, 5, 6, 7, 8);
    // The earlier backup is read-only: renaming it is still allowed in the folder.
    fs::permissions(backup, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(Backup(third, error)) << error;

    EXPECT_EQ(ReadBytes(dir.File("qel_db_backup_.qel.20240305-060708.s3db")), firstCopy);
    EXPECT_EQ(ReadBytes(dir.File("qel_db_backup_.qel.20240305-060708-2.s3db")), secondCopy);
    EXPECT_EQ(testsupport::DigestDatabase(backup), testsupport::DigestDatabase(third));
    EXPECT_EQ(testsupport::DigestDatabase(dir.File("qel_db_backup_.qel.20240305-060708.s3db")),
              testsupport::DigestDatabase(first));
    // Three sources, the current backup and the two renamed ones; a leftover scratch file would
    // make it seven.
    EXPECT_EQ(dir.Names().size(), 6u);
}

TEST(Backups, AFailedCopyLeavesTheEarlierBackupWhereItWas) {
    testsupport::TempDir dir;
    const std::string database = dir.File("client.s3db");
    fixture::Create(database);
    const std::string backup = gs::BackupPathFor(database);
    std::ofstream(backup) << "earlier";
    // The copy cannot be created: a directory holds its scratch name.
    fs::create_directory(backup + ".partial");
    // With something inside it, the directory cannot be cleared away by a plain remove, so the
    // scratch name stays taken.
    fs::create_directory(backup + ".partial/x");

    std::string error;
    EXPECT_FALSE(Backup(database, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(backup), "earlier");
}

TEST(Backups, TheBackupNameIsRecognisedWithoutRegardToCase) {
    struct Case {
        const char* path;
        bool isBackup;
    };
    // The last path component has to match in full: a time suffix, a further extension or a folder
    // of that name does not count.
    const Case cases[] = {
        {"/data/qel_db_backup_.qel.s3db", true},
        {"qel_db_backup_.qel.s3db", true},
        {"/data/QEL_DB_Backup_.QEL.S3DB", true},
        {"/data/qel_db_backup_.qel.20240305-060708.s3db", false},
        {"/data/qel_db_backup_.qel.s3db.old", false},
        {"/qel_db_backup_.qel.s3db/client.s3db", false},
        {"/data/client.s3db", false},
    };
    for (const Case& c : cases) EXPECT_EQ(gs::IsBackupName(c.path), c.isBackup) << c.path;
}

TEST(Backups, ADatabaseIsNeverCopiedOverItself) {
    testsupport::TempDir dir;
    const std::string database = dir.File("qel_db_backup_.qel.s3db");
    fixture::Create(database);
    const std::string before = ReadBytes(database);

    std::string error;
    EXPECT_FALSE(Backup(database, error));
    EXPECT_NE(error.find("itself"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(database), before);
    // Nothing was renamed aside and no scratch file was left, so the refusal came without a trace
    // in the folder.
    EXPECT_EQ(dir.Names().size(), 1u);
}
