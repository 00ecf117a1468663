#pragma once
// `inspect`: what a conversion of a file would do, without writing to it.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DatabaseFile.h"
#include "ScopeScan.h"
#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"
#include "conversion/proof/UpdateTriggers.h"

namespace gs::cli {

struct InspectReport {
    std::string path;
    bool readable = false;
    bool otherProgramsDatabase = false;  // readable, but none of the client tables is there
    bool locked = false;  // another program held the file past the lock wait (not readable then)
    std::string error;    // why the file could not be read
    SettingsUnit settings;
    RowCounts counts;  // the rows the conversion will visit, as the window counts them
    bool alreadyConverted = false;
    std::vector<TableScan> tables;  // not scanned when already converted
    std::string backupPath;
    std::vector<std::string> engineMessages;
    std::vector<std::string> warnings;  // what would make a conversion refuse or fail
    // Tables the database's own triggers will add rows to as the loads are
    // updated; not read on a converted file.
    std::vector<proof::TriggerFilledTable> triggerTables;
    // What a conversion's pre-flight finds now (with a backup); not run on a
    // converted file.
    std::vector<PreFlightCheck> preFlight;

    int64_t AnomalyCount() const;
    int64_t OutOfScopeCount() const;
};

InspectReport Inspect(const std::string& path, size_t listLimit, LockWait wait = {});

// 0 when the file was read, 1 when another program held it, 2 otherwise.
int InspectExitCode(const InspectReport& report);
nlohmann::json ToJson(const InspectReport& report);
void PrintInspect(const InspectReport& report, std::ostream& out);

}  // namespace gs::cli
