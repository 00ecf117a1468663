#pragma once
// What the reliability tests share: sample files, "exactly the original" and
// "exactly the converted result" checks, and running the command line.

#include <functional>
#include <string>
#include <vector>

namespace reliability {

// A sample client database of about `rows` visited rows, with the anomalies a
// conversion must leave alone; fails the current test when it cannot be made.
void MakeSample(const std::string& path, int rows, int unitCode, unsigned seed);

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

struct ProcessResult {
    int exitCode = -1;    // -1 when it ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (no shell) and waits for it; stdin is empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

// A running child process whose standard output arrives line by line.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output; false at its end.
    bool ReadLine(std::string& line);
    void Kill();  // SIGKILL
    // Waits for the end; the exit code, or -signal when a signal ended it.
    int Wait();
    int Pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_waited = false;
    int m_status = 0;
};

}  // namespace reliability
