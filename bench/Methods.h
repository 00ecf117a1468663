#pragma once
// The measured methods. Each runs inside a child process (see Isolated.h) on
// a file of its own, and returns its wall time and the rows it visited.

#include <cstdint>
#include <string>

#include "Isolated.h"

#include "conversion/LoadUnits.h"

namespace gs::bench {

// The conversion the session runs (its passes, records and COMMIT), on this
// thread. With `backupPath`, it proves itself against that file before it
// commits, as the session does after making a backup.
Timing ConvertOnce(const std::string& path, Unit unit, const std::string& backupPath = {});
// The same with its changes held as the session holds them: cache_spill off,
// on the page pool (SQLite is shut down and restarted in the calling process).
Timing ConvertHeld(const std::string& path, Unit unit);

// Restarts SQLite in this process on the command line's page pool; false,
// with the error in `timing`, when it cannot. Each method runs in a process
// of its own with nothing open, so SQLite can be shut down there.
bool RestartOnPagePool(Timing& timing);

// The floors: the same six tables in one transaction with the same cache
// size, no worker and no progress.
// One SELECT in rowid order and one reused UPDATE by rowid per table.
Timing RowLoopFloor(const std::string& path, Unit unit);
// One UPDATE per table with SQL functions for the blob layouts and the load rule.
// `holdChanges`: with cache_spill off and on the page pool, and the journal
// and file written out as they are written, as the command line converts
// (SQLite is shut down and restarted in the calling process).
Timing SetBasedFloor(const std::string& path, Unit unit, bool holdChanges = false);

// The backup copy, the preparation (open, unit, counts) and `verify` of a
// converted file against its unconverted original.
Timing BackupCopy(const std::string& path, const std::string& backupPath);
Timing Preparation(const std::string& path);
Timing VerifyConverted(const std::string& path, const std::string& original, Unit unit);

// `gramshift-cli convert --yes` on `path` as its own process, with the
// backup and the proof (the default) or with --no-backup. SQLite's peak is
// not known from outside: sqlitePeak stays 0.
Timing CommandLineConvert(const std::string& cli, const std::string& path, bool backup);

// SQLite's memory high-water mark in this process so far.
int64_t SqlitePeakBytes();

}  // namespace gs::bench
