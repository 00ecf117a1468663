// The backup is copied beside the passes, through a connection of its own:
// what makes that sound is that the conversion writes nothing to the file
// before COMMIT, so the copy reads the file exactly as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <string>
#include <vector>

#include "conversion/session/ConversionSession.h"
#include "platform/Utf8Path.h"
#include "support/DatabaseDigest.h"
#include "support/SampleFixture.h"

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(gs::platform::PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the action list; at the end of each pass, whether the file's bytes
// are still the original's.
class PassWatcher : public gs::SessionObserver {
public:
    PassWatcher(std::string path, std::string original)
        : m_path(std::move(path)), m_original(std::move(original)) {}
    void Progress(const gs::ConversionProgress&) override {}
    void StatusLine(const std::string& text) override {
        lines.push_back(text);
        if (text.rfind("Edited ", 0) == 0) fileUntouched.push_back(Bytes(m_path) == m_original);
    }
    void EngineError(const std::string&) override {}
    void WaitingForLock() override {}

    std::vector<std::string> lines;
    std::vector<bool> fileUntouched;

private:
    std::string m_path;
    std::string m_original;
};

class BackupBeside : public testing::Test {
protected:
    void SetUp() override {
        path = dir.File("qel.s3db");
        testsupport::WriteSample(path, 3000, gs::Unit::Kilograms, true, 11);
        original = Bytes(path);
        originalDigest = testsupport::DigestDatabase(path);
    }

    gs::ConversionResult Run(PassWatcher& watcher) {
        gs::ConversionRequest request;
        request.path = path;
        request.unit = gs::Unit::Kilograms;
        request.writeReport = false;
        return gs::RunConversion(request, watcher, std::stop_token{});
    }

    testsupport::TempDir dir;
    std::string path;
    std::string original;
    std::string originalDigest;
};

TEST_F(BackupBeside, TheFileStaysAsItWasUntilCommitAndTheBackupIsThatFile) {
    PassWatcher watcher(path, original);
    const gs::ConversionResult result = Run(watcher);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.reason;
    EXPECT_TRUE(result.proven);
    EXPECT_EQ(watcher.fileUntouched, std::vector<bool>(6, true));
    ASSERT_TRUE(result.backupPath);
    EXPECT_EQ(testsupport::DigestDatabase(*result.backupPath), originalDigest);
    EXPECT_NE(Bytes(path), original);
}

// A backup that cannot be put in place fails the run as a backup failure
// (the window then offers to convert without one), wherever the passes
// were when it was found; the file is as it was and no backup is left.
TEST_F(BackupBeside, ABackupThatFailsBesideThePassesEndsTheRunUnchanged) {
    std::filesystem::create_directory(dir.File("qel_db_backup_.qel.s3db"));
    PassWatcher watcher(path, original);
    const gs::ConversionResult result = Run(watcher);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.failure, FailureKind::Backup);
    EXPECT_EQ(result.reason.rfind("The backup could not be made (", 0), 0u) << result.reason;
    EXPECT_FALSE(result.backupPath);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("qel_db_backup_.qel.s3db")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"qel.s3db", "qel_db_backup_.qel.s3db"}));
}

}  // namespace
