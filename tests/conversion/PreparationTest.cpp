#include <gtest/gtest.h>

#include <filesystem>

#include "ClientFixture.h"
#include "SampleDatabase.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

using testsupport::ExecSql;
using Values = std::vector<std::string>;

TEST(UnitDecision, FollowsTheUnitTable) {
    struct Case {
        const char* text;
        int32_t current;
        int32_t expected;
    };
    const Case cases[] = {
        {"lb", 0, 2}, {"lb", 1, 2},  {"kg", 2, 1}, {"", 2, 1},   {"Nm", 2, 1},
        {"N", 2, 1},  {"hg", 2, 1},  {"LB", 0, 1}, {"LB", 1, 1}, {"LB", 2, 2},
        {"stone", 2, 2}, {" lb", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gs::DecideUnitCode(c.text, c.current), c.expected)
            << "'" << c.text << "' from " << c.current;
    }
}

namespace {

struct Prepared {
    testsupport::TempDir dir;
    std::string path = dir.File("client.s3db");
    std::vector<std::string> messages;
    gs::MessageSink sink = [this](const std::string& m) { messages.push_back(m); };
};

}  // namespace

TEST(Preparation, ReadsTheUnitFromTheStoredSettingsFile) {
    struct Case {
        const char* settings;  // SQL value for FileData; nullptr: no smart.ini row
        bool found;
        const char* unit;
    };
    const Case cases[] = {
        {"CAST('[Training Program]\nQelLoadUnits=lb\n' AS BLOB)", true, "lb"},
        {"CAST(X'EFBBBF' || '[training program]\r\n qelloadunits = \"kg\" \r\n' AS BLOB)", true,
         "kg"},
        {"CAST('[Other]\nQelLoadUnits=lb\n[Training Program]\nX=1\n' AS BLOB)", true, ""},
        {"NULL", true, ""},
        {"X'00FF10'", true, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        Prepared p;
        fixture::Create(p.path, "");
        if (c.settings) ExecSql(p.path, std::string("INSERT INTO SFiles VALUES ('smart.ini', ") + c.settings + ");");
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
        std::string unit = "unchanged";
        EXPECT_EQ(gs::ReadLoadUnitSetting(db.get(), unit, p.sink), c.found) << c.settings;
        EXPECT_EQ(unit, c.unit) << (c.settings ? c.settings : "no row");
        EXPECT_TRUE(p.messages.empty());
    }
}

TEST(Preparation, WholePreparationOfAPoundsDatabase) {
    Prepared p;
    fixture::Create(p.path, "lb");

    const auto prepared = gs::PrepareDatabase(p.path, 0, p.sink);

    EXPECT_TRUE(prepared.exists);
    EXPECT_TRUE(prepared.readable);
    EXPECT_TRUE(prepared.settingsFound);
    EXPECT_EQ(prepared.unitText, "lb");
    EXPECT_EQ(prepared.unitCode, 2);
    EXPECT_EQ(prepared.counts.perTable, (std::array<int32_t, 6>{4, 3, 2, 3, 2, 2}));
    EXPECT_EQ(prepared.counts.total, fixture::kVisitedRows);
    EXPECT_FALSE(prepared.alreadyConverted);
    EXPECT_TRUE(p.messages.empty());
}

TEST(Preparation, MissingTablesAreReportedWithTheirNumbers) {
    Prepared p;
    fixture::Create(p.path);
    ExecSql(p.path, "DROP TABLE SFiles; DROP TABLE SpSet;");

    const auto prepared = gs::PrepareDatabase(p.path, 2, p.sink);

    EXPECT_EQ(p.messages, (Values{"MainForm:194 no such table: SFiles",
                                  "MainForm:366 no such table: SpSet"}));
    EXPECT_EQ(prepared.unitText, "kg");
    EXPECT_EQ(prepared.unitCode, 1);
    EXPECT_EQ(prepared.counts.total, fixture::kVisitedRows - 2);
}

// The counts scan with a cache of their own; a file many times that size must
// still count exactly, and the connection must get its cache size back.
TEST(Preparation, CountsAFileLargerThanTheScanCacheAndRestoresTheCache) {
    Prepared p;
    gs::sample::SampleOptions sample;
    sample.path = p.path;
    sample.rows = 20000;
    std::string error;
    ASSERT_TRUE(gs::sample::Generate(sample, error)) << error;

    const char* expectedSql[] = {
        "SELECT COUNT(*) FROM TrExercs WHERE CompanyID = 1",
        "SELECT COUNT(*) FROM HiExercs WHERE CompanyID = 1",
        "SELECT COUNT(*) FROM P_MaxTest WHERE CompanyType = 1",
        "SELECT COUNT(*) FROM SCTempl", "SELECT COUNT(*) FROM TrProgs",
        "SELECT COUNT(*) FROM SpSet"};
    auto reference = gs::db::OpenConnection(p.path, SQLITE_OPEN_READONLY);
    std::array<int32_t, 6> expected{};
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = gs::db::QueryLastInt(reference.get(), expectedSql[i], -1);

    for (const char* cacheSize : {"", "1234", "-500", "20000"}) {
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
        if (*cacheSize) {
            ASSERT_TRUE(gs::db::Exec(db.get(), std::string("PRAGMA cache_size = ") + cacheSize));
        }
        const int32_t before = gs::db::QueryLastInt(db.get(), "PRAGMA cache_size", 0);

        const gs::RowCounts counts = gs::CountRows(db.get(), p.sink);

        EXPECT_EQ(counts.perTable, expected) << "cache size '" << cacheSize << "'";
        EXPECT_GT(counts.total, 15000);
        EXPECT_EQ(gs::db::QueryLastInt(db.get(), "PRAGMA cache_size", 0), before);
    }
    EXPECT_TRUE(p.messages.empty());
}

TEST(Preparation, RecognisesAConvertedDatabase) {
    struct Case {
        const char* rows;
        bool converted;
    };
    const Case cases[] = {
        {"", false},
        {"INSERT INTO QelDBSettings VALUES ('gram');", true},
        {"INSERT INTO QelDBSettings VALUES ('kg'); INSERT INTO QelDBSettings VALUES ('gram');", true},
        {"INSERT INTO QelDBSettings VALUES ('Gram');", false},
        {"INSERT INTO QelDBSettings VALUES (NULL);", false},
    };
    for (const Case& c : cases) {
        Prepared p;
        fixture::Create(p.path);
        ExecSql(p.path, std::string("CREATE TABLE QelDBSettings (SC_LoadUnit TEXT(50));") + c.rows);
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
        EXPECT_EQ(gs::IsAlreadyConverted(db.get()), c.converted) << c.rows;
    }
}

TEST(Preparation, AMissingFileIsNeverCreatedAndAnUnreadableOneStopsEarly) {
    Prepared p;
    const auto missing = gs::PrepareDatabase(p.path, 1, p.sink);
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(std::filesystem::exists(p.path));

    { std::FILE* f = std::fopen(p.path.c_str(), "wb"); std::fputs("not a database at all, just text", f); std::fclose(f); }
    const auto unreadable = gs::PrepareDatabase(p.path, 1, p.sink);
    EXPECT_TRUE(unreadable.exists);
    EXPECT_FALSE(unreadable.readable);
    EXPECT_TRUE(p.messages.empty());  // nothing ran against the unreadable file
}

TEST(Backup, CopiesTheDatabaseAndKeepsAnEarlierCopyAside) {
    Prepared p;
    fixture::Create(p.path);
    const std::string backup = gs::BackupPathFor(p.path);
    EXPECT_EQ(backup, p.dir.File("qel_db_backup_.qel.s3db"));
    { std::FILE* f = std::fopen(backup.c_str(), "wb"); std::fputs("an old, damaged backup", f); std::fclose(f); }

    auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
    std::string error;
    ASSERT_TRUE(gs::MakeBackup(db.get(), backup, error)) << error;

    EXPECT_EQ(testsupport::DigestDatabase(backup), testsupport::DigestDatabase(p.path));
    EXPECT_FALSE(std::filesystem::exists(backup + ".partial"));
    // The earlier file is kept beside it (its name is tested with the backups).
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(p.dir.Path()))
        files += entry.path().filename().string().rfind("qel_db_backup_.qel.", 0) == 0;
    EXPECT_EQ(files, 2);
}

TEST(Backup, FailsCleanlyWhenTheFolderIsMissing) {
    Prepared p;
    fixture::Create(p.path);
    auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
    std::string error;
    EXPECT_FALSE(gs::MakeBackup(db.get(), p.dir.File("missing/qel_db_backup_.qel.s3db"), error));
    EXPECT_FALSE(error.empty());
}
