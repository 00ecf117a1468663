#pragma once
// Runs a program as a child process for end-to-end tests of the binaries:
// no shell, standard input from the null device, standard output and error
// on pipes that are read together (a child filling one never stalls).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

enum class EndedBy {
    Exit,    // it returned or called exit: exitCode holds the code
    Killed,  // the hard kill (ChildProcess::Kill, SIGKILL from elsewhere)
    Signal,  // any other signal (POSIX) or an unhandled exception (Windows)
};

struct ProcessResult {
    EndedBy endedBy = EndedBy::Exit;
    int exitCode = -1;  // -1 unless it exited
    // The signal number (POSIX) or exception code (Windows) when endedBy is Signal.
    int64_t signal = 0;
    std::string out;
    std::string err;

    bool Exited() const { return endedBy == EndedBy::Exit; }
};

// "exit 3", "killed" or "signal 11", then both streams: for failure messages.
std::string Describe(const ProcessResult& r);

class ChildProcess {
public:
    // argv[0] is the program's path; a failed start shows as exit code 127.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills it hard if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next whole line of standard output (without its end of line); the
    // last, unterminated, piece counts as a line. False at the output's end.
    bool ReadLine(std::string& line);
    // Reads until a whole line of standard output containing `text` arrived;
    // false when the output ended first.
    bool WaitForLine(const std::string& text);
    // The same for standard error.
    bool WaitForErrorLine(const std::string& text);
    // Closes our end of its standard output, as a reader that went away does.
    void CloseOutput();
    // Asks it to stop as Ctrl-C in its terminal would: SIGINT on POSIX, a
    // Ctrl-Break to its process group on Windows. False when it could not be
    // sent (wine 8 fails every GenerateConsoleCtrlEvent).
    bool Stop();
    // Waits, at most `limit`, until it has set up its own handling of Stop:
    // a stop before that ends it as the system's default does, which says
    // nothing about the program (a slow start under a sanitizer takes longer
    // than some tests' delays). True at once where that cannot be seen.
    bool WaitUntilItHandlesStop(std::chrono::milliseconds limit);
    // Ends it at once, as the user's kill -9 or the task manager does. Safe to
    // call from another thread while this one reads.
    void Kill();
#if !defined(_WIN32)
    void Signal(int signal);
#endif
    // Reads both streams to their end and waits for the exit.
    ProcessResult Finish();

    struct Impl;  // per platform

private:
    bool WaitFor(const std::string& text, bool errorStream);
    // Waits until either stream has more (or ends); false when both ended.
    bool ReadSome();
    bool StreamOpen(bool errorStream) const;
    void WaitForExit();

    std::unique_ptr<Impl> m_impl;
    ProcessResult m_result;
    size_t m_outScanned = 0;
    size_t m_errScanned = 0;
    size_t m_outTaken = 0;  // what ReadLine has handed out
};

// Runs to the end.
ProcessResult RunToEnd(const std::vector<std::string>& argv);

// The path of the running test executable, to start a copy of it in a role.
std::string SelfPath();

// An environment variable the children started while it lives inherit.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
};

}  // namespace testsupport
