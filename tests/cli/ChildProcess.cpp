/*
 * Starts a program with fork and execv and collects what it writes to two pipes. ReadSome does all
 * the reading, for the line waits and for Finish alike, and takes from both pipes so that the
 * child cannot stall on one while the other is awaited. A descriptor of -1 marks a closed stream,
 * and an m_pid of -1 a child already reaped.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace clitest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    // Everything the child needs is prepared before fork.
    std::vector<char*> args;
    // The pointers lead into the caller's strings, which outlive the execv call; the list must end
    // with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        execv(args[0], args.data());
        // Reached only if execv failed. _exit skips the exit handlers and stream buffers copied
        // from the parent, and Finish reports 127.
        _exit(127);
    }
    // While the parent held a write end open, its reads would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
}

// A child that Finish has not reaped is killed and waited for, so none outlives the object or
// stays a zombie.
ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_err >= 0) close(m_err);
}

bool ChildProcess::ReadSome() {
    pollfd fds[2];
    nfds_t n = 0;
    for (int fd : {m_out, m_err}) {
        if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    }
    if (n == 0) return false;
    // Waits without a time limit. An interrupted poll counts as progress, so the caller simply
    // tries again.
    if (poll(fds, n, -1) < 0) return errno == EINTR;
    for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        // A reference, so that setting it to -1 at the end of the stream changes the member
        // itself.
        int& fd = fds[i].fd == m_out ? m_out : m_err;
        std::string& text = fds[i].fd == m_out ? m_result.out : m_result.err;
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(fd);
            fd = -1;
        }
    }
    return true;
}

// Only lines closed by a newline are matched, and scanned keeps its place between calls: with
// "a\nready\n" a wait for "ready" moves it from 0 to 2 to 8, and the next wait starts there. fd is
// a reference so that the loop notices when ReadSome closes the stream.
bool ChildProcess::WaitFor(const std::string& text, const std::string& stream, const int& fd,
                           size_t& scanned) {
    for (;;) {
        size_t end;
        while ((end = stream.find('\n', scanned)) != std::string::npos) {
            const std::string line = stream.substr(scanned, end - scanned);
            scanned = end + 1;
            if (line.find(text) != std::string::npos) return true;
        }
        if (fd < 0 || !ReadSome()) return false;
    }
}

bool ChildProcess::WaitForLine(const std::string& text) {
    return WaitFor(text, m_result.out, m_out, m_scanned);
}

bool ChildProcess::WaitForErrorLine(const std::string& text) {
    return WaitFor(text, m_result.err, m_err, m_errScanned);
}

void ChildProcess::Signal(int signal) { kill(m_pid, signal); }

void ChildProcess::CloseOutput() {
    if (m_out < 0) return;
    close(m_out);
    // ReadSome now leaves this stream out, so Finish still drains standard error.
    m_out = -1;
}

ProcessResult ChildProcess::Finish() {
    // Reading to the end comes before waitpid, since a child blocked on a full pipe would never
    // exit.
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Keeps the destructor from signalling a process id that is no longer the child's.
    m_pid = -1;
    if (WIFEXITED(status)) m_result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) m_result.termSignal = WTERMSIG(status);
    return m_result;
}

ProcessResult RunToEnd(const std::vector<std::string>& argv) { return ChildProcess(argv).Finish(); }

}  // namespace clitest
