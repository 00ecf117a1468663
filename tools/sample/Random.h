#pragma once
// The sample generator's random numbers. The engine (mt19937_64) is fully
// specified by the standard; the standard distributions are not, so the range
// reduction is our own and a seed gives the same file on every platform.

#include <cstdint>
#include <random>

namespace gs::sample {

class SampleRandom {
public:
    explicit SampleRandom(uint64_t seed) : m_engine(seed) {}

    uint64_t next() { return m_engine(); }

    // Uniform in [0, n); n must be positive. Rejection removes the modulo bias.
    uint64_t below(uint64_t n) {
        const uint64_t threshold = (0 - n) % n;  // 2^64 mod n
        uint64_t r = m_engine();
        while (r < threshold) r = m_engine();
        return r % n;
    }

    // Uniform in [lo, hi]; lo <= hi.
    int64_t between(int64_t lo, int64_t hi) {
        const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
        if (span == 0) return static_cast<int64_t>(m_engine());  // the full 64-bit range
        return static_cast<int64_t>(static_cast<uint64_t>(lo) + below(span));
    }

    // True with probability perTenThousand / 10000.
    bool chance(uint32_t perTenThousand) { return below(10000) < perTenThousand; }

    // A day count (days since 30 December 1899) within the years 2015 to 2024.
    double dayCount() {
        return 42005.0 + static_cast<double>(below(3653)) +
               static_cast<double>(below(86400)) / 86400.0;
    }

private:
    std::mt19937_64 m_engine;
};

}  // namespace gs::sample
