#include "StagedProgress.h"

#include <algorithm>
#include <cmath>

namespace gs::app {

namespace {

constexpr auto kRateKnownAfter = std::chrono::seconds(1);

// What the proof costs a row, in converted rows: it reads each converted row
// once into a digest, the expected side having been worked out beside the
// passes (a quarter, measured on a million rows).
constexpr double kProofRowWeight = 0.25;

double Fraction(int64_t done, int64_t total) {
    if (total <= 0) return 1.0;
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

}  // namespace

StagedProgress::StagedProgress(int64_t rowsToConvert)
    : m_rowsToConvert(std::max<int64_t>(rowsToConvert, 0)) {}

void StagedProgress::Converting(int64_t done, int64_t total, Clock::time_point now) {
    if (m_stage != Stage::Converting) return;
    // The passes' share when the proof is expected to compare as many rows.
    MoveTo(Fraction(done, total) / (1.0 + kProofRowWeight), now);
}

void StagedProgress::Proving(int64_t checked, int64_t total, Clock::time_point now) {
    if (m_stage != Stage::Proving) {
        m_stage = Stage::Proving;
        // The proof's share by its own count of rows, out of what is left of
        // the bar: the passes' rows are done, whatever share they were given.
        const double proofRows = kProofRowWeight * static_cast<double>(std::max<int64_t>(total, 0));
        const double both = proofRows + static_cast<double>(m_rowsToConvert);
        const double proofShare = both > 0 ? proofRows / both : 0.0;
        m_provingFrom = std::max(m_fraction, 1.0 - proofShare);
    }
    MoveTo(m_provingFrom + (1.0 - m_provingFrom) * Fraction(checked, total), now);
}

void StagedProgress::MoveTo(double fraction, Clock::time_point now) {
    if (fraction <= m_fraction) return;
    m_fraction = fraction;
    if (!m_firstRowAt) {
        m_firstRowAt = now;
        m_firstFraction = m_fraction;
    }
    m_position = static_cast<int>(std::lround(m_fraction * kSteps));
}

std::optional<int64_t> StagedProgress::SecondsLeft(Clock::time_point now) const {
    if (!m_firstRowAt) return std::nullopt;
    const auto elapsed = now - *m_firstRowAt;
    const double done = m_fraction - m_firstFraction;
    if (elapsed < kRateKnownAfter || done <= 0.0) return std::nullopt;
    const double seconds =
        std::chrono::duration<double>(elapsed).count() * (1.0 - m_fraction) / done;
    return std::llround(seconds);
}

}  // namespace gs::app
