/*
 * Measures a method in a forked child and brings its Timing back through a pipe as raw bytes. The
 * parent reads the result first, then waits for the child and adds the peak memory that the kernel
 * reports at its end. Failures on either side end as text in Timing::error by way of SetError.
 * Stopwatch is for the methods themselves, which decide what part of their work is timed.
 */
#include "Isolated.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace gs::bench {

void SetError(Timing& timing, const std::string& error) {
    timing.ok = false;
    // A longer message is cut to 199 bytes to leave room for the terminator. The text sits in the
    // struct because the struct crosses the pipe byte for byte; a std::string would send a pointer
    // that means nothing to the parent.
    const size_t n = std::min(error.size(), sizeof(timing.error) - 1);
    std::memcpy(timing.error, error.data(), n);
    timing.error[n] = '\0';
}

namespace {

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    // RUSAGE_SELF sums the threads of this process, those already finished included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may accept fewer bytes than offered, so the loop goes on from where the last
        // write stopped.
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the other end was closed before `size` bytes arrived, as when the child dies
        // early.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Stopwatch::Stopwatch() : m_wallStart(WallSeconds()), m_cpuStart(CpuSeconds()) {}

void Stopwatch::Stop(Timing& timing) const {
    timing.seconds = WallSeconds() - m_wallStart;
    timing.cpuSeconds = CpuSeconds() - m_cpuStart;
}

int LastAllowedCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    // Searches downwards, so with processors 0, 1 and 5 allowed the result is 5.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(static_cast<size_t>(cpu), &allowed)) return cpu;
    return -1;
}

Measurement RunIsolated(const std::function<Timing()>& method, int cpu) {
    Measurement result;
    int fds[2];
    if (pipe(fds) != 0) {
        SetError(result.timing, std::string("pipe: ") + std::strerror(errno));
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        SetError(result.timing, std::string("fork: ") + std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        Timing timing;
        cpu_set_t only;
        CPU_ZERO(&only);
        if (cpu >= 0) CPU_SET(static_cast<size_t>(cpu), &only);
        try {
            // Set before the method runs, because threads inherit the binding of the thread that
            // starts them.
            if (cpu >= 0 && sched_setaffinity(0, sizeof only, &only) != 0)
                throw std::runtime_error("cannot run on processor " + std::to_string(cpu) + ": " +
                                         std::strerror(errno));
            timing = method();
        } catch (const std::exception& e) {
            // The exception ends here as a failed result. If it left this block, the child would
            // go on running a copy of the parent's code.
            SetError(timing, e.what());
        }
        const bool sent = WriteAll(fds[1], &timing, sizeof timing);
        close(fds[1]);
        // _exit skips exit handlers and the flushing of stdio buffers, so output the parent had
        // pending at the fork is not written twice.
        _exit(sent ? 0 : 1);
    }
    // The parent must give up its own write end before reading. While it stays open, a dead child
    // would not bring end-of-file and ReadAll would wait forever.
    close(fds[1]);
    const bool received = ReadAll(fds[0], &result.timing, sizeof result.timing);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux takes the larger of the child's peak and that of the processes it waited for, so a
    // command line started by the child is covered as well.
    result.peakRssBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // Linux: kilobytes
    // Part of a Timing may have arrived and set `ok`; SetError clears it again.
    if (!received) SetError(result.timing, "the measuring process ended without a result");
    return result;
}

}  // namespace gs::bench
