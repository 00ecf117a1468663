// The interface's default bodies, seen through an implementation that
// overrides only what it must.
#include "DbTestSupport.h"

namespace gs::db::test {
namespace {

class MinimalDatabase : public CaQelDatabase {
public:
    MinimalDatabase() : CaQelDatabase("minimal") {}
    using CaQelDatabase::Open;
    // Answers true so that the false from Open(path) in the test can only come from the string
    // overload's own default, which does not forward to this one.
    bool Open(const char*) override { return true; }
    void Close() override {}
    std::string GetEngineName() override { return "none"; }
    bool BeginTransaction() override { return true; }
    bool BeginExclusiveTransaction() override { return true; }
    bool Commit() override { return true; }
    bool Rollback() override { return true; }
    bool SetKey(const void*, int) override { return true; }
    bool ChangeKey(const void*, int) override { return true; }
    bool GetKey(void**, int*) override { return true; }
    bool HasKey() override { return true; }
    bool IsReadable() override { return true; }
};

TEST(BaseDefaults, DefaultedSlotsAnswerAsRefused) {
    // Held through a base pointer, as callers of the interface would hold it.
    std::unique_ptr<CaQelDatabase> db = std::make_unique<MinimalDatabase>();
    std::string path = "some.s3db";
    EXPECT_FALSE(db->Open(path));
    EXPECT_EQ(db->GetFileName(), "");
    // Zero is also the answer for a table that exists, so a caller cannot take it as proof that
    // the engine looked.
    EXPECT_EQ(db->TableMissing("Log"), 0);
    EXPECT_EQ(db->GetHandle(), nullptr);
    EXPECT_EQ(db->GetNextID("Log"), 0);
    EXPECT_EQ(db->GetNextColumnID("Log", "ID"), 0);
    EXPECT_EQ(db->CreateCounterTriggers("Persons"), 0);
    EXPECT_EQ(db->DropCounterTable(), 0);
    EXPECT_FALSE(db->CreateChangeLog("Persons"));
    // An arbitrary mark: the refused call must leave the caller's variable alone. The report
    // string below is checked in the same way.
    int value = 77;
    EXPECT_EQ(db->ReadCounter(&value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_FALSE(db->IsUnchanged());
    // The default is a null pointer and not an empty string, so callers must test it before
    // reading; GetUserVersion does the same.
    EXPECT_EQ(db->GetEngineVersion(), nullptr);
    std::string report = "before";
    EXPECT_FALSE(db->CheckIntegrity(report));
    EXPECT_EQ(report, "before");
    EXPECT_FALSE(db->Vacuum());
    EXPECT_EQ(db->GetUserVersion(), nullptr);
    EXPECT_FALSE(db->Attach("other.s3db", "other"));
    EXPECT_FALSE(db->Detach("other"));
    EXPECT_FALSE(db->SetCacheSize(20000));
}

}  // namespace
}  // namespace gs::db::test
