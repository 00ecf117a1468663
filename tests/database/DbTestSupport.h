#pragma once
// Helpers shared by the database layer's tests: a private temporary folder
// per test, and short ways to run SQL on a raw engine handle.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "database/QelDatabase.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

namespace gs::db::test {

using testsupport::TempDir;

// A database test gets its own folder; `db` is a connection named as the window names it.
class DbTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_dir.File(name); }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    TempDir m_dir;
};

inline void ExecOk(sqlite3* db, const std::string& sql) {
    ASSERT_TRUE(gs::db::Exec(db, sql)) << sql << ": " << (db ? sqlite3_errmsg(db) : "no handle");
}

// A raw engine connection, closed when it goes out of scope; stands for another
// program working on the same file, without this layer's hook or destructor.
struct RawCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using RawConnection = std::unique_ptr<sqlite3, RawCloser>;

inline RawConnection OpenRaw(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(path.c_str(), &db);
    RawConnection owned(db);
    EXPECT_EQ(rc, SQLITE_OK) << path;
    return owned;
}

// Runs `sql` on its own short-lived connection to `path`.
inline void RunOnFile(const std::string& path, const std::string& sql) {
    RawConnection db = OpenRaw(path);
    ExecOk(db.get(), sql);
}

inline int QueryInt(sqlite3* db, const std::string& sql) {
    return gs::db::QueryLastInt(db, sql, -999);
}

inline std::string QueryText(sqlite3* db, const std::string& sql) {
    gs::db::Statement stmt(db, sql);
    std::string text;
    while (stmt.step() == SQLITE_ROW) text = stmt.columnText(0);
    return text;
}

}  // namespace gs::db::test
