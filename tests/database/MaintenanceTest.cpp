// Integrity check, vacuum, attaching and detaching other files.
#include "DbTestSupport.h"

namespace gs::db::test {
namespace {

// Covers upkeep of an open database: checking its integrity, compacting it, and attaching or
// detaching further files under a schema name. Each operation needs an open connection and returns
// false without one, so the tests pair the fixture's connection with an object that was never
// opened.
class MaintenanceTest : public DbTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.Open(file("qel.s3db").c_str()));
        ExecOk(db.GetHandle(),
               "CREATE TABLE Log(ID INTEGER PRIMARY KEY, Text TEXT);"
               "INSERT INTO Log VALUES(1, 'first');");
    }
    CQelDatabase_SQLite db{"Qel Database v.3.0"};
};

TEST_F(MaintenanceTest, IntegrityCheckAppendsItsFindings) {
    std::string report;
    EXPECT_TRUE(db.CheckIntegrity(report));
    EXPECT_EQ(report, "ok\n");
    // The report is added to, not replaced: a second check turns "ok\n" into "ok\nok\n", so a
    // caller wanting one result must pass an empty string.
    EXPECT_TRUE(db.CheckIntegrity(report));
    EXPECT_EQ(report, "ok\nok\n");

    CQelDatabase_SQLite closed("closed");
    bool told = false;
    closed.SetMessageSink([&](const std::string&) { told = true; });
    std::string untouched = "as it was";
    EXPECT_FALSE(closed.CheckIntegrity(untouched));
    EXPECT_EQ(untouched, "as it was");
    EXPECT_FALSE(told);
}

TEST_F(MaintenanceTest, VacuumNeedsAConnectionAndNoTransaction) {
    EXPECT_TRUE(db.Vacuum());
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_FALSE(db.Vacuum());
    // SQLite refuses VACUUM inside a transaction; that Rollback still works shows the refusal left
    // the transaction open.
    EXPECT_TRUE(db.Rollback());

    CQelDatabase_SQLite closed("closed");
    EXPECT_FALSE(closed.Vacuum());
}

TEST_F(MaintenanceTest, AttachBindsThePathAndDetachRemovesTheSchema) {
    // Pasted into SQL text, the quote in this name would end the literal early. Bound as a value
    // it stays a plain path, and Log is still there afterwards.
    const std::string other = file("o'brien's; DROP TABLE Log.s3db");
    RunOnFile(other, "CREATE TABLE Visits(ID INTEGER); INSERT INTO Visits VALUES(1), (2);");

    ASSERT_TRUE(db.Attach(other.c_str(), "archive"));
    EXPECT_EQ(QueryInt(db.GetHandle(), "SELECT COUNT(*) FROM archive.Visits"), 2);
    EXPECT_EQ(db.TableMissing("Log"), 0);
    EXPECT_FALSE(db.Attach(other.c_str(), "archive")) << "schema name already in use";

    EXPECT_TRUE(db.Detach("archive"));
    EXPECT_FALSE(db.Detach("archive"));
    // -999 is QueryInt's fallback, meaning that the query found no archive schema to read.
    EXPECT_EQ(QueryInt(db.GetHandle(), "SELECT COUNT(*) FROM archive.Visits"), -999);
}

TEST_F(MaintenanceTest, AttachAndDetachFailWithoutConnectionOrValidName) {
    EXPECT_FALSE(db.Attach(file("x.s3db").c_str(), "not a name"));
    // SQLite can create a missing file but not a missing folder, so this attach fails although the
    // schema name is valid.
    EXPECT_FALSE(db.Attach(file("missing-folder/x.s3db").c_str(), "x"));

    CQelDatabase_SQLite closed("closed");
    EXPECT_FALSE(closed.Attach(file("x.s3db").c_str(), "x"));
    EXPECT_FALSE(closed.Detach("x"));
}

}  // namespace
}  // namespace gs::db::test
