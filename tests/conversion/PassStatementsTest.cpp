// The statements written from the pass table agree with each other on a
// client database: each prepares, reads rowid and then the pass's columns,
// and the counts, the row-by-rowid read and the SELECT see the same rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientFixture.h"
#include "conversion/PassTable.h"
#include "database/Statement.h"

namespace {

int Parameters(const gs::db::Statement& statement) {
    return sqlite3_bind_parameter_count(statement.get());
}

TEST(PassStatements, AgreeWithEachOtherOnAClientDatabase) {
    testsupport::TempDir dir;
    const std::string path = dir.File("client.s3db");
    fixture::Create(path);
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READONLY);
    ASSERT_TRUE(db);

    int visited = 0;
    for (const gs::ConversionPass& pass : gs::kPasses) {
        SCOPED_TRACE(pass.table);
        const gs::PassStatements& sql = gs::StatementsOf(pass);
        const int filter = pass.filterColumn != nullptr ? 1 : 0;
        const int loads = static_cast<int>(pass.loads.size());

        gs::db::Statement select = gs::PreparePassSelect(db.get(), pass);
        ASSERT_TRUE(select) << sql.select << ": " << select.error();
        EXPECT_EQ(Parameters(select), filter);
        ASSERT_EQ(sqlite3_column_count(select.get()), 1 + static_cast<int>(pass.columns.size()));
        for (size_t i = 0; i < pass.columns.size(); ++i)
            EXPECT_STREQ(sqlite3_column_name(select.get(), static_cast<int>(i) + 1),
                         pass.columns[i]);

        gs::db::Statement update(db.get(), sql.update);
        ASSERT_TRUE(update) << sql.update << ": " << update.error();
        EXPECT_EQ(Parameters(update), loads + 1);  // the loads, then the rowid
        gs::db::Statement convert(db.get(), sql.convert);
        // Its functions are registered only while a pass runs.
        EXPECT_NE(convert.error().find("no such function"), std::string::npos) << sql.convert;

        gs::db::Statement row(db.get(), sql.row);
        gs::db::Statement count(db.get(), sql.count);
        gs::db::Statement before(db.get(), sql.countBefore);
        ASSERT_TRUE(row && count && before);
        EXPECT_EQ(Parameters(row), 1);
        EXPECT_EQ(Parameters(count), filter);
        EXPECT_EQ(Parameters(before), filter + 1);

        std::vector<int64_t> rowids;
        while (select.step() == SQLITE_ROW) {
            const int64_t rowid = select.columnInt64(0);
            EXPECT_TRUE(rowids.empty() || rowid > rowids.back()) << "rowid order";
            // The same row, by rowid, with the same columns.
            ASSERT_TRUE(row.bindInt64(1, rowid));
            ASSERT_EQ(row.step(), SQLITE_ROW);
            for (int c = 0; c < sqlite3_column_count(select.get()); ++c)
                EXPECT_EQ(row.columnType(c), select.columnType(c)) << "rowid " << rowid;
            row.reset();
            // Rows visited before this one.
            ASSERT_NE(gs::BindPassFilter(before, pass), 0);
            ASSERT_TRUE(before.bindInt64(filter + 1, rowid));
            ASSERT_EQ(before.step(), SQLITE_ROW);
            EXPECT_EQ(before.columnInt64(0), static_cast<int64_t>(rowids.size()));
            before.reset();
            rowids.push_back(rowid);
        }
        ASSERT_NE(gs::BindPassFilter(count, pass), 0);
        ASSERT_EQ(count.step(), SQLITE_ROW);
        EXPECT_EQ(count.columnInt64(0), static_cast<int64_t>(rowids.size()));
        visited += static_cast<int>(rowids.size());
    }
    EXPECT_EQ(visited, fixture::kVisitedRows);
}

}  // namespace
