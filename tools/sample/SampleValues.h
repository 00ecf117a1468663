#pragma once
// Small building blocks for plausible sample rows: names, loads in the site's
// unit, stored set-data fields, and the choice of uncommon rows.

#include <array>
#include <cstdint>
#include <vector>

#include "Random.h"
#include "conversion/LoadUnits.h"

namespace gs::sample {

using Bytes = std::vector<uint8_t>;

inline constexpr std::array<const char*, 15> kExerciseNames = {
    "Leg Press",     "Chest Press", "Seated Row",     "Lat Pulldown",   "Leg Curl",
    "Leg Extension", "Abdominal",   "Back Extension", "Shoulder Press", "Hip Abduction",
    "Hip Adduction", "Calf Raise",  "Biceps Curl",    "Triceps Press",  "Rotary Torso"};

// A stored 16-bit field, little-endian.
inline void AppendInt16(Bytes& out, int32_t value) {
    const auto u = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// A whole-unit load: kilograms up to 300, pounds up to 660.
inline int32_t RandomLoad(SampleRandom& rng, Unit unit) {
    return static_cast<int32_t>(rng.between(0, unit == Unit::Kilograms ? 300 : 660));
}

// A load of the same size in the site's unit: `kilograms` for kg, about 2.2 times it for lb.
inline int32_t ScaledLoad(int32_t kilograms, Unit unit) {
    return unit == Unit::Kilograms ? kilograms : kilograms * 22 / 10;
}

// Repetitions, now and then a negative value as the product writes for "not done".
inline int32_t RandomRepetitions(SampleRandom& rng) {
    if (rng.chance(150)) return static_cast<int32_t>(rng.between(-5, -1));
    return static_cast<int32_t>(rng.between(1, 20));
}

// Decides which rows of a table carry an uncommon value. Every kind shows up
// at least once in a table with rows (at a fixed row), and then at random
// with its own small rate, so small samples have them all and large ones have
// them scattered.
class Sprinkle {
public:
    Sprinkle(SampleRandom& rng, int64_t rows, int kinds)
        : m_rng(rng), m_rows(rows), m_kinds(kinds) {}

    bool operator()(int kind, int64_t row, uint32_t perTenThousand) {
        return IsFixedRow(kind, row) || m_rng.chance(perTenThousand);
    }

    // A fixed row, away from the fixed rows of the other kinds when the table is big enough.
    bool IsFixedRow(int kind, int64_t row) const {
        return m_rows > 0 && row == m_rows * (kind + 1) / (m_kinds + 1);
    }

private:
    SampleRandom& m_rng;
    int64_t m_rows;
    int m_kinds;
};

// Which deliberate anomaly row `row` holds, or -1. They sit in the last rows of
// a table, after the sprinkle's fixed rows, and take precedence over them.
inline int AnomalyAt(int64_t rows, int anomalies, bool enabled, int64_t row) {
    if (!enabled || row < rows - anomalies) return -1;
    return static_cast<int>(rows - 1 - row);
}

}  // namespace gs::sample
