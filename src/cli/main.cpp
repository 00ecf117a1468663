// gramshift-cli: the conversion engine without a window.

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>

#include "cli/Convert.h"
#include "cli/DatabaseFile.h"
#include "cli/ExitCodes.h"
#include "cli/Inspect.h"
#include "cli/Terminal.h"
#include "cli/Verify.h"
#include "platform/Console.h"

namespace {

// Set by Ctrl-C or SIGTERM; the conversion loop polls it and asks the worker
// to stop. A handler may do nothing more than this.
volatile std::sig_atomic_t g_nStopRequested = 0;

extern "C" void OnStopSignal(int signal) {
    g_nStopRequested = 1;
#if defined(_WIN32)
    // Windows resets the handler before calling it; a second Ctrl-C must not
    // kill the program during the rollback.
    std::signal(signal, OnStopSignal);
#else
    (void)signal;
#endif
}

void ArmStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    platform::OnConsoleStop([] { g_nStopRequested = 1; });
}

std::optional<int32_t> UnitCode(const std::string& unit) {
    if (unit.empty()) return std::nullopt;
    return gs::cli::ParseUnit(unit);
}

void PrintJson(const nlohmann::json& json) { std::cout << json.dump(2) << std::endl; }

}  // namespace

int main(int argc, char** argv) {
    using namespace gs::cli;
    const platform::ConsoleOutputScope console;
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
    size_t limit = 50;
    const auto unitCheck = CLI::IsMember({"kg", "lb"});

    CLI::App* inspect = app.add_subcommand(
        "inspect", "Show what a conversion would do, and every row it would leave unchanged. "
                   "Never writes to the file.");
    inspect->add_option("DB", path, "The client database (*.s3db)")->required();
    inspect->add_flag("--json", json, "Print one JSON object");
    inspect->add_option("--limit", limit, "Rows listed per table and kind (0: all)")
        ->capture_default_str();
    inspect->footer(kExitCodesHelp);

    CLI::App* convert = app.add_subcommand(
        "convert", "Back the file up and convert every load to grams in one transaction. "
                   "Ctrl-C aborts and rolls back.");
    convert->add_option("DB", path, "The client database (*.s3db)")->required();
    convert->add_option("--unit", unit, "Unit of the stored loads (default: from smart.ini)")
        ->check(unitCheck);
    convert->add_flag("--yes", yes, "Do not ask for confirmation");
    convert->add_flag("--no-backup", noBackup, "Do not make the backup copy");
    convert->add_flag("--json", json, "Print one JSON object with the outcome");
    convert->footer(kExitCodesHelp);

    CLI::App* verify = app.add_subcommand(
        "verify", "Prove a converted file against its backup, row by row.");
    verify->add_option("DB", path, "The converted database")->required();
    verify->add_option("BACKUP", backupPath, "The backup made before the conversion")->required();
    verify->add_option("--unit", unit, "Unit of the backup's loads (default: from its smart.ini)")
        ->check(unitCheck);
    verify->add_flag("--json", json, "Print one JSON object");
    verify->add_option("--limit", limit, "Differences listed (0: all)")->capture_default_str();
    verify->footer(kExitCodesHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (*inspect) {
        const InspectReport report = Inspect(path, limit);
        if (json)
            PrintJson(ToJson(report));
        else
            PrintInspect(report, report.readable ? std::cout : std::cerr);
        return InspectExitCode(report);
    }
    if (*verify) {
        const VerifyReport report = Verify(path, backupPath, UnitCode(unit), limit);
        if (json)
            PrintJson(ToJson(report));
        else
            PrintVerify(report, report.readable ? std::cout : std::cerr);
        return VerifyExitCode(report);
    }

    ConvertOptions options;
    options.path = path;
    options.unitCode = UnitCode(unit);
    options.yes = yes;
    options.noBackup = noBackup;
    options.json = json;
    ConsoleIo io{std::cin,           std::cout,      std::cerr,
                 IsTerminal(stdin),  IsTerminal(stderr), ArmStopSignals,
                 [] { return g_nStopRequested != 0; }};
    const ConvertReport report = RunConvert(options, io);
    if (json) PrintJson(ToJson(report));
    return report.exitCode;
}
