#pragma once
// `restore`: asks, runs the restore session on a worker thread and says how
// it ended. Every check and every change is the session's.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Convert.h"
#include "conversion/session/RestoreSession.h"

namespace gs::cli {

struct RestoreCommandOptions {
    std::string path;
    std::string backupPath;  // empty: this database's backup, found beside it
    bool yes = false;
    bool force = false;
    bool json = false;
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    std::function<void(const char*)> atMoment;  // see RestoreRequest
};

struct RestoreCommandReport {
    std::string outcome = "refused";  // restored, refused, declined, aborted, failed
    int exitCode = 2;
    RestoreResult result;
    std::vector<std::string> actions;  // the session's status lines
};

RestoreCommandReport RunRestore(const RestoreCommandOptions& options, ConsoleIo& io);
nlohmann::json ToJson(const RestoreCommandReport& report, const std::string& path);

}  // namespace gs::cli
