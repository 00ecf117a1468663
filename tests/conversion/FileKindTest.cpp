/*
 * Checks how a path is classified from what lies there, how the result is worded for the user, and
 * how an open database is recognised as a client's or another program's. The classification cases
 * are a table of small factories: each builds its file in a fresh directory and returns the path,
 * which then goes to IdentifyFile. The last test works on a live connection instead, since table
 * names can only be read once the database is open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "conversion/FileKind.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends, before anyone
// reads the file. Binary mode keeps line endings from being translated.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// What a chosen file is, told from its first bytes without opening it as a
// database: never an empty database for a file whose journal may hold it all.
TEST(FileKind, WhatWasChosenIsToldWithoutOpeningIt) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> make;
        gs::FileKind expected;
    };
    // Returns a factory that runs later, so it captures by value: the bytes are copied, while
    // beside stays a pointer and must be a string literal.
    const auto file = [](const std::string& bytes, const char* beside = nullptr) {
        return [=](const std::string& dir) {
            const std::string path = dir + "/chosen.s3db";
            Write(path, bytes);
            // The suffix goes after the full name, giving chosen.s3db-wal or chosen.s3db-journal,
            // the names SQLite itself uses.
            if (beside != nullptr) Write(path + beside, "journal");
            return path;
        };
    };
    // The explicit length of 16 takes 15 characters and the zero; without it the string would end
    // before the zero.
    std::string sqlite("SQLite format 3", 16);  // with its terminating zero
    // 16 + 84 makes 100 bytes, the size of an SQLite header. The filler is no valid header, yet
    // Sqlite is expected.
    sqlite += std::string(84, '\x01');
    // The UTF-8 literal is split because the b of "ber" would otherwise be read as another hex
    // digit of \xBC.
    const Case cases[] = {
        {"nothing there", [](const std::string& dir) { return dir + "/gone.s3db"; },
         gs::FileKind::Missing},
        {"a folder",
         [](const std::string& dir) {
             std::filesystem::create_directory(dir + "/folder.s3db");
             return dir + "/folder.s3db";
         },
         gs::FileKind::Folder},
#if !defined(_WIN32)
        {"a FIFO",  // must not block: nothing is read from it
         [](const std::string& dir) {
             const std::string path = dir + "/fifo.s3db";
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         gs::FileKind::NotRegular},
#endif
        {"0 bytes", file(""), gs::FileKind::Empty},
        {"0 bytes with a WAL beside it", file("", "-wal"), gs::FileKind::Sqlite},
        {"0 bytes with a journal beside it", file("", "-journal"), gs::FileKind::Sqlite},
        {"notes", file("Squats 3 x 8, 80 kg.\r\nBench\t60 kg\n"), gs::FileKind::Text},
        {"UTF-8 text",
         file("Kniebeugen \xC3\xBC"
              "ber 80 kg\n"),
         gs::FileKind::Text},
        {"random bytes", file(std::string("\x8f\x00\x13\xfe\x02\x7f", 6)), gs::FileKind::NotSqlite},
        {"a header cut short", file("SQLite form"), gs::FileKind::Text},
        {"the SQLite header", file(sqlite), gs::FileKind::Sqlite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps one case's journal from lying beside the next case's
        // chosen.s3db.
        testsupport::TempDir dir;
        const std::string path = c.make(dir.Path());
        EXPECT_EQ(gs::IdentifyFile(path), c.expected);
    }
}

TEST(FileKind, EachKindIsSaidAsWhatWasFound) {
    EXPECT_EQ(gs::DescribeFoundInstead(gs::FileKind::Text, "notes.s3db"),
              "notes.s3db holds text, not an SQLite database");
    EXPECT_EQ(gs::DescribeFoundInstead(gs::FileKind::Empty, "This file"),
              "This file is empty (0 bytes): it is not a QEL client database");
    EXPECT_EQ(gs::DescribeFoundInstead(gs::FileKind::Folder, "The path"),
              "The path is a folder, not a database file");
    // Sqlite is the kind that was wanted, so there is nothing to report and the text is empty.
    EXPECT_EQ(gs::DescribeFoundInstead(gs::FileKind::Sqlite, "x"), "");
    EXPECT_EQ(gs::NotClientDatabaseText("This file"),
              "This file is not a QEL client database (no table TrExercs, HiExercs, P_MaxTest, "
              "SCTempl, TrProgs or SpSet)");
}

// Another program's database has none of the tables; a client database that
// lacks some of them is still one (its passes skip what is missing).
TEST(FileKind, AnotherProgramsDatabaseHasNoneOfTheClientTables) {
    testsupport::TempDir dir;
    const std::string path = dir.File("db.s3db");
    // Declared after dir, so the connection closes before the directory is removed.
    gs::db::UniqueConnection db =
        gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db);
    ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE Recipes(Name TEXT);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(gs::IsOtherProgramsDatabase(db.get()));
    // A view named SpSet is enough to make this a client database: the name counts, not the kind
    // of object.
    ASSERT_EQ(
        sqlite3_exec(db.get(), "CREATE VIEW SpSet AS SELECT 1 AS x;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_FALSE(gs::IsOtherProgramsDatabase(db.get()));
    // Six names are looked for and SpSet is now found, which leaves five.
    EXPECT_EQ(gs::MissingConvertedTables(db.get()).size(), 5u);
}
