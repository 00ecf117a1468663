/*
 * Reads small SQLite tables through a row cursor and checks that nothing is lost or altered on the
 * way. A cursor is opened on a connection and a table name, ok() tells whether that worked, and
 * each successful Next() makes one row available through rowid() and cells(). When Next() returns
 * false, failed() tells an error from the normal end. The cells are compared by exact type and
 * value, and the same comparison is then used to show that a cursor reading ahead on its own
 * thread delivers what a plain one does.
 */
#include <gtest/gtest.h>

#include "conversion/proof/TableRows.h"
#include "support/DatabaseDigest.h"

namespace {

using gs::proof::Cell;
using gs::proof::RowCursor;

// A cell holds a type, an integer, a real and bytes. Two cells with the same bytes still differ if
// one is text and the other a blob, and integer 1 is not real 1.0.
TEST(TableRows, CellsCompareByStorageClassAndExactValue) {
    const Cell integerOne{SQLITE_INTEGER, 1, 0.0, {}};
    const Cell realOne{SQLITE_FLOAT, 0, 1.0, {}};
    const Cell zero{SQLITE_FLOAT, 0, 0.0, {}};
    // Ordinary floating-point comparison calls 0.0 and -0.0 equal, so Cell's equality has to tell
    // them apart in some other way.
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
    // The name is passed as it is, with its space and single quote mark. The doubled mark in the
    // SQL above is only escaping, so the cursor has to do its own quoting.
    RowCursor rows(db.get(), "odd \"name");
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"a", "b"}));
    // Column lookup ignores case, and -1 stands for a column the table does not have.
    EXPECT_EQ(rows.ColumnIndex("B"), 1);
    EXPECT_EQ(rows.ColumnIndex("c"), -1);
    std::vector<int64_t> rowids;
    while (rows.Next()) rowids.push_back(rows.rowid());
    // The rows were inserted as 5, 2, 9, so this order comes from the cursor and not from the
    // insertion.
    EXPECT_EQ(rowids, (std::vector<int64_t>{2, 5, 9}));
    EXPECT_FALSE(rows.failed());

    RowCursor again(db.get(), "odd \"name");
    ASSERT_TRUE(again.Next());
    EXPECT_EQ(again.cells()[0].real, 61.50000001);
    // The length is given because a string built from a plain literal would end at the first zero
    // byte, here at once.
    EXPECT_EQ(again.cells()[1].bytes, std::string("\x00\xFF\x00", 3));
    // Two more steps go from rowid 2 past 5 to 9, the row whose blob has a zero byte in the
    // middle.
    again.Next();
    again.Next();
    EXPECT_EQ(again.cells()[1].bytes, std::string("a\0b", 3));

    RowCursor withoutRowid(db.get(), "NoRowid");
    ASSERT_TRUE(withoutRowid.ok());
    ASSERT_TRUE(withoutRowid.Next());
    // There is no stored rowid here, yet the first row reports 1. It is 'a', although 'b' was
    // inserted first: the rows come in key order.
    EXPECT_EQ(withoutRowid.rowid(), 1);
    EXPECT_EQ(withoutRowid.cells()[0].bytes, "a");

    EXPECT_FALSE(RowCursor(db.get(), "Missing").ok());
    EXPECT_EQ(gs::proof::TableNames(db.get()), (std::vector<std::string>{"NoRowid", "odd \"name"}));
}

// Read ahead on a thread of its own, a table gives the same rows, values and
// end as read in turn: across many batches, with values that change type and
// length from row to row, without rowid, and when the reader stops early.
TEST(TableRows, ReadAheadGivesTheSameRowsAsReadingInTurn) {
    testsupport::TempDir dir;
    const std::string path = dir.File("t.s3db");
    testsupport::ExecSql(
        path,
        "CREATE TABLE Mixed (a, b);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO Mixed (rowid, a, b) SELECT i * 3, "
        "  CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN i WHEN 2 THEN i / 7.0 "
        "    WHEN 3 THEN printf('%.*c', i % 300, 'x') ELSE randomblob(i % 50) END, "
        "  CASE WHEN i % 2 THEN zeroblob(i % 700) ELSE 'r' || i END FROM n;"
        "CREATE TABLE NoRowid (k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO NoRowid SELECT printf('k%05d', i), i FROM n;"
        "CREATE TABLE Empty (a);");
    // Each cursor has a connection of its own, so the thread reading ahead does not share one with
    // the plain cursor.
    auto inTurn = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
    auto ahead = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
    for (const char* table : {"Mixed", "NoRowid", "Empty"}) {
        SCOPED_TRACE(table);
        RowCursor expected(inTurn.get(), table);
        // The last argument turns on reading ahead; "main" is the schema that holds the table.
        RowCursor read(ahead.get(), table, "main", true);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.columns(), expected.columns());
        int64_t rows = 0;
        while (expected.Next()) {
            ASSERT_TRUE(read.Next()) << "row " << rows;
            ASSERT_EQ(read.rowid(), expected.rowid());
            ASSERT_EQ(read.cells(), expected.cells()) << "rowid " << expected.rowid();
            ++rows;
        }
        // The loop ends with the plain cursor, so a surplus row from the other one would show up
        // only here. For the Empty table this is the first call.
        EXPECT_FALSE(read.Next());
        EXPECT_TRUE(read.atEnd());
        EXPECT_FALSE(read.failed()) << read.error();
        EXPECT_FALSE(read.Next());  // and stays at the end
    }
    // Dropped after a few rows, with its thread still reading: it stops.
    for (int i = 0; i < 20; ++i) {
        // The same connection serves all twenty rounds. The cursor's destructor must therefore be
        // done with its thread before the next round opens another.
        RowCursor early(ahead.get(), "Mixed", "main", true);
        ASSERT_TRUE(early.Next());
    }
    // A missing table has to be reported at once through ok(), before a call to Next().
    EXPECT_FALSE(RowCursor(ahead.get(), "Missing", "main", true).ok());
}

}  // namespace
