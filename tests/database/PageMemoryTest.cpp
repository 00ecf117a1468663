// SQLite on the page pool: a transaction that holds every changed page until
// COMMIT keeps them in the pool, every one goes back when the connection
// closes, and what was written reads back whole.
#include <sqlite3.h>

#include "DbTestSupport.h"
#include "database/PageMemory.h"
#include "database/SlotPool.h"

namespace gs::db::test {
namespace {

using PageMemoryTest = DbTest;

TEST_F(PageMemoryTest, AHeldTransactionsPagesLiveInThePoolAndTheFileReadsBackWhole) {
    if (!SlotPool::Supported()) GTEST_SKIP() << "no pool on this platform";
    // SQLite takes an allocator only while it is shut down; each test runs in
    // a process of its own, and nothing is open between tests.
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    ASSERT_TRUE(InstallPageMemory());
    ASSERT_TRUE(InstallPageMemory()) << "a second installation changes nothing";

    const std::string path = file("held.s3db");
    constexpr int kRows = 40000;
    {
        RawConnection db = OpenRaw(path);
        ExecOk(db.get(),
               "PRAGMA page_size = 4096; PRAGMA cache_size = 100000;"
               "PRAGMA cache_spill = OFF;");
        ExecOk(db.get(), "CREATE TABLE T(id INTEGER PRIMARY KEY, v INTEGER, p BLOB);");
        ExecOk(db.get(), "BEGIN;");
        ExecOk(db.get(),
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kRows) +
                   ") INSERT INTO T(v, p) SELECT i, zeroblob(150 + i % 100) FROM n;");
        ExecOk(db.get(), "UPDATE T SET v = v * 1000, p = randomblob(length(p));");
        const int pages = QueryInt(db.get(), "PRAGMA page_count;");
        ASSERT_GT(pages, 2000);
        // Every page of the file is in the cache, changed; nearly all from the pool.
        EXPECT_GE(PageBuffersInUse(), static_cast<size_t>(pages) * 9 / 10);
        ExecOk(db.get(), "COMMIT;");
    }
    EXPECT_EQ(PageBuffersInUse(), 0u);

    RawConnection db = OpenRaw(path);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(QueryInt(db.get(),
                       "SELECT count(*) FROM T WHERE v = id * 1000 AND "
                       "length(p) = 150 + id % 100;"),
              kRows);
}

}  // namespace
}  // namespace gs::db::test
