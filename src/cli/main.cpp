// gramshift-cli: the conversion engine without a window.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif
#include <iostream>
#include <optional>
#include <string>

#include "cli/Convert.h"
#include "cli/DatabaseFile.h"
#include "cli/ExitCodes.h"
#include "cli/Inspect.h"
#include "cli/LockNotices.h"
#include "cli/Restore.h"
#include "cli/Terminal.h"
#include "cli/Verify.h"
#include "database/PageMemory.h"
#include "platform/Console.h"

#if defined(_WIN32) && defined(GRAMSHIFT_TEST_HOOKS)
#define NOMINMAX
#include <windows.h>
#endif

namespace {

// Set by Ctrl-C or SIGTERM; the conversion loop polls it and asks the worker
// to stop. A handler may do little more than this.
volatile std::sig_atomic_t g_nStopRequested = 0;
// While the question waits for its answer.
volatile std::sig_atomic_t g_nQuestionAsked = 0;

extern "C" void OnStopSignal(int signal) {
    g_nStopRequested = 1;
#if !defined(_WIN32)
    // A stop that comes just before the read of the answer would not
    // interrupt it: the read then meets the end of the input instead.
    if (g_nQuestionAsked != 0) {
        const int empty = open("/dev/null", O_RDONLY);
        if (empty >= 0) {
            dup2(empty, STDIN_FILENO);
            close(empty);
        }
    }
#endif
#if defined(_WIN32)
    // Windows resets the handler before calling it; a second Ctrl-C must not
    // kill the program during the rollback.
    std::signal(signal, OnStopSignal);
#else
    (void)signal;
#endif
}

// `interruptReads`: a signal also ends a read that waits for input (the
// answer to the question). Otherwise interrupted calls go on, so a Ctrl-C
// never costs a line of output.
void ArmStopSignals(bool interruptReads) {
#if defined(_WIN32)
    (void)interruptReads;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    gs::platform::OnConsoleStop([] { g_nStopRequested = 1; });
#else
    g_nQuestionAsked = interruptReads ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = interruptReads ? 0 : SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

// A reader that went away (`| head`) must not end the program in the middle
// of a conversion: writes to it fail instead, and are noted once at the end.
void IgnoreClosedPipes() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// The report's text as it stands, whatever bytes a path or a stored setting
// holds: bytes that are not UTF-8 become U+FFFD, and nothing here throws.
void PrintJson(const nlohmann::json& json) {
    try {
        std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                  << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "The JSON report could not be printed: " << e.what() << std::endl;
    }
}

bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == flag) return true;
    return false;
}

void NoteLostOutput() {
    if (std::cout.flush() && !std::cout.fail()) return;
    std::cerr << "gramshift-cli: standard output was closed; part of the report was not shown."
              << std::endl;
}

#if defined(GRAMSHIFT_TEST_HOOKS)
// Test builds only: GRAMSHIFT_TEST_RESTORE_KILL_AT=MOMENT[:N] ends the program
// as kill -9 would at the N-th time (1 unless given) the restore reaches
// MOMENT, so a test can stop it at an exact point instead of after a guessed delay.
std::function<void(const char*)> KillAtMoment() {
    const char* setting = std::getenv("GRAMSHIFT_TEST_RESTORE_KILL_AT");
    if (setting == nullptr) return {};
    std::string moment = setting;
    int times = 1;
    if (const size_t colon = moment.find(':'); colon != std::string::npos) {
        times = std::atoi(moment.c_str() + colon + 1);
        moment.resize(colon);
    }
    auto seen = std::make_shared<int>(0);
    return [moment, times, seen](const char* reached) {
        if (moment != reached || ++*seen != times) return;
#if defined(_WIN32)
        TerminateProcess(GetCurrentProcess(), 137);
#else
        std::raise(SIGKILL);
#endif
    };
}
#endif

std::optional<gs::Unit> UnitOption(const std::string& unit) {
    if (unit.empty()) return std::nullopt;
    return gs::cli::ParseUnit(unit);
}

}  // namespace

static int Run(int argc, char** argv) {
    using namespace gs::cli;
    const gs::platform::ConsoleOutputScope console;
    CLI::App app{"Gramshift: converts the training loads of a QEL client database to grams.",
                 "gramshift-cli"};
    app.set_version_flag("--version", GRAMSHIFT_VERSION);
    app.require_subcommand(1);
    app.footer(kExitCodesHelp);

    std::string path;
    std::string backupPath;
    std::string unit;
    bool json = false;
    bool yes = false;
    bool noBackup = false;
    bool convertAgain = false;
    bool force = false;
    size_t limit = 50;
    double waitSeconds = static_cast<double>(gs::kDefaultLockWait.count()) / 1000.0;
    const auto unitCheck = CLI::IsMember({"kg", "lb"});
    // The range check lets "nan" through: it compares false with both ends.
    const CLI::Validator notANumber(
        [](std::string& text) {
            double value = 0.0;
            try {
                value = std::stod(text);
            } catch (const std::exception&) {
                return std::string();  // the number parser says what is wrong with it
            }
            return std::isnan(value) ? "'" + text + "' is not a number of seconds" : std::string();
        },
        "SECONDS");
    const auto addWait = [&waitSeconds, &notANumber](CLI::App* command) {
        command
            ->add_option("--wait", waitSeconds,
                         "Seconds to wait for another program that holds the file, then give up")
            ->check(notANumber)
            ->check(CLI::Range(0.0, 86400.0))
            ->capture_default_str();
    };
    // The number parser would take "-1" (as a huge count) and "0x10".
    const CLI::Validator decimalCount(
        [](std::string& text) {
            const bool digits =
                !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string()
                          : "'" + text + "' is not a whole number of rows (0 or more)";
        },
        "DIGITS");

    CLI::App* inspect = app.add_subcommand(
        "inspect",
        "Show what a conversion would do, and every row it would leave unchanged. "
        "Never writes to the file.");
    inspect->add_option("DB", path, "The client database (*.s3db)")->required();
    inspect->add_flag("--json", json, "Print one JSON object");
    inspect->add_option("--limit", limit, "Rows listed per table and kind (0: all)")
        ->check(decimalCount)
        ->capture_default_str();
    addWait(inspect);
    inspect->footer(kExitCodesHelp);

    CLI::App* convert =
        app.add_subcommand("convert",
                           "Back the file up and convert every load to grams in one transaction. "
                           "Ctrl-C aborts and rolls back.");
    convert->add_option("DB", path, "The client database (*.s3db)")->required();
    convert->add_option("--unit", unit, "Unit of the stored loads (default: from smart.ini)")
        ->check(unitCheck);
    convert->add_flag("--yes", yes, "Do not ask for confirmation");
    convert->add_flag("--no-backup", noBackup, "Do not make the backup copy");
    convert->add_flag("--convert-again", convertAgain,
                      "Convert a file whose Log names an earlier conversion but which is not "
                      "marked as converted (only if its loads are really still in kg or lb)");
    convert->add_flag("--json", json, "Print one JSON object with the outcome");
    addWait(convert);
    convert->footer(kExitCodesHelp);

    CLI::App* verify =
        app.add_subcommand("verify", "Prove a converted file against its backup, row by row.");
    verify->add_option("DB", path, "The converted database")->required();
    verify->add_option("BACKUP", backupPath, "The backup made before the conversion")->required();
    verify->add_option("--unit", unit, "Unit of the backup's loads (default: from its smart.ini)")
        ->check(unitCheck);
    verify->add_flag("--json", json, "Print one JSON object");
    verify->add_option("--limit", limit, "Differences listed (0: all)")
        ->check(decimalCount)
        ->capture_default_str();
    addWait(verify);
    verify->footer(kExitCodesHelp);

    CLI::App* restore = app.add_subcommand(
        "restore",
        "Put this database's backup back into it, in place, only if the backup proves to "
        "be its own and nothing was changed since the conversion (--force: keep the "
        "current file, then restore).");
    restore->add_option("DB", path, "The converted database (a link: the file it leads to)")
        ->required();
    restore->add_option("--backup", backupPath,
                        "The backup to put back (default: this database's, found beside it)");
    restore->add_flag("--yes", yes, "Do not ask for confirmation");
    restore->add_flag("--force", force,
                      "Restore even if the file changed since its conversion, keeping it as "
                      "DB.before-restore-YYYYMMDD-HHMMSS first (never a backup that is not "
                      "this database's sound backup)");
    restore->add_flag("--json", json, "Print one JSON object with the outcome");
    addWait(restore);
    restore->footer(kExitCodesHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() != 0 && HasFlag(argc, argv, "--json")) {
            std::cerr << e.what() << std::endl;
            PrintJson({{"outcome", "usage"}, {"message", e.what()}, {"exitCode", kExitUsage}});
            return kExitUsage;
        }
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    const std::chrono::milliseconds lockWait = WaitFromSeconds(waitSeconds);
    if (*inspect) {
        LockNotices notices(std::cerr, lockWait);
        const InspectReport report = Inspect(path, limit, notices.Wait({}));
        if (json)
            PrintJson(ToJson(report));
        else
            PrintInspect(report, report.readable ? std::cout : std::cerr);
        return InspectExitCode(report);
    }
    if (*verify) {
        LockNotices notices(std::cerr, lockWait);
        const VerifyReport report =
            Verify(path, backupPath, UnitOption(unit), limit, notices.Wait({}));
        if (json)
            PrintJson(ToJson(report));
        else
            PrintVerify(report, report.readable && !report.unitUnknown ? std::cout : std::cerr);
        return VerifyExitCode(report);
    }

    if (*restore) {
        RestoreCommandOptions options;
        options.path = path;
        options.backupPath = backupPath;
        options.yes = yes;
        options.force = force;
        options.json = json;
        options.lockWait = lockWait;
#if defined(GRAMSHIFT_TEST_HOOKS)
        options.atMoment = KillAtMoment();
#endif
        ConsoleIo io{std::cin,
                     std::cout,
                     std::cerr,
                     IsTerminal(stdin),
                     IsTerminal(stderr),
                     [] { ArmStopSignals(false); },
                     [] { return g_nStopRequested != 0; },
                     [] { ArmStopSignals(true); }};
        const RestoreCommandReport report = RunRestore(options, io);
        if (json) PrintJson(ToJson(report, path));
        return report.exitCode;
    }

    ConvertOptions options;
    options.path = path;
    options.unit = UnitOption(unit);
    options.yes = yes;
    options.noBackup = noBackup;
    options.convertAgain = convertAgain;
    options.json = json;
    options.lockWait = lockWait;
    ConsoleIo io{std::cin,
                 std::cout,
                 std::cerr,
                 IsTerminal(stdin),
                 IsTerminal(stderr),
                 [] { ArmStopSignals(false); },
                 [] { return g_nStopRequested != 0; },
                 [] { ArmStopSignals(true); }};
    const ConvertReport report = RunConvert(options, io);
    if (json) PrintJson(ToJson(report));
    return report.exitCode;
}

int main(int argc, char** argv) {
    gs::db::ConfigureEngineMemory();  // before anything uses SQLite
    IgnoreClosedPipes();
    int code = gs::cli::kExitFailed;
    try {
        code = Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "gramshift-cli: " << e.what() << std::endl;
    }
    NoteLostOutput();
    return code;
}
