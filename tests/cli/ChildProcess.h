#pragma once
// Runs a program as a child process with its standard streams on pipes
// (standard input from /dev/null), for end-to-end tests of the binaries.

#include <sys/types.h>

#include <string>
#include <vector>

namespace clitest {

struct ProcessResult {
    int exitCode = -1;   // -1 when it did not exit normally
    int termSignal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until a whole line containing `text` arrived;
    // false when the output ended first.
    bool WaitForLine(const std::string& text);
    // The same for standard error.
    bool WaitForErrorLine(const std::string& text);
    void Signal(int signal);
    // Closes our end of its standard output, as a reader that went away does.
    void CloseOutput();
    // Reads both streams to their end and waits for the exit.
    ProcessResult Finish();

private:
    bool ReadSome();  // false when both streams have ended
    bool WaitFor(const std::string& text, const std::string& stream, const int& fd, size_t& scanned);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    ProcessResult m_result;
    size_t m_scanned = 0;
    size_t m_errScanned = 0;
};

// Runs to the end.
ProcessResult RunToEnd(const std::vector<std::string>& argv);

}  // namespace clitest
