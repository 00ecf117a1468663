/*
 * Runs the steps that come before a conversion against real SQLite files: reading the load unit
 * from the stored settings, counting the rows to visit, recognising a converted database and
 * making the backup. Tests build a database with fixture::Create in a temporary directory, change
 * it through ExecSql, then call PrepareDatabase as a whole or one step on a connection of their
 * own. Results are compared field by field, and errors arrive as text through the message sink.
 * The later tests hold locks or commit from a second connection to pin down what a busy file may
 * yield.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>

#include "ClientFixture.h"
#include "SampleDatabase.h"
#include "conversion/Catalogue.h"
#include "conversion/LoadUnits.h"
#include "conversion/LogTable.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"

using testsupport::ExecSql;
using Values = std::vector<std::string>;

// No value means kilograms, as the settings always meant; a value is a
// spelling of a known unit or names no unit at all.
TEST(UnitDecision, NoValueIsKilogramsAndAnyOtherValueMustBeASpelling) {
    // DecideUnit has to trim both ends and ignore case, so " Pounds " is pounds and a text of
    // blanks and a tab counts as no value. A space inside stays, which makes "k g" unknown rather
    // than kilograms.
    struct Case {
        const char* text;
        gs::Unit expected;
    };
    const Case cases[] = {
        {"", gs::Unit::Kilograms},    {" \t ", gs::Unit::Kilograms},  {"lb", gs::Unit::Pounds},
        {"LB", gs::Unit::Pounds},     {" Pounds ", gs::Unit::Pounds}, {"kg", gs::Unit::Kilograms},
        {"KGS", gs::Unit::Kilograms}, {"Nm", gs::Unit::Unknown},      {"hg", gs::Unit::Unknown},
        {"stone", gs::Unit::Unknown}, {"k g", gs::Unit::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gs::DecideUnit(c.text), c.expected) << "'" << c.text << "'";
}

namespace {

// The sink captures the address of this object, so a copy or a moved-to Prepared would still
// append to the first one's messages; keep it a local. dir has to stay declared before path,
// because the initialiser of path calls dir.File.
struct Prepared {
    testsupport::TempDir dir;
    std::string path = dir.File("client.s3db");
    std::vector<std::string> messages;
    gs::MessageSink sink = [this](const std::string& m) { messages.push_back(m); };
};

}  // namespace

TEST(Preparation, ReadsTheUnitFromTheStoredSettingsFile) {
    struct Case {
        // Spliced into the INSERT without quotes, so that a case can store a cast text, a hex blob
        // or a real SQL NULL.
        const char* settings;  // SQL value for FileData; nullptr: no smart.ini row
        bool found;
        const char* unit;
    };
    // The second case puts several tolerances in one file: a byte order mark before the first
    // section, lower-case section and key names, CRLF endings, and blanks and quotes around the
    // value. The third shows that the key counts only inside its own section: "lb" under [Other]
    // is ignored.
    const Case cases[] = {
        {"CAST('[Training Program]\nQelLoadUnits=lb\n' AS BLOB)", true, "lb"},
        {"CAST(X'EFBBBF' || '[training program]\r\n qelloadunits = \"kg\" \r\n' AS BLOB)", true,
         "kg"},
        // A smart.ini without the value gives no unit, as no smart.ini does.
        {"CAST('[Other]\nQelLoadUnits=lb\n[Training Program]\nX=1\n' AS BLOB)", false, ""},
        {"CAST('[Training Program]\nQelLoadUnits=  \n' AS BLOB)", false, ""},
        {"NULL", false, ""},
        {"X'00FF10'", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        Prepared p;
        fixture::Create(p.path, "");
        // A null case adds no row, which has to give the same result as a smart.ini without the
        // value.
        if (c.settings)
            ExecSql(p.path,
                    std::string("INSERT INTO SFiles VALUES ('smart.ini', ") + c.settings + ");");
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
        // Starts as a text no case expects, so the comparison below also proves that the function
        // empties the string when it finds nothing.
        std::string unit = "unchanged";
        EXPECT_EQ(gs::ReadLoadUnitSetting(db.get(), unit, p.sink), c.found) << c.settings;
        EXPECT_EQ(unit, c.unit) << (c.settings ? c.settings : "no row");
        // Absent or unreadable settings are an ordinary result here, not an error worth a message.
        EXPECT_TRUE(p.messages.empty());
    }
}

TEST(Preparation, TheLastOfSeveralStoredSettingsFilesWins) {
    // Both orders are run, because with one alone a reader that favoured one unit, or took the
    // first row, could still pass.
    for (const auto& [first, last] : {std::pair{"kg", "lb"}, std::pair{"lb", "kg"}}) {
        Prepared p;
        fixture::Create(p.path, first);
        // Adds a second row with the same file name after the one fixture::Create stored, so two
        // smart.ini rows compete.
        ExecSql(p.path, std::string("INSERT INTO SFiles VALUES ('smart.ini', CAST('[Training "
                                    "Program]\nQelLoadUnits=") +
                            last + "\n' AS BLOB));");

        const auto prepared = gs::PrepareDatabase(p.path, p.sink);

        EXPECT_EQ(prepared.settings.unitText, last) << first << " then " << last;
        EXPECT_EQ(prepared.settings.unit,
                  std::string(last) == "lb" ? gs::Unit::Pounds : gs::Unit::Kilograms);
    }
}

TEST(Preparation, WholePreparationOfAPoundsDatabase) {
    Prepared p;
    fixture::Create(p.path, "lb");

    const auto prepared = gs::PrepareDatabase(p.path, p.sink);

    EXPECT_TRUE(prepared.exists);
    EXPECT_TRUE(prepared.readable);
    EXPECT_TRUE(prepared.settings.settingsFound);
    EXPECT_EQ(prepared.settings.unitText, "lb");
    EXPECT_EQ(prepared.settings.unit, gs::Unit::Pounds);
    // One count per table, in the order TrExercs, HiExercs, P_MaxTest, SCTempl, TrProgs, SpSet.
    // They add up to 4+3+2+3+2+2 = 16, so rows added to the fixture have to be reflected both here
    // and in kVisitedRows.
    EXPECT_EQ(prepared.counts.perTable, (std::array<int32_t, 6>{4, 3, 2, 3, 2, 2}));
    EXPECT_EQ(prepared.counts.total, fixture::kVisitedRows);
    EXPECT_FALSE(prepared.alreadyConverted);
    EXPECT_TRUE(p.messages.empty());
}

TEST(Preparation, MissingTablesAreReportedWithTheirNumbers) {
    Prepared p;
    fixture::Create(p.path);
    // SFiles is needed for the settings and SpSet for the counts, so one run meets a failure in
    // each of the two steps and has to carry on after both.
    ExecSql(p.path, "DROP TABLE SFiles; DROP TABLE SpSet;");

    const auto prepared = gs::PrepareDatabase(p.path, p.sink);

    // The order is part of the check: the settings are read before the rows are counted. The text
    // before each SQLite error is compared literally as well.
    EXPECT_EQ(p.messages,
              (Values{"MainForm:194 no such table: SFiles", "MainForm:366 no such table: SpSet"}));
    EXPECT_FALSE(prepared.settings.settingsFound);
    EXPECT_EQ(prepared.settings.unitText, "");
    EXPECT_EQ(prepared.settings.unit, gs::Unit::Kilograms);
    // Only the two SpSet rows drop out; the other five tables are still counted after the error.
    EXPECT_EQ(prepared.counts.total, fixture::kVisitedRows - 2);
}

// The unit a preparation hands on is the file's own; a value that is no known
// spelling is handed on as unknown.
TEST(Preparation, TakesTheUnitFromTheSettingsSpelling) {
    struct Case {
        const char* stored;  // nullptr: no smart.ini
        // Tells whether a value was stored, not whether it was understood: "stone" is found and
        // yet Unknown, while an empty value is not found and falls back to kilograms.
        bool found;
        gs::Unit unit;
    };
    const Case cases[] = {
        {"Lb", true, gs::Unit::Pounds},     {"POUNDS", true, gs::Unit::Pounds},
        {" lbs ", true, gs::Unit::Pounds},  {"Kilograms", true, gs::Unit::Kilograms},
        {"stone", true, gs::Unit::Unknown}, {"hg", true, gs::Unit::Unknown},
        {"", false, gs::Unit::Kilograms},   {nullptr, false, gs::Unit::Kilograms},
    };
    for (const Case& c : cases) {
        Prepared p;
        fixture::Create(p.path, "");
        if (c.stored) {
            ExecSql(p.path, std::string("INSERT INTO SFiles VALUES ('smart.ini', CAST("
                                        "'[Training Program]\r\nQelLoadUnits=") +
                                c.stored + "\r\n' AS BLOB));");
        }
        const auto prepared = gs::PrepareDatabase(p.path, p.sink);
        const char* shown = c.stored ? c.stored : "no smart.ini";
        EXPECT_EQ(prepared.settings.settingsFound, c.found) << shown;
        EXPECT_EQ(prepared.settings.unit, c.unit) << shown;
    }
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

    // The order has to follow RowCounts::perTable, as the arrays are compared whole. The WHERE
    // clauses state which rows the counting visits: three tables are filtered and the other three
    // are taken in full.
    const char* expectedSql[] = {"SELECT COUNT(*) FROM TrExercs WHERE CompanyID = 1",
                                 "SELECT COUNT(*) FROM HiExercs WHERE CompanyID = 1",
                                 "SELECT COUNT(*) FROM P_MaxTest WHERE CompanyType = 1",
                                 "SELECT COUNT(*) FROM SCTempl",
                                 "SELECT COUNT(*) FROM TrProgs",
                                 "SELECT COUNT(*) FROM SpSet"};
    auto reference = gs::db::OpenConnection(p.path, SQLITE_OPEN_READONLY);
    std::array<int32_t, 6> expected{};
    // The reference comes from plain COUNT queries on a separate read-only connection, independent
    // of the scan under test. The -1 cannot be a row count, so it is never mistaken for an empty
    // table.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = gs::db::QueryLastInt(reference.get(), expectedSql[i], -1);

    // Covers the ways SQLite states a cache size: the connection's default, a positive number of
    // pages and a negative number of KiB. Restoring has to keep the sign, or -500 would come back
    // as something else.
    for (const char* cacheSize : {"", "1234", "-500", "20000"}) {
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
        if (*cacheSize) {
            ASSERT_TRUE(gs::db::Exec(db.get(), std::string("PRAGMA cache_size = ") + cacheSize));
        }
        const int32_t before = gs::db::QueryLastInt(db.get(), "PRAGMA cache_size", 0);

        const gs::RowCounts counts = gs::CountRows(db.get(), p.sink);

        EXPECT_EQ(counts.perTable, expected) << "cache size '" << cacheSize << "'";
        // Guards the comparison above: a sample that came out almost empty would match its
        // reference without testing the cache at all.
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
    // The match is exact in case, so 'Gram' is no marker, and neither is NULL or an empty table. A
    // 'gram' row is recognised even when a 'kg' row was stored before it.
    const Case cases[] = {
        {"", false},
        {"INSERT INTO QelDBSettings VALUES ('gram');", true},
        {"INSERT INTO QelDBSettings VALUES ('kg'); INSERT INTO QelDBSettings VALUES ('gram');",
         true},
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
    // Nothing has been created at this path yet, and SQLite would make an empty file if it were
    // opened with the create flag; the check on the path below rules that out.
    const auto missing = gs::PrepareDatabase(p.path, p.sink);
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(std::filesystem::exists(p.path));

    {
        // The text lacks the SQLite header, so the file opens but its first read fails. The block
        // closes the file before the preparation looks at it.
        std::FILE* f = std::fopen(p.path.c_str(), "wb");
        std::fputs("not a database at all, just text", f);
        std::fclose(f);
    }
    const auto unreadable = gs::PrepareDatabase(p.path, p.sink);
    EXPECT_TRUE(unreadable.exists);
    EXPECT_FALSE(unreadable.readable);
    EXPECT_TRUE(p.messages.empty());  // nothing ran against the unreadable file
}

TEST(Backup, CopiesTheDatabaseAndKeepsAnEarlierCopyAside) {
    Prepared p;
    fixture::Create(p.path);
    const std::string backup = gs::BackupPathFor(p.path);
    EXPECT_EQ(backup, p.dir.File("qel_db_backup_.qel.s3db"));
    {
        // Occupies the backup's name beforehand, with content that is no database, so the copy can
        // neither build on this file nor simply find the name free.
        std::FILE* f = std::fopen(backup.c_str(), "wb");
        std::fputs("an old, damaged backup", f);
        std::fclose(f);
    }

    auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
    std::string error;
    ASSERT_TRUE(gs::MakeBackup(db.get(), backup, error)) << error;

    // Digests compare the content of the two databases rather than the bytes of the files.
    EXPECT_EQ(testsupport::DigestDatabase(backup), testsupport::DigestDatabase(p.path));
    EXPECT_FALSE(std::filesystem::exists(backup + ".partial"));
    // The earlier file is kept beside it (its name is tested with the backups).
    int files = 0;
    // rfind with position 0 is a "starts with" test. Two names have to match: the new backup and
    // the damaged file under its new name.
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

namespace {

// Another connection's lock, held while the object lives.
struct HeldLock {
    gs::db::UniqueConnection db;
    HeldLock(const std::string& path, const char* take)
        : db(gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE)) {
        EXPECT_TRUE(gs::db::Exec(db.get(), take));
    }
    // The body runs before the db member is destroyed, so the transaction is rolled back while its
    // connection is still open.
    ~HeldLock() { gs::db::Exec(db.get(), "ROLLBACK;"); }
};

}  // namespace

TEST(Preparation, AFileHeldByAnotherWriterIsInUseNotWrongPassword) {
    struct Case {
        const char* take;
        bool stop;
        bool locked;
    };
    // EXCLUSIVE shuts readers out, so the preparation has to give up, once through the time limit
    // and once through the stop request. IMMEDIATE only reserves the right to write, and reading
    // goes on.
    const Case cases[] = {
        {"BEGIN EXCLUSIVE;", false, true},
        {"BEGIN EXCLUSIVE;", true, true},
        // A writer that has not begun to commit lets readers in.
        {"BEGIN IMMEDIATE;", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.take) + (c.stop ? " stopped" : ""));
        Prepared p;
        fixture::Create(p.path);
        int announced = 0;
        // The members are the limit, the stop question and the announcement. A stopped case gets a
        // minute as its limit, so returning quickly shows that the stop request ended the wait;
        // the others run out after 50 ms.
        const gs::LockWait wait{std::chrono::milliseconds(c.stop ? 60000 : 50),
                                [&c] { return c.stop; }, [&announced] { ++announced; }};
        gs::PreparedDatabase prepared;
        {
            // The inner block releases the lock before the checks, while the result declared
            // outside outlives it.
            HeldLock other(p.path, c.take);
            prepared = gs::PrepareDatabase(p.path, p.sink, wait);
        }
        EXPECT_EQ(prepared.locked, c.locked);
        EXPECT_EQ(prepared.readable, !c.locked);
        // The wait is announced once however often the lock is tried again, and not at all when
        // nothing blocks.
        EXPECT_EQ(announced, c.locked ? 1 : 0);
        if (!c.locked) {
            EXPECT_EQ(prepared.counts.total, fixture::kVisitedRows);
        }
        // The wait stays the database object's for the conversion.
        EXPECT_EQ(prepared.database->GetLockWait().limit, wait.limit);
    }
}

TEST(Backup, WaitsForAHeldFileAsToldAndSaysThatWasTheFailure) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "limit");
        Prepared p;
        fixture::Create(p.path);
        const std::string backup = gs::BackupPathFor(p.path);
        int announced = 0;
        const gs::LockWait wait{std::chrono::milliseconds(stop ? 60000 : 100),
                                [stop] { return stop; }, [&announced] { ++announced; }};
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READONLY);
        // The wait is set on the connection and also passed to MakeBackup below.
        gs::db::SetLockWait(db, wait);
        HeldLock other(p.path, "BEGIN EXCLUSIVE;");

        std::string error;
        bool locked = false;
        // The last argument separates a file in use from other failures, since the return value
        // and the error text alone do not.
        EXPECT_FALSE(gs::MakeBackup(db.get(), backup, error, wait, &locked));
        EXPECT_TRUE(locked) << error;
        EXPECT_EQ(announced, 1);
        EXPECT_FALSE(std::filesystem::exists(backup));
        EXPECT_FALSE(std::filesystem::exists(backup + ".partial"));
    }
}

// Sets only the limit. A minute is far longer than either side of the test below holds the file,
// so ordinary contention does not surface as a failure.
gs::LockWait LongWait() {
    gs::LockWait wait;
    wait.limit = std::chrono::milliseconds(60000);
    return wait;
}

// Another run's conversion commits the marker and the Log row together; a
// preparation running meanwhile sees both or neither, never a Log row without
// the marker, which would be taken for a marker deleted since (and offered
// for converting again).
TEST(Preparation, AConversionCommittedMeanwhileIsSeenWhole) {
    Prepared p;
    fixture::Create(p.path, "lb");
    // The marker row exists from the start with 'lb', which means not converted; the other thread
    // only switches its value.
    ExecSql(p.path,
            std::string(sql::kCreateSettingsTable) + "INSERT INTO QelDBSettings VALUES ('lb');");
    // Built from the product name and description the program itself uses, so the preparation
    // takes the row for a conversion's own. The fixed ID 900 lets the undo delete exactly this
    // row.
    const std::string logRow =
        std::string("INSERT INTO Log (ID, OwnerName, ActionDescription) VALUES (900, '") +
        gs::kLogProductName + "', '" + gs::LogDescription(gs::Unit::Pounds) + "');";

    std::atomic<bool> done{false};
    std::thread other([&] {
        auto db = gs::db::OpenConnection(p.path, SQLITE_OPEN_READWRITE);
        gs::db::SetLockWait(db, LongWait());
        // Switches between converted and unconverted, each change in one transaction. BEGIN
        // IMMEDIATE takes the write lock up front, so waiting happens before the first change and
        // not halfway through.
        while (!done) {
            const bool converted = gs::db::Exec(db.get(),
                                                "BEGIN IMMEDIATE; UPDATE QelDBSettings SET "
                                                "SC_LoadUnit = 'gram';" +
                                                    logRow + "COMMIT;")
                                       .ok();
            const bool undone =
                gs::db::Exec(db.get(),
                             "BEGIN IMMEDIATE; UPDATE QelDBSettings SET SC_LoadUnit = "
                             "'lb'; DELETE FROM Log WHERE ID = 900; COMMIT;")
                    .ok();
            EXPECT_TRUE(converted && undone);
            if (!converted || !undone) break;
        }
    });
    int seenConverted = 0;
    for (int i = 0; i < 300; ++i) {
        const auto prepared = gs::PrepareDatabase(p.path, p.sink, LongWait());
        ASSERT_TRUE(prepared.readable);
        EXPECT_FALSE(prepared.convertedBefore)
            << "a Log row seen without its marker, preparation " << i;
        seenConverted += prepared.alreadyConverted ? 1 : 0;
    }
    // Has to come before join, because the other thread leaves its loop only once it sees this
    // flag.
    done = true;
    other.join();
    // Without one sighting the two runs never overlapped in a useful way, and the loop above would
    // have proven nothing.
    EXPECT_GT(seenConverted, 0) << "the other run's commits were never seen";
}
