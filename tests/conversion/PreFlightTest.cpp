/*
 * Checks the look taken at a database before its conversion: whether the backup, the rollback
 * journal and the larger converted data will fit beside it, whether the folder can be written and
 * whether another program holds the file. The fixture writes a sample database and remembers its
 * bytes and the folder's listing, and most tests end by comparing both, since the check must leave
 * no trace. Free space and folder access come in through replaceable functions, so a full disk can
 * be played without one. Many tests first take a report with the real system and derive their
 * limits from its estimates.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "conversion/PreFlight.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/SampleFixture.h"

namespace {

namespace fs = std::filesystem;
using gs::PreFlightCheck;
using gs::PreFlightReport;
using Kind = gs::PreFlightCheck::Kind;

// Binary mode keeps the bytes as they are on disk; text mode would change line ends on Windows. A
// file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set, because the order in which a directory is walked is unspecified and two listings must
// compare equal whenever the names are the same.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Replaces only the question about free space and leaves the other functions at their defaults.
// The number is captured by value, since the function outlives this call; without one it reports
// an error text and no size.
gs::PreFlightSystem FreeSpace(std::optional<uintmax_t> bytes) {
    gs::PreFlightSystem system;
    system.freeSpace = [bytes](const std::string&, std::string& error) {
        if (!bytes) error = "no answer";
        return bytes;
    };
    return system;
}

// Gives null when no check of that kind was made, as for the backup's space when no backup is
// wanted. The pointer leads into the report and is good only as long as the report lives.
const PreFlightCheck* Find(const PreFlightReport& report, Kind kind) {
    for (const PreFlightCheck& check : report.checks)
        if (check.kind == kind) return &check;
    return nullptr;
}

class PreFlight : public testing::Test {
protected:
    void SetUp() override {
        path = dir.File("qel.s3db");
        // The sample is written before the two snapshots, so that they hold the state each check
        // must preserve.
        testsupport::WriteSample(path, 3000, gs::Unit::Kilograms, true, 5);
        bytes = FileBytes(path);
        listing = Listing(dir.Path());
    }
    // Nothing is written: not the file, no journal, no probe left behind.
    void ExpectNothingWritten() {
        // Names alone would miss a change inside the file, and bytes alone would miss a new file
        // next to it, so both are compared.
        EXPECT_EQ(FileBytes(path), bytes);
        EXPECT_EQ(Listing(dir.Path()), listing);
    }
    // With exact left at true the estimates come from the tables' pages even if the file would fit
    // easily, which gives the tests firm figures to build limits from.
    PreFlightReport Check(bool backup, gs::PreFlightSystem system = {}, bool exact = true) {
        return gs::CheckBeforeConversion(path, {backup, {}, std::move(system), exact});
    }

    testsupport::TempDir dir;
    std::string path;
    std::string bytes;
    std::set<std::string> listing;
};

TEST_F(PreFlight, AllIsWellOnAnOrdinaryFileAndNothingIsWritten) {
    const PreFlightReport report = Check(true);
    EXPECT_TRUE(report.ok()) << report.FirstProblem();
    // Four checks with a backup; without one, the check of the backup's space drops out.
    EXPECT_EQ(report.checks.size(), 4u);
    EXPECT_EQ(report.fileBytes, bytes.size());
    EXPECT_TRUE(report.journalFromPages);
    EXPECT_GT(report.journalBytes, 0u);
    ExpectNothingWritten();
}

// The tables' pages are read only when the bounds from the whole file do not
// fit; where they fit, those bounds are the estimate, and they are never
// below the pages' own.
TEST_F(PreFlight, ThePagesAreReadOnlyWhenTheWholeFileDoesNotFit) {
    const PreFlightReport exact = Check(true);
    ASSERT_TRUE(exact.journalFromPages);
    // The smallest free space that suits the pages' estimate: the backup is as large as the file,
    // and the journal and the growth come on top.
    const uintmax_t pagesNeed = exact.fileBytes + exact.journalBytes + exact.growthBytes;
    struct RoomCase {
        const char* name;
        std::optional<uintmax_t> free;
        bool fromPages;
    };
    // The first case leaves room even for the rough bounds. The second has exactly the pages'
    // need, so the rough bounds must fail before the pages are read and found to fit. With no
    // known size nothing can be shown to fit, so the pages are read as well.
    const RoomCase cases[] = {
        {"plenty of room", pagesNeed * 4 + (uintmax_t{64} << 20), false},
        {"room for the pages' estimate only", pagesNeed, true},
        {"the system cannot tell", std::nullopt, true},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PreFlightReport report = Check(true, FreeSpace(c.free), false);
        EXPECT_EQ(report.journalFromPages, c.fromPages);
        // Holds in all the cases: from the pages the figures equal the exact ones, and from the
        // whole file they may only be larger. A lower bound could promise room that the conversion
        // then lacks.
        EXPECT_GE(report.journalBytes, exact.journalBytes);
        EXPECT_GE(report.growthBytes, exact.growthBytes);
        if (c.free) {
            EXPECT_TRUE(report.ok()) << report.FirstProblem();
        }
    }
    ExpectNothingWritten();
}

// The estimate must hold what a rollback journal really takes when every
// row of the six tables is rewritten, its blobs grown to twice their size as
// the conversion grows them.
TEST_F(PreFlight, TheJournalEstimateHoldsARealRewriteOfEveryRow) {
    // Taken before the write connection is opened, so the estimate is made from the untouched
    // file.
    const PreFlightReport report = Check(true);
    gs::db::UniqueConnection db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(db);
    // The transaction is left open on purpose of the measurement below: the journal holds the old
    // content of changed pages only until the transaction ends. Besides the six tables it also
    // covers a new Log row and the settings table, which need pages of their own.
    ASSERT_TRUE(gs::db::Exec(
        db.get(),
        "BEGIN;"
        "UPDATE TrExercs SET ExerciseData = ExerciseData || ExerciseData;"
        "UPDATE HiExercs SET ExerciseData = ExerciseData || ExerciseData, "
        "  Perf_ExerciseData = Perf_ExerciseData || Perf_ExerciseData;"
        "UPDATE P_MaxTest SET Load = 1000000 + rowid;"
        "UPDATE SCTempl SET IncreaseLoad = 1000000 + rowid;"
        "UPDATE TrProgs SET QelLoadUpdate = 1000000 + rowid;"
        "UPDATE SpSet SET WeightLoss = 1000000 + rowid, WeightStart = 1000000 + rowid, "
        "  AULoad = 1000000 + rowid;"
        "INSERT INTO Log (ID) VALUES (1000000);"
        "CREATE TABLE IF NOT EXISTS QelDBSettings (SC_LoadUnit TEXT(50) PRIMARY KEY);"
        "INSERT INTO QelDBSettings VALUES ('gram');"));
    // Must be read before the ROLLBACK, which removes the journal in SQLite's default mode.
    const uintmax_t journal = fs::file_size(path + "-journal");
    EXPECT_GT(journal, 0u);
    EXPECT_LE(journal, report.journalBytes);
    // Keeps the estimate useful from the other side: it may exceed the file by less than 131072
    // bytes, so a wildly generous figure that always holds the journal would still fail.
    EXPECT_LT(report.journalBytes, report.fileBytes + 32 * 4096u);
    ASSERT_TRUE(gs::db::Exec(db.get(), "ROLLBACK;"));
}

// One amount of free space and the verdict it must lead to.
struct SpaceCase {
    const char* name;
    bool backup;
    // Free bytes from the file's size and the journal estimate; nullopt: unknown.
    std::optional<uintmax_t> (*free)(uintmax_t file, uintmax_t journal);
    // Empty when the report must be free of problems.
    std::optional<Kind> failing;
    const char* sentence;  // the start of the failing check's sentence
};

TEST_F(PreFlight, FreeSpaceIsCheckedForTheBackupAndTheJournal) {
    const SpaceCase cases[] = {
        {"room for both", true,
         [](uintmax_t f, uintmax_t j) -> std::optional<uintmax_t> { return f + j; }, std::nullopt,
         ""},
        {"less than the file", true,
         [](uintmax_t f, uintmax_t) -> std::optional<uintmax_t> { return f - 1; },
         Kind::BackupSpace,
         "There is not enough free space beside the database for its backup: it needs about "},
        {"a full disk", true, [](uintmax_t, uintmax_t) -> std::optional<uintmax_t> { return 0; },
         Kind::BackupSpace, "There is not enough free space beside the database for its backup"},
        {"the backup fits, the journal not", true,
         [](uintmax_t f, uintmax_t j) -> std::optional<uintmax_t> { return f + j - 1; },
         Kind::JournalSpace,
         "There is not enough free space beside the database for the conversion's rollback "
         "journal and the larger converted data: they need about "},
        {"no backup, room for the journal", false,
         [](uintmax_t, uintmax_t j) -> std::optional<uintmax_t> { return j; }, std::nullopt, ""},
        {"no backup, not quite room for the journal", false,
         [](uintmax_t, uintmax_t j) -> std::optional<uintmax_t> { return j - 1; },
         Kind::JournalSpace,
         "There is not enough free space beside the database for the conversion's rollback "
         "journal"},
        {"the system cannot tell", true,
         [](uintmax_t, uintmax_t) -> std::optional<uintmax_t> { return std::nullopt; },
         std::nullopt, ""},
    };
    // A first report supplies the sizes from which each case works out its free space, so the
    // limits stay right if the sample changes.
    const PreFlightReport plain = Check(true);
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second figure handed to a case is the journal and the growth together, as both are
        // needed at the same time. Free space of exactly file plus that sum passes, and one byte
        // less fails on the journal, because the backup's share is counted first.
        const PreFlightReport report = Check(
            c.backup, FreeSpace(c.free(plain.fileBytes, plain.journalBytes + plain.growthBytes)));
        EXPECT_EQ(Find(report, Kind::BackupSpace) != nullptr, c.backup);
        // Space the system cannot tell stops nothing, and is never taken for room.
        const bool told = c.free(1, 1).has_value();
        // The backup's check is absent in the cases without a backup, hence the test for null
        // inside the loop.
        for (const Kind kind : {Kind::BackupSpace, Kind::JournalSpace}) {
            if (const PreFlightCheck* check = Find(report, kind)) {
                EXPECT_EQ(check->unknown, !told) << check->sentence;
            }
        }
        if (!c.failing) {
            EXPECT_TRUE(report.ok()) << report.FirstProblem();
            // A passing case has no failing kind, so the dereference further down must not be
            // reached.
            continue;
        }
        EXPECT_FALSE(report.ok());
        const PreFlightCheck* check = Find(report, *c.failing);
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(check->ok);
        // When space is short, the first problem told must be the one named by the case: with a
        // full disk that is the backup, not the journal.
        EXPECT_EQ(report.FirstProblem(), check->sentence);
        // A search limited to position 0 tests for a prefix. The rest of the sentence holds
        // amounts that depend on the sample's size.
        EXPECT_EQ(check->sentence.rfind(c.sentence, 0), 0u) << check->sentence;
        EXPECT_EQ(check->sentence.back(), '.');
    }
    ExpectNothingWritten();
}

// Sizes below a mebibyte in bytes, from it on in megabytes.
TEST(DescribeBytes, SaysBytesBelowAMebibyteAndMegabytesFromIt) {
    // 1048575 is the last size given in bytes, and 1 has its own singular. A megabyte here is
    // 1048576 bytes with one decimal: 851858227 / 1048576 is 812.395 and reads 812.4.
    const std::pair<uintmax_t, const char*> cases[] = {
        {0, "0 bytes"},      {1, "1 byte"},           {2, "2 bytes"}, {1048575, "1048575 bytes"},
        {1048576, "1.0 MB"}, {851858227, "812.4 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(gs::DescribeBytes(bytes), text) << bytes;
}

// Set data takes twice the bytes in grams: room for the backup and the
// journal alone is not enough, or the conversion fails at COMMIT.
TEST_F(PreFlight, TheLargerConvertedDataIsCountedToo) {
    const PreFlightReport plain = Check(true);
    // Without growth, half of it would be no shortage and the check below would rightly pass, so
    // the sample must have some.
    ASSERT_GT(plain.growthBytes, 0u);
    const PreFlightReport report =
        Check(true, FreeSpace(plain.fileBytes + plain.journalBytes + plain.growthBytes / 2));
    const PreFlightCheck* check = Find(report, Kind::JournalSpace);
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->ok) << check->sentence;
    ExpectNothingWritten();
}

TEST_F(PreFlight, AFolderThatCannotBeWrittenIsSaid) {
    gs::PreFlightSystem system;
    std::string asked;
    // Stands in for a folder without write access and records which folder was asked about. The
    // returned text is the reason that the sentence shows in brackets.
    system.folderWritable = [&asked](const std::string& folder) {
        asked = folder;
        return std::string("Permission denied");
    };
    const PreFlightReport report = Check(true, system);
    // Both sides are made canonical because one folder can be spelled in several ways; the
    // sentence below, however, uses the spelling that was asked about.
    EXPECT_EQ(fs::canonical(asked), fs::canonical(dir.Path()));
    EXPECT_EQ(report.FirstProblem(), "The database's folder " + asked +
                                         " cannot be written (Permission denied), so neither the "
                                         "backup nor the rollback journal can be made there.");
    ExpectNothingWritten();
}

TEST_F(PreFlight, AnotherProgramsWriteLockIsWaitedForThenSaid) {
    gs::db::UniqueConnection other = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
    // BEGIN IMMEDIATE takes SQLite's write lock at once without changing anything, so the file's
    // bytes stay comparable at the end.
    ASSERT_TRUE(other && gs::db::Exec(other.get(), "BEGIN IMMEDIATE;"));
    int waits = 0;
    const auto began = std::chrono::steady_clock::now();
    // Waits up to 300 ms for the lock and counts the calls of the waiting notice.
    const PreFlightReport report = gs::CheckBeforeConversion(
        path, {true, {std::chrono::milliseconds(300), {}, [&waits] { ++waits; }}, {}});
    // The bound lies 50 ms below the wait asked for, leaving some tolerance in timing while still
    // failing if the check gives up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
    // The notice comes once for the whole wait, not once for each new try.
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(report.locked);
    EXPECT_EQ(report.FirstProblem(), "The database is in use by another program.");
    // The lock is released and the connection closed before the file and folder are compared, and
    // before the last check, which needs the lock to be free.
    ASSERT_TRUE(gs::db::Exec(other.get(), "ROLLBACK;"));
    other.reset();
    ExpectNothingWritten();

    EXPECT_TRUE(Check(true).ok()) << "the lock is given back";
}

}  // namespace
