#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "conversion/LoadUnits.h"

namespace gs::bench {

namespace {

constexpr double kMb = 1024.0 * 1024.0;

// The targets.
// The default run, whole process: gramshift-cli convert / (backup copy + set-based floor).
constexpr double kDefaultPathTarget = 1.25;
constexpr double kDefaultOverBareTarget = 1.6;   // default run / convert --no-backup
constexpr double kBareCliTarget = 1.05;          // convert --no-backup / set-based floor
constexpr double kFloorRatioTarget = 1.1;        // conversion (Converter) / set-based floor
// Also the reference size of the per-row growth check, which needs a case with exactly this many
// rows.
constexpr int64_t kFloorRatioFromRows = 100000;  // and the preparation's share
// Per-row time against the floor's, largest size / 100,000 rows.
constexpr double kLinearityTarget = 1.3;
// The conversion's own memory: its peak RSS above the set-based floor's on the
// same file (same engine, same page cache), at the largest size against the smallest.
constexpr double kMemoryGrowthTargetMb = 1.0;
constexpr double kPreparationShareTarget = 0.05;

// Takes a copy because it sorts. {3, 1, 2} gives 2 and {1, 2, 3, 4} gives 2.5. An empty list gives
// 0.0, which the callers read as no value.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

std::string Format(const char* format, double value) {
    // Longer results are cut to 63 characters. `format` must hold exactly one conversion, for a
    // double.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Thousands(int64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the number of digits left is a multiple of three: 1234567 gets one
        // before the 2 and one before the 5. The test for '-' keeps -123 from becoming -,123.
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

const char* MethodName(Method method) {
    switch (method) {
        case Method::CliDefault:
            return "gramshift-cli convert (default)";
        case Method::CliBare:
            return "gramshift-cli convert --no-backup";
        case Method::Conversion:
            return "conversion (Converter)";
        case Method::ConversionHeld:
            return "conversion (Converter), changes held to COMMIT on the page pool";
        case Method::RowLoop:
            return "row-loop floor";
        case Method::SetBased:
            return "set-based floor";
        case Method::SetBasedHeld:
            return "set-based floor, changes held to COMMIT on the page pool and written out";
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
    // Creates the case on first use. Failed measurements must be added too: leaving one out would
    // shift the later rounds of this method against those of the others.
    m_runs[c][static_cast<size_t>(method)].push_back(measurement);
}

// Divides a method's time by the summed times of `references` round by round and takes the median.
// A run of 5.0 s against a backup of 1.0 s and a floor of 3.0 s gives 1.25. Three rounds with
// 1.10, 1.30 and 1.20 give 1.20. The result is 0.0 when no round can be used.
double Results::MedianRatio(const Case& c, Method method, std::vector<Method> references) const {
    const auto found = m_runs.find(c);
    if (found == m_runs.end()) return 0.0;
    const auto& runs = found->second[static_cast<size_t>(method)];
    std::vector<double> ratios;
    for (size_t i = 0; i < runs.size(); ++i) {
        double reference = 0.0;
        bool complete = runs[i].timing.ok;
        for (const Method r : references) {
            const auto& rounds = found->second[static_cast<size_t>(r)];
            // Once false, `complete` stays false for this round, and the length is tested before
            // the element is touched. One failed or absent reference thus drops the round, instead
            // of making the sum too small.
            complete = complete && i < rounds.size() && rounds[i].timing.ok;
            if (complete) reference += rounds[i].timing.seconds;
        }
        // A sum of 0 would divide by zero, so such a round is left out.
        if (complete && reference > 0) ratios.push_back(runs[i].timing.seconds / reference);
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
        // One successful run is enough for a summary; the medians then rest on fewer rounds.
        if (!m.timing.ok) continue;
        seconds.push_back(m.timing.seconds);
        cpuSeconds.push_back(m.timing.cpuSeconds);
        rows = m.timing.rows;
        // Memory is the largest peak of the successful runs, not a median as for the times.
        summary.peakRssMb = std::max(summary.peakRssMb, static_cast<double>(m.peakRssBytes) / kMb);
        // A peak of 0 means unknown, as for the command line, whose SQLite runs in another
        // process. The difference below would then be the whole resident memory, so PrintTable
        // shows a dash for it.
        summary.sqliteKnown = m.timing.sqlitePeak > 0;
        summary.beyondSqliteMb =
            std::max(summary.beyondSqliteMb,
                     static_cast<double>(m.peakRssBytes - m.timing.sqlitePeak) / kMb);
    }
    if (seconds.empty()) return summary;
    summary.ok = true;
    summary.seconds = Median(seconds);
    summary.cpuSeconds = Median(cpuSeconds);
    summary.rowsPerSecond = summary.seconds > 0 ? static_cast<double>(rows) / summary.seconds : 0.0;
    // Taken per round, so it can differ from the quotient of the two medians shown in the table.
    // For the set-based floor itself it is 1.
    summary.ratio = MedianRatio(c, method, {Method::SetBased});
    return summary;
}

void Results::PrintTable(std::ostream& out) const {
    out << "| rows | unit | method | median s | rows/s | x set-based | CPU s | peak RSS MB | "
           "RSS beyond SQLite MB |\n";
    out << "|---:|:---|:---|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& [c, runs] : m_runs) {
        for (const Method method : kAllMethods) {
            // A method that was not run for this case gets no line, while one whose runs failed
            // throughout gets the "failed" line below.
            if (runs[static_cast<size_t>(method)].empty()) continue;
            const Summary s = Summarise(c, method);
            out << "| " << Thousands(c.first) << " | " << gs::UnitName(c.second) << " | "
                << MethodName(method) << " | ";
            if (!s.ok) {
                // The empty cells fill the line up to the nine columns of the header.
                out << "failed | | | | | |\n";
                continue;
            }
            out << Format("%.3f", s.seconds) << " | "
                << (s.rowsPerSecond > 0 ? Thousands(static_cast<int64_t>(s.rowsPerSecond)) : "-")
                << " | " << Format("%.2f", s.ratio) << " | " << Format("%.3f", s.cpuSeconds)
                << " | " << Format("%.1f", s.peakRssMb) << " | "
                << (s.sqliteKnown ? Format("%.1f", s.beyondSqliteMb) : "-") << " |\n";
        }
    }
    // Failures are listed once each, so a broken method is never a silent gap.
    for (const auto& [c, runs] : m_runs) {
        for (const Method method : kAllMethods) {
            // Goes through single runs, so a method that failed in one round of five has both its
            // figures above and a line here.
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
    // A ratio of medians per round, against the sum of `references`.
    const auto checkRatio = [&](const Case& c, Method method, std::vector<Method> references,
                                const std::string& what, double target) {
        const std::string label = Thousands(c.first) + " " + gs::UnitName(c.second) + ": ";
        if (!Summarise(c, method).ok) {
            report(false, label + MethodName(method) + " did not run");
            return;
        }
        const double ratio = MedianRatio(c, method, std::move(references));
        report(ratio <= target, label + what + " = " + Format("%.2f", ratio) +
                                    " (target <= " + Format("%.2f", target) + ")");
    };
    std::set<Unit> units;
    for (const auto& [c, runs] : m_runs) {
        units.insert(c.second);
        // At 10,000 rows starting a process and opening the file are a fair share of a conversion.
        if (c.first < kFloorRatioFromRows) continue;
        checkRatio(c, Method::CliDefault, {Method::Backup, Method::SetBased},
                   "gramshift-cli convert / (backup copy + set-based floor)", kDefaultPathTarget);
        checkRatio(c, Method::CliDefault, {Method::CliBare},
                   "gramshift-cli convert / convert --no-backup", kDefaultOverBareTarget);
        checkRatio(c, Method::CliBare, {Method::SetBased},
                   "gramshift-cli convert --no-backup / set-based floor", kBareCliTarget);
        checkRatio(c, Method::Conversion, {Method::SetBased},
                   "conversion (Converter) / set-based floor", kFloorRatioTarget);
        // The command line keeps its changes in memory until COMMIT (no
        // spill, which would need the exclusive lock mid-run), on its page
        // pool: against a floor that does the same, what is left is the
        // program's own cost.
        if (Summarise(c, Method::SetBasedHeld).ok) {
            const std::string label = Thousands(c.first) + " " + gs::UnitName(c.second) + ": ";
            out << "  note    " << label << "convert / (backup copy + floor, changes held) = "
                << Format("%.2f", MedianRatio(c, Method::CliDefault,
                                              {Method::Backup, Method::SetBasedHeld}))
                << "; convert --no-backup / floor, changes held = "
                << Format("%.2f", MedianRatio(c, Method::CliBare, {Method::SetBasedHeld})) << "\n";
        }
        // Which of the two it is: the passes against SQLite's own statements,
        // both holding their changes alike, or the process around them.
        if (Summarise(c, Method::ConversionHeld).ok && Summarise(c, Method::SetBasedHeld).ok) {
            const std::string label = Thousands(c.first) + " " + gs::UnitName(c.second) + ": ";
            out << "  note    " << label << "conversion, changes held / floor, changes held = "
                << Format("%.2f", MedianRatio(c, Method::ConversionHeld, {Method::SetBasedHeld}))
                << "; convert --no-backup / conversion, changes held = "
                << Format("%.2f", MedianRatio(c, Method::CliBare, {Method::ConversionHeld}))
                << "\n";
        }
        if (Summarise(c, Method::Preparation).ok) {
            // Per round, like the floor ratio: the two ran seconds apart.
            const double share = MedianRatio(c, Method::Preparation, {Method::Conversion});
            report(share < kPreparationShareTarget,
                   Thousands(c.first) + " " + gs::UnitName(c.second) +
                       ": preparation / conversion = " + Format("%.1f", share * 100) +
                       "% (target < " + Format("%.0f", kPreparationShareTarget * 100) + "%)");
        }
    }
    for (const gs::Unit unit : units) {
        std::vector<int64_t> sizes;
        for (const auto& [c, runs] : m_runs)
            if (c.second == unit) sizes.push_back(c.first);
        const int64_t largest = sizes.back();
        // Sizes run minutes apart on a shared machine, so their absolute times
        // are not compared: each size's ratio to the set-based floor of the
        // same rounds is, and the floor's own per-row growth is shown beside it.
        if (largest > kFloorRatioFromRows &&
            Summarise({kFloorRatioFromRows, unit}, Method::SetBased).ok) {
            const Summary floorLarge = Summarise({largest, unit}, Method::SetBased);
            const Summary floorRef = Summarise({kFloorRatioFromRows, unit}, Method::SetBased);
            out << "  note    " << gs::UnitName(unit) << ": set-based floor, per-row time at "
                << Thousands(largest) << " / at " << Thousands(kFloorRatioFromRows) << " = "
                << Format("%.2f", (floorLarge.seconds / static_cast<double>(largest)) /
                                      (floorRef.seconds / static_cast<double>(kFloorRatioFromRows)))
                << "\n";
            for (const Method method : {Method::CliDefault, Method::CliBare, Method::Conversion}) {
                const double large = MedianRatio({largest, unit}, method, {Method::SetBased});
                const double reference =
                    MedianRatio({kFloorRatioFromRows, unit}, method, {Method::SetBased});
                if (large <= 0 || reference <= 0) continue;
                report(large / reference <= kLinearityTarget,
                       gs::UnitName(unit) + ": " + MethodName(method) +
                           ", per-row time against the floor's at " + Thousands(largest) +
                           " / at " + Thousands(kFloorRatioFromRows) + " = " +
                           Format("%.2f", large / reference) +
                           " (target <= " + Format("%.1f", kLinearityTarget) + ")");
            }
        }
        if (sizes.size() < 2) continue;
        // Memory a process needs beyond the floor's on the same file (same engine, same page
        // cache). The command line keeps its changes until COMMIT on its page pool, as the
        // held floor does: a cache that grows with the file, for both.
        for (const Method method : {Method::Conversion, Method::CliDefault}) {
            const Method floor =
                method == Method::CliDefault ? Method::SetBasedHeld : Method::SetBased;
            const auto above = [this, unit, method, floor](int64_t rows) {
                return Summarise({rows, unit}, method).peakRssMb -
                       Summarise({rows, unit}, floor).peakRssMb;
            };
            const Summary whole = Summarise({largest, unit}, method);
            if (!whole.ok || !Summarise({largest, unit}, floor).ok) continue;
            report(above(largest) - above(sizes.front()) <= kMemoryGrowthTargetMb,
                   gs::UnitName(unit) + ": " + MethodName(method) + ", peak RSS " +
                       Format("%.1f", whole.peakRssMb) + " MB at " + Thousands(largest) +
                       "; above the " + MethodName(floor) + "'s " +
                       Format("%.1f", above(sizes.front())) + " MB at " + Thousands(sizes.front()) +
                       ", " + Format("%.1f", above(largest)) + " MB at " + Thousands(largest) +
                       " (target: grows <= " + Format("%.0f", kMemoryGrowthTargetMb) + " MB)");
        }
    }
    return allMet;
}

}  // namespace gs::bench
