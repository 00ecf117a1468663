// Another program holding the client database: the conversion waits for a
// writer that lets go, and a reader across the commit either lets it finish
// or makes it fail cleanly, rolled back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "ReliabilitySupport.h"
#include "conversion/ClientFixture.h"
#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

namespace reliability {
namespace {

// Long enough never to give up on a lock that is released, the product's
// default wait.
constexpr std::chrono::milliseconds kPatientLimit{30000};
// Gives up on a lock that is never released soon, so the failure comes quickly.
constexpr std::chrono::milliseconds kImpatientLimit{200};

constexpr char kSuccessLine[] = "Conversion finished successfully.";

bool HasLine(const testsupport::RunResult& run, const std::string& text) {
    return std::find(run.lines.begin(), run.lines.end(), text) != run.lines.end();
}

gs::db::UniqueConnection OpenOther(const std::string& path) {
    std::string error;
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE, &error);
    EXPECT_TRUE(db) << error;
    return db;
}

struct Sample {
    testsupport::TempDir dir;
    std::string path = dir.File("client.s3db");
    std::string original;
    std::string converted;

    Sample() {
        MakeSample(path, 400, gs::Unit::Kilograms, 23);
        original = testsupport::DigestDatabase(path);
        // What an undisturbed conversion makes of the same file.
        const std::string reference = dir.File("reference.s3db");
        CopyDatabase(path, reference);
        const auto run = testsupport::RunConversion(reference, {.unit = gs::Unit::Kilograms});
        EXPECT_EQ(run.outcome, ConversionOutcome::Completed) << run.failureReason;
        converted = ConvertedDigest(reference);
    }
};

struct WriterCase {
    const char* name;
    const char* take;  // what the other connection runs and then holds for a second
};

const WriterCase kWriterCases[] = {
    {"Reserved", "BEGIN IMMEDIATE;"},
    {"Exclusive", "BEGIN EXCLUSIVE;"},
    {"UncommittedWrite", "BEGIN; UPDATE Log SET ID = ID WHERE rowid = 1;"},
};

class HeldWriteLock : public ::testing::TestWithParam<WriterCase> {};

TEST_P(HeldWriteLock, TheConversionWaitsForItAndSucceeds) {
    Sample sample;
    auto writer = OpenOther(sample.path);
    ASSERT_TRUE(gs::db::Exec(writer.get(), GetParam().take)) << sqlite3_errmsg(writer.get());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(gs::db::Exec(writer.get(), "ROLLBACK;"));
    });

    const auto run = testsupport::RunConversion(
        sample.path, {.unit = gs::Unit::Kilograms, .lockWait = kPatientLimit});
    release.join();

    EXPECT_EQ(run.outcome, ConversionOutcome::Completed) << run.failureReason;
    EXPECT_TRUE(HasLine(run, kSuccessLine));
    writer.reset();
    EXPECT_EQ(ConvertedDigest(sample.path), sample.converted);
}

INSTANTIATE_TEST_SUITE_P(Reliability, HeldWriteLock, ::testing::ValuesIn(kWriterCases),
                         [](const auto& each) { return std::string(each.param.name); });

// A read transaction that is open before the conversion begins and stays open
// while it commits.
gs::db::UniqueConnection OpenReader(const std::string& path) {
    auto reader = OpenOther(path);
    EXPECT_TRUE(gs::db::Exec(reader.get(), "BEGIN; SELECT count(*) FROM TrExercs;"));
    return reader;
}

TEST(ReaderAcrossCommit, TheCommitWaitsForTheReaderAndSucceeds) {
    Sample sample;
    auto reader = OpenReader(sample.path);
    std::thread release;
    testsupport::RunOptions options{.unit = gs::Unit::Kilograms, .lockWait = kPatientLimit};
    // The last pass is done: the commit is about to wait for the reader.
    options.onLine = [&](const std::string& line) {
        if (line.rfind("Edited SpSet ok.", 0) != 0) return;
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(gs::db::Exec(reader.get(), "COMMIT;"));
        });
    };

    const auto run = testsupport::RunConversion(sample.path, options);
    ASSERT_TRUE(release.joinable()) << "the last pass never ended";
    release.join();

    EXPECT_EQ(run.outcome, ConversionOutcome::Completed) << run.failureReason;
    EXPECT_TRUE(HasLine(run, kSuccessLine));
    reader.reset();
    EXPECT_EQ(ConvertedDigest(sample.path), sample.converted);
}

TEST(ReaderAcrossCommit, AReaderThatStaysFailsTheConversionCleanly) {
    Sample sample;
    auto reader = OpenReader(sample.path);

    const auto run = testsupport::RunConversion(
        sample.path, {.unit = gs::Unit::Kilograms, .lockWait = kImpatientLimit});

    EXPECT_EQ(run.outcome, ConversionOutcome::Failed);
    EXPECT_NE(run.failureReason.find(sqlite3_errstr(SQLITE_BUSY)), std::string::npos)
        << run.failureReason;
    EXPECT_FALSE(HasLine(run, kSuccessLine));
    EXPECT_EQ(run.lines.back(), "Canceling changes.");
    // The reader still sees the original, and so does everyone after it.
    EXPECT_TRUE(gs::db::Exec(reader.get(), "COMMIT;"));
    reader.reset();
    EXPECT_FALSE(HasJournal(sample.path));
    EXPECT_EQ(testsupport::DigestDatabase(sample.path), sample.original);

    // Once the reader is gone, the same file converts.
    const auto again = testsupport::RunConversion(sample.path, {.unit = gs::Unit::Kilograms});
    EXPECT_EQ(again.outcome, ConversionOutcome::Completed) << again.failureReason;
    EXPECT_EQ(ConvertedDigest(sample.path), sample.converted);
}

}  // namespace
}  // namespace reliability
