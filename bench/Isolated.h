#pragma once
// Runs one measurement in a child process, so each gets its own peak
// resident memory and nothing one method leaves behind (heap, page cache of
// SQLite, threads) affects the next.

#include <cstdint>
#include <functional>
#include <string>

namespace gs::bench {

// What a measured method reports from inside the child.
struct Timing {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;  // user and system time of all threads, same span
    int64_t rows = 0;         // rows the method visited
    int64_t sqlitePeak = 0;   // bytes SQLite held at most (mostly its page cache)
    char error[200] = {};     // why it failed, when !ok
};

// The child's timing plus what only the parent can see.
struct Measurement {
    Timing timing;
    int64_t peakRssBytes = 0;
};

void SetError(Timing& timing, const std::string& error);

// Wall and processor time of the measured span only.
class Stopwatch {
public:
    Stopwatch();
    void Stop(Timing& timing) const;

private:
    double m_wallStart;
    double m_cpuStart;
};

// Forks, runs `method` in the child (bound to processor `cpu` unless it is
// negative, threads it starts included), and waits for it. A child that dies
// or reports nothing gives a failed measurement with the reason.
Measurement RunIsolated(const std::function<Timing()>& method, int cpu);

// The highest-numbered processor this process may run on; -1 when unknown.
int LastAllowedCpu();

}  // namespace gs::bench
