#pragma once
// The backup a database's newest conversion report names, found by its
// content: a later conversion beside it may have renamed it, and a file under
// its name may be another one since. Restore tries that file first.

#include <string>
#include <vector>

namespace gs {

struct ReportedBackup {
    std::string reportPath;  // the newest report of the database; empty when there is none
    std::string found;       // the file holding the named backup unchanged; empty when none does
    std::string line;        // what a restore says about it; empty when there is no report
};

// Reads the newest "<database>.gramshift-YYYYMMDD-HHMMSS.json" beside
// `databasePath` (and beside the file a link leads to) and looks for the
// backup it names, by SHA-256: under the name it gives first, then among
// `candidates`. A report that cannot be read is said and not used, and no
// older one is read instead: it may name the backup of an earlier
// conversion, which would be refused as "changed since" in place of the right one.
ReportedBackup FindReportedBackup(const std::string& databasePath,
                                  const std::vector<std::string>& candidates);

// `candidates` with `found` first (added when it is not among them).
void PutFirst(std::vector<std::string>& candidates, const std::string& found);

}  // namespace gs
