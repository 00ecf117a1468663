#include "ReliabilitySupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "database/Statement.h"
#include "support/DatabaseDigest.h"
#include "support/SampleFixture.h"

extern char** environ;

namespace reliability {

void MakeSample(const std::string& path, int rows, int unitCode, unsigned seed) {
    testsupport::WriteSample(path, rows, unitCode, true, seed);
}

std::string ConvertedDigest(const std::string& path) {
    std::istringstream in(testsupport::DigestDatabase(path));
    std::string digest;
    std::string line;
    bool inLog = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') inLog = line == "[Log]";
        // The conversion's own Log row: its time (fourth value) is the moment it ran.
        if (inLog && line.find("t'QEL Gramshift'") != std::string::npos) {
            size_t start = 0;
            for (int field = 0; field < 3 && start != std::string::npos; ++field)
                start = line.find('|', start) + 1;
            const size_t end = line.find('|', start);
            if (start != 0 && end != std::string::npos) line.replace(start, end - start, "<time>");
        }
        digest += line + "\n";
    }
    return digest;
}

namespace {

// FNV-1a, fed value by value with a type tag and a length, so no two
// different contents read alike by concatenation.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    }
    void AddTagged(char tag, const void* data, size_t size) {
        Add(&tag, 1);
        const uint64_t length = size;
        Add(&length, sizeof length);
        Add(data, size);
    }
};

}  // namespace

size_t ContentHash(const std::string& path) {
    auto db = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(db) << path;
    if (!db) return 0;
    std::vector<std::string> tables;
    {
        gs::db::Statement list(db.get(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        while (list.step() == SQLITE_ROW) tables.push_back(list.columnText(0));
    }
    Fnv fnv;
    for (const auto& table : tables) {
        fnv.AddTagged('T', table.data(), table.size());
        gs::db::Statement rows(db.get(), "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        if (!rows) rows = gs::db::Statement(db.get(), "SELECT * FROM \"" + table + "\"");
        const int columns = sqlite3_column_count(rows.get());
        const bool log = table == "Log";
        while (rows.step() == SQLITE_ROW) {
            fnv.AddTagged('R', nullptr, 0);
            // The conversion's own Log row: its time (fourth value) is the moment it ran.
            const bool ownLogRow = log && columns > 3 && rows.columnText(2) == "QEL Gramshift";
            for (int c = 0; c < columns; ++c) {
                const int type = rows.columnType(c);
                if (ownLogRow && c == 3) {
                    fnv.AddTagged('t', "<time>", 6);
                } else if (type == SQLITE_NULL) {
                    fnv.AddTagged('N', nullptr, 0);
                } else if (type == SQLITE_INTEGER) {
                    const int64_t value = rows.columnInt64(c);
                    fnv.AddTagged('I', &value, sizeof value);
                } else if (type == SQLITE_FLOAT) {
                    const double value = rows.columnDouble(c);
                    fnv.AddTagged('F', &value, sizeof value);
                } else {
                    const void* bytes = sqlite3_column_blob(rows.get(), c);
                    const int size = sqlite3_column_bytes(rows.get(), c);
                    fnv.AddTagged(type == SQLITE_TEXT ? 'S' : 'B', bytes, static_cast<size_t>(size));
                }
            }
        }
    }
    return static_cast<size_t>(fnv.h);
}

void CopyDatabase(const std::string& from, const std::string& to) {
    ASSERT_FALSE(HasJournal(from)) << from;
    std::error_code ec;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(to + suffix, ec);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
}

bool HasJournal(const std::string& path) {
    // A read-only reader of a WAL file leaves an empty -wal behind; only content counts.
    for (const char* suffix : {"-journal", "-wal"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path + suffix, ec);
        if (!ec && size > 0) return true;
    }
    return false;
}

namespace {

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts `program` with stdin from /dev/null, stdout to `outFd` and stderr to
// `errFd` (-1: /dev/null); the child's pid, or -1.
int Spawn(const std::string& program, const std::vector<std::string>& args, int outFd, int errFd,
          const std::vector<int>& closeInChild) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : closeInChild) posix_spawn_file_actions_addclose(&actions, fd);
    auto argv = Argv(program, args);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitFor(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args) {
    ProcessResult result;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const int pid = Spawn(program, args, out[1], err[1], {});
    close(out[1]);
    close(err[1]);
    // Both pipes are drained together, so a child filling one never stalls.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (pid > 0 && open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (pid <= 0) return result;
    const int status = WaitFor(pid);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = Spawn(program, args, out[1], -1, {});
    close(out[1]);
    m_out = out[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_waited) {
        kill(m_pid, SIGKILL);
        Wait();
    }
    if (m_out >= 0) close(m_out);
}

bool ChildProcess::ReadLine(std::string& line) {
    while (true) {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        if (m_out < 0) return false;
        char buffer[4096];
        const ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(m_out);
            m_out = -1;
            if (m_buffer.empty()) return false;
            line.swap(m_buffer);
            m_buffer.clear();
            return true;
        }
        m_buffer.append(buffer, static_cast<size_t>(n));
    }
}

void ChildProcess::Kill() {
    if (m_pid > 0 && !m_waited) kill(m_pid, SIGKILL);
}

int ChildProcess::Wait() {
    if (m_pid <= 0) return -1;
    if (!m_waited) {
        m_status = WaitFor(m_pid);
        m_waited = true;
    }
    if (WIFSIGNALED(m_status)) return -WTERMSIG(m_status);
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

}  // namespace reliability
