// I/O faults: every write, sync and truncate of a whole conversion, failed in
// turn. Whatever fails, the file must be the original or, when the fault came
// after the commit, the converted result; a failure is never reported as success.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FaultVfs.h"
#include "ReliabilitySupport.h"
#include "conversion/ClientFixture.h"
#include "support/DatabaseDigest.h"
#include "support/EngineHarness.h"

namespace reliability {
namespace {

constexpr char kSuccessLine[] = "Conversion finished successfully.";

struct SweepCase {
    const char* name;
    bool sample;  // the generated sample; otherwise the hand-made fixture
    bool wal;     // the file is in WAL mode (commit and checkpoint write differently)
    FaultKind kind;
    bool sticky;
};

const SweepCase kSweepCases[] = {
    {"FixtureIoError", false, false, FaultKind::IoError, false},
    {"FixtureDiskFullSticky", false, false, FaultKind::DiskFull, true},
    {"SampleIoError", true, false, FaultKind::IoError, false},
    {"SampleDiskFull", true, false, FaultKind::DiskFull, false},
    {"SampleIoErrorSticky", true, false, FaultKind::IoError, true},
    {"SampleDiskFullSticky", true, false, FaultKind::DiskFull, true},
    {"SampleWalIoError", true, true, FaultKind::IoError, false},
    {"SampleWalDiskFull", true, true, FaultKind::DiskFull, false},
    {"SampleWalIoErrorSticky", true, true, FaultKind::IoError, true},
    {"SampleWalDiskFullSticky", true, true, FaultKind::DiskFull, true},
};

bool HasLine(const testsupport::RunResult& run, const std::string& text) {
    return std::find(run.lines.begin(), run.lines.end(), text) != run.lines.end();
}

// Converts `path` with the fault VFS routing every file the conversion opens.
testsupport::RunResult ConvertWithFaults(const std::string& path, const FaultPlan& plan) {
    FaultVfs& vfs = FaultVfs::Instance();
    FaultVfsAsDefault route;
    vfs.Arm(plan);
    testsupport::RunResult run = testsupport::RunConversion(path, {.unit = gs::Unit::Kilograms});
    vfs.Disarm();
    return run;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryFaultLeavesTheOriginalOrTheConvertedFile) {
    const SweepCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string pristine = dir.File("pristine.s3db");
    if (c.sample)
        MakeSample(pristine, 300, gs::Unit::Kilograms, 17);
    else
        fixture::Create(pristine);
    if (c.wal) testsupport::ExecSql(pristine, "PRAGMA journal_mode=WAL;");
    ASSERT_FALSE(HasJournal(pristine));
    const std::string original = testsupport::DigestDatabase(pristine);

    // An uninterrupted run counts the operations and gives the expected result.
    const std::string reference = dir.File("reference.s3db");
    CopyDatabase(pristine, reference);
    const auto clean = ConvertWithFaults(reference, {});
    ASSERT_EQ(clean.outcome, ConversionOutcome::Completed) << clean.failureReason;
    const int64_t operations = FaultVfs::Instance().Operations();
    ASSERT_GT(operations, 0);
    const std::string converted = ConvertedDigest(reference);
    ASSERT_NE(testsupport::DigestDatabase(reference), original);
    const auto verified = RunProcess(GRAMSHIFT_CLI_PATH, {"verify", reference, pristine});
    ASSERT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    RecordProperty("operations", static_cast<int>(operations));

    const std::string work = dir.File("client.s3db");
    // One past the last: a plan that never fires must change nothing either.
    for (int64_t k = 1; k <= operations + 1; ++k) {
        SCOPED_TRACE("fault at operation " + std::to_string(k) + " of " +
                     std::to_string(operations));
        CopyDatabase(pristine, work);
        const auto run = ConvertWithFaults(work, {k, c.kind, c.sticky});
        EXPECT_EQ(FaultVfs::Instance().Fired(), k <= operations);

        // Opened again with the normal VFS: a journal left behind is recovered here.
        const std::string after = testsupport::DigestDatabase(work);
        if (run.outcome == ConversionOutcome::Completed) {
            EXPECT_TRUE(HasLine(run, kSuccessLine));
            EXPECT_EQ(ConvertedDigest(work), converted);
            if (k <= operations) {
                const auto check = RunProcess(GRAMSHIFT_CLI_PATH, {"verify", work, pristine});
                EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
            }
            continue;
        }
        ASSERT_EQ(run.outcome, ConversionOutcome::Failed);
        EXPECT_FALSE(HasLine(run, kSuccessLine));
        const char* engineText = c.kind == FaultKind::DiskFull ? sqlite3_errstr(SQLITE_FULL)
                                                               : sqlite3_errstr(SQLITE_IOERR);
        EXPECT_NE(run.failureReason.find(engineText), std::string::npos) << run.failureReason;
        EXPECT_EQ(after, original) << "a failed conversion changed the file";
        EXPECT_FALSE(HasJournal(work));
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, FaultSweep, ::testing::ValuesIn(kSweepCases),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace reliability
