// The conversion without any thread: a Converter run on the caller's thread
// with a plain observer, as any front end or check could run it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientFixture.h"
#include "conversion/Converter.h"
#include "database/QelDatabase.h"
#include "support/DatabaseDigest.h"

namespace {

// Keeps all that the converter reports, in order of arrival, and answers its polls for a stop. The
// vectors have no lock, which holds only while Run calls back on the thread that built the
// observer; otherThread records a breach of that.
class RecordingObserver : public gs::ConversionObserver {
public:
    void Progress(const gs::ConversionProgress& progress) override {
        Seen();
        positions.push_back(progress.position);
    }
    void StatusLine(const std::string& text) override {
        Seen();
        lines.push_back(text);
    }
    void EngineError(const std::string& text) override {
        Seen();
        messages.push_back(text);
    }
    bool StopRequested() const override {
        // Each line is stored before the next poll, so with stopAfterLines at 3 the third
        // StatusLine makes this true, and it stays true as lines only grow. Without the test for
        // zero, size() >= 0 would ask for a stop at once.
        return stopNow || (stopAfterLines > 0 && lines.size() >= stopAfterLines);
    }

    size_t stopAfterLines = 0;  // 0: never
    bool stopNow = false;
    std::vector<int32_t> positions;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    bool otherThread = false;

private:
    // The |= keeps an earlier true, so one call from a foreign thread is not hidden by later calls
    // from the right one.
    void Seen() { otherThread |= std::this_thread::get_id() != m_thread; }
    std::thread::id m_thread = std::this_thread::get_id();
};

// Member order matters: path is built from dir, and destruction runs in reverse, so the database
// object goes before the directory that holds its file.
struct Opened {
    testsupport::TempDir dir;
    std::string path = dir.File("client.s3db");
    CQelDatabase_SQLite database{"Qel Database v.3.0"};
    Opened() {
        fixture::Create(path);
        database.Open(path.c_str());
    }
};

}  // namespace

TEST(Converter, RunsOnTheCallersThreadFromBeginToCommit) {
    Opened file;
    RecordingObserver observer;
    gs::Converter converter(file.database, gs::Unit::Kilograms, fixture::kVisitedRows);

    converter.Run(observer, {.progressInterval = std::chrono::milliseconds(0), .beforeCommit = {}});

    EXPECT_EQ(converter.Outcome(), ConversionOutcome::Completed) << converter.FailureReason();
    EXPECT_FALSE(observer.otherThread);
    EXPECT_EQ(converter.RowsDone(), fixture::kVisitedRows);
    ASSERT_FALSE(observer.positions.empty());
    EXPECT_EQ(observer.positions.back(), fixture::kVisitedRows);
    // Equal neighbours still count as sorted, so a repeated position passes and only a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(observer.positions.begin(), observer.positions.end()));
    ASSERT_FALSE(observer.lines.empty());
    EXPECT_EQ(observer.lines.front(), "Starting to edit TrExercs table...");
    EXPECT_EQ(observer.lines.back(), "Conversion finished successfully.");
    // SQLite returns 1 here when no transaction is open, so the converter has ended the one it
    // began.
    EXPECT_EQ(sqlite3_get_autocommit(file.database.GetHandle()), 1);
    // Kilograms names the unit of the old loads; the converted ones are in grams, so the setting
    // must say gram.
    EXPECT_EQ(testsupport::QueryColumn(file.path, "SELECT SC_LoadUnit FROM QelDBSettings"),
              std::vector<std::string>{"gram"});
}

// However the stop comes, it is the user's abort and nothing is committed:
// a check before COMMIT that approves after the stop was asked for must not
// let the commit through.
TEST(Converter, AStopRollsBackAndIsTheUsersAbort) {
    struct Case {
        const char* name;
        size_t stopAfterLines;  // 0: never by the line count
        bool stopWhileCheckingBeforeCommit;
    };
    const Case cases[] = {
        {"between passes", 3, false},  // after the first pass's lines
        {"while the check before COMMIT runs and approves", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened file;
        // Taken before the run, so that the comparison at the end covers the database's content
        // and not just a few chosen columns.
        const std::string before = testsupport::DigestDatabase(file.path);
        RecordingObserver observer;
        observer.stopAfterLines = c.stopAfterLines;
        gs::ConversionOptions options;
        if (c.stopWhileCheckingBeforeCommit) {
            // The empty optional means approval. The stop is raised inside the check, so only a
            // poll made after the check returns and before COMMIT can notice it. The observer is
            // captured by reference and must outlive options.
            options.beforeCommit = [&observer](sqlite3*, gs::ConversionObserver&) {
                observer.stopNow = true;
                return std::optional<std::string>();
            };
        }
        gs::Converter converter(file.database, gs::Unit::Kilograms, fixture::kVisitedRows);

        converter.Run(observer, options);

        EXPECT_EQ(converter.Outcome(), ConversionOutcome::Aborted) << converter.FailureReason();
        EXPECT_TRUE(converter.StopAccepted());
        EXPECT_NE(std::find(observer.lines.begin(), observer.lines.end(), "Aborted by user"),
                  observer.lines.end());
        EXPECT_EQ(observer.lines.back(), "Canceling changes.");
        EXPECT_EQ(sqlite3_get_autocommit(file.database.GetHandle()), 1);
        EXPECT_EQ(testsupport::DigestDatabase(file.path), before);
    }
}
