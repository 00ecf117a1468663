/*
 * Starts, reads, signals and reaps a child process with POSIX calls. The constructor spawns it
 * with both output streams on pipes, ReadSome collects what arrives and closes a pipe at its end,
 * and WaitForExit turns the wait status into the result. A descriptor of -1 stands for a closed
 * stream, and a pid of -1 for no child to signal or reap, whether it never started or was already
 * waited for; the other methods rely on these two marks.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ChildProcess.h"

extern char** environ;

namespace testsupport {

namespace {

// The reset to -1 makes a second call harmless; by then the old number could belong to another
// open file.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    int out = -1;
    int err = -1;

    ~Impl() {
        // A child not yet waited for is killed and then reaped, so that no zombie stays behind.
        if (pid > 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        CloseFd(out);
        CloseFd(err);
    }
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
    : m_impl(std::make_unique<Impl>()) {
    // Set before anything can fail, so each early return below reads as exit code 127.
    m_result.exitCode = 127;
    int out[2];
    int err[2];
    // Close-on-exec: a child started later from another thread must not hold
    // this one's pipes open.
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicates on 1 and 2 do not inherit close-on-exec, so they stay open in the new program
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the write ends have to go, or read would never report the end of a stream.
    close(out[1]);
    close(err[1]);
    m_impl->out = out[0];
    m_impl->err = err[0];
    if (rc != 0) {
        CloseFd(m_impl->out);
        CloseFd(m_impl->err);
        return;
    }
    m_impl->pid = pid;
    m_result.exitCode = -1;
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
ChildProcess::~ChildProcess() = default;

bool ChildProcess::StreamOpen(bool errorStream) const {
    return (errorStream ? m_impl->err : m_impl->out) >= 0;
}

bool ChildProcess::ReadSome() {
    pollfd fds[2];
    nfds_t n = 0;
    for (int fd : {m_impl->out, m_impl->err}) {
        if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    }
    if (n == 0) return false;
    // Waits without a time limit. An interrupted poll counts as progress, so the caller simply
    // tries again.
    if (poll(fds, n, -1) < 0) return errno == EINTR;
    for (nfds_t i = 0; i < n; ++i) {
        // A hang-up can come without POLLIN; read then returns 0 and our end is closed. The call
        // still returns true, and the next one finds no open stream and returns false.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const bool isOut = fds[i].fd == m_impl->out;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            (isOut ? m_result.out : m_result.err).append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            CloseFd(isOut ? m_impl->out : m_impl->err);
        }
    }
    return true;
}

void ChildProcess::CloseOutput() {
    CloseFd(m_impl->out);
}

bool ChildProcess::Stop() {
    return m_impl->pid > 0 && kill(m_impl->pid, SIGINT) == 0;
}

bool ChildProcess::WaitUntilItHandlesStop(std::chrono::milliseconds limit) {
#if defined(__linux__)
    // The kernel lists the signals a process catches in "SigCgt", a hex mask.
    const std::string status = "/proc/" + std::to_string(m_impl->pid) + "/status";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_impl->pid > 0 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            // The mask has bit n - 1 set for signal n: SIGINT is 2, so a mask ending in 2 has it
            // caught. stoull skips the blank after the colon.
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ULL << (SIGINT - 1))) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
#else
    (void)limit;
    return true;
#endif
}

void ChildProcess::Kill() {
    // The check matters: kill with a pid of -1 would signal every process we are allowed to reach.
    if (m_impl->pid > 0) kill(m_impl->pid, SIGKILL);
}

void ChildProcess::Signal(int signal) {
    if (m_impl->pid > 0) kill(m_impl->pid, signal);
}

void ChildProcess::WaitForExit() {
    if (m_impl->pid <= 0) return;
    int status = 0;
    while (waitpid(m_impl->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it is forgotten before anything
    // can signal it.
    m_impl->pid = -1;
    if (WIFEXITED(status)) {
        m_result.endedBy = EndedBy::Exit;
        m_result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // Signal 9 gives Killed and signal 11 gives Signal; exitCode stays -1 in both cases.
        m_result.endedBy = WTERMSIG(status) == SIGKILL ? EndedBy::Killed : EndedBy::Signal;
        m_result.signal = WTERMSIG(status);
    }
}

// The ChildProcess constructor passes environ on at the spawn, so only children started after this
// see the variable. The final 1 replaces a value already set.
ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value)
    : m_name(name) {
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    unsetenv(m_name.c_str());
}

std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace testsupport
