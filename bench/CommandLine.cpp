// gramshift-cli as a person runs it: a process of its own, timed from its
// start to its exit, preparation, report and all.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Methods.h"

// POSIX leaves the declaration of environ to the program. Spawn passes it on, so the child runs
// with this process's environment.
extern char** environ;

namespace gs::bench {

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Starts `argv` with stdout into `outPath` and stderr into `errPath`; the
// exit status, or -1 with the reason in `error`.
int Spawn(const std::vector<std::string>& argv, const std::string& outPath,
          const std::string& errPath, rusage& usage, std::string& error) {
    // The file actions run in the child, in the order added, before the program starts. The
    // parent's own descriptors stay as they are. O_TRUNC drops what an earlier run left at the
    // same path.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The argument array must end in a null pointer. Its entries point into the strings of `argv`,
    // which therefore have to stay unchanged until posix_spawn returns.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so argv[0] must be a usable path. It returns the error
    // number itself, which is why the message is built from `rc` and not from errno.
    const int rc = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    int status = 0;
    // wait4 also fills in the resource usage of this one child, from which the caller takes its
    // processor time. A signal that interrupts the wait just repeats it.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        error = argv[0] + " did not exit normally";
        return -1;
    }
    // An exit status lies between 0 and 255, so it cannot be mistaken for the -1 of a failed start
    // or a death by signal.
    return WEXITSTATUS(status);
}

}  // namespace

Timing CommandLineConvert(const std::string& cli, const std::string& path, bool backup) {
    Timing timing;
    std::vector<std::string> argv{cli, "convert", "--yes", "--json", path};
    if (!backup) argv.push_back("--no-backup");
    const std::string outPath = path + ".out.json", errPath = path + ".err.txt";
    rusage usage{};
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const int status = Spawn(argv, outPath, errPath, usage, error);
    // Taken as soon as the child has been waited for, so reading and parsing the report below is
    // not part of the time.
    timing.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stopwatch would count this process, which merely waits; the child's own usage is what
    // matters here.
    timing.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    if (status < 0) {
        SetError(timing, error);
        return timing;
    }
    std::ifstream out(outPath);
    // With exceptions turned off, an empty or broken report becomes a discarded value. That has to
    // be tested before value() is called, because value() throws on anything but an object.
    const nlohmann::json report = nlohmann::json::parse(out, nullptr, false);
    if (status != 0 || report.is_discarded() || report.value("outcome", "") != "completed") {
        std::ifstream err(errPath);
        std::string firstLine;
        std::getline(err, firstLine);
        SetError(timing, "exit " + std::to_string(status) + ": " + firstLine);
        return timing;
    }
    // A proof is demanded just for runs with a backup; with --no-backup the "proven" field is not
    // looked at.
    if (backup && !report.value("proven", false)) {
        SetError(timing, "completed without the proof");
        return timing;
    }
    timing.rows = report.value("rowsDone", int64_t{0});
    timing.ok = true;
    return timing;
}

}  // namespace gs::bench
