// gramshift-bench: times gramshift-cli and the conversion against SQLite's own floors.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "Methods.h"
#include "Options.h"
#include "Report.h"
#include "SampleDatabase.h"
#include "conversion/LoadUnits.h"

namespace fs = std::filesystem;
using namespace gs::bench;

namespace {

// Each pair of row count and unit gets its own file, named from both, so a case of 1000 rows never
// overwrites one of 2000. The samples are generated once before the rounds and serve as the source
// of every working copy.
std::string SamplePath(const Options& options, const Case& c) {
    return (fs::path(options.directory) /
            ("sample-" + std::to_string(c.first) + "-" + gs::UnitName(c.second) + ".s3db"))
        .string();
}

// On failure the reason is left in `error` for the caller to print.
bool MakeSample(const std::string& path, const Case& c, std::string& error) {
    gs::sample::SampleOptions sample;
    sample.path = path;
    sample.rows = c.first;
    sample.unit = c.second;
    sample.force = true;
    return gs::sample::Generate(sample, error);
}

// A fresh copy of the sample for a method that writes, or whose result another
// method reads; the journal of an earlier run never survives into it. The copy
// is on disk before the method starts: otherwise the method's own commit, or
// the kernel's writeback in the middle of another method, pays for it.
bool FreshCopy(const std::string& sample, const std::string& copy) {
    // A missing journal is the usual case and no error, so the outcome is ignored; `ec` is set
    // again by the copy below.
    std::error_code ec;
    fs::remove(copy + "-journal", ec);
    if (!fs::copy_file(sample, copy, fs::copy_options::overwrite_existing, ec)) return false;
    // A descriptor opened only for reading is enough here: fsync flushes the file's data whichever
    // descriptor wrote it.
    const int fd = open(copy.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Progress goes to stderr, which keeps stdout for the table and the targets. Rounds count from 0
// inside and from 1 in the output.
void Note(const Case& c, Method method, int round, const Measurement& m) {
    std::fprintf(stderr, "round %d %8lld %s %-28s %s %.3f s\n", round + 1,
                 static_cast<long long>(c.first), gs::UnitName(c.second).c_str(),
                 MethodName(method), m.timing.ok ? "  " : "!!", m.timing.seconds);
    if (!m.timing.ok) std::fprintf(stderr, "    %s\n", m.timing.error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "gramshift-bench: %s\n\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    std::error_code ec;
    if (!fs::is_regular_file(options.cli, ec)) {
        std::fprintf(stderr, "gramshift-bench: no gramshift-cli at %s (--cli)\n",
                     options.cli.c_str());
        return 2;
    }
    fs::create_directories(options.directory, ec);
    const int cpu = options.cpu == kLastCpu ? LastAllowedCpu() : options.cpu;
    if (cpu >= 0) std::fprintf(stderr, "measuring on processor %d\n", cpu);

    std::vector<Case> cases;
    for (const int64_t size : options.sizes)
        for (const gs::Unit unit : options.units) cases.push_back({size, unit});
    for (const Case& c : cases) {
        std::fprintf(stderr, "generating %lld rows in %s\n", static_cast<long long>(c.first),
                     gs::UnitName(c.second).c_str());
        if (!MakeSample(SamplePath(options, c), c, error)) {
            std::fprintf(stderr, "gramshift-bench: %s\n", error.c_str());
            return 1;
        }
    }

    sync();  // the samples' pages too, before anything is timed

    const std::string work = (fs::path(options.directory) / "work.s3db").string();
    const std::string converted = (fs::path(options.directory) / "converted.s3db").string();
    const std::string backup = (fs::path(options.directory) / "backup.s3db").string();
    const fs::path cliFolder = fs::path(options.directory) / "cli";
    const std::string cliWork = (cliFolder / "work.s3db").string();
    Results results;
    bool allRan = true;
    const auto measure = [&](const Case& c, Method method, int round,
                             const std::function<Timing()>& body) {
        const Measurement m = RunIsolated(body, cpu);
        Note(c, method, round, m);
        allRan = allRan && m.timing.ok;
        results.Add(c, method, m);
    };

    for (int round = 0; round < options.rounds; ++round) {
        for (const Case& c : cases) {
            const std::string sample = SamplePath(options, c);
            const gs::Unit unit = c.second;
            // The conversions take turns at going first, so none always
            // meets a cold or a warm machine.
            const Method order[] = {Method::CliDefault,     Method::CliBare, Method::Conversion,
                                    Method::ConversionHeld, Method::RowLoop, Method::SetBased,
                                    Method::SetBasedHeld};
            constexpr int kTurns = static_cast<int>(std::size(order));
            for (int i = 0; i < kTurns; ++i) {
                const Method method = order[(i + round) % kTurns];
                const bool cli = method == Method::CliDefault || method == Method::CliBare;
                // The command line leaves its backup and report beside the
                // file: a folder of its own, emptied before each run.
                if (cli) {
                    fs::remove_all(cliFolder, ec);
                    fs::create_directories(cliFolder, ec);
                }
                const std::string& target =
                    cli ? cliWork : (method == Method::Conversion ? converted : work);
                if (!FreshCopy(sample, target)) {
                    std::fprintf(stderr, "gramshift-bench: cannot copy %s\n", sample.c_str());
                    return 1;
                }
                measure(c, method, round, [&] {
                    if (cli)
                        return CommandLineConvert(options.cli, target,
                                                  method == Method::CliDefault);
                    if (method == Method::Conversion) return ConvertOnce(target, unit);
                    if (method == Method::ConversionHeld) return ConvertHeld(target, unit);
                    if (method == Method::RowLoop) return RowLoopFloor(target, unit);
                    return SetBasedFloor(target, unit, method == Method::SetBasedHeld);
                });
            }
            // The same conversion proving itself against the untouched sample.
            FreshCopy(sample, work);
            measure(c, Method::ProvenConversion, round,
                    [&] { return ConvertOnce(work, unit, sample); });
            measure(c, Method::Verify, round,
                    [&] { return VerifyConverted(converted, sample, unit); });
            // An earlier copy would be moved aside, not replaced: one per round
            // would pile up.
            fs::remove(backup, ec);
            measure(c, Method::Backup, round, [&] { return BackupCopy(sample, backup); });
            FreshCopy(sample, work);
            measure(c, Method::Preparation, round, [&] { return Preparation(work); });
        }
    }
    for (const std::string& path : {work, converted, backup}) fs::remove(path, ec);
    fs::remove_all(cliFolder, ec);

    std::cout << "\n";
    results.PrintTable(std::cout);
    std::cout << "\nTargets:\n";
    const bool met = results.PrintTargets(std::cout);
    if (!allRan) return 1;
    return met ? 0 : 3;
}
