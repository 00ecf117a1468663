#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "conversion/LoadUnits.h"

namespace gs::bench {

namespace {

constexpr double kMb = 1024.0 * 1024.0;

// The targets.
constexpr double kFloorRatioTarget = 1.1;        // conversion / set-based floor
constexpr int64_t kFloorRatioFromRows = 100000;  // and the preparation's share
constexpr double kLinearityTarget = 1.3;         // per-row time, largest / 100,000 rows
// The conversion's own memory: its peak RSS above the set-based floor's on the
// same file (same engine, same page cache), at the largest size against the smallest.
constexpr double kMemoryGrowthTargetMb = 1.0;
constexpr double kPreparationShareTarget = 0.05;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Thousands(int64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

const char* MethodName(Method method) {
    switch (method) {
        case Method::Conversion:
            return "conversion (ConvertThread)";
        case Method::RowLoop:
            return "row-loop floor";
        case Method::SetBased:
            return "set-based floor";
        case Method::Backup:
            return "backup copy";
        case Method::Preparation:
            return "preparation";
        case Method::Verify:
            return "verify";
        case Method::ProvenConversion:
            return "conversion proven before commit";
    }
    return "?";
}

void Results::Add(const Case& c, Method method, const Measurement& measurement) {
    m_runs[c][static_cast<size_t>(method)].push_back(measurement);
}

double Results::MedianRatio(const Case& c, Method method, Method reference) const {
    const auto found = m_runs.find(c);
    if (found == m_runs.end()) return 0.0;
    const auto& runs = found->second[static_cast<size_t>(method)];
    const auto& references = found->second[static_cast<size_t>(reference)];
    std::vector<double> ratios;
    for (size_t i = 0; i < runs.size() && i < references.size(); ++i) {
        const Timing& a = runs[i].timing;
        const Timing& b = references[i].timing;
        if (a.ok && b.ok && b.seconds > 0) ratios.push_back(a.seconds / b.seconds);
    }
    return Median(ratios);
}

Results::Summary Results::Summarise(const Case& c, Method method) const {
    Summary summary;
    const auto found = m_runs.find(c);
    if (found == m_runs.end()) return summary;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    int64_t rows = 0;
    for (const Measurement& m : found->second[static_cast<size_t>(method)]) {
        if (!m.timing.ok) continue;
        seconds.push_back(m.timing.seconds);
        cpuSeconds.push_back(m.timing.cpuSeconds);
        rows = m.timing.rows;
        summary.peakRssMb = std::max(summary.peakRssMb, static_cast<double>(m.peakRssBytes) / kMb);
        summary.beyondSqliteMb =
            std::max(summary.beyondSqliteMb, static_cast<double>(m.peakRssBytes - m.timing.sqlitePeak) / kMb);
    }
    if (seconds.empty()) return summary;
    summary.ok = true;
    summary.seconds = Median(seconds);
    summary.cpuSeconds = Median(cpuSeconds);
    summary.rowsPerSecond = summary.seconds > 0 ? static_cast<double>(rows) / summary.seconds : 0.0;
    summary.ratio = MedianRatio(c, method, Method::SetBased);
    return summary;
}

void Results::PrintTable(std::ostream& out) const {
    out << "| rows | unit | method | median s | rows/s | x set-based | CPU s | peak RSS MB | "
           "RSS beyond SQLite MB |\n";
    out << "|---:|:---|:---|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& [c, runs] : m_runs) {
        for (const Method method : kAllMethods) {
            if (runs[static_cast<size_t>(method)].empty()) continue;
            const Summary s = Summarise(c, method);
            out << "| " << Thousands(c.first) << " | " << gs::UnitName(c.second) << " | "
                << MethodName(method) << " | ";
            if (!s.ok) {
                out << "failed | | | | | |\n";
                continue;
            }
            out << Format("%.3f", s.seconds) << " | "
                << (s.rowsPerSecond > 0 ? Thousands(static_cast<int64_t>(s.rowsPerSecond)) : "-")
                << " | " << Format("%.2f", s.ratio) << " | " << Format("%.3f", s.cpuSeconds)
                << " | " << Format("%.1f", s.peakRssMb) << " | " << Format("%.1f", s.beyondSqliteMb)
                << " |\n";
        }
    }
    // Failures are listed once each, so a broken method is never a silent gap.
    for (const auto& [c, runs] : m_runs) {
        for (const Method method : kAllMethods) {
            for (const Measurement& m : runs[static_cast<size_t>(method)]) {
                if (m.timing.ok) continue;
                out << "FAILED " << Thousands(c.first) << " " << gs::UnitName(c.second) << " "
                    << MethodName(method) << ": " << m.timing.error << "\n";
            }
        }
    }
}

bool Results::PrintTargets(std::ostream& out) const {
    bool allMet = true;
    const auto report = [&](bool met, const std::string& text) {
        out << (met ? "  met     " : "  MISSED  ") << text << "\n";
        allMet = allMet && met;
    };
    std::map<int32_t, std::vector<std::pair<int64_t, Summary>>> conversions;
    for (const auto& [c, runs] : m_runs) {
        const Summary conversion = Summarise(c, Method::Conversion);
        if (!conversion.ok) {
            report(false, Thousands(c.first) + " " + gs::UnitName(c.second) +
                              ": the conversion did not run");
            continue;
        }
        conversions[c.second].push_back({c.first, conversion});
        const std::string label = Thousands(c.first) + " " + gs::UnitName(c.second) + ": ";
        if (c.first >= kFloorRatioFromRows) {
            report(conversion.ratio <= kFloorRatioTarget,
                   label + "conversion / set-based floor = " + Format("%.2f", conversion.ratio) +
                       " (target <= " + Format("%.1f", kFloorRatioTarget) + ")");
        }
        // At 10,000 rows opening the file alone is a fair share of a conversion.
        const Summary preparation = Summarise(c, Method::Preparation);
        if (c.first >= kFloorRatioFromRows && preparation.ok) {
            // Per round, like the floor ratio: the two ran seconds apart.
            const double share = MedianRatio(c, Method::Preparation, Method::Conversion);
            report(share < kPreparationShareTarget,
                   label + "preparation / conversion = " + Format("%.1f", share * 100) +
                       "% (target < " + Format("%.0f", kPreparationShareTarget * 100) + "%)");
        }
    }
    for (const auto& [unit, sizes] : conversions) {
        const auto at = [&sizes](int64_t rows) -> const Summary* {
            for (const auto& [n, s] : sizes)
                if (n == rows) return &s;
            return nullptr;
        };
        const auto& largest = sizes.back();
        const Summary* reference = at(kFloorRatioFromRows);
        if (reference != nullptr && largest.first > kFloorRatioFromRows) {
            const double perRowLarge = largest.second.seconds / static_cast<double>(largest.first);
            const double perRowRef = reference->seconds / static_cast<double>(kFloorRatioFromRows);
            const double growth = perRowLarge / perRowRef;
            report(growth <= kLinearityTarget,
                   gs::UnitName(unit) + ": per-row time at " + Thousands(largest.first) + " / at " +
                       Thousands(kFloorRatioFromRows) + " = " + Format("%.2f", growth) +
                       " (target <= " + Format("%.1f", kLinearityTarget) + ")");
        }
        if (sizes.size() > 1) {
            const auto ownMemory = [this, unit = unit](int64_t rows, const Summary& conversion) {
                const Summary floor = Summarise({rows, unit}, Method::SetBased);
                return conversion.peakRssMb - floor.peakRssMb;
            };
            const double smallest = ownMemory(sizes.front().first, sizes.front().second);
            const double largestMb = ownMemory(sizes.back().first, sizes.back().second);
            report(largestMb - smallest <= kMemoryGrowthTargetMb,
                   gs::UnitName(unit) + ": conversion's peak RSS above the set-based floor's = " +
                       Format("%.1f", smallest) + " MB at " + Thousands(sizes.front().first) +
                       ", " + Format("%.1f", largestMb) + " MB at " + Thousands(sizes.back().first) +
                       " (target: grows <= " + Format("%.0f", kMemoryGrowthTargetMb) + " MB)");
        }
    }
    return allMet;
}

}  // namespace gs::bench
