#pragma once
// `verify`: proves a converted file against the backup made before its
// conversion, row by row (rows matched by rowid).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/LockWait.h"

namespace gs::cli {

struct Difference {
    std::string table;
    std::optional<int64_t> rowid;
    std::string what;
};

struct TableCheck {
    std::string table;
    int64_t rows = 0;        // rows compared
    int64_t converted = 0;   // rows whose loads were checked as converted
    int64_t unchanged = 0;   // rows checked as identical
};

struct VerifyReport {
    std::string path;
    std::string backupPath;
    bool readable = false;
    std::string error;  // why a file could not be read
    int32_t unitCode = 1;
    std::string unitSource;  // "--unit" or what the backup's settings said
    bool unitUnknown = false;  // the backup's settings name an unknown unit and no --unit was given
    std::vector<TableCheck> tables;
    bool logRowFound = false;
    bool markerFound = false;
    int64_t differenceCount = 0;
    std::vector<Difference> differences;  // the first `listLimit`

    bool Proven() const { return readable && !unitUnknown && differenceCount == 0; }
};

// `unitCode` overrides the unit decided from the backup's smart.ini.
// `listLimit` bounds the listed differences; 0 lists all.
VerifyReport Verify(const std::string& path, const std::string& backupPath,
                    std::optional<int32_t> unitCode, size_t listLimit,
                    LockWait wait = {});

// 0 proven, 1 differences, 2 a file could not be read or the unit is unknown.
int VerifyExitCode(const VerifyReport& report);
nlohmann::json ToJson(const VerifyReport& report);
void PrintVerify(const VerifyReport& report, std::ostream& out);

}  // namespace gs::cli
