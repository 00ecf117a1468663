#pragma once
// `restore`: puts the backup back over a converted database, after the
// question, only when nothing was entered since (or with --force, keeping
// the current file first).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Convert.h"
#include "conversion/proof/Restore.h"

namespace gs::cli {

struct RestoreCommandOptions {
    std::string path;
    std::string backupPath;  // empty: the backup beside the database
    bool yes = false;
    bool force = false;
    bool json = false;
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    std::function<void()> betweenChunks;  // see proof::RestoreOptions
};

struct RestoreCommandReport {
    std::string outcome = "refused";  // restored, refused, declined, failed
    int exitCode = 2;
    proof::RestoreResult result;
};

RestoreCommandReport RunRestore(const RestoreCommandOptions& options, ConsoleIo& io);
nlohmann::json ToJson(const RestoreCommandReport& report, const std::string& path);

}  // namespace gs::cli
