#pragma once
// `verify`: opens a converted file and the backup made before its conversion
// and prints the proof of one against the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "conversion/proof/Verification.h"
#include "database/LockWait.h"

namespace gs::cli {

using proof::Difference;
using proof::TableCheck;

struct VerifyReport : proof::ProofResult {
    std::string path;
    std::string backupPath;
    bool readable = false;
    std::string error;  // why a file could not be read
    Unit unit = Unit::Kilograms;
    std::string unitSource;    // "--unit" or what the backup's settings said
    bool unitUnknown = false;  // the backup's settings name an unknown unit and no --unit was given

    bool Proven() const { return readable && !unitUnknown && ok(); }
};

// `unit` overrides the unit decided from the backup's smart.ini.
// `listLimit` bounds the listed differences; 0 lists all.
VerifyReport Verify(const std::string& path, const std::string& backupPath,
                    std::optional<Unit> unit, size_t listLimit, const LockWait& wait = {});

// 0 proven, 1 differences, 2 a file could not be read or the unit is unknown.
int VerifyExitCode(const VerifyReport& report);
nlohmann::json ToJson(const VerifyReport& report);
void PrintVerify(const VerifyReport& report, std::ostream& out);

}  // namespace gs::cli
