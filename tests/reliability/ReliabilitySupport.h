#pragma once
// What the reliability tests share: sample files, "exactly the original" and
// "exactly the converted result" checks, and running the command line.

#include <functional>
#include <string>

#include <vector>
#include "conversion/LoadUnits.h"

#include "support/ChildProcess.h"

namespace reliability {

// A sample client database of about `rows` visited rows, with the anomalies a
// conversion must leave alone; fails the current test when it cannot be made.
void MakeSample(const std::string& path, int rows, gs::Unit unit, unsigned seed);

// The whole content of a converted file with the one value no two runs share
// (the time of the conversion's Log row) blanked out.
std::string ConvertedDigest(const std::string& path);

// A hash of the same content as ConvertedDigest (so a converted file hashes
// alike from run to run), computed row by row for large files.
size_t ContentHash(const std::string& path);

// Copies a database file (no journal beside it) to `to`, replacing it.
void CopyDatabase(const std::string& from, const std::string& to);

// True when a rollback journal or WAL file with content lies beside `path`.
bool HasJournal(const std::string& path);

using testsupport::ChildProcess;
using testsupport::EndedBy;
using testsupport::ProcessResult;

// Runs `program` with `args` to its end.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace reliability
