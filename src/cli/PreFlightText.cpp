/*
 * Turns pre-flight checks into JSON for programs and into indented lines for people, one entry per
 * check in the order given.
 */
#include "PreFlightText.h"

namespace gs::cli {

namespace {

const char* CheckName(PreFlightCheck::Kind kind) {
    switch (kind) {
        case PreFlightCheck::Kind::BackupSpace:
            return "backupSpace";
        case PreFlightCheck::Kind::JournalSpace:
            return "journalSpace";
        case PreFlightCheck::Kind::Lock:
            return "lock";
        case PreFlightCheck::Kind::Folder:
            return "folder";
    }
    // Reached only by a value outside the kinds listed above.
    return "unknown";
}

}  // namespace

nlohmann::json PreFlightJson(const std::vector<PreFlightCheck>& checks) {
    nlohmann::json out = nlohmann::json::array();
    // A check that could not be decided is reported with "ok" false and "unknown" true, so a
    // reader testing "ok" alone does not take it for a pass.
    for (const PreFlightCheck& check : checks)
        out.push_back({{"check", CheckName(check.kind)},
                       {"ok", check.ok && !check.unknown},
                       {"unknown", check.unknown},
                       {"text", check.sentence}});
    return out;
}

void PrintPreFlight(const std::vector<PreFlightCheck>& checks, std::ostream& out) {
    // Failure is tested first, so a check that is both failed and unknown prints as a problem.
    for (const PreFlightCheck& check : checks)
        out << "  "
            << (!check.ok       ? "PROBLEM: "
                : check.unknown ? "unknown: "
                                : "ok: ")
            << check.sentence << "\n";
}

}  // namespace gs::cli
