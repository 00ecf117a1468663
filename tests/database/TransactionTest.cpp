// The write transaction object: what it leaves behind on each way out.
#include "DbTestSupport.h"
#include "database/Transaction.h"

namespace gs::db::test {
namespace {

class TransactionTest : public DbTest {
protected:
    void SetUp() override {
        path = file("qel.s3db");
        RunOnFile(path, "CREATE TABLE Log(ID INTEGER); INSERT INTO Log VALUES (1);");
        db = OpenConnection(path, SQLITE_OPEN_READWRITE);
        ASSERT_TRUE(db);
    }
    int32_t Rows() { return QueryLastInt(db.get(), "SELECT count(*) FROM Log", -1); }
    bool Insert() { return Exec(db.get(), "INSERT INTO Log VALUES (2);").ok(); }

    std::string path;
    UniqueConnection db;
};

TEST_F(TransactionTest, LeavingWithoutCommitRollsBack) {
    {
        Transaction write(db.get());
        ASSERT_TRUE(write.ok()) << write.begun().message;
        EXPECT_TRUE(write.active());
        ASSERT_TRUE(Insert());
        EXPECT_EQ(Rows(), 2);
    }
    EXPECT_EQ(Rows(), 1);
    EXPECT_NE(sqlite3_get_autocommit(db.get()), 0) << "nothing is left open";
}

TEST_F(TransactionTest, ACommitStaysAndIsTheLastWord) {
    {
        Transaction write(db.get());
        ASSERT_TRUE(Insert());
        const Result committed = write.Commit();
        EXPECT_TRUE(committed.ok()) << committed.message;
        EXPECT_FALSE(write.active());
        EXPECT_FALSE(write.Commit().ok()) << "there is nothing left to commit";
    }
    EXPECT_EQ(Rows(), 2);
}

TEST_F(TransactionTest, BeginFailsInsideAnotherTransaction) {
    ASSERT_TRUE(Exec(db.get(), "BEGIN;"));
    {
        Transaction nested(db.get());
        EXPECT_FALSE(nested.ok());
        EXPECT_FALSE(nested.begun().message.empty());
        EXPECT_FALSE(nested.Commit().ok());
    }
    // The outer transaction is not the object's to end.
    EXPECT_EQ(sqlite3_get_autocommit(db.get()), 0);
    ASSERT_TRUE(Exec(db.get(), "ROLLBACK;"));
}

TEST_F(TransactionTest, ACommitThatCannotHaveItsLockStaysOpenAndRollsBackOnLeaving) {
    SetLockWait(db, {std::chrono::milliseconds(20), {}, {}});
    auto reader = OpenConnection(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(Exec(reader.get(), "BEGIN; SELECT count(*) FROM Log;"));
    {
        Transaction write(db.get());
        ASSERT_TRUE(write.ok());
        // Enough pages to write that the commit needs the exclusive lock.
        ASSERT_TRUE(Insert());
        const Result committed = write.Commit();
        EXPECT_TRUE(committed.busy()) << committed.code << " " << committed.message;
        EXPECT_FALSE(committed.message.empty());
        EXPECT_TRUE(write.active());
    }
    EXPECT_NE(sqlite3_get_autocommit(db.get()), 0);
    ASSERT_TRUE(Exec(reader.get(), "COMMIT;"));
    EXPECT_EQ(Rows(), 1);
}

// Each failure's text stays with the object that failed, whatever the
// connection does next: a later failure, or a call that succeeds and leaves
// the connection saying "not an error".
struct KeptErrorCase {
    const char* name;
    const char* later;  // run on the connection after the failure
};

const KeptErrorCase kKeptErrorCases[] = {
    {"AfterASuccess", "SELECT count(*) FROM Log;"},
    {"AfterAnotherFailure", "SELECT nothing FROM elsewhere;"},
};

class KeptError : public TransactionTest, public ::testing::WithParamInterface<KeptErrorCase> {};

TEST_P(KeptError, StaysWithTheStatementOrResultThatFailed) {
    Statement missing(db.get(), "SELECT * FROM Missing;");
    ASSERT_FALSE(missing);
    ASSERT_TRUE(Exec(db.get(),
                     "CREATE TABLE Unique1(ID INTEGER PRIMARY KEY); "
                     "INSERT INTO Unique1 VALUES (1);"));
    Statement insert(db.get(), "INSERT INTO Unique1 VALUES (1);");
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert.error(), "");
    EXPECT_EQ(insert.step() & 0xff, SQLITE_CONSTRAINT);
    const Result exec = Exec(db.get(), "INSERT INTO Log VALUES (3); SELECT * FROM Absent;");

    (void)Exec(db.get(), GetParam().later);

    EXPECT_EQ(missing.error(), "no such table: Missing");
    EXPECT_NE(insert.error().find("UNIQUE constraint failed"), std::string::npos) << insert.error();
    EXPECT_FALSE(exec.ok());
    EXPECT_EQ(exec.code, SQLITE_ERROR);
    EXPECT_EQ(exec.message, "no such table: Absent");
    // The statements before the failing one ran: sqlite3_exec stops at the failure only.
    EXPECT_EQ(Rows(), 2);
}

INSTANTIATE_TEST_SUITE_P(Later, KeptError, ::testing::ValuesIn(kKeptErrorCases),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace gs::db::test
