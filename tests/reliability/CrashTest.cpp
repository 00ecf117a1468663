// `gramshift-cli convert` killed with SIGKILL at moments spread over a whole
// run of a large sample: before the first write, inside each pass, at the
// completion records and the commit, and at seeded moments in between. The
// file must then be exactly the original or exactly the converted result; a
// rolled-back file (its leftover journal not yet recovered) must convert again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReliabilitySupport.h"
#include "support/DatabaseDigest.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 200000;
constexpr unsigned kSeed = 20240611;

// When to kill: at the first stdout line starting with `line` (if any), after
// `delay`, counted from that line or else from the start.
struct KillPoint {
    std::string line;
    std::chrono::milliseconds delay{0};
    std::string Describe() const {
        return (line.empty() ? std::string("start") : "\"" + line + "\"") + " + " +
               std::to_string(delay.count()) + " ms";
    }
};

std::vector<std::string> Convert(const std::string& path) {
    return {"convert", path, "--yes"};
}

struct Site {
    testsupport::TempDir dir;
    std::string pristine = dir.File("pristine.s3db");
    size_t original = 0;
    size_t converted = 0;
    std::chrono::milliseconds duration{0};

    Site() {
        MakeSample(pristine, kRows, gs::Unit::Kilograms, 11);
        original = ContentHash(pristine);
        // An uninterrupted run: how long one takes, and what it makes.
        const std::string reference = dir.File("reference/client.s3db");
        fs::create_directories(fs::path(reference).parent_path());
        CopyDatabase(pristine, reference);
        const auto start = Clock::now();
        const auto run = RunProcess(GRAMSHIFT_CLI_PATH, Convert(reference));
        duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto verified = RunProcess(GRAMSHIFT_CLI_PATH, {"verify", reference, pristine});
        EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
        converted = ContentHash(reference);
    }
};

// Runs the conversion on `path` and kills it at `point`, unless it ended first.
ProcessResult ConvertAndKill(const std::string& path, const KillPoint& point) {
    std::vector<std::string> argv = Convert(path);
    argv.insert(argv.begin(), GRAMSHIFT_CLI_PATH);
    ChildProcess child(argv);
    std::mutex mutex;
    std::condition_variable ended;
    bool outputEnded = false;
    std::optional<std::thread> killer;
    auto killAfterDelay = [&] {
        killer.emplace([&, delay = point.delay] {
            std::unique_lock lock(mutex);
            // A run that ends first is not killed: its pid may be gone.
            if (!ended.wait_for(lock, delay, [&] { return outputEnded; })) child.Kill();
        });
    };
    if (point.line.empty()) killAfterDelay();
    std::string line;
    while (child.ReadLine(line)) {
        if (!killer && line.rfind(point.line, 0) == 0) killAfterDelay();
    }
    {
        std::lock_guard lock(mutex);
        outputEnded = true;
    }
    ended.notify_all();
    if (killer) killer->join();
    return child.Finish();
}

void CopyWithJournal(const std::string& from, const std::string& to) {
    for (const char* suffix : {"", "-journal"}) {
        std::error_code ec;
        fs::remove(to + suffix, ec);
        if (fs::exists(from + suffix)) fs::copy_file(from + suffix, to + suffix);
    }
}

void KillAndCheck(const Site& site, const KillPoint& point, int index) {
    SCOPED_TRACE("kill at " + point.Describe());
    const std::string folder = site.dir.File("kill" + std::to_string(index));
    fs::create_directories(folder);
    const std::string work = folder + "/client.s3db";
    CopyDatabase(site.pristine, work);

    const ProcessResult r = ConvertAndKill(work, point);
    EXPECT_TRUE(r.endedBy == EndedBy::Killed || (r.Exited() && r.exitCode == 0))
        << testsupport::Describe(r);

    // A copy is opened first, so the killed file itself keeps any hot journal
    // for the second conversion's preparation to meet.
    const std::string probe = folder + "/probe.s3db";
    CopyWithJournal(work, probe);
    const bool journalLeft = HasJournal(work);
    const size_t after = ContentHash(probe);
    ::testing::Test::RecordProperty("kill" + std::to_string(index),
                                    point.Describe() +
                                        (after == site.original ? ": original" : ": converted") +
                                        (journalLeft ? ", journal left" : ""));

    if (after != site.original) {
        EXPECT_EQ(after, site.converted) << "neither the original nor the converted file";
        const auto verified = RunProcess(GRAMSHIFT_CLI_PATH, {"verify", probe, site.pristine});
        EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
        return;
    }
    // Rolled back: the same file, as the kill left it, converts completely.
    const auto again = RunProcess(GRAMSHIFT_CLI_PATH, Convert(work));
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("rows to visit"), std::string::npos) << again.out;
    EXPECT_EQ(ContentHash(work), site.converted) << "the second conversion differs";
    EXPECT_FALSE(HasJournal(work));
}

struct KillGroup {
    const char* name;
    std::function<std::vector<KillPoint>(const Site&)> points;
};

// Seeded moments spread over the measured run; `part` picks every other one.
std::vector<KillPoint> Spread(const Site& site, int part) {
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int64_t> moment(0, site.duration.count());
    std::vector<KillPoint> points;
    for (int i = 0; i < 14; ++i) {
        const auto at = std::chrono::milliseconds(moment(random));
        if (i % 2 == part) points.push_back({"", at});
    }
    return points;
}

const KillGroup kKillGroups[] = {
    {"BeforeTheFirstWriteAndEarlyPasses",
     [](const Site&) {
         return std::vector<KillPoint>{{"Database: ", {}},
                                       {"Backup: ", {}},
                                       {"Starting to edit TrExercs table...", {}},
                                       {"Starting to edit HiExercs table...", {}},
                                       {"Starting to edit P_MaxTest table...", {}}};
     }},
    {"LatePassesCompletionRecordsAndCommit",
     [](const Site&) {
         std::mt19937 random(kSeed + 1);
         std::uniform_int_distribution<int> shortly(1, 400);
         return std::vector<KillPoint>{
             {"Starting to edit SCTempl table...", {}},
             {"Starting to edit TrProgs table...", {}},
             {"Starting to edit SpSet table...", {}},
             // The worker writes the completion records and commits right after this line.
             {"Edited SpSet ok.", {}},
             {"Edited SpSet ok.", std::chrono::milliseconds(shortly(random))},
             {"Edited SpSet ok.", std::chrono::milliseconds(shortly(random))},
             // Committed, the process not yet ended.
             {"Conversion finished successfully.", {}}};
     }},
    {"SeededMomentsA", [](const Site& site) { return Spread(site, 0); }},
    {"SeededMomentsB", [](const Site& site) { return Spread(site, 1); }},
};

class CrashConsistency : public ::testing::TestWithParam<KillGroup> {};

TEST_P(CrashConsistency, AKilledConversionLeavesTheOriginalOrTheConvertedFile) {
    const Site site;
    ASSERT_FALSE(HasFailure());
    RecordProperty("uninterruptedMs", static_cast<int>(site.duration.count()));
    int index = 0;
    for (const KillPoint& point : GetParam().points(site)) KillAndCheck(site, point, ++index);
}

INSTANTIATE_TEST_SUITE_P(Reliability, CrashConsistency, ::testing::ValuesIn(kKillGroups),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace reliability
