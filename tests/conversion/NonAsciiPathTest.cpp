#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "ClientFixture.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "platform/Utf8Path.h"
#include "support/DatabaseDigest.h"

// Client databases live under user and company names in any script; the
// command line hands their paths over as UTF-8. On Windows a path made from a
// plain string is read in another code page, and SQLite (UTF-8) and the file
// system calls then disagree about which file is meant.
TEST(NonAsciiPath, DatabaseIsFoundOpenedAndBackedUpBesideItself) {
    const char* const folders[] = {
        "Jürgen/Ø",
        "Common Files/QelDB30",
        "データ ü/Ωμέγα",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        testsupport::TempDir dir;
        const std::string directory = dir.File(folder);
        std::filesystem::create_directories(gs::platform::PathFromUtf8(directory));
        const std::string path = directory + "/Kunde ß.s3db";
        fixture::Create(path);

        std::vector<std::string> messages;
        const auto prepared =
            gs::PrepareDatabase(path, [&](const std::string& m) { messages.push_back(m); });
        EXPECT_TRUE(prepared.exists);
        EXPECT_TRUE(prepared.readable);

        const std::string backup = gs::BackupPathFor(path);
        auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
        std::string error;
        ASSERT_TRUE(gs::MakeBackup(db.get(), backup, error)) << error;

        std::set<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(gs::platform::PathFromUtf8(directory)))
            names.insert(gs::platform::Utf8FromPath(entry.path().filename()));
        EXPECT_EQ(names, (std::set<std::string>{"Kunde ß.s3db", "qel_db_backup_.qel.s3db"}));
        EXPECT_EQ(testsupport::DigestDatabase(backup), testsupport::DigestDatabase(path));
    }
}
