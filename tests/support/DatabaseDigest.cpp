/*
 * Renders database content as text that tests can compare, and supplies the scratch files and SQL
 * they work with. DigestDatabase and QueryColumn both open an existing file and send its values
 * through one formatter, which marks the storage class; the digest keeps that mark and QueryColumn
 * strips it. A file these two cannot open is reported as a test failure and gives an empty result.
 */
#include "DatabaseDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>

#include "database/Statement.h"
#include "platform/Utf8Path.h"

namespace testsupport {

namespace {

// The prefix keeps equal-looking values of different classes apart: integer 1 gives "i1", float
// 1.0 gives "f1.000000" and text 1 gives "t'1'". A blob of bytes 10 and 255 gives "x0AFF".
std::string ValueText(const gs::db::Statement& row, int column) {
    static const char* kHex = "0123456789ABCDEF";
    switch (row.columnType(column)) {
        case SQLITE_NULL:
            return "NULL";
        // Appended rather than "i" + ...: GCC 12 at -O3 takes that for an
        // overlapping copy (a false -Wrestrict) in a user's Release build.
        case SQLITE_INTEGER:
            return std::string("i").append(std::to_string(row.columnInt64(column)));
        case SQLITE_FLOAT:
            return std::string("f").append(std::to_string(row.columnDouble(column)));
        case SQLITE_TEXT:
            return "t'" + row.columnText(column) + "'";
        default: {
            std::string hex = "x";
            for (uint8_t byte : row.columnBlob(column)) {
                hex += kHex[byte >> 4];
                hex += kHex[byte & 15];
            }
            return hex;
        }
    }
}

// Without SQLITE_OPEN_CREATE a missing file is a failure, not a new empty database. EXPECT lets
// the function go on to return the null connection, which callers must test.
gs::db::UniqueConnection OpenOrFail(const std::string& path) {
    std::string error;
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE, &error);
    EXPECT_TRUE(db) << path << ": " << error;
    return db;
}

}  // namespace

std::string DigestDatabase(const std::string& path) {
    auto db = OpenOrFail(path);
    if (!db) return {};
    std::vector<std::string> tables;
    {
        // Sorting by name keeps the digest independent of the order in which tables were created.
        gs::db::Statement list(db.get(),
                               "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        while (list.step() == SQLITE_ROW) tables.push_back(list.columnText(0));
    }
    std::string digest;
    for (const auto& table : tables) {
        digest += "[" + table + "]\n";
        gs::db::Statement rows(db.get(), "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        // A WITHOUT ROWID table has no rowid column, so the first statement fails to prepare and
        // the rows are taken in the engine's own order.
        if (!rows) rows = gs::db::Statement(db.get(), "SELECT * FROM \"" + table + "\"");
        const int columns = sqlite3_column_count(rows.get());
        while (rows.step() == SQLITE_ROW) {
            // A row of 1, NULL and 'a' becomes "i1|NULL|t'a'|".
            for (int c = 0; c < columns; ++c) digest += ValueText(rows, c) + "|";
            digest += "\n";
        }
    }
    return digest;
}

void ExecSql(const std::string& path, const std::string& sql) {
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db);
    char* error = nullptr;
    // Fixtures need no durability; skipping the syncs keeps the tests quick.
    const std::string script = "PRAGMA synchronous=OFF;" + sql;
    const int rc = sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, &error);
    // The text is copied before sqlite3_free releases it; the pointer stays null when the script
    // succeeds.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

std::vector<std::string> QueryColumn(const std::string& path, const std::string& sql) {
    std::vector<std::string> values;
    auto db = OpenOrFail(path);
    if (!db) return values;
    gs::db::Statement rows(db.get(), sql);
    EXPECT_TRUE(rows) << sqlite3_errmsg(db.get()) << "\n" << sql;
    while (rows.step() == SQLITE_ROW) {
        // "t'abc'" has 6 characters, so substr(2, 3) yields abc, while "i42" loses only its first.
        // The text 'NULL' and a real NULL come out alike.
        std::string text = ValueText(rows, 0);
        // Strip the storage-class prefix for readable expectations.
        if (text != "NULL")
            text = text[0] == 't' ? text.substr(2, text.size() - 3) : text.substr(1);
        values.push_back(text);
    }
    return values;
}

void CopyFileReplacing(const std::string& from, const std::string& to) {
    // Removing a target that does not exist is no error, so a first copy works too; other failures
    // throw.
    std::filesystem::remove(gs::platform::PathFromUtf8(to));
    std::filesystem::copy_file(gs::platform::PathFromUtf8(from), gs::platform::PathFromUtf8(to));
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    // The counter separates objects within one process, the random number separates processes
    // running side by side.
    m_path = gs::platform::Utf8FromPath(
        base / ("gramshift-test-" + std::to_string(seed()) + "-" + std::to_string(counter++)));
    std::filesystem::create_directories(gs::platform::PathFromUtf8(m_path));
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; a directory that cannot be
    // removed stays behind.
    std::error_code ec;
    std::filesystem::remove_all(gs::platform::PathFromUtf8(m_path), ec);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(gs::platform::PathFromUtf8(m_path)))
        names.push_back(gs::platform::Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Only builds the path; nothing is created.
std::string TempDir::File(const std::string& name) const {
    return gs::platform::Utf8FromPath(gs::platform::PathFromUtf8(m_path) /
                                      gs::platform::PathFromUtf8(name));
}

}  // namespace testsupport
