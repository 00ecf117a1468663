#pragma once
// `convert`: the whole conversion of one file from the command line:
// preparation, confirmation, backup, the worker with terminal controls, and
// Ctrl-C as the abort.

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"

namespace gs::cli {

struct ConvertOptions {
    std::string path;
    std::optional<Unit> unit;  // overrides the unit the settings decide
    bool yes = false;          // no confirmation question
    bool noBackup = false;
    // The file's Log names an earlier conversion although the marker is
    // gone, and the person says the loads are still in the old unit.
    bool convertAgain = false;
    bool json = false;  // the caller prints the JSON report; no action lines
    // How long any step waits for another program's lock before giving up.
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    // How the pre-flight asks the system (free space, the folder); the
    // defaults ask the real one.
    PreFlightSystem preFlightSystem;
};

// The console the command runs on, and how a stop request reaches it.
struct ConsoleIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool errIsTerminal = false;  // the progress line is drawn on standard error
    // Installs the stop handlers; called once: before the preparation when
    // there is no question (so Ctrl-C ends its lock waits too), otherwise just
    // before the first change (the backup), so a Ctrl-C at the question still
    // simply ends the program.
    std::function<void()> armStop;
    // True once a stop was requested (Ctrl-C, SIGTERM).
    std::function<bool()> stopRequested;
    // Installs the stop handlers so that a stop also ends a pending read of
    // the answer to the question; armStop later makes them harmless to reads
    // and writes again. May be null.
    std::function<void()> armQuestionStop;
};

inline constexpr char kConvertAgainHint[] =
    "If its loads are really still in kg or lb, --convert-again converts it once more.";
inline constexpr char kProvenText[] =
    "The result was proven against the backup before it was committed.";
inline constexpr char kNotProvenText[] =
    "No backup was made, so the result was not proven against one.";

struct ConvertReport {
    std::string path;
    std::string outcome = "refused";  // refused, declined, completed, aborted, failed
    int exitCode = 2;
    std::string message;  // the last words to the user
    Unit unit = Unit::Unknown;
    std::string unitText;  // what the settings said
    RowCounts counts;
    int32_t rowsDone = 0;
    std::optional<std::string> backupPath;
    bool proven = false;                      // committed only after the proof against the backup
    std::optional<std::string> reportPath;    // the HTML report of a completed conversion
    std::vector<std::string> actions;         // the worker's action lines
    std::vector<std::string> engineMessages;  // engine-error messages
    std::string failureReason;
    std::vector<PreFlightCheck> preFlight;  // empty when it did not run
};

ConvertReport RunConvert(const ConvertOptions& options, ConsoleIo& io);
nlohmann::json ToJson(const ConvertReport& report);

}  // namespace gs::cli
