#include <gtest/gtest.h>

#include "conversion/proof/TableRows.h"
#include "support/DatabaseDigest.h"

namespace {

using gs::proof::Cell;
using gs::proof::RowCursor;

TEST(TableRows, CellsCompareByStorageClassAndExactValue) {
    const Cell integerOne{SQLITE_INTEGER, 1, 0.0, {}};
    const Cell realOne{SQLITE_FLOAT, 0, 1.0, {}};
    const Cell zero{SQLITE_FLOAT, 0, 0.0, {}};
    const Cell negativeZero{SQLITE_FLOAT, 0, -0.0, {}};
    const Cell text{SQLITE_TEXT, 0, 0.0, "ab"};
    const Cell blob{SQLITE_BLOB, 0, 0.0, "ab"};
    const Cell null{};
    EXPECT_EQ(integerOne, (Cell{SQLITE_INTEGER, 1, 0.0, {}}));
    EXPECT_FALSE(integerOne == realOne);
    EXPECT_FALSE(zero == negativeZero);
    EXPECT_FALSE(text == blob);
    EXPECT_FALSE(null == (Cell{SQLITE_TEXT, 0, 0.0, ""}));
    EXPECT_EQ(null, Cell{});
    EXPECT_EQ(gs::proof::Describe(null), "NULL");
    EXPECT_EQ(gs::proof::Describe(blob), "blob of 2 bytes");
    EXPECT_EQ(gs::proof::Describe(text), "'ab'");
}

TEST(TableRows, ReadsRowsInRowidOrderWithEveryValueIntact) {
    testsupport::TempDir dir;
    const std::string path = dir.File("t.s3db");
    testsupport::ExecSql(
        path,
        "CREATE TABLE \"odd \"\"name\" (a, b);"
        "INSERT INTO \"odd \"\"name\" (rowid, a, b) VALUES (5, 1, 'x'), "
        "(2, 61.50000001, X'00FF00'), (9, NULL, CAST('a' || char(0) || 'b' AS BLOB));"
        "CREATE TABLE NoRowid (k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
        "INSERT INTO NoRowid VALUES ('b', 2), ('a', 1);");
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
    RowCursor rows(db.get(), "odd \"name");
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows.ColumnIndex("B"), 1);
    EXPECT_EQ(rows.ColumnIndex("c"), -1);
    std::vector<int64_t> rowids;
    while (rows.Next()) rowids.push_back(rows.rowid());
    EXPECT_EQ(rowids, (std::vector<int64_t>{2, 5, 9}));
    EXPECT_FALSE(rows.failed());

    RowCursor again(db.get(), "odd \"name");
    ASSERT_TRUE(again.Next());
    EXPECT_EQ(again.cells()[0].real, 61.50000001);
    EXPECT_EQ(again.cells()[1].bytes, std::string("\x00\xFF\x00", 3));
    again.Next();
    again.Next();
    EXPECT_EQ(again.cells()[1].bytes, std::string("a\0b", 3));

    RowCursor withoutRowid(db.get(), "NoRowid");
    ASSERT_TRUE(withoutRowid.ok());
    ASSERT_TRUE(withoutRowid.Next());
    EXPECT_EQ(withoutRowid.rowid(), 1);
    EXPECT_EQ(withoutRowid.cells()[0].bytes, "a");

    EXPECT_FALSE(RowCursor(db.get(), "Missing").ok());
    EXPECT_EQ(gs::proof::TableNames(db.get()), (std::vector<std::string>{"NoRowid", "odd \"name"}));
}

}  // namespace
