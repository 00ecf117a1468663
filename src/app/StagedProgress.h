#pragma once
// One bar over the two stages of a conversion: the passes, then the proof
// against the backup. The bar never moves back, and the time left is shown
// once the rows done say something about the rate.

#include <chrono>
#include <cstdint>
#include <optional>

namespace gs::app {

class StagedProgress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSteps = 1000;

    enum class Stage { Converting, Proving };

    // `rowsToConvert`: the rows the passes visit. The proof compares about as
    // many, at about a quarter of the cost, so until it says its own count it
    // is given that share.
    explicit StagedProgress(int64_t rowsToConvert);

    void Converting(int64_t done, int64_t total, Clock::time_point now);
    void Proving(int64_t checked, int64_t total, Clock::time_point now);

    Stage CurrentStage() const { return m_stage; }
    // 0..kSteps over both stages.
    int Position() const { return m_position; }
    // Seconds left, once the rate is known: a second of rows done, and some.
    std::optional<int64_t> SecondsLeft(Clock::time_point now) const;

private:
    void MoveTo(double fraction, Clock::time_point now);

    int64_t m_rowsToConvert;
    Stage m_stage = Stage::Converting;
    double m_provingFrom = 0.0;  // where the proof's share begins
    int m_position = 0;
    // The first moment a row was seen done and where the bar stood then; the
    // backup and the checks before it would make the rate look far too slow.
    std::optional<Clock::time_point> m_firstRowAt;
    double m_firstFraction = 0.0;
    double m_fraction = 0.0;
};

}  // namespace gs::app
